#include "platform/geometry/Intersection3.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/LinearComponent3.h"

namespace {

constexpr double kTol = 1e-08;

Intersection3 MakePoint(const LinearComponent3& l, double t)
{
    Intersection3 r;
    r.Type = IntersectionType::Point;
    r.Point[0] = l.At(t);
    r.Parameter[0] = t;
    return r;
}

// The longest edge of a triangle as a linear component.
LinearComponent3 LongestEdge(const Triangle3& tri)
{
    int best = 0;
    double bestLen = -1.0;
    for (int i = 0; i < 3; ++i) {
        const double len = (tri.V[(i + 1) % 3] - tri.V[i]).SquaredLength();
        if (len > bestLen) { bestLen = len; best = i; }
    }
    return LinearComponent3::FromSegment(Segment3::FromEndpoints(tri.V[best], tri.V[(best + 1) % 3]));
}

Intersection3 LinearTriangle(const LinearComponent3& l, const Triangle3& tri)
{
    const Vector3 n = tri.AreaNormal();
    const double nLen = n.Length();
    double scale = 0.0;
    for (int i = 0; i < 3; ++i) scale = std::max(scale, (tri.V[(i + 1) % 3] - tri.V[i]).Length());
    if (!std::isfinite(nLen) || !(nLen > 1e-12 * scale * scale)) {
        const LinearComponent3 edge = LongestEdge(tri);
        double s, t;
        ClosestParameters(l, edge, s, t);
        if ((l.At(s) - edge.At(t)).Length() <= kTol) return MakePoint(l, s);
        return {};
    }
    const Vector3 unitN = n / nLen;
    // Inside the triangle: on the inner side of each edge, m_i = n x (V_j - V_i) pointing inwards.
    Vector3 m[3];
    double mLen[3];
    for (int i = 0; i < 3; ++i) {
        m[i] = n.Cross(tri.V[(i + 1) % 3] - tri.V[i]);
        mLen[i] = m[i].Length();
    }
    const double along = unitN.Dot(l.Direction);
    const double height = unitN.Dot(l.Origin - tri.V[0]);
    if (std::fabs(along) > kTol) {
        double t = -height / along;
        if (t < l.TMin - kTol || t > l.TMax + kTol) return {};
        t = std::clamp(t, l.TMin, l.TMax);
        const Vector3 p = l.At(t);
        for (int i = 0; i < 3; ++i)
            if (m[i].Dot(p - tri.V[i]) < -kTol * mLen[i]) return {};
        return MakePoint(l, t);
    }
    if (std::fabs(height) > kTol) return {};   // parallel, off the plane
    // In the plane: clip the parameter interval by the three edge half-planes, exactly and
    // with the edges moved out by the tolerance (which decides touching).
    double lo = l.TMin, hi = l.TMax, loTol = l.TMin, hiTol = l.TMax;
    for (int i = 0; i < 3; ++i) {
        const double a = m[i].Dot(l.Origin - tri.V[i]);
        const double aTol = a + kTol * mLen[i];
        const double b = m[i].Dot(l.Direction);
        if (b == 0.0) {
            if (aTol < 0.0) return {};
            if (a < 0.0) hi = -INFINITY;   // only within the tolerance
        } else if (b > 0.0) {
            lo = std::max(lo, -a / b);
            loTol = std::max(loTol, -aTol / b);
        } else {
            hi = std::min(hi, -a / b);
            hiTol = std::min(hiTol, -aTol / b);
        }
    }
    if (!(lo <= hi)) {
        if (!(loTol <= hiTol)) return {};
        return MakePoint(l, std::clamp((loTol + hiTol) * 0.5, l.TMin, l.TMax));
    }
    if (hi - lo <= kTol) return MakePoint(l, std::clamp((lo + hi) * 0.5, l.TMin, l.TMax));
    Intersection3 r;
    r.Type = IntersectionType::Segment;
    r.Point[0] = l.At(lo);
    r.Point[1] = l.At(hi);
    r.Parameter[0] = lo;
    r.Parameter[1] = hi;
    return r;
}

}  // namespace

Intersection3 IntersectLineTriangle(const Line3& line, const Triangle3& triangle)
{
    return LinearTriangle(LinearComponent3::FromLine(line), triangle);
}

Intersection3 IntersectRayTriangle(const Ray3& ray, const Triangle3& triangle)
{
    return LinearTriangle(LinearComponent3::FromRay(ray), triangle);
}

Intersection3 IntersectSegmentTriangle(const Segment3& segment, const Triangle3& triangle)
{
    return LinearTriangle(LinearComponent3::FromSegment(segment), triangle);
}

bool TestTriangles(const Triangle3& a, const Triangle3& b)
{
    // Two triangles meet exactly when an edge of one meets the other: the ends of the common
    // part lie on the boundary of one of them. This holds in the coplanar case as well, where
    // the edge test clips the edge against the other triangle in its plane.
    for (int pass = 0; pass < 2; ++pass) {
        const Triangle3& edges = pass == 0 ? a : b;
        const Triangle3& other = pass == 0 ? b : a;
        for (int i = 0; i < 3; ++i) {
            const Segment3 s = Segment3::FromEndpoints(edges.V[i], edges.V[(i + 1) % 3]);
            if (!IntersectSegmentTriangle(s, other).IsEmpty()) return true;
        }
    }
    return false;
}
