#include "engine/model/TunedPaths.h"

#include <array>
#include <cstdio>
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

// KORVO_PLAIN_PATHS, read once when the program starts; a name that is no path's is said on
// the standard error (a measurement that meant to run plain code would otherwise run tuned).
const bool g_ReadPlainPaths = [] {
    const char* v = std::getenv("KORVO_PLAIN_PATHS");
    const std::string list = v ? v : "";
    for (std::size_t from = 0; from < list.size();) {
        std::size_t to = list.find(',', from);
        if (to == std::string::npos) to = list.size();
        const std::string name = list.substr(from, to - from);
        bool known = name == "all";
        for (std::size_t k = 0; k < kCount; ++k) {
            if (name != "all" && name != kNames[k]) continue;
            detail::g_Tuned[k].store(false);
            known = true;
        }
        if (!known && !name.empty()) {
            std::string names;
            for (const char* n : kNames) names += std::string(names.empty() ? "" : ", ") + n;
            std::fprintf(stderr, "KORVO_PLAIN_PATHS names \"%s\", which is no tuned path (all, %s): it runs tuned.\n",
                         name.c_str(), names.c_str());
        }
        from = to + 1;
    }
    return true;
}();

}  // namespace

void SetTuned(TunedPath path, bool tuned) { detail::g_Tuned[static_cast<std::size_t>(path)].store(tuned); }

const char* TunedPathName(TunedPath path) { return kNames[static_cast<std::size_t>(path)]; }

}  // namespace korvo
