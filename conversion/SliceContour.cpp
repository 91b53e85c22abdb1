/*
 * Turns one cell outline into the measures compared across slices, each constructor step feeding
 * the next: winding, area, hull, mean point, then centroid.
 */
#include "conversion/SliceContour.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/geometry/ConvexHull2.h"

SliceContour::SliceContour(unsigned key, int slice, int cellIndex, std::vector<Vector2> points)
    : Key(key), Slice(slice), CellIndex(cellIndex), Points(std::move(points))
{
    Outline = ConvexPolygon2(Points);
    if (Outline.SignedArea() < 0.0) {
        std::reverse(Points.begin(), Points.end());
        // Outline still holds the clockwise order, so it is rebuilt from the reversed points and
        // Area comes out positive.
        Outline = ConvexPolygon2(Points);
    }
    Area = Outline.SignedArea();
    MeanPoint = Outline.VertexMean();

    const ConvexHull2 hull(Points, 0.0001);
    if (hull.HasHull()) {
        Hull = ConvexPolygon2(hull.Vertices(Points));
        // Replaces the outline's vertex mean before the fan uses it as apex, so points inside the
        // hull no longer pull on it.
        MeanPoint = Hull.VertexMean();
    } else {
        Hull = Outline;
    }

    // Fan of triangles from the mean point; each weighs its absolute area.
    double total = 0.0;
    Vector2 sum(0.0, 0.0);
    const std::size_t n = Points.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Vector2& p = Points[k];
        const Vector2& q = Points[(k + 1) % n];
        const Vector2 a = p - MeanPoint, b = q - MeanPoint;
        const double w = std::fabs(a.x * b.y - a.y * b.x) / 2.0;
        total += w;
        sum += (MeanPoint + p + q) * (w / 3.0);
    }
    // When every triangle is flat the total is zero and cannot be divided by.
    Centroid = total > 0.0 ? sum / total : MeanPoint;
}

double AreaRatioScore(double below, double x, double above)
{
    // For below 50, x 40, above 80: 0.8 * 0.5 = 0.4.
    return std::min(x / below, 1.0) * std::min(x / above, 1.0);
}

int CountDistinctPoints(const std::vector<Vector2>& points)
{
    // The set compares without tolerance, though 0.0 and -0.0 count as one.
    std::set<std::pair<double, double>> seen;
    for (const Vector2& p : points) seen.emplace(p.x, p.y);
    return static_cast<int>(seen.size());
}
