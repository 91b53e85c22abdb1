/*
 * Keeps points in a map by integer key and derives everything else from it. A change to the map is
 * followed by Refit, which copies the points into a contiguous list in key order, fits both boxes
 * to that list, then the bounding sphere to the oriented box, and last sorts the keys by distance.
 * Refit returns early on an empty map, so code that may empty it clears the list and the order
 * itself. The queries and curve builders below read the derived list rather than the map, so they
 * depend on that refit having run.
 */
#include "engine/model/PointCloud.h"

#include "platform/geometry/BoxFit.h"
#include "platform/geometry/SphereFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

PointCloud::PointCloud(const std::vector<Vector3>& points) { AddPoints(points); }

// The walk iterator starts at this object's own end, because a copied iterator would still point
// into the other cloud's map.
PointCloud::PointCloud(const PointCloud& other)
    : m_orientedBox(other.m_orientedBox), m_alignedBox(other.m_alignedBox),
      m_boundingSphere(other.m_boundingSphere), m_points(other.m_points), m_walk(m_points.end()),
      m_pointList(other.m_pointList), m_reference(other.m_reference), m_distanceOrder(other.m_distanceOrder) {}

PointCloud& PointCloud::operator=(const PointCloud& other) {
    if (this != &other) {
        m_orientedBox = other.m_orientedBox;
        m_alignedBox = other.m_alignedBox;
        m_boundingSphere = other.m_boundingSphere;
        m_points = other.m_points;
        m_walk = m_points.end();
        m_pointList = other.m_pointList;
        m_reference = other.m_reference;
        m_distanceOrder = other.m_distanceOrder;
    }
    return *this;
}

void PointCloud::AddPoint(const Vector3& p) {
    m_points.emplace(NextKey(), p);
    Refit();
}

void PointCloud::AddPoints(const std::vector<Vector3>& list) {
    if (list.empty()) return;
    std::int32_t key = NextKey();
    // The new keys exceed all present ones, so the end is the right hint and the points go in
    // without a search.
    for (const Vector3& p : list) m_points.emplace_hint(m_points.end(), key++, p);
    Refit();
}

void PointCloud::Merge(const PointCloud& other) {
    const std::vector<Vector3> copy = other.m_pointList;   // other may be *this
    AddPoints(copy);
    Refit();
}

// Only the point lists are taken, so keys start afresh: clouds with keys 0, 2 and 5 combine to
// keys 0, 1, 2.
PointCloud PointCloud::Combine(const PointCloud& first, const PointCloud& second) {
    PointCloud c(first.m_pointList);
    c.AddPoints(second.m_pointList);
    return c;
}

bool PointCloud::RemovePoint(std::int32_t key) {
    const auto it = m_points.find(key);
    if (it == m_points.end()) return false;
    // Erasing from a map invalidates only the iterator to the erased element. A walk standing on
    // another point goes on undisturbed, while one standing here ends.
    if (m_walk == it) m_walk = m_points.end();
    m_points.erase(it);
    if (m_points.empty()) {
        m_pointList.clear();
        m_distanceOrder.clear();
    } else {
        Refit();
    }
    return true;
}

void PointCloud::Clear() {
    m_points.clear();
    m_walk = m_points.end();
    m_pointList.clear();
    m_distanceOrder.clear();   // its keys would name points that are gone
}

int PointCloud::GetPoints(std::vector<Vector3>& out) const {
    out = m_pointList;
    return m_pointList.empty() ? 0 : 1;
}

Vector3 PointCloud::GetMean() const {
    if (m_pointList.empty()) return {DBL_MAX, DBL_MAX, DBL_MAX};
    Vector3 m;
    for (const Vector3& p : m_pointList) m += p;
    return m / double(m_pointList.size());
}

// Closes the gaps left by removals: keys 2, 5, 9 become 0, 1, 2. The sequence of points stays the
// same, so the point list needs no rebuild, but the distance order holds keys and is sorted again.
void PointCloud::Renumber() {
    std::map<std::int32_t, Vector3> renumbered;
    std::int32_t key = 0;
    for (const auto& [k, p] : m_points) renumbered.emplace_hint(renumbered.end(), key++, p);
    m_points.swap(renumbered);
    // After the swap an old iterator belongs to the local map, which is destroyed on return.
    m_walk = m_points.end();
    SortByDistance();
}

int PointCloud::RemoveDuplicates(double tolerance) {
    // Keys in ascending x, equal x keeping key order; each point is compared with the
    // one before it in that order.
    std::vector<std::pair<std::int32_t, Vector3>> byX(m_points.begin(), m_points.end());
    std::stable_sort(byX.begin(), byX.end(), [](const auto& a, const auto& b) { return a.second.x < b.second.x; });
    std::vector<std::int32_t> marked;
    // A marked point still serves as the predecessor of the next one, so a chain shrinks to its
    // first member: with tolerance 1 and equal y and z, x = 0, 0.9, 1.8 keeps only 0.
    for (std::size_t i = 1; i < byX.size(); ++i) {
        const Vector3& a = byX[i - 1].second;
        const Vector3& b = byX[i].second;
        if (std::fabs(b.x - a.x) <= tolerance && std::fabs(b.y - a.y) <= tolerance && std::fabs(b.z - a.z) < tolerance)
            marked.push_back(byX[i].first);
    }
    for (std::int32_t key : marked) m_points.erase(key);
    m_walk = m_points.end();
    // Keys change only when something was removed; otherwise existing gaps stay.
    if (!marked.empty()) Renumber();
    if (m_points.empty()) {
        m_pointList.clear();
        m_distanceOrder.clear();
    }
    Refit();
    return int(marked.size());
}

bool PointCloud::GetFirstPoint(std::int32_t& key, Vector3& p) {
    m_walk = m_points.begin();
    if (m_walk == m_points.end()) return false;
    key = m_walk->first;
    p = m_walk->second;
    return true;
}

bool PointCloud::GetNextPoint(std::int32_t& key, Vector3& p) {
    // The end test comes first because an end iterator must not be incremented. A finished walk
    // therefore keeps returning false until GetFirstPoint restarts it.
    if (m_walk == m_points.end() || ++m_walk == m_points.end()) return false;
    key = m_walk->first;
    p = m_walk->second;
    return true;
}

void PointCloud::SetReferencePoint(double x, double y, double z) {
    m_reference = Vector3(x, y, z);
    SortByDistance();
}

void PointCloud::SortByDistance() {
    std::vector<std::pair<double, std::int32_t>> order;
    order.reserve(m_points.size());
    for (const auto& [key, p] : m_points) order.emplace_back((p - m_reference).Length(), key);
    std::sort(order.begin(), order.end());   // distance, then the smaller key
    m_distanceOrder.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) m_distanceOrder[i] = order[i].second;
}

void PointCloud::Refit() {
    if (m_points.empty()) return;
    m_pointList.clear();
    m_pointList.reserve(m_points.size());
    // The list has to be complete before the fits, which read it as an array.
    for (const auto& [key, p] : m_points) m_pointList.push_back(p);
    const int n = int(m_pointList.size());
    m_orientedBox = ContOrientedBox(n, m_pointList.data());
    m_alignedBox = ContAlignedBox(n, m_pointList.data());
    // Comes after the oriented box, whose centre and extents it uses.
    UpdateBoundingSphere();
}

void PointCloud::UpdateBoundingSphere() {
    if (m_points.empty()) return;
    const Vector3 centre = m_orientedBox.Center;
    // The last key of the distance order around the centre is the farthest point.
    double farthest = 0.0;
    for (const auto& [key, p] : m_points) farthest = std::max(farthest, (p - centre).Length());
    const double extent = std::max({m_orientedBox.Extent[0], m_orientedBox.Extent[1], m_orientedBox.Extent[2]});
    m_boundingSphere.Center = centre;
    // The farthest distance alone encloses the points; the extent takes over only when the box
    // reaches further.
    m_boundingSphere.Radius = std::max(farthest, extent);
    SortByDistance();   // around the reference point, which stays as it was
}

int PointCloud::FitSphere(Sphere3& sphere) const {
    if (m_pointList.empty()) return 0;
    SphereFit3(GetNumPoints(), m_pointList.data(), 10000, sphere, true);
    return 1;
}

// Fixed-point iteration: each pass takes the mean distance to the current centre as radius, and
// puts the new centre at the mean plus that radius times the average unit vector from the points
// to the old centre. For (±1,0,0) and (0,±1,0) started at the mean, the unit vectors cancel, the
// centre stays at the origin, the radius is 1, and the first pass converges.
bool PointCloud::FitSphereIterative(Sphere3& sphere, bool startAtMean, bool acceptLast, double& residual) const {
    const int n = int(m_pointList.size());
    if (n < 4) return false;
    const Vector3 mean = GetMean();
    Vector3 centre = mean;
    double radius = sphere.Radius;
    if (!startAtMean) {
        Sphere3 first;
        if (QuadraticSphereFit3(n, m_pointList.data(), first)) {
            centre = first.Center;
            radius = first.Radius;
        }
    }
    int i = 0;
    for (; i < 100; ++i) {
        const Vector3 previous = centre;
        double l = 0.0;
        Vector3 g;
        for (const Vector3& p : m_pointList) {
            const Vector3 d = p - centre;
            const double r = d.Length();
            // A point practically at the centre has no direction, and dividing by its distance
            // would spoil the sum; it still counts in n.
            if (r > 1e-8) {
                l += r;
                g -= d / r;
            }
        }
        const double lm = l / n;
        centre = mean + (g / double(n)) * lm;
        radius = lm;
        const Vector3 move = centre - previous;
        if (std::fabs(move.x) <= 0.0005 && std::fabs(move.y) <= 0.0005 && std::fabs(move.z) <= 0.0005) break;
        // Leaving here keeps i at 99, which the return value reads as success. Without acceptLast
        // the loop runs out with i = 100 and gives false, though sphere and residual are still
        // written.
        if (i == 99 && acceptLast) break;
    }
    sphere.Center = centre;
    sphere.Radius = radius;
    residual = 0.0;
    for (const Vector3& p : m_pointList) {
        const double e = (p - centre).Length() - radius;
        residual += e * e;
    }
    return i < 100;
}

int PointCloud::MakeBSplineCurve(std::unique_ptr<BSplineCurve3>& out) const {
    const int n = int(m_pointList.size());
    if (n == 0) {
        out.reset();
        return 0;
    }
    // The degree must stay below the number of control points: 3 points give degree 2, 2 give 1,
    // and a single point gives 0.
    const int degree = n >= 4 ? 3 : n - 1;
    out = std::make_unique<BSplineCurve3>(n, m_pointList.data(), degree);
    return 1;
}

int PointCloud::MakeNaturalSpline(std::unique_ptr<NaturalSpline3>& out) const {
    const int n = int(m_pointList.size());
    if (n < 2) return 0;
    std::vector<double> times(n);
    for (int i = 0; i < n; ++i) times[i] = double(i);
    // The first argument counts segments, not points: 3 points make 2 segments over the times 0,
    // 1, 2.
    out = std::make_unique<NaturalSpline3>(n - 1, times.data(), m_pointList.data());
    return 1;
}

int PointCloud::GetPointsNear(std::vector<Vector3>& out, const Vector3& centre, double radius, int count) const {
    if (m_points.empty()) return 0;
    out.clear();
    for (const Vector3& p : m_pointList)
        if ((p - centre).Length() < radius) out.push_back(p);
    if (count != 0) {
        // On this return out still holds the points that were found.
        if (int(out.size()) < count) return 0;
        // The cut follows key order, not distance, so the points kept need not be the nearest.
        out.resize(std::size_t(count));
    }
    return 1;
}

int PointCloud::GetSlabPoints(std::vector<Vector3>& out, const Plane3& plane) const {
    const int n = GetNumPoints();
    if (n < 3) return 0;
    const double e = std::max({m_alignedBox.Extent[0], m_alignedBox.Extent[1], m_alignedBox.Extent[2]});
    const std::size_t wanted = std::size_t(std::min(n, 8));
    std::vector<Vector3> slab;
    double f = 0.10;
    for (;;) {
        // Each wider slab is collected from scratch, since it finds the points of the narrower one
        // again.
        slab.clear();
        const double upper = plane.Constant + f * e, lower = plane.Constant - f * e;
        for (const Vector3& p : m_pointList) {
            const double d = plane.Normal.Dot(p);
            if (d < upper && d > lower) slab.push_back(p);
        }
        // f grows whatever is found, so the loop ends; the last slab is then projected even if it
        // holds fewer points than wanted.
        if (f > 1.5) break;
        f += 0.01;
        if (slab.size() >= wanted) break;
    }
    ProjectPointsOntoPlane(plane, slab, out);
    return 1;
}

int PlaneSide(const Plane3& plane, const Vector3& p) {
    const double d = plane.Normal.Dot(p) - plane.Constant;
    return d < 0.0 ? -1 : (d > 0.0 ? 1 : 0);
}

// The distance is unsigned, so one side is tried and checked. With normal (0,0,1) and constant 2,
// z = 5 gives a = 3 and q at z = 2, which is taken. z = -1 also gives a = 3, but q lands at -4,
// farther away, so the point moves the other way to 2.
void ProjectPointOntoPlane(const Plane3& plane, const Vector3& p, Vector3& out) {
    const double a = std::fabs(plane.Normal.Dot(p) - plane.Constant);
    const Vector3 q = p - plane.Normal * a;
    out = std::fabs(plane.Normal.Dot(q) - plane.Constant) < a ? q : p + plane.Normal * a;
}

// points and out must be different vectors, because appending to the one being iterated could
// invalidate the loop.
int ProjectPointsOntoPlane(const Plane3& plane, const std::vector<Vector3>& points, std::vector<Vector3>& out) {
    for (const Vector3& p : points) {
        Vector3 q;
        ProjectPointOntoPlane(plane, p, q);
        out.push_back(q);
    }
    return 1;
}
