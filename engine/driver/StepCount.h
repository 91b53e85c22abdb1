#pragma once

#include <cmath>

// Whether step count s falls on every n-th step: the quotient s / n, taken as a double, has
// equal ceiling and floor. n = 0 gives an infinite (or, for s = 0, undefined) quotient:
// infinite counts as whole, undefined does not; a negative n counts like its magnitude. The
// step output, the output rows and the traction grids all decide by this one test.
inline bool IsWholeMultiple(int s, int n)
{
    const double q = static_cast<double>(s) / static_cast<double>(n);
    return std::ceil(q) == std::floor(q);
}
