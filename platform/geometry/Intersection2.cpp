/*
 * Finds the common part of two lines or segments of the plane by bringing both into one centre
 * form and running a single routine on the pair. Degenerate input is sorted out first: an invalid
 * line gives the empty result, and a segment that is a point goes to a point-against-component
 * test. The rest splits on the cross product of the unit directions into a crossing case and a
 * parallel case, the latter reduced to an overlap of intervals along the first component.
 */
#include "platform/geometry/Intersection2.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTol = 1e-08;

// A linear component with a unit direction (zero for a degenerate one), in centre form.
struct Unit {
    Vector2 c, d;
    double e = 0.0;   // half length; infinite for a line
    bool point = false;
    bool valid = true;
};

Unit FromLine(const Line2& l)
{
    Unit u;
    u.c = l.Origin;
    u.d = l.Direction;
    const double len = u.d.Length();
    // A line rejected here keeps its raw direction; Intersect tests valid before it uses the other
    // fields.
    u.valid = std::isfinite(len) && len > 0.0 && std::isfinite(l.Origin.x) && std::isfinite(l.Origin.y);
    if (u.valid) u.d = u.d / len;
    u.e = INFINITY;
    return u;
}

Unit FromSegment(const Segment2& s)
{
    Unit u;
    if (s.IsPoint()) {
        u.c = s.Center;
        u.point = true;
        return u;
    }
    const Vector2 p0 = s.NegativeEnd(), p1 = s.PositiveEnd();
    u.c = (p0 + p1) * 0.5;
    u.d = p1 - p0;
    const double len = u.d.Length();
    u.d = u.d / len;
    u.e = len * 0.5;
    return u;
}

Intersection2 MakePoint(const Vector2& p, double t0, double t1)
{
    Intersection2 r;
    r.Type = IntersectionType::Point;
    r.Point[0] = p;
    r.Parameter[0] = t0;
    r.Parameter[1] = t1;
    return r;
}

// A point against a component: Point when it lies within tolerance.
Intersection2 PointOn(const Vector2& p, const Unit& u, bool pointFirst)
{
    const Vector2 diff = p - u.c;
    double t = 0.0, dist;
    if (u.point) {
        dist = diff.Length();
    } else {
        t = u.d.Dot(diff);
        const double tc = std::clamp(t, -u.e, u.e);
        dist = (diff - u.d * tc).Length();
        t = tc;
    }
    // Negated so that a NaN distance counts as a miss.
    if (!(dist <= kTol)) return {};
    return pointFirst ? MakePoint(p, 0.0, t) : MakePoint(p, t, 0.0);
}

Intersection2 Intersect(const Unit& a, const Unit& b)
{
    if (!a.valid || !b.valid) return {};
    if (a.point) return PointOn(a.c, b, true);
    if (b.point) return PointOn(b.c, a, false);
    const Vector2 diff = b.c - a.c;
    const double cross = a.d.DotPerp(b.d);
    if (std::fabs(cross) > kTol) {
        // Solves a.c + s a.d = b.c + t b.d by crossing both sides with one direction, which
        // removes its unknown. With a on the x axis from the origin, b.c = (3, 1) and b.d = (0,
        // 1), cross is 1, s is 3 and t is -1: the point (3, 0).
        const double s = diff.DotPerp(b.d) / cross;   // along a
        const double t = diff.DotPerp(a.d) / cross;   // along b
        if (std::fabs(s) <= a.e + kTol && std::fabs(t) <= b.e + kTol) {
            const double sc = std::clamp(s, -a.e, a.e);
            return MakePoint(a.c + a.d * sc, sc, std::clamp(t, -b.e, b.e));
        }
        return {};
    }
    // Parallel: on one line only when b's centre lies on a's line.
    if (std::fabs(a.d.DotPerp(diff)) > kTol) return {};
    Intersection2 r;
    if (std::isinf(a.e) && std::isinf(b.e)) {
        r.Type = IntersectionType::Line;
        return r;
    }
    // Overlap of the parameter intervals along a.
    const double bc = a.d.Dot(diff), bs = std::fabs(a.d.Dot(b.d)) * b.e;
    const double lo = std::max(-a.e, bc - bs), hi = std::min(a.e, bc + bs);
    // A gap of up to kTol passes on and becomes the point midway between the two ends.
    if (lo > hi + kTol) return {};
    if (hi - lo <= kTol) {
        const double m = std::isinf(lo) ? hi : (std::isinf(hi) ? lo : (lo + hi) * 0.5);
        const Vector2 p = a.c + a.d * m;
        return MakePoint(p, m, b.d.Dot(p - b.c));
    }
    r.Type = IntersectionType::Segment;
    r.Point[0] = a.c + a.d * lo;
    r.Point[1] = a.c + a.d * hi;
    return r;
}

}  // namespace

Intersection2 IntersectLines(const Line2& a, const Line2& b)
{
    return Intersect(FromLine(a), FromLine(b));
}

Intersection2 IntersectLineSegment(const Line2& line, const Segment2& segment)
{
    return Intersect(FromLine(line), FromSegment(segment));
}

Intersection2 IntersectSegments(const Segment2& a, const Segment2& b)
{
    return Intersect(FromSegment(a), FromSegment(b));
}
