/*
 * Keeps one mutex-guarded state for the whole process and steps it once per draw.
 */
#include "platform/CrtRandom.h"

#include <cstdint>
#include <mutex>

namespace korvo {
namespace {
std::mutex g_mutex;
std::uint32_t g_state = 1;
}  // namespace

void CrtSrand(unsigned int seed) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = seed;
}

int CrtRand() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Unsigned arithmetic wraps modulo 2^32; from state 1 it gives 2745024, a draw of 41.
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

unsigned int CrtState() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state;
}

}  // namespace korvo
