#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Ellipsoid3.h"

// Euclidean distance from a point to the surface of an ellipsoid (zero on the surface,
// positive inside and outside), with the nearest surface point. The ellipsoid's
// extents must be positive. The nearest point is found exactly from the Lagrange
// condition x_i = e_i² y_i / (t + e_i²) in the ellipsoid's frame, with a safeguarded
// Newton iteration on the multiplier, taken as s = t + e_min² so that it keeps its digits near
// an axis; points on a symmetry plane (where the nearest point may leave the plane) are treated
// separately, so every point gets a finite answer, continuous in the point.
class DistVector3Ellipsoid3 {
public:
    DistVector3Ellipsoid3(const Vector3& point, const Ellipsoid3& ellipsoid);

    double Get() const { return m_distance; }
    double GetSquared() const { return m_distance * m_distance; }
    const Vector3& GetClosestPoint0() const { return m_point; }      // the point itself
    const Vector3& GetClosestPoint1() const { return m_closest; }    // on the ellipsoid

private:
    Vector3 m_point, m_closest;
    double m_distance = 0.0;
};

// The same for an ellipsoid centred at the origin with the coordinate axes as its
// axes and semi-axes e[0], e[1], e[2] > 0: returns the distance and, when closest is
// given, stores the nearest surface point there.
double DistanceToAxisAlignedEllipsoid(const Vector3& y, const double e[3], Vector3* closest = nullptr);

// The same for many points and one ellipsoid: the axes are ordered once, not per point. The
// distance of a point is the one DistanceToAxisAlignedEllipsoid gives, to the last bit.
class AxisAlignedEllipsoidDistance {
public:
    explicit AxisAlignedEllipsoidDistance(const double e[3]);
    double operator()(const Vector3& y, Vector3* closest = nullptr) const;
    // distances[k] = (*this)(points[k], &closest[k]) for every k, to the last bit; faster than
    // point by point, because the iterations of several points overlap. closest may be null.
    void Distances(int count, const Vector3* points, double* distances, Vector3* closest = nullptr) const;

    // Whether Distances runs four points to a 32-byte vector: true when the processor has AVX,
    // unless switched off. The distances are the same either way; tests switch it off to check
    // the plain version too.
    static bool WideVectors();
    static void SetWideVectors(bool allowed);

private:
    int m_order[3] = {0, 1, 2};   // axes by decreasing extent
    double m_sorted[3];           // the extents in that order
};
