#include "engine/model/TunedPaths.h"

#include <array>
#include <cstdlib>
#include <string>

namespace korvo {

namespace {

constexpr auto kCount = static_cast<std::size_t>(TunedPath::Count);
constexpr std::array<const char*, kCount> kNames = {"scatter", "prefetch"};

}  // namespace

namespace detail {
std::atomic<bool> g_Tuned[kCount] = {true, true};
}

namespace {

// KORVO_PLAIN_PATHS, read once when the program starts; an unknown name is no path's.
const bool g_ReadPlainPaths = [] {
    const char* v = std::getenv("KORVO_PLAIN_PATHS");
    const std::string list = v ? v : "";
    for (std::size_t from = 0; from < list.size();) {
        std::size_t to = list.find(',', from);
        if (to == std::string::npos) to = list.size();
        const std::string name = list.substr(from, to - from);
        for (std::size_t k = 0; k < kCount; ++k)
            if (name == "all" || name == kNames[k]) detail::g_Tuned[k].store(false);
        from = to + 1;
    }
    return true;
}();

}  // namespace

void SetTuned(TunedPath path, bool tuned) { detail::g_Tuned[static_cast<std::size_t>(path)].store(tuned); }

const char* TunedPathName(TunedPath path) { return kNames[static_cast<std::size_t>(path)]; }

}  // namespace korvo
