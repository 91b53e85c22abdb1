/*
 * Classifies a point set as empty, a point, a segment or a proper hull, and stores the result as a
 * dimension plus indices into the caller's array. The constructor does all the work: the flatter
 * cases are tested first and return early, so the sort and the two sweeps only see input with
 * measurable width. No coordinates are kept, which is why reading the corners back takes the
 * points again.
 */
#include "platform/geometry/ConvexHull2.h"

#include <algorithm>
#include <cmath>

namespace {

// Positive when o, a, b turn left: (0,0), (1,0), (1,1) gives 1. Zero means the three are in line.
double Cross(const Vector2& o, const Vector2& a, const Vector2& b)
{
    return (a - o).DotPerp(b - o);
}

}  // namespace

ConvexHull2::ConvexHull2(std::span<const Vector2> points, double epsilon)
{
    // Points with a NaN or infinite coordinate take no part.
    std::vector<int> order;
    order.reserve(points.size());
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y)) order.push_back(i);
    if (order.empty()) return;
    const int first = order[0];
    double xmin = points[first].x, xmax = xmin, ymin = points[first].y, ymax = ymin, big = 0.0;
    int ixmin = first, ixmax = first, iymin = first, iymax = first;
    // Strict comparisons let the earliest index win a tie, so the extremes depend on input order
    // alone.
    for (int i : order) {
        const Vector2& p = points[i];
        if (p.x < xmin) { xmin = p.x; ixmin = i; }
        if (p.x > xmax) { xmax = p.x; ixmax = i; }
        if (p.y < ymin) { ymin = p.y; iymin = i; }
        if (p.y > ymax) { ymax = p.y; iymax = i; }
        big = std::max({big, std::fabs(p.x), std::fabs(p.y)});
    }
    const double w = xmax - xmin, h = ymax - ymin, side = std::max(w, h);
    // The limit is relative: with epsilon 1e-6 and coordinates near 1000, a box up to 0.001 wide
    // counts as one point.
    if (!(side > epsilon * big) || side == 0.0) {
        m_dimension = 0;
        m_indices = {first};
        return;
    }
    // Collinearity against the line through the two points extreme along the larger side.
    const int i0 = w >= h ? ixmin : iymin, i1 = w >= h ? ixmax : iymax;
    const Vector2 a = points[i0];
    Vector2 dir = points[i1] - a;
    dir = dir / dir.Length();
    double off = 0.0;
    for (int i : order) off = std::max(off, std::fabs(dir.DotPerp(points[i] - a)));
    if (off <= epsilon * side) {
        m_dimension = 1;
        m_indices = {i0, i1};
        return;
    }

    std::stable_sort(order.begin(), order.end(), [&](int l, int r) {
        return points[l].x < points[r].x || (points[l].x == points[r].x && points[l].y < points[r].y);
    });
    // Coincident points: keep the first (stable sort keeps input order among equals).
    order.erase(std::unique(order.begin(), order.end(),
                            [&](int l, int r) { return points[l].x == points[r].x && points[l].y == points[r].y; }),
                order.end());
    const int m = static_cast<int>(order.size());
    // The lower chain pushes at most m entries and the upper one m - 1, so 2m slots suffice.
    std::vector<int> hull(2 * static_cast<size_t>(m));
    int k = 0;
    for (int i = 0; i < m; ++i) {   // lower chain, left to right
        while (k >= 2 && Cross(points[hull[k - 2]], points[hull[k - 1]], points[order[i]]) <= 0.0) --k;
        hull[k++] = order[i];
    }
    // The start is m - 2 because the rightmost point already ends the lower chain. The bound k + 1
    // keeps the pops from eating into that chain.
    for (int i = m - 2, lower = k + 1; i >= 0; --i) {   // upper chain, right to left
        while (k >= lower && Cross(points[hull[k - 2]], points[hull[k - 1]], points[order[i]]) <= 0.0) --k;
        hull[k++] = order[i];
    }
    hull.resize(static_cast<size_t>(k - 1));   // the last point repeats the first
    // Rounding in the turn test can still collapse a very thin set, which is then reported as a
    // segment.
    if (hull.size() < 3) {
        m_dimension = 1;
        m_indices = {i0, i1};
        return;
    }
    m_dimension = 2;
    m_indices = std::move(hull);
}

// Pass the same array the hull was built from, since the stored indices are used unchecked.
std::vector<Vector2> ConvexHull2::Vertices(std::span<const Vector2> points) const
{
    std::vector<Vector2> out;
    out.reserve(m_indices.size());
    for (int i : m_indices) out.push_back(points[i]);
    return out;
}
