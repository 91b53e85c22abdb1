/*
 * Splits a range of rows into bands and runs a callback on them, on the calling thread and, for
 * larger work, on helper threads that live for one call. Threads claim bands from a shared atomic
 * counter, so a slow band does not hold up the others. A per-thread control pointer carries
 * progress and cancellation, while the thread limit and the vector switch are process-wide.
 */
#include "platform/imaging/Parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvo::imaging {
namespace {

thread_local WorkControl* t_control = nullptr;
std::atomic<int> g_threads{0};

// Below this many sample reads (a few milliseconds) starting threads costs more than it saves.
constexpr std::int64_t kParallelWork = std::int64_t(1) << 22;

}  // namespace

ScopedWorkControl::ScopedWorkControl(WorkControl* control) : m_previous(t_control) { t_control = control; }
ScopedWorkControl::~ScopedWorkControl() { t_control = m_previous; }

WorkControl* CurrentWorkControl() { return t_control; }

bool CancelRequested() { return t_control && t_control->cancel.load(std::memory_order_relaxed); }

std::atomic<bool> g_wideAllowed{true};

bool WideVectors() {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2 && g_wideAllowed.load(std::memory_order_relaxed);
}

void SetWideVectors(bool allowed) { g_wideAllowed = allowed; }

void SetThreadCount(int threads) { g_threads = std::max(threads, 0); }

int ThreadCount() {
    const int set = g_threads.load();
    if (set > 0) return set;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

bool ForEachBand(int rows, int bandRows, std::int64_t rowCost, const std::function<void(int, int)>& work) {
    if (rows <= 0) return !CancelRequested();
    bandRows = std::max(bandRows, 1);
    // Read here because t_control is thread-local: a helper thread would see its own null pointer,
    // not the caller's control.
    WorkControl* control = t_control;
    if (control) control->total += rows;
    // Rounds up: 100 rows in bands of 16 give 7 bands, the last covering rows 96 to 99.
    const int bands = (rows + bandRows - 1) / bandRows;
    const std::int64_t cost = static_cast<std::int64_t>(rows) * std::max<std::int64_t>(rowCost, 1);
    // 1000 rows at cost 4000 make 4,000,000, under the 4,194,304 limit, so they stay on the
    // calling thread unless a thread count was set.
    const bool small = cost < kParallelWork && g_threads.load() == 0;
    const int threads = small ? 1 : std::min(ThreadCount(), bands);
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&] {
        try {
            for (;;) {
                if (stopped.load(std::memory_order_relaxed)) return;
                const int band = next.fetch_add(1);
                if (band >= bands) return;
                if (control && control->cancel.load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                const int first = band * bandRows, last = std::min(rows, first + bandRows);
                work(first, last);
                if (control) control->done += last - first;
            }
        } catch (...) {
            // The first failure (memory running out in a band) ends the work and reaches the caller.
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            stopped = true;
        }
    };
    if (threads <= 1) {
        run();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(threads - 1));
        for (int t = 1; t < threads; ++t) pool.emplace_back(run);
        run();
        // The helpers use this call's locals by reference, so they must end before it returns;
        // after the joins, failure can be read without the mutex.
        for (std::thread& t : pool) t.join();
    }
    if (failure) std::rethrow_exception(failure);
    // A cancel that arrives after the last band was claimed still gives true, since every band was
    // done.
    return !stopped.load();
}

}  // namespace korvo::imaging
