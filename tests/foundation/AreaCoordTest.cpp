#include "foundation/AreaCoord2D.h"
#include "foundation/AreaCoord3D.h"
#include "platform/matrixT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

namespace {

ZPoint At(float x, float y, int id = 0) {
    ZPoint p;
    p.x = x;
    p.y = y;
    p.iden = id;
    return p;
}

}  // namespace

TEST(AreaCoord2D, InsideTest) {
    EXPECT_FALSE(AreaCoord2D().IsInside());   // not computed yet: (−1, −1)
    struct Case { double s, t; bool inside; };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {0.5, 0.5, true},
                          {0.6, 0.5, false}, {-10, -10, false}, {-1e-12, 0.5, false}};
    for (const auto& c : cases) {
        AreaCoord2D a;
        a.s = c.s;
        a.t = c.t;
        EXPECT_EQ(a.IsInside(), c.inside) << c.s << "," << c.t;
    }
}

TEST(AreaCoord2D, CoordinatesAndPositionRoundTrip) {
    AreaCoord2D a;
    a.x = 1.0f;
    a.y = 1.0f;
    a.ComputeCoordinates(At(0, 0), At(2, 0), At(0, 2));
    EXPECT_DOUBLE_EQ(a.s, 0.5);
    EXPECT_DOUBLE_EQ(a.t, 0.5);

    // The vertices move; the point follows them.
    a.m_vertex0 = 4;
    a.m_vertex1 = 7;
    a.m_vertex2 = 9;
    std::map<int, ZPoint> points = {{4, At(10, 10, 4)}, {7, At(14, 10, 7)}, {9, At(10, 12, 9)}};
    EXPECT_TRUE(a.UpdatePosition(points));
    EXPECT_EQ(a.x, 12.0f);
    EXPECT_EQ(a.y, 11.0f);

    // Missing vertex: false and (−1, −1); unsigned keys work alike.
    points.erase(7);
    EXPECT_FALSE(a.UpdatePosition(points));
    EXPECT_EQ(a.x, -1.0f);
    EXPECT_EQ(a.y, -1.0f);
    std::map<unsigned, ZPoint> upoints = {{4u, At(0, 0)}, {7u, At(2, 0)}, {9u, At(0, 2)}};
    EXPECT_TRUE(a.UpdatePosition(upoints));
    EXPECT_EQ(a.x, 1.0f);
}

TEST(AreaCoord2D, DegenerateTriangleMarksTheCoordinates) {
    struct Case { ZPoint p0, p1, p2; };
    const Case cases[] = {{At(0, 0), At(1, 1), At(2, 2)}, {At(3, 3), At(3, 3), At(3, 3)}, {At(0, 0), At(0, 0), At(1, 0)}};
    for (const auto& c : cases) {
        AreaCoord2D a;
        a.x = 1.0f;
        a.y = 0.5f;
        a.ComputeCoordinates(c.p0, c.p1, c.p2);
        EXPECT_EQ(a.s, -10.0);
        EXPECT_EQ(a.t, -10.0);
        EXPECT_FALSE(a.IsInside());
    }
}

TEST(AreaCoord2D, WriteThenReadRestoresTheRecord) {
    AreaCoord2D a;
    a.iden = 42;
    a.s = 0.123456789;
    a.t = 0.75;
    a.m_vertex0 = 3;
    a.m_vertex1 = 4000000000u;
    a.m_vertex2 = 5;
    std::stringstream file;
    a.Write(file);
    EXPECT_EQ(file.str(), "42\t0.123457\t0.75\t3\t4000000000\t5\n");
    file << "##Lines\n";

    std::string token;
    file >> token;
    AreaCoord2D b;
    EXPECT_EQ(b.Read(file, token), 1);
    EXPECT_EQ(b.iden, 42);
    EXPECT_EQ(b.s, 0.123457);
    EXPECT_EQ(b.t, 0.75);
    EXPECT_EQ(b.m_vertex0, 3u);
    EXPECT_EQ(b.m_vertex1, 4000000000u);
    EXPECT_EQ(b.m_vertex2, 5u);

    // The next token is a section head: nothing is read.
    file >> token;
    EXPECT_EQ(token, "##Lines");
    AreaCoord2D c;
    EXPECT_EQ(c.Read(file, token), 1);
    EXPECT_EQ(c.iden, 0);
    EXPECT_EQ(c.s, -1.0);
    EXPECT_EQ(token, "##Lines");
}

TEST(AreaCoord3D, InsideTestWithTolerance) {
    struct Case { double s, t, tol; bool inside; };
    const Case cases[] = {{-1e-9, 0.5, 1e-6, true}, {0.5, 0.6, 1e-6, false}, {-1e-6, 0.5, 1e-6, false},
                          {0.5, 0.5 + 1e-9, 1e-6, false}, {0, 0, 0, true}};
    for (const auto& c : cases) EXPECT_EQ(AreaCoord3D::IsInside(c.s, c.t, c.tol), c.inside) << c.s << "," << c.t;
}

TEST(AreaCoord3D, ProjectionAndCoordinatesInEachPlane) {
    Vector3 p(0.2, 0.2, 5);
    AreaCoord3D::ProjectPoint(p, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p, Vector3(0.2, 0.2, 0));

    // A degenerate triangle leaves the point where it is.
    Vector3 q(1, 2, 3);
    AreaCoord3D::ProjectPoint(q, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(q, Vector3(1, 2, 3));

    struct Case { Vector3 v0, v1, v2; };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},     // z dropped
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},     // y dropped
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},     // x dropped
        {{1, 2, 3}, {4, 2, 5}, {0, 6, 1}},     // a general triangle
    };
    for (const auto& c : cases) {
        const Vector3 in = c.v0 + (c.v1 - c.v0) * 0.3 + (c.v2 - c.v0) * 0.25;
        double s = 0, t = 0;
        AreaCoord3D::ComputeCoordinates(in, c.v0, c.v1, c.v2, s, t);
        EXPECT_NEAR(s, 0.3, 1e-12);
        EXPECT_NEAR(t, 0.25, 1e-12);
    }
}

// Upright triangles on a diagonal are thinnest along z yet stand edge-on in the xy plane;
// their coordinates come from the plane in which they show their area, also when a rotation
// has tilted them by a rounding.
TEST(AreaCoord3D, UprightTrianglesOnADiagonalHaveTheirCoordinates) {
    const double c = std::cos(0.3), sn = std::sin(0.3);
    const auto turned = [&](double x, double y, double z) {   // about z, so the wall leans by roundings only
        return Vector3(c * x - sn * y, sn * x + c * y, z);
    };
    struct Case { Vector3 v0, v1, v2; };
    const Case cases[] = {
        {{0, 0, 0}, {2, 2, 0}, {1, 1, 1}},                           // in the plane x = y
        {{0, 0, 0}, {1, 1, 0}, {0, 0, 1}},                           // equal extents along every axis
        {{10, 5, 3}, {40, -25, 3}, {25, -10, 13}},                   // in the plane x + y = 15
        {turned(0, 0, 0), turned(30, 30, 0), turned(15, 15, 8)},     // a wall turned about z: edge-on
        {turned(3, 7, 0), turned(33, 37, 0), turned(13, 17, 8)},     // leaning by roundings only
    };
    for (const auto& k : cases) {
        for (const auto& [s0, t0] : {std::pair{0.3, 0.25}, std::pair{0.0, 1.0}, std::pair{0.7, -0.2}}) {
            Vector3 p = k.v0 + (k.v1 - k.v0) * s0 + (k.v2 - k.v0) * t0;
            AreaCoord3D::ProjectPoint(p, k.v0, k.v1, k.v2);
            double s = -7, t = -7;
            EXPECT_NO_THROW(AreaCoord3D::ComputeCoordinates(p, k.v0, k.v1, k.v2, s, t)) << k.v1.x << " " << k.v1.y;
            EXPECT_NEAR(s, s0, 1e-9) << k.v1.x << " " << k.v1.y << " " << k.v2.z;
            EXPECT_NEAR(t, t0, 1e-9) << k.v1.x << " " << k.v1.y << " " << k.v2.z;
            EXPECT_EQ(AreaCoord3D::IsInside(s, t, 1e-4), t0 >= 0.0) << s0 << "," << t0;
        }
    }
}

TEST(AreaCoord3D, DegenerateTriangleThrowsAndKeepsTheCoordinates) {
    double s = 0.1, t = 0.2;
    EXPECT_THROW(AreaCoord3D::ComputeCoordinates({1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, s, t), matrix_error);
    EXPECT_EQ(s, 0.1);
    EXPECT_EQ(t, 0.2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AreaCoord3D::ComputeCoordinates({0, 0, 0}, {0, 0, 0}, {nan, 0, 0}, {0, 1, 0}, s, t);
    EXPECT_EQ(s, 0.1);
}
