#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Whether step count s falls on every n-th step: the quotient s / n, taken as a double, has
// equal ceiling and floor. n = 0 gives an infinite (or, for s = 0, undefined) quotient:
// infinite counts as whole, undefined does not; a negative n counts like its magnitude. The
// step output, the output rows and the traction grids all decide by this one test.
inline bool IsWholeMultiple(int s, int n)
{
    const double q = static_cast<double>(s) / static_cast<double>(n);
    return std::ceil(q) == std::floor(q);
}

// The due counts of the population rules (contraction, lamellipodia, protrusions). A rate may
// be as large as a typed 1e308: the counts stay finite, so that a pass makes as many as it
// can and the run's controls write back a number, and the int counts never wrap.
inline constexpr double kMostDue = 1e9;   // more than any tissue has cells

// A pass's due amount as it joins a running count: within +-kMostDue, 0 when it is no number.
inline double DueAmount(double due)
{
    return std::isnan(due) ? 0.0 : std::clamp(due, -kMostDue, kMostDue);
}

// floor(x) within +-kMostDue; 0 when x is no number.
inline int WholeDue(double x)
{
    return std::isnan(x) ? 0 : static_cast<int>(std::clamp(std::floor(x), -kMostDue, kMostDue));
}

// The whole number now due of a running count of which `created` are made already,
// floor(running - created + 0.5); `created` is advanced by it and stays within the int range.
inline int TakeDue(double running, int& created)
{
    const double most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    const int k = static_cast<int>(std::clamp(static_cast<double>(WholeDue(running - created + 0.5)),
                                              least - created, most - created));
    created += k;
    return k;
}
