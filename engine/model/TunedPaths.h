#pragma once

#include <atomic>

// The step's hand-tuned paths. Each sits behind one function with its plain code beside it,
// and the two give the same results to the last bit; the tuned one stays only while a bench
// shows what it gains. Which one runs is chosen once, when the program starts: the tuned one,
// unless the environment variable KORVO_PLAIN_PATHS names it ("all", or names separated by commas,
// such as "scatter,prefetch"), which lets a bench measure each path's gain. Tests switch them to
// compare the two ways.
namespace korvo {

enum class TunedPath : int {
    PairScatter,     // "scatter": a block run's entries added two at a time
    CellPrefetch,    // "prefetch": memory hints for the next cell of the step's passes
    Count
};

namespace detail {
extern std::atomic<bool> g_Tuned[static_cast<int>(TunedPath::Count)];
}

// Whether `path` runs tuned (the default) or plain. Read inside the step's loops: one load.
inline bool Tuned(TunedPath path)
{
    return detail::g_Tuned[static_cast<int>(path)].load(std::memory_order_relaxed);
}
void SetTuned(TunedPath path, bool tuned);
// Its name in KORVO_PLAIN_PATHS.
const char* TunedPathName(TunedPath path);

}  // namespace korvo
