/*
 * Checks PointCloud on small clouds whose answers can be worked out by hand, and on points
 * generated on a sphere for the fits. The tests follow the keys of the points through adding,
 * removing and renumbering, then the shapes, orders, curves and selections derived from the
 * points. Many calls report success in their return value and hand the result back through a
 * reference, so outputs are often filled beforehand to show whether a failing call clears them or
 * leaves them alone.
 */
#include "engine/model/PointCloud.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The keys in the order in which the cloud yields them, so comparing with a list checks both their
// values and their order.
std::vector<std::int32_t> Keys(const PointCloud& c) {
    std::vector<std::int32_t> k;
    for (const auto& [key, p] : c.GetKeyedPoints()) k.push_back(key);
    return k;
}

// Points on a sphere (a Fibonacci lattice).
std::vector<Vector3> SpherePoints(const Vector3& c, double r, int n) {
    std::vector<Vector3> pts;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        // The half step keeps z strictly between -1 and 1, so no point falls on a pole and the
        // root stays real: for n = 200, z runs from 0.995 down to -0.995.
        const double z = 1.0 - 2.0 * (i + 0.5) / n, rho = std::sqrt(1.0 - z * z);
        pts.push_back(c + Vector3(rho * std::cos(golden * i), rho * std::sin(golden * i), z) * r);
    }
    return pts;
}

}  // namespace

TEST(PointCloud, InsertionKeysAndShapes) {
    PointCloud c;
    c.AddPoint({0, 0, 0});
    c.AddPoint({2, 0, 0});
    c.AddPoint({0, 2, 0});
    EXPECT_EQ(Keys(c), (std::vector<std::int32_t>{0, 1, 2}));
    // Extents are half widths: x runs from 0 to 2, which gives centre 1 and extent 1. The points
    // are flat in z, so that extent is 0.
    const Box3& box = c.GetAlignedBox();
    EXPECT_EQ(box.Center, Vector3(1, 1, 0));
    EXPECT_EQ(box.Extent[0], 1.0);
    EXPECT_EQ(box.Extent[1], 1.0);
    EXPECT_EQ(box.Extent[2], 0.0);
    // Bounding sphere: centred on the oriented box and holding every point.
    const Sphere3& s = c.GetBoundingSphere();
    EXPECT_EQ(s.Center, c.GetOrientedBox().Center);
    for (const Vector3& p : c.GetPointList()) EXPECT_LE((p - s.Center).Length(), s.Radius + 1e-12);

    c.AddPoints({{5, 5, 5}, {6, 6, 6}});
    EXPECT_EQ(Keys(c), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    // The box follows the added points: z now runs from 0 to 6, hence 3.
    EXPECT_EQ(c.GetAlignedBox().Extent[2], 3.0);
    c.AddPoints({});
    EXPECT_EQ(c.GetNumPoints(), 5);

    // The points of the first argument come first in the result, those of the second after them.
    const PointCloud both = PointCloud::Combine(PointCloud({{1, 1, 1}}), c);
    EXPECT_EQ(both.GetNumPoints(), 6);
    EXPECT_EQ(both.GetPointList().front(), Vector3(1, 1, 1));
    EXPECT_EQ(both.GetPointList().back(), Vector3(6, 6, 6));
    PointCloud m({{9, 9, 9}});
    // The cloud is its own argument here: its single point is added once more and the merge ends
    // at two.
    m.Merge(m);
    EXPECT_EQ(m.GetNumPoints(), 2);
}

TEST(PointCloud, RemoveRenumberAndDistanceOrder) {
    PointCloud c({{3, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_TRUE(c.RemovePoint(1));
    EXPECT_FALSE(c.RemovePoint(7));
    // Removing key 1 leaves keys 0 and 2. Renumbering closes the gap without reordering, so
    // (2,0,0) moves from key 2 to key 1.
    c.Renumber();
    EXPECT_EQ(Keys(c), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(c.GetKeyedPoints().at(0), Vector3(3, 0, 0));
    EXPECT_EQ(c.GetKeyedPoints().at(1), Vector3(2, 0, 0));

    // Equal distances keep the smaller key first.
    PointCloud d({{1, 0, 0}, {0, 5, 0}, {-1, 0, 0}, {0, 0.5, 0}});
    // Setting the reference point is enough to get the order; no sort is called in between. The
    // distances by key are 1, 5, 1 and 0.5.
    d.SetReferencePoint(0, 0, 0);
    EXPECT_EQ(d.GetDistanceOrder(), (std::vector<std::int32_t>{3, 0, 2, 1}));
    PointCloud empty;
    empty.SortByDistance();
    EXPECT_TRUE(empty.GetDistanceOrder().empty());

    std::int32_t key;
    Vector3 p;
    ASSERT_TRUE(d.GetFirstPoint(key, p));
    // Starts at 1 because GetFirstPoint has already delivered a point.
    int seen = 1;
    while (d.GetNextPoint(key, p)) ++seen;
    EXPECT_EQ(seen, 4);
    EXPECT_FALSE(empty.GetFirstPoint(key, p));
}

TEST(PointCloud, RemoveDuplicates) {
    struct Case { std::vector<Vector3> pts; double tol; int removed; std::vector<Vector3> left; };
    const Case cases[] = {
        {{{0, 0, 0}, {0.0005, 0, 0}, {5, 5, 5}}, 0.001, 1, {{0, 0, 0}, {5, 5, 5}}},
        // z must differ by strictly less than the tolerance.
        {{{0, 0, 0}, {0, 0, 0.001}}, 0.001, 0, {{0, 0, 0}, {0, 0, 0.001}}},
        // Only neighbours in x order are compared: the later key goes.
        {{{5, 5, 5}, {1, 1, 1}, {5, 5, 5}, {1, 1, 1}}, 1e-9, 2, {{5, 5, 5}, {1, 1, 1}}},
    };
    for (const auto& c : cases) {
        PointCloud cloud(c.pts);
        EXPECT_EQ(cloud.RemoveDuplicates(c.tol), c.removed);
        EXPECT_EQ(cloud.GetPointList(), c.left);
        // The survivors must carry the keys 0, 1, ... without gaps. They also stay in the order
        // they were added: in the last case (5,5,5) remains ahead of (1,1,1), although the
        // comparison runs in x order.
        std::vector<std::int32_t> want;
        for (std::size_t i = 0; i < c.left.size(); ++i) want.push_back(std::int32_t(i));
        EXPECT_EQ(Keys(cloud), want);
    }
}

TEST(PointCloud, EmptyCloudHasDefinedAnswers) {
    PointCloud c;
    // Filled beforehand, so that the test sees GetPoints empty the list and not merely leave it.
    std::vector<Vector3> out = {{1, 1, 1}};
    EXPECT_EQ(c.GetPoints(out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(c.GetMean(), Vector3(DBL_MAX, DBL_MAX, DBL_MAX));
    EXPECT_EQ(c.GetPointsNear(out, {0, 0, 0}, 1.0, 0), 0);
    // A fit without points must leave the sphere as it was; the radius 4 shows it.
    Sphere3 s{{1, 2, 3}, 4};
    EXPECT_EQ(c.FitSphere(s), 0);
    EXPECT_EQ(s.Radius, 4.0);
    // A curve left from before must not survive a failed call: the pointer has to come back null.
    std::unique_ptr<BSplineCurve3> b = std::make_unique<BSplineCurve3>(1, &s.Center, 0);
    EXPECT_EQ(c.MakeBSplineCurve(b), 0);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c.RemoveDuplicates(0.1), 0);

    // Clearing keeps the fitted shapes but forgets the points and their order.
    PointCloud d({{0, 0, 0}, {2, 2, 2}});
    d.SetReferencePoint(0, 0, 0);
    d.Clear();
    EXPECT_EQ(d.GetNumPoints(), 0);
    EXPECT_TRUE(d.GetDistanceOrder().empty());
    EXPECT_EQ(d.GetAlignedBox().Center, Vector3(1, 1, 1));
    // Numbering starts again at 0 after Clear and does not go on from the removed points.
    d.AddPoint({4, 4, 4});
    EXPECT_EQ(Keys(d), std::vector<std::int32_t>{0});
}

TEST(PointCloud, SphereFits) {
    PointCloud three({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    Sphere3 s{{7, 7, 7}, 7};
    double residual = -1.0;
    // Three points are too few for this fit. It then touches neither the sphere nor the residual,
    // unlike a fit that runs out of iterations.
    EXPECT_FALSE(three.FitSphereIterative(s, true, false, residual));
    EXPECT_EQ(s.Radius, 7.0);
    EXPECT_EQ(residual, -1.0);

    const PointCloud ball(SpherePoints({1, -1, 2}, 2.0, 200));
    // The fit must find the same ball with either setting of the start flag.
    for (bool atMean : {true, false}) {
        Sphere3 fit;
        ASSERT_TRUE(ball.FitSphereIterative(fit, atMean, false, residual)) << atMean;
        EXPECT_NEAR(fit.Radius, 2.0, 1e-3);
        EXPECT_NEAR((fit.Center - Vector3(1, -1, 2)).Length(), 0.0, 1e-3);
        EXPECT_LT(residual, 1e-4);
    }
    Sphere3 kit;
    EXPECT_EQ(ball.FitSphere(kit), 1);
    EXPECT_NEAR(kit.Radius, 2.0, 1e-6);
}

TEST(PointCloud, SphereFitOfAHalfSphereNeedsTheLastIterateAccepted) {
    // A cap converges slowly from the mean: 100 iterations are not enough, so the
    // result depends on acceptLast.
    std::vector<Vector3> cap;
    // With radius 50 and n = 400, z > 45 keeps the first 20 points, a shallow cap on one side of
    // the centre.
    for (const Vector3& p : SpherePoints({0, 0, 0}, 50.0, 400))
        if (p.z > 45.0) cap.push_back(p);
    const PointCloud c(cap);
    Sphere3 a, b;
    double ra, rb;
    EXPECT_FALSE(c.FitSphereIterative(a, true, false, ra));
    EXPECT_TRUE(c.FitSphereIterative(b, true, true, rb));
    // Both runs make the same iterations and both write out the last iterate, even the one that
    // returns false. The flag changes only the verdict.
    EXPECT_EQ(a.Center, b.Center);
    EXPECT_EQ(ra, rb);
}

TEST(PointCloud, Curves) {
    PointCloud one({{1, 2, 3}});
    std::unique_ptr<NaturalSpline3> ns;
    EXPECT_EQ(one.MakeNaturalSpline(ns), 0);
    EXPECT_EQ(ns, nullptr);
    std::unique_ptr<BSplineCurve3> bs;
    EXPECT_EQ(one.MakeBSplineCurve(bs), 1);
    // The degree is one less than the number of points, up to 3: one point gives 0, two give 1,
    // three give 2 and five give 3.
    EXPECT_EQ(bs->GetDegree(), 0);

    PointCloud three({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
    EXPECT_EQ(three.MakeBSplineCurve(bs), 1);
    EXPECT_EQ(bs->GetDegree(), 2);
    EXPECT_EQ(three.MakeNaturalSpline(ns), 1);
    EXPECT_EQ(ns->GetMaxTime(), 2.0);
    // The curve may bow beside the straight line of length 1 between the first two points, hence
    // the wide tolerance.
    EXPECT_NEAR(ns->GetLength(0, 1), 1.0, 0.05);   // the first segment
    EXPECT_EQ(ns->GetPosition(1.0), Vector3(1, 0, 0));

    PointCloud two({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(two.MakeBSplineCurve(bs), 1);
    EXPECT_EQ(bs->GetDegree(), 1);
    EXPECT_NEAR(bs->GetTotalLength(), 1.0, 1e-14);
    EXPECT_EQ(bs->GetPosition(0.5), Vector3(0.5, 0, 0));

    PointCloud five({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 1, 0}});
    EXPECT_EQ(five.MakeBSplineCurve(bs), 1);
    EXPECT_EQ(bs->GetDegree(), 3);
}

TEST(PointCloud, SelectionsNearACentreAndAPlane) {
    PointCloud c({{0, 0, 0}, {0.5, 0, 0}, {3, 0, 0}, {1, 0, 0}});
    std::vector<Vector3> out;
    EXPECT_EQ(c.GetPointsNear(out, {0, 0, 0}, 1.0, 0), 1);
    EXPECT_EQ(out, (std::vector<Vector3>{{0, 0, 0}, {0.5, 0, 0}}));   // strictly nearer
    // Two points lie nearer than 1.0 but three are asked for, so the call fails.
    EXPECT_EQ(c.GetPointsNear(out, {0, 0, 0}, 1.0, 3), 0);
    // Three points lie nearer than 1.5, at 0, 0.5 and 1, but two are asked for and two are
    // delivered. A count of 0, as in the first call, sets no such limit.
    EXPECT_EQ(c.GetPointsNear(out, {0, 0, 0}, 1.5, 2), 1);
    EXPECT_EQ(out.size(), 2u);

    Vector3 q;
    // The plane is z = 1. The two points lie on opposite sides of it and must land on the same
    // spot.
    ProjectPointOntoPlane(Plane3({0, 0, 1}, 1.0), {1, 2, 5}, q);
    EXPECT_EQ(q, Vector3(1, 2, 1));
    ProjectPointOntoPlane(Plane3({0, 0, 1}, 1.0), {1, 2, -3}, q);
    EXPECT_EQ(q, Vector3(1, 2, 1));
    struct Side { Vector3 p; int side; };
    for (const Side& s : {Side{{0, 0, 2}, 1}, Side{{0, 0, 1}, 0}, Side{{5, 5, 0}, -1}})
        EXPECT_EQ(PlaneSide(Plane3({0, 0, 1}, 1.0), s.p), s.side);

    // A column of points z = 0 .. 10 (largest extent 5): the slab |z − 5| < f·5 widens
    // until it holds at least 8 points; 7 points (z = 2 .. 8) are too few, so it stops
    // at 9 (z = 1 .. 9) once f·5 passes 4.
    std::vector<Vector3> column;
    for (int i = 0; i <= 10; ++i) column.push_back({1.0, 2.0, double(i)});
    const PointCloud col(column);
    std::vector<Vector3> slab;
    EXPECT_EQ(col.GetSlabPoints(slab, Plane3({0, 0, 1}, 5.0)), 1);
    EXPECT_EQ(slab.size(), 9u);
    // The slab's points come back projected onto the plane. The column is vertical, so all nine
    // coincide, and they are still counted as nine.
    for (const Vector3& p : slab) EXPECT_EQ(p, Vector3(1, 2, 5));
    std::vector<Vector3> none;
    // Two points can never fill a slab to the eight it needs, however far it widens.
    EXPECT_EQ(PointCloud({{0, 0, 0}, {1, 1, 1}}).GetSlabPoints(none, Plane3({0, 0, 1}, 0.0)), 0);
}
