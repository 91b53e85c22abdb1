#pragma once

#include <cstdint>

// Elapsed real time for run timings: a monotonic clock (never set back by the system clock),
// counting wall time, not processor time, so a run that waits or uses several threads is
// timed as the user sees it.
namespace korvo {

// Milliseconds since the process started (first use of this clock at the latest).
std::int64_t WallClockMs();

// A stopwatch started at construction.
class WallTimer {
public:
    WallTimer();
    void Restart();
    std::int64_t ElapsedMs() const;   // whole milliseconds since construction or Restart()
    double ElapsedSeconds() const;    // the same in seconds, with sub-millisecond resolution

private:
    std::int64_t m_startNs;   // steady-clock reading, nanoseconds
};

}  // namespace korvo
