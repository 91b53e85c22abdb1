#pragma once

#include <span>
#include <vector>

#include "platform/Vector2.h"

// The convex hull of a set of points of the plane (Andrew's monotone chain).
//
// Dimension():
//   -1  no points (points with a NaN or infinite coordinate are left out first);
//    0  the points coincide: their bounding box is at most epsilon times the largest
//       coordinate magnitude (or exactly a point);
//    1  the points are collinear: every point lies within epsilon times the bounding box's
//       larger side of the line through the two points extreme along that side;
//    2  a proper hull.
// Indices() are indices into the input: for dimension 2 the hull's corners counter-clockwise
// (positive area), starting at the corner with the smallest x (then smallest y), without
// points that lie on a hull edge and with only the first of coincident points; for dimension 1
// the two extreme points; for dimension 0 the first point; for -1 nothing. The order is determined by
// the input alone.
class ConvexHull2 {
public:
    ConvexHull2(std::span<const Vector2> points, double epsilon);

    int Dimension() const { return m_dimension; }
    bool HasHull() const { return m_dimension == 2; }
    const std::vector<int>& Indices() const { return m_indices; }
    // The hull's corners in the order of Indices().
    std::vector<Vector2> Vertices(std::span<const Vector2> points) const;

private:
    int m_dimension = -1;
    std::vector<int> m_indices;
};
