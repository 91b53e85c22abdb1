#include "platform/geometry/Plane3.h"

#include <cmath>

Plane3::Plane3(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    Normal = (p1 - p0).Cross(p2 - p0);
    Normal.Normalize();
    Constant = Normal.Dot(p0);
}

int Plane3::WhichSide(const Vector3& p) const
{
    const double d = DistanceTo(p);
    return d < 0.0 ? -1 : (d > 0.0 ? 1 : 0);
}

bool Plane3::Intersect(const Plane3& a, const Plane3& b, Line3& line)
{
    const double aa = a.Normal.Dot(a.Normal), bb = b.Normal.Dot(b.Normal);
    if (aa == 0.0 || bb == 0.0) return false;
    const Vector3 dir = a.Normal.Cross(b.Normal);
    const double dirLen = dir.Length();
    if (!(dirLen > Vector3::kZeroTolerance * std::sqrt(aa * bb))) return false;
    // The point s a.Normal + t b.Normal lies on both planes:
    //   s aa + t ab = a.Constant,  s ab + t bb = b.Constant.
    const double ab = a.Normal.Dot(b.Normal);
    const double det = aa * bb - ab * ab;   // = |dir|², > 0 here
    const double s = (a.Constant * bb - b.Constant * ab) / det;
    const double t = (b.Constant * aa - a.Constant * ab) / det;
    line.Origin = a.Normal * s + b.Normal * t;
    line.Direction = dir / dirLen;
    return true;
}
