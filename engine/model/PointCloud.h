#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/BSplineCurve3.h"
#include "platform/geometry/Box3.h"
#include "platform/geometry/NaturalSpline3.h"
#include "platform/geometry/Plane3.h"
#include "platform/geometry/Sphere3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// A keyed set of 3D points (keys normally 0 .. n − 1) with the shapes fitted to them:
// an oriented box, an axis-aligned box and a bounding sphere, refitted after every
// insertion. It also builds curves through its points, fits spheres, orders its keys by
// distance from a reference point, removes near-duplicates and selects points near a
// centre or a plane. Points go in and out by value; lengths are in the model's unit.
class PointCloud {
public:
    PointCloud() = default;
    explicit PointCloud(const std::vector<Vector3>& points);   // AddPoints(points)
    ~PointCloud() = default;
    // Copies carry the points, shapes, reference point and order; the walk restarts.
    PointCloud(const PointCloud& other);
    PointCloud& operator=(const PointCloud& other);

    int GetNumPoints() const { return int(m_points.size()); }

    // Inserts under the key (largest key + 1), 0 for an empty cloud, then Refit().
    void AddPoint(const Vector3& p);
    // Inserts the points in order under consecutive keys, then one Refit(); an empty
    // list changes nothing.
    void AddPoints(const std::vector<Vector3>& list);
    // AddPoints with a copy of the other cloud's point list, then Refit() again.
    void Merge(const PointCloud& other);
    // A new cloud of the first cloud's point list followed by the second's.
    static PointCloud Combine(const PointCloud& first, const PointCloud& second);
    // Removes the point under key and refits the rest (false when there is no such key).
    bool RemovePoint(std::int32_t key);
    // Empties the points, the point list and the distance order; the fitted shapes
    // keep their last values.
    void Clear();

    // out becomes a copy of the point list (key order); 0 when it is empty, else 1.
    int GetPoints(std::vector<Vector3>& out) const;
    const std::vector<Vector3>& GetPointList() const { return m_pointList; }
    const std::map<std::int32_t, Vector3>& GetKeyedPoints() const { return m_points; }
    // Mean of the point list; an empty list gives the largest double in each component.
    Vector3 GetMean() const;
    // Keys 0 .. n − 1 in the present key order, then SortByDistance().
    void Renumber();
    // Removes near-duplicates (see the .cpp); returns the number of points removed.
    int RemoveDuplicates(double tolerance);

    // Walk over the keyed points in key order; false at the end (or when empty).
    bool GetFirstPoint(std::int32_t& key, Vector3& p);
    bool GetNextPoint(std::int32_t& key, Vector3& p);

    void SetReferencePoint(double x, double y, double z);   // then SortByDistance()
    const Vector3& GetReferencePoint() const { return m_reference; }
    // Keys by distance from the reference point, nearest first; equal distances keep
    // the smaller key first.
    void SortByDistance();
    const std::vector<std::int32_t>& GetDistanceOrder() const { return m_distanceOrder; }

    // With at least one point: rebuild the point list, refit both boxes and the
    // bounding sphere. Without points nothing changes.
    void Refit();
    // Centre = the oriented box's centre; radius = the larger of the farthest point's
    // distance from it and the box's largest extent. Nothing happens when empty.
    void UpdateBoundingSphere();
    const Box3& GetOrientedBox() const { return m_orientedBox; }
    const Box3& GetAlignedBox() const { return m_alignedBox; }
    const Sphere3& GetBoundingSphere() const { return m_boundingSphere; }

    // Iterative least-squares sphere from the points' mean, at most 10000 iterations.
    // Returns 1 whether or not it converged; 0 (sphere unchanged) for an empty cloud.
    int FitSphere(Sphere3& sphere) const;
    // The cloud's own sphere fit: false for fewer than four points (sphere and residual
    // untouched); otherwise iterates from the mean (startAtMean) or from the algebraic
    // sphere fit (the mean when that has no answer), at most 100 times, until the centre
    // moves by at most 0.0005 per coordinate; acceptLast accepts the 100th iterate.
    // residual = Σ (|p − centre| − radius)². True when converged or accepted.
    bool FitSphereIterative(Sphere3& sphere, bool startAtMean, bool acceptLast, double& residual) const;

    // A B-spline with the point list as control points, degree 3 (degree n − 1 for
    // fewer than four points), open, parameter 0 .. 1. Returns 1; an empty cloud gives
    // no curve (out reset) and 0.
    int MakeBSplineCurve(std::unique_ptr<BSplineCurve3>& out) const;
    // A natural spline through the point list at the parameters 0, 1, ..., n − 1.
    // Fewer than two points: 0 and out left as it was.
    int MakeNaturalSpline(std::unique_ptr<NaturalSpline3>& out) const;

    // Points of the list strictly nearer than radius to centre, in list order. With
    // count ≠ 0: 0 when fewer than count are found, else out is cut to the first count.
    // An empty cloud returns 0 and leaves out alone; otherwise out is emptied first.
    int GetPointsNear(std::vector<Vector3>& out, const Vector3& centre, double radius, int count) const;
    // The points in a slab around the plane, widened until it holds min(n, 8) points
    // (or its half-thickness passes 1.5 times the aligned box's largest extent),
    // projected onto the plane and appended to out. 0 for fewer than three points.
    int GetSlabPoints(std::vector<Vector3>& out, const Plane3& plane) const;

private:
    Box3 m_orientedBox;
    Box3 m_alignedBox;
    Sphere3 m_boundingSphere;
    std::map<std::int32_t, Vector3> m_points;
    std::map<std::int32_t, Vector3>::const_iterator m_walk = m_points.end();
    std::vector<Vector3> m_pointList;
    Vector3 m_reference;
    std::vector<std::int32_t> m_distanceOrder;

    std::int32_t NextKey() const { return m_points.empty() ? 0 : m_points.rbegin()->first + 1; }
};

// Plane helpers; a plane is a normal and a constant, signed distance = normal·p − constant.
// −1, 0 or 1 for a negative, zero or positive signed distance.
int PlaneSide(const Plane3& plane, const Vector3& p);
// a = |signed distance of p|; q = p − a·normal; out = q when |signed distance of q| < a,
// else p + a·normal. With a unit normal this is the foot of p on the plane.
void ProjectPointOntoPlane(const Plane3& plane, const Vector3& p, Vector3& out);
// Appends the projection of each point, in order; returns 1.
int ProjectPointsOntoPlane(const Plane3& plane, const std::vector<Vector3>& points, std::vector<Vector3>& out);
