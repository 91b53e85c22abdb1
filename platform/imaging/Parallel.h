#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Row bands spread over the processor's cores, with progress and cancellation for long work.
namespace korvo::imaging {

// Shared between a worker and the window that watches it: the worker's routines add the rows
// they finish to `done` (and the rows they start to `total`); the window sets `cancel`, after
// which the routines stop at the next band and report that they did not finish.
struct WorkControl {
    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    // 0..1 of the rows started so far; 0 before anything started.
    double Fraction() const {
        const std::int64_t t = total.load(), d = done.load();
        return t > 0 ? static_cast<double>(d) / static_cast<double>(t) : 0.0;
    }
};

// Makes `control` the one the kit's routines report to on this thread while the object
// lives (null: none). The bands started from this thread report to it, whichever core runs them.
class ScopedWorkControl {
public:
    explicit ScopedWorkControl(WorkControl* control);
    ~ScopedWorkControl();
    ScopedWorkControl(const ScopedWorkControl&) = delete;
    ScopedWorkControl& operator=(const ScopedWorkControl&) = delete;

private:
    WorkControl* m_previous;
};

// The control the current thread reports to, or null.
WorkControl* CurrentWorkControl();
// True when the current thread's control asks to stop.
bool CancelRequested();

// Threads the kit may use: 0 (the default) for one per core, small work staying on the
// calling thread; 1 runs everything on the calling thread; a count above 1 splits even small
// work (so tests can cross band boundaries on small pictures). Results never depend on it.
void SetThreadCount(int threads);
int ThreadCount();

// Calls work(first, last) on bands [first, last) of rows 0..rows-1, `bandRows` rows each
// (the last band may be shorter), on up to ThreadCount() threads when the work is large
// (rows x rowCost of at least about four million sample reads, or always with an explicit
// thread count), else on the calling thread.
// Each band is done by exactly one call; bands may run in any order, so work on one band
// must not read what another writes. Reports the rows to the current WorkControl and stops
// handing out bands once it asks to cancel. False when cancelled (some bands not done).
bool ForEachBand(int rows, int bandRows, std::int64_t rowCost, const std::function<void(int first, int last)>& work);

// Whether the kit's hot loops run their AVX2 versions (32-byte vectors): true when the
// processor has AVX2, unless switched off. Results are the same either way; tests switch it
// off to check the plain versions too.
bool WideVectors();
void SetWideVectors(bool allowed);

}  // namespace korvo::imaging
