/*
 * Finds nearest points by projecting onto a unit direction and, for segments, clamping the
 * parameter to the extent. The triangle query first decides which corner, edge or face region
 * holds the point, and falls back to the segment query on its edges when it has no usable area.
 * Distances are measured from the nearest point found, so the two results agree.
 */
#include "platform/geometry/PointDistance.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/LinearComponent3.h"

namespace {

// Normalises d in place and returns its former length. A zero, infinite or NaN length yields the
// zero vector and 0, which makes the projections below collapse to the base point instead of
// spreading NaN.
template <class V>
double UnitOrZero(V& d)
{
    const double len = d.Length();
    if (std::isfinite(len) && len > 0.0) {
        d = d / len;
        return len;
    }
    d = V();
    return 0.0;
}

// The nearest point of a line in the plane or in space; a zero direction is the point Origin.
template <class Result, class V, class L>
Result PointLine(const V& p, const L& line)
{
    V d = line.Direction;
    UnitOrZero(d);
    Result r;
    r.Parameter = d.Dot(p - line.Origin);
    r.Closest = line.Origin + d * r.Parameter;
    r.Distance = (p - r.Closest).Length();
    return r;
}

}  // namespace

PointDistance2 DistancePointLine(const Vector2& p, const Line2& line)
{
    return PointLine<PointDistance2>(p, line);
}

PointDistance2 DistancePointSegment(const Vector2& p, const Segment2& segment)
{
    PointDistance2 r;
    if (segment.IsPoint()) {
        r.Closest = segment.Center;
    } else {
        const Vector2 p0 = segment.NegativeEnd(), p1 = segment.PositiveEnd();
        // Centre and half-length come from the end points, so Parameter runs from -e to e about
        // the midpoint. Ends (0, 0) and (4, 0) give c = (2, 0), e = 2; for p = (5, 1) the
        // projection 3 is clamped to 2 and Closest is (4, 0).
        const Vector2 c = (p0 + p1) * 0.5;
        Vector2 d = p1 - p0;
        const double e = UnitOrZero(d) * 0.5;
        r.Parameter = std::clamp(d.Dot(p - c), -e, e);
        r.Closest = c + d * r.Parameter;
    }
    r.Distance = (p - r.Closest).Length();
    return r;
}

PointDistance3 DistancePointLine(const Vector3& p, const Line3& line)
{
    return PointLine<PointDistance3>(p, line);
}

PointDistance3 DistancePointSegment(const Vector3& p, const Segment3& segment)
{
    const LinearComponent3 l = LinearComponent3::FromSegment(segment);
    PointDistance3 r;
    r.Parameter = std::clamp(l.Direction.Dot(p - l.Origin), l.TMin, l.TMax);
    r.Closest = l.At(r.Parameter);
    r.Distance = (p - r.Closest).Length();
    return r;
}

PointDistance3 DistancePointTriangle(const Vector3& p, const Triangle3& tri)
{
    const Vector3 &a = tri.V[0], &b = tri.V[1], &c = tri.V[2];
    const Vector3 ab = b - a, ac = c - a;
    PointDistance3 r;
    const double area2 = ab.Cross(ac).SquaredLength();
    const double scale2 = std::max({ab.SquaredLength(), ac.SquaredLength(), (c - b).SquaredLength()});
    // Both sides scale as length to the fourth power, so the test does not depend on the
    // triangle's size. Its negated form also catches NaN and three coincident corners, where it
    // compares 0 with 0.
    if (!(area2 > 1e-24 * scale2 * scale2) || !std::isfinite(area2)) {
        // No area: the nearest of the three edges.
        const int ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        r.Distance = INFINITY;
        for (const auto& e : ends) {
            const PointDistance3 d = DistancePointSegment(p, Segment3::FromEndpoints(tri.V[e[0]], tri.V[e[1]]));
            if (d.Distance < r.Distance) {
                r = d;
                // Weights of the two ends from the position along the edge.
                const Vector3 edge = tri.V[e[1]] - tri.V[e[0]];
                const double len2 = edge.SquaredLength();
                // An edge of zero length puts the whole weight on its first corner.
                const double w = len2 > 0.0 ? std::clamp(edge.Dot(d.Closest - tri.V[e[0]]) / len2, 0.0, 1.0) : 0.0;
                r.Bary[0] = r.Bary[1] = r.Bary[2] = 0.0;
                r.Bary[e[0]] = 1.0 - w;
                r.Bary[e[1]] += w;
            }
        }
        // Drops the parameter copied from the edge's result, which has no meaning for the
        // triangle.
        r.Parameter = 0.0;
        return r;
    }
    // Voronoi regions of the corners, then of the edges, then the face.
    auto set = [&](double u, double v, double w) {
        r.Bary[0] = u; r.Bary[1] = v; r.Bary[2] = w;
        r.Closest = a * u + b * v + c * w;
        r.Distance = (p - r.Closest).Length();
        return r;
    };
    const Vector3 ap = p - a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0.0 && d2 <= 0.0) return set(1, 0, 0);
    const Vector3 bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0 && d4 <= d3) return set(0, 1, 0);
    // vc, and vb and va below, are the weights of c, b and a scaled by |ab x ac|²; one at or below
    // zero puts the projection of p on or beyond the opposite edge. With a = (0, 0, 0), b = (4, 0,
    // 0), c = (0, 4, 0), p = (1, -1, 0): d1 = 4, d3 = -12, vc = -64, so v = 4 / 16 and Closest is
    // (1, 0, 0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return set(1 - v, v, 0);
    }
    const Vector3 cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0 && d5 <= d6) return set(0, 0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return set(1 - w, 0, w);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        // d4 - d3 is (c - b) . bp and d5 - d6 is (b - c) . cp; their sum is the squared length of
        // edge bc.
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(0, 1 - w, w);
    }
    // The sum equals |ab x ac|², which the area test above has kept from being zero.
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    return set(1 - v - w, v, w);
}

SegmentDistance3 DistanceSegmentSegment(const Segment3& a, const Segment3& b)
{
    const LinearComponent3 la = LinearComponent3::FromSegment(a), lb = LinearComponent3::FromSegment(b);
    double s, t;
    ClosestParameters(la, lb, s, t);
    SegmentDistance3 r;
    r.Closest0 = la.At(s);
    r.Closest1 = lb.At(t);
    r.Distance = (r.Closest0 - r.Closest1).Length();
    return r;
}
