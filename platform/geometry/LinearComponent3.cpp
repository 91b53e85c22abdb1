/*
 * Turns lines, rays and segments into a parameter range along a unit direction, and finds the
 * nearest parameters of two such components. Degenerate input becomes a point with both bounds 0,
 * which is why the search looks at the squared direction lengths before it divides by them.
 */
#include "platform/geometry/LinearComponent3.h"

#include <algorithm>

LinearComponent3 LinearComponent3::Make(const Vector3& origin, const Vector3& direction, double tmin, double tmax)
{
    LinearComponent3 l;
    l.Origin = origin;
    const double len = direction.Length();
    // Otherwise the defaults stay, and the component shrinks to its origin.
    if (std::isfinite(len) && len > 0.0) {
        l.Direction = direction / len;
        l.TMin = tmin;
        l.TMax = tmax;
    }
    return l;
}

LinearComponent3 LinearComponent3::FromSegment(const Segment3& s)
{
    LinearComponent3 l;
    if (s.IsPoint()) {
        l.Origin = s.Center;
        return l;
    }
    const Vector3 p0 = s.NegativeEnd(), p1 = s.PositiveEnd();
    Vector3 d = p1 - p0;
    const double len = d.Length();
    l.Origin = (p0 + p1) * 0.5;
    l.Direction = d / len;
    l.TMin = -0.5 * len;
    l.TMax = 0.5 * len;
    return l;
}

void ClosestParameters(const LinearComponent3& a, const LinearComponent3& b, double& s, double& t)
{
    const Vector3 r = a.Origin - b.Origin;
    const double aa = a.Direction.Dot(a.Direction), ee = b.Direction.Dot(b.Direction);
    const double f = b.Direction.Dot(r);
    if (aa == 0.0 && ee == 0.0) {
        s = t = 0.0;
        return;
    }
    if (aa == 0.0) {
        s = 0.0;
        t = std::clamp(f / ee, b.TMin, b.TMax);
        return;
    }
    const double c = a.Direction.Dot(r);
    if (ee == 0.0) {
        t = 0.0;
        s = std::clamp(-c / aa, a.TMin, a.TMax);
        return;
    }
    const double bb = a.Direction.Dot(b.Direction);
    // For unit directions this is the squared sine of their angle, so it vanishes as they become
    // parallel.
    const double denom = aa * ee - bb * bb;
    // Parallel components: any s will do; start from the parameter nearest b's origin.
    s = denom > 1e-16 * aa * ee ? (bb * f - c * ee) / denom : -c / aa;
    s = std::clamp(s, a.TMin, a.TMax);
    // The point of b nearest to a.At(s). Only when t leaves b's range does s have to be found
    // again, for the end of b that t was moved to.
    t = (bb * s + f) / ee;
    if (t < b.TMin) {
        t = b.TMin;
        s = std::clamp((t * bb - c) / aa, a.TMin, a.TMax);
    } else if (t > b.TMax) {
        t = b.TMax;
        s = std::clamp((t * bb - c) / aa, a.TMin, a.TMax);
    }
}
