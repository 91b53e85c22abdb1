/*
 * Supplies the parameters 0, 1, 2, .. for the points and leaves the fitting to the base class.
 */
#include "digitizing/ChainSpline.h"

namespace {

std::vector<double> WholeNumbers(size_t count)
{
    std::vector<double> times(count);
    for (size_t i = 0; i < count; ++i) times[i] = static_cast<double>(i);
    return times;
}

}  // namespace

// Casting before subtracting turns an empty list into -1 segments instead of a wrapped size.
ChainSpline::ChainSpline(const std::vector<Vector2>& points)
    : NaturalSpline2(EndType::Free, static_cast<int>(points.size()) - 1, WholeNumbers(points.size()).data(),
                     points.data())
{
}
