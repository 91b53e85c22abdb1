#include "platform/WallClock.h"

#include <chrono>

namespace korvo {
namespace {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The reading at the first call; safe to use from other files' static initialisers.
std::int64_t ProcessStartNs() {
    static const std::int64_t start = NowNs();
    return start;
}

// Takes the first reading during static initialisation, so WallClockMs() counts from
// process start.
[[maybe_unused]] const std::int64_t g_startAtLoad = ProcessStartNs();

}  // namespace

std::int64_t WallClockMs() { return (NowNs() - ProcessStartNs()) / 1000000; }

WallTimer::WallTimer() : m_startNs(NowNs()) {}

void WallTimer::Restart() { m_startNs = NowNs(); }

std::int64_t WallTimer::ElapsedMs() const { return (NowNs() - m_startNs) / 1000000; }

double WallTimer::ElapsedSeconds() const { return double(NowNs() - m_startNs) * 1e-9; }

}  // namespace korvo
