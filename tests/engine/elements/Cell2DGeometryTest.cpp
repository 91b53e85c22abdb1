#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

constexpr double kTol = 1e-12;

// Cell 1 walking the points in the given order: edge i runs from point i to point i + 1.
Cell2D& BuildPolygon(CMekonData& model, const std::vector<Vector2>& points)
{
    PrepareModel(model);
    const int n = static_cast<int>(points.size());
    std::vector<int> edges;
    for (int i = 0; i < n; ++i) AddNode(model, i + 1, points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y);
    for (int i = 0; i < n; ++i) {
        AddEdge(model, i + 1, i + 1, (i + 1) % n + 1, 1, kOutside);
        edges.push_back(i + 1);
    }
    return AddCell(model, 1, edges);
}

std::vector<Vector2> Reversed(std::vector<Vector2> p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

struct Shape {
    const char* name;
    std::vector<Vector2> ccw;   // corners counter-clockwise
    double area, cx, cy, Ixx, Iyy, Ixy, aspect, angle, perimeter;
};

// Worked by hand (moments about the centroid: Ixx = integral of (y - cy)^2, Iyy of (x - cx)^2):
// - rectangle 4 x 2 from (0.5, -0.5): Ixx = 4 2^3 / 12, Iyy = 2 4^3 / 12, aspect sqrt(Iyy / Ixx) = 2;
// - right triangle with legs 3 on the axes: centroid (1, 1), Ixx = Iyy = 3 3^3 / 36, Ixy =
//   -3^2 3^2 / 72; equal moments with Ixy < 0 put the axis at -45 degrees (along the
//   hypotenuse), aspect sqrt((2.25 + 1.125) / (2.25 - 1.125)) = sqrt(3);
// - the ring's hexagon (2, -1) (2, 1) (0, 2) (-2, 1) (-2, -1) (0, -2): the 4 x 2 rectangle with
//   Ixx 8/3, Iyy 32/3, and two triangles of base 4 and height 1 each adding Ixx 11/3 and Iyy 4/3:
//   area 12, Ixx 10, Iyy 40/3, aspect sqrt(4/3), perimeter 4 + 4 sqrt(5).
std::vector<Shape> Shapes()
{
    return {
        {"rectangle", {{0.5, -0.5}, {4.5, -0.5}, {4.5, 1.5}, {0.5, 1.5}}, 8, 2.5, 0.5, 8.0 / 3, 32.0 / 3, 0, 2, 0, 12},
        {"triangle", {{0, 0}, {3, 0}, {0, 3}}, 4.5, 1, 1, 2.25, 2.25, -1.125, std::sqrt(3.0), -45, 6 + 3 * std::sqrt(2.0)},
        {"hexagon",
         {{2, -1}, {2, 1}, {0, 2}, {-2, 1}, {-2, -1}, {0, -2}},
         12, 0, 0, 10, 40.0 / 3, 0, std::sqrt(4.0 / 3), 0, 4 + 4 * std::sqrt(5.0)},
    };
}

}  // namespace

// Area, centroid, moments, aspect ratio and principal angle of each shape; the same corners in
// clockwise order give the negated area and the same moments, centroid, ratio and angle.
TEST(Cell2DGeometry, ShapesInBothOrientations)
{
    for (const Shape& s : Shapes()) {
        for (bool clockwise : {false, true}) {
            CMekonData model;
            Cell2D& c = BuildPolygon(model, clockwise ? Reversed(s.ccw) : s.ccw);
            const std::string what = std::string(s.name) + (clockwise ? " clockwise" : " counter-clockwise");
            EXPECT_NEAR(c.CalculateArea(), clockwise ? -s.area : s.area, kTol) << what;
            EXPECT_EQ(c.m_Area, c.CalculateArea()) << what;
            EXPECT_NEAR(c.GetPerimeter(), s.perimeter, kTol) << what;
            const Vector2 centroid = c.GetCentroid();
            EXPECT_NEAR(centroid.x, s.cx, kTol) << what;
            EXPECT_NEAR(centroid.y, s.cy, kTol) << what;
            double Ixx = 0, Iyy = 0, Ixy = 0, area = 0;
            c.GetSecondMoments(Ixx, Iyy, Ixy, area);
            EXPECT_NEAR(Ixx, s.Ixx, kTol) << what;
            EXPECT_NEAR(Iyy, s.Iyy, kTol) << what;
            EXPECT_NEAR(Ixy, s.Ixy, kTol) << what;
            EXPECT_NEAR(area, s.area, kTol) << what << ": the moments' area is never negative";
            EXPECT_NEAR(c.m_PolygonCentroid[0], s.cx, kTol) << what;
            EXPECT_NEAR(c.m_PolygonCentroid[1], s.cy, kTol) << what;
            double aspect = 0, angle = 0;
            int edges = 0;
            EXPECT_EQ(c.GetEllipseShape(aspect, angle, edges), 1);
            EXPECT_NEAR(aspect, s.aspect, 1e-12) << what;
            EXPECT_NEAR(angle, s.angle, 1e-9) << what;
            EXPECT_EQ(edges, static_cast<int>(s.ccw.size())) << what;
            EXPECT_NEAR(c.GetAspectRatio(), s.aspect, 1e-12) << what;
            Vector2 axis;
            c.GetEllipseShapeAndAxis(aspect, angle, edges, axis);
            const double a = s.angle * 3.14159265359 / 180.0;
            EXPECT_NEAR(axis.x, std::cos(a), 1e-12) << what;
            EXPECT_NEAR(axis.y, std::sin(a), 1e-12) << what;
            const Vector2 direction = c.GetPrincipalDirection();
            EXPECT_EQ(direction, c.m_PrincipalDirection);
            EXPECT_NEAR(direction.x, std::cos(a), 1e-12) << what;
            EXPECT_NEAR(direction.y, std::sin(a), 1e-12) << what;
        }
    }
}

// The ellipse of the rectangle's moments: semi-axes in the ratio 2 with pi minor major = 8,
// i.e. 2 / sqrt(pi) and 4 / sqrt(pi); the corner below and left of the nodes is
// (floor(0.5 - 1), floor(-0.5 - 1)) = (-1, -2).
TEST(Cell2DGeometry, EllipseAxesAndCorner)
{
    CMekonData model;
    Cell2D& c = BuildPolygon(model, Reversed(Shapes()[0].ccw));
    c.SetNodesFromEdges();
    std::vector<double> xs, ys;
    c.GetNodeXYLists(xs, ys);
    double cx = 0, cy = 0, area = 0, x0 = 0, y0 = 0;
    c.GetPolygonCentroidAndArea(xs, ys, cx, cy, area, x0, y0);
    EXPECT_EQ(x0, -1.0);
    EXPECT_EQ(y0, -2.0);
    EXPECT_EQ(area, 8.0);
    double minor = 0, major = 0, aspect = 0, angle = 0;
    enginetest::LogCapture log;
    c.GetEllipseAxes(xs, ys, minor, major, area, aspect, angle);
    const double pi = 3.14159265359;
    EXPECT_NEAR(minor, 2 / std::sqrt(pi), 1e-9);
    EXPECT_NEAR(major, 4 / std::sqrt(pi), 1e-9);
    EXPECT_NEAR(aspect, 2.0, 1e-12);
    EXPECT_NEAR(angle, 0.0, 1e-12);
    EXPECT_EQ(area, 8.0);
    EXPECT_TRUE(c.m_EdgesValid);
    EXPECT_TRUE(log.Captured().empty());
}

// Thin rectangles turned by 30 degrees, about the origin and far from it: their moments are those
// of the rectangle turned (Iyy = w L^3 / 12 along its length, Ixx = L w^3 / 12 across), their
// ellipse has the aspect L / w and the angle 30. The small moment is a millionth or less of the
// large one, so the sum over the triangles must not cancel large terms: from a corner below and
// left of the nodes, a small thin cell (1 by 1/8660) came out at 8656.6 near the origin and
// 8660.41 near (1e6, 1e6). The exact moments of the rounded corners (rational arithmetic) give
// 8660.0331 and 8660.0317; the tolerance covers the rounding of the corners.
TEST(Cell2DGeometry, ThinTurnedRectanglesKeepTheirSmallMoment)
{
    const double turn = 30.0 * 3.14159265358979323846 / 180.0;
    const double c = std::cos(turn), s = std::sin(turn);
    for (const auto& [L, w] : {std::pair{1000.0, 1.0}, {8660.0, 1.0}, {1.0, 0.000115473}}) {
        const double along = w * L * L * L / 12.0, across = L * w * w * w / 12.0;
        for (const Vector2 centre : {Vector2(0.0, 0.0), Vector2(1e4, -3e4), Vector2(1e6, 1e6)}) {
            std::vector<Vector2> corners;
            for (const auto& [u, v] : {std::pair{-L / 2, -w / 2}, {L / 2, -w / 2}, {L / 2, w / 2}, {-L / 2, w / 2}})
                corners.emplace_back(centre.x + u * c - v * s, centre.y + u * s + v * c);
            CMekonData model;
            Cell2D& cell = BuildPolygon(model, corners);
            double Ixx = 0, Iyy = 0, Ixy = 0, area = 0;
            cell.GetSecondMoments(Ixx, Iyy, Ixy, area);
            const std::string what = std::to_string(L) + " by " + std::to_string(w) + " at " +
                                     std::to_string(centre.x) + " " + std::to_string(centre.y);
            EXPECT_NEAR(area, L * w, 1e-6 * L * w) << what;
            EXPECT_NEAR(Ixx, across * c * c + along * s * s, 1e-6 * along) << what;
            EXPECT_NEAR(Iyy, along * c * c + across * s * s, 1e-6 * along) << what;
            EXPECT_NEAR(Ixy, (along - across) * s * c, 1e-6 * along) << what;
            double aspect = 0, angle = 0;
            int edges = 0;
            cell.GetEllipseShape(aspect, angle, edges);
            EXPECT_NEAR(aspect, L / w, 1e-6 * L / w) << what;
            EXPECT_NEAR(angle, 30.0, 1e-6) << what;
        }
    }
}

// Nodes on one line have no finite ellipse: aspect 1 and angle 0, and the warning is logged
// once per run of such evaluations.
TEST(Cell2DGeometry, DegenerateEllipseWarnsOncePerRun)
{
    CMekonData line, square;
    Cell2D& flat = BuildPolygon(line, {{0, 0}, {1, 0}, {2, 0}});
    Cell2D& good = BuildPolygon(square, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    std::vector<double> fx, fy, gx, gy;
    flat.SetNodesFromEdges();
    flat.GetNodeXYLists(fx, fy);
    good.SetNodesFromEdges();
    good.GetNodeXYLists(gx, gy);
    enginetest::LogCapture log;
    double minor = 0, major = 0, area = 0, aspect = 0, angle = 0;
    struct Step {
        bool degenerate;
        int warningsSoFar;
    };
    const Step steps[] = {{true, 1}, {true, 1}, {false, 1}, {true, 2}};
    for (const Step& s : steps) {
        // The same cell measures both point lists (the flag belongs to the cell).
        flat.GetEllipseAxes(s.degenerate ? fx : gx, s.degenerate ? fy : gy, minor, major, area, aspect, angle);
        if (s.degenerate) {
            EXPECT_EQ(aspect, 1.0);
            EXPECT_EQ(angle, 0.0);
        }
        EXPECT_EQ(flat.m_EdgesValid, !s.degenerate);
        EXPECT_EQ(log.Count("WARNING Cell 1 has inverted edges\n"), s.warningsSoFar);
    }
}

// Circularity 4 pi A / P^2 carries the area's sign: 12.56637061436 / 16 for a unit square.
TEST(Cell2DGeometry, CircularityOfTheUnitSquare)
{
    const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (bool clockwise : {false, true}) {
        CMekonData model;
        Cell2D& c = BuildPolygon(model, clockwise ? Reversed(square) : square);
        EXPECT_NEAR(c.GetCircularity(), (clockwise ? -1 : 1) * 12.56637061436 / 16, 1e-15);
    }
}

// Fewer than three nodes: area 0 and the node mean as centroid; no nodes at all: the point
// centroid is the largest double. Shape points of curved edges count in the point centroid.
TEST(Cell2DGeometry, SmallCellsAndPointCentroid)
{
    CMekonData two;
    Cell2D& c = BuildPolygon(two, {{0, 0}, {4, 2}});
    EXPECT_EQ(c.CalculateArea(), 0.0);
    EXPECT_EQ(c.GetCentroid(), Vector2(2, 1));
    EXPECT_EQ(c.GetPointCentroid(), Vector2(2, 1));
    EdgeOf(two, 1).m_ShapeNodes = {{1, 4}, {3, 4}};
    EXPECT_EQ(c.GetPointCentroid(), Vector2(2, 2.5)) << "(0 + 4 + 1 + 3) / 4, (0 + 2 + 4 + 4) / 4";
    EXPECT_EQ(c.GetPerimeter(), 2 * std::sqrt(20.0));

    CMekonData none;
    PrepareModel(none);
    Cell2D& empty = AddCell(none, 1, {});
    EXPECT_EQ(empty.GetPointCentroid(), Vector2(Vector2::kMaxReal, Vector2::kMaxReal));
    EXPECT_EQ(empty.GetPerimeter(), 0.0);
    EXPECT_EQ(empty.CalculateArea(), 0.0);
}

// The reference centroid is set by the first update only, and not at all when a record gave it.
TEST(Cell2DGeometry, ReferenceCentroidIsSetOnce)
{
    CMekonData ring;
    BuildHexRing(ring);
    Cell2D& c = CellOf(ring, 3);
    EXPECT_TRUE(c.UpdateCentroid());
    const Vector2 first = c.m_CurrentCentroid;
    EXPECT_NEAR(first.x, 2.0, 1e-12);
    EXPECT_NEAR(first.y, 3.0, 1e-12);
    EXPECT_EQ(c.m_Centroid0, first);
    for (auto& [id, node] : ring.m_Nodes) node->SetXY(node->m_Current[0] + 1, node->m_Current[1]);
    EXPECT_FALSE(c.UpdateCentroid());
    EXPECT_NEAR(c.m_CurrentCentroid.x, 3.0, 1e-12);
    EXPECT_NEAR(c.m_CurrentCentroid.y, 3.0, 1e-12);
    EXPECT_EQ(c.m_Centroid0, first);

    Cell2D& read = CellOf(ring, 4);
    read.m_Centroid0 = Vector2(-7, 0.5);
    EXPECT_FALSE(read.UpdateCentroid());
    EXPECT_EQ(read.m_Centroid0, Vector2(-7, 0.5));
}

// Every cell of the ring measures as the same hexagon about its own centre.
TEST(Cell2DGeometry, HexagonRingCells)
{
    CMekonData ring;
    BuildHexRing(ring);
    const Vector2 centres[] = {{0, 0}, {4, 0}, {2, 3}, {-2, 3}, {-4, 0}, {-2, -3}, {2, -3}};
    for (int id = 1; id <= 7; ++id) {
        Cell2D& c = CellOf(ring, id);
        EXPECT_EQ(c.CalculateArea(), 12.0) << id;
        const Vector2 centroid = c.GetCentroid();
        EXPECT_NEAR(centroid.x, centres[id - 1].x, 1e-12) << id;
        EXPECT_NEAR(centroid.y, centres[id - 1].y, 1e-12) << id;
        double Ixx = 0, Iyy = 0, Ixy = 0, area = 0;
        c.GetSecondMoments(Ixx, Iyy, Ixy, area);
        EXPECT_NEAR(Ixx, 10.0, 1e-12) << id;
        EXPECT_NEAR(Iyy, 40.0 / 3, 1e-12) << id;
        EXPECT_NEAR(Ixy, 0.0, 1e-12) << id;
    }
}
