#include "foundation/NormalDeviate.h"

#include <cmath>

NormalDeviate::NormalDeviate() { Seed(0); }

NormalDeviate::NormalDeviate(double mean, double stdDev, std::uint64_t seed)
    : m_mean(mean), m_stdDev(stdDev) {
    Seed(seed);
}

void NormalDeviate::Seed(std::uint64_t seed) {
    m_v = 4101842887655102017ULL;
    m_w = 1;
    m_u = seed ^ m_v;
    NextUInt64();
    m_v = m_u;
    NextUInt64();
    m_w = m_v;
    NextUInt64();
}

std::uint64_t NormalDeviate::NextUInt64() {
    m_u = m_u * 2862933555777941757ULL + 7046029254386353087ULL;
    m_v ^= m_v >> 17;
    m_v ^= m_v << 31;
    m_v ^= m_v >> 8;
    m_w = 4294957665U * (m_w & 0xffffffffULL) + (m_w >> 32);
    std::uint64_t x = m_u ^ (m_u << 21);
    x ^= x >> 35;
    x ^= x << 4;
    return (x + m_v) ^ m_w;
}

double NormalDeviate::NextUniform() {
    return 0x1p-64 * double(NextUInt64());
}

// Leva (1992), "A fast normal random number generator": a point (a, b) uniform in a box is
// accepted inside the region bounded by b^2 = -4 a^2 ln a; the quadratic bounds decide most
// points without the logarithm.
double NormalDeviate::Next() {
    double a, b, q;
    do {
        a = NextUniform();
        b = 1.7156 * (NextUniform() - 0.5);
        const double x = a - 0.449871;
        const double y = std::fabs(b) + 0.386595;
        q = x * x + y * (0.19600 * y - 0.25472 * x);
    } while (q > 0.27597 && (q > 0.27846 || b * b > -4.0 * std::log(a) * a * a));
    return m_mean + m_stdDev * b / a;
}
