#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/elements/ECCell3D.h"
#include "tests/engine/elements3d/CellModel3D.h"

using enginetest::CellModel3D;

namespace {

// The unit square in z = 0 as the only face of cell 1 (a Green cell towards the outside),
// corners 2, 3, 4, 5 in ring order and its centre node made by the face.
struct SquareFace : CellModel3D {
    SquareFace()
    {
        Cell3D& c = NewCell(1, {0.5, 0.5, 0.5});
        for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)})
            corners.push_back(Node(p));
        face = Face(corners, 1, Cell3D::kNoCell);
        c.m_Faces = {face};
    }
    CSFace3DA& F() { return Face3D(face); }
    std::vector<int> corners;
    int face = 0;
};

void ExpectNear(const Vector3& a, const Vector3& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CSFace3DAGeometry, SquareFace)
{
    SquareFace t;
    CSFace3DA& f = t.F();
    ExpectNear(f.GetCentreNodePosition(), {0.5, 0.5, 0});   // the mean of the edge midpoints
    EXPECT_DOUBLE_EQ(f.GetArea(), 1.0);
    EXPECT_DOUBLE_EQ(f.GetPerimeter(), 4.0);
    ExpectNear(f.GetNormal(), {0, 0, 1});
    ExpectNear(f.GetCornerCentroid(), {0.5, 0.5, 0});
    t.m.FindNode(f.m_CentrenodeID)->SetXYZ(0.5, 0.5, 5);
    ExpectNear(f.GetCentre(), {0.5, 0.5, 1});   // (centre node + 4 corners) / 5
    EXPECT_EQ(f.GetShortestEdge(), f.m_Edges[0]);   // all equal: the first
    t.m.FindNode(t.corners[3])->SetXYZ(0, 0.5, 0);  // the last edge, back to the first corner, is now 0.5 long
    EXPECT_EQ(f.GetShortestEdge(), f.m_Edges[3]);
}

TEST(CSFace3DAGeometry, EmptyRing)
{
    CMekonData m;
    m.m_Dimension = 5;
    m.AddFace(0, 1);
    auto& f = static_cast<CSFace3DA&>(*m.m_Faces.at(1));
    EXPECT_EQ(f.GetArea(), 0.0);
    EXPECT_EQ(f.GetPerimeter(), 0.0);
    EXPECT_EQ(f.GetCornerCentroid().x, std::numeric_limits<double>::max());
    EXPECT_EQ(f.GetShortestEdge(), -1);
}

TEST(CSFace3DAGeometry, AxisToFace)
{
    CellModel3D t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 2}, {0.5, 0.5, 1});
    const CSFace3DA& bottom = t.Face3D(c.m_Faces[0]);
    EXPECT_EQ(bottom.GetAxisToFace(c.m_Faces[1]), 2);    // centres (0, 0, 2) apart
    EXPECT_EQ(t.Face3D(c.m_Faces[2]).GetAxisToFace(c.m_Faces[3]), -1);   // (-0.5, -0.5, 0)
    EXPECT_EQ(t.Face3D(c.m_Faces[3]).GetAxisToFace(c.m_Faces[5]), 0);
}

TEST(CSFace3DAGeometry, TensionPullsTheCornersTowardsTheCentre)
{
    SquareFace t;   // Green against the outside: tension 10 in the default control
    t.NumberNodes();
    t.F().ApplyTensionForces();
    EXPECT_EQ(t.F().m_TonusAdjustFactor, 1.0);
    // Each corner: tension times minus the gradient of the fan's area, (0.5, 0.5) towards the centre.
    ExpectNear(t.Tonus(t.corners[0]), {5, 5, 0});
    ExpectNear(t.Tonus(t.corners[1]), {-5, 5, 0});
    ExpectNear(t.Tonus(t.corners[2]), {-5, -5, 0});
    ExpectNear(t.Tonus(t.corners[3]), {5, -5, 0});
    ExpectNear(t.Tonus(t.F().m_CentrenodeID), {0, 0, 0});
}

TEST(CSFace3DAGeometry, TensionOfTheCellTypesOnBothSides)
{
    SquareFace t;   // the default table: Green-Green 10, Green-Red 0, Green-Medium 10
    CSFace3DA& f = t.F();
    EXPECT_EQ(f.GetTension(), 10.0);
    EXPECT_EQ(f.GetCellTypeName(Cell3D::kNoCell), "Medium");
    EXPECT_EQ(f.GetCellTypeName(Cell3D::kBasal), "Basal");
    EXPECT_EQ(f.GetCellTypeName(Cell3D::kApical), "Apical");
    f.m_TonusAdjustFactor = 0.5;
    EXPECT_EQ(f.GetTension(), 5.0);
    f.m_TonusAdjustFactor = 1.0;
    // A periodic side takes the type of the first cell of the face's periodic copy.
    t.NewCell(2, {0, 0, 9}).m_CellType = "Red";
    const int copy = t.Face({t.Node({0, 0, 9}), t.Node({1, 0, 9}), t.Node({0, 1, 9})}, 2, CSFace3DA::kPeriodicSide);
    f.m_Cell2 = CSFace3DA::kPeriodicSide;
    f.m_Periodic = copy;
    EXPECT_EQ(f.GetTension(), 0.0);
    t.Cell(2).m_CellType = "Green";
    EXPECT_EQ(f.GetTension(), 10.0);
}

TEST(CSFace3DAGeometry, FilopodEndsWhenItsTimeHasPassed)
{
    SquareFace t;
    t.NumberNodes();
    t.NewCell(2, {5, 5, 5});
    CSFace3DA& f = t.F();
    f.m_Filopod = true;
    f.m_FilopodStart = 1.0;
    f.m_FilopodDuration = 2.0;
    f.m_FilopodCell1 = 1;
    f.m_FilopodCell2 = 2;
    t.m.m_Controls.m_ActiveTime = 3.0;
    f.ApplyTensionForces();
    EXPECT_TRUE(f.m_Filopod);
    EXPECT_EQ(t.Cell(2).m_CellType, "Green");
    t.m.m_Controls.m_ActiveTime = 3.5;
    f.ApplyTensionForces();
    EXPECT_FALSE(f.m_Filopod);
    EXPECT_EQ(t.Cell(2).m_CellType, "Red");
    ExpectNear(t.Tonus(t.corners[0]), {10, 10, 0});   // two steps of the plain tension
}

TEST(CSFace3DAGeometry, AreaVectorsAreTheAreaGradient)
{
    SquareFace t;
    t.NumberNodes();
    CSFace3DA& f = t.F();
    f.m_EquationNumber = 99;
    t.m.BeginTriplets(f.GetNumTriplets());
    t.m.BeginTripletShare(f.GetNumTriplets(), "Face", f.m_ID);
    EXPECT_EQ(f.AssembleAreaVectors(), 1);
    EXPECT_EQ(t.m.EndTripletShare(), 0);
    std::vector<double> column(static_cast<std::size_t>(t.m.m_TotalDofs), 0.0);
    for (int i = 0; i < t.m.TripletCount(); ++i) {
        EXPECT_EQ(t.m.m_TripletRows[static_cast<std::size_t>(i)], 99);
        column[static_cast<std::size_t>(t.m.m_TripletCols[static_cast<std::size_t>(i)])] +=
            t.m.m_TripletValues[static_cast<std::size_t>(i)];
    }
    const auto k = static_cast<std::size_t>(3 * t.m.FindNode(t.corners[0])->GetNodeIndex());
    EXPECT_NEAR(column[k], 0.5, 1e-12);
    EXPECT_NEAR(column[k + 1], 0.5, 1e-12);
    EXPECT_NEAR(column[k + 2], 0.0, 1e-12);
}

TEST(CSFace3DAGeometry, RefTargetPullsTowardsThePlane)
{
    SquareFace t;
    t.NumberNodes();
    CSFace3DA& f = t.F();
    f.ApplyRefTargetForce();   // no target: nothing
    ExpectNear(t.Tonus(t.corners[0]), {0, 0, 0});
    f.m_RefTarget = true;
    f.m_RefTargetPoint[2] = 1.0;
    f.m_RefTargetNormal[2] = 2.0;   // used as stored: d = n.p - n.q = -2, force -d n
    f.ApplyRefTargetForce();
    for (int id : t.corners) ExpectNear(t.Tonus(id), {0, 0, 4});
    ExpectNear(t.Tonus(f.m_CentrenodeID), {0, 0, 4});
}

TEST(CSFace3DAGeometry, TonusAdjustFactorStaysWithinItsBound)
{
    SquareFace t;
    auto& control = static_cast<ECCell3D&>(*t.m.m_ElementControls.at("C3"));
    control.m_TonusRandomVariation = true;
    control.m_TonusRandomVariationValues[0] = 0.1;
    control.m_TonusRandomVariationValues[1] = 1.0;
    t.m.m_Controls.m_StepSize = 1.0;
    double low = 2, high = 0;
    for (int i = 0; i < 300; ++i) {
        t.F().m_TonusAdjustFactor = t.F().UpdateTonusAdjustFactor();
        low = std::min(low, t.F().m_TonusAdjustFactor);
        high = std::max(high, t.F().m_TonusAdjustFactor);
    }
    EXPECT_GE(low, 0.9 - 1e-15);
    EXPECT_LE(high, 1.1 + 1e-15);
    EXPECT_LT(low, 1.0);
    EXPECT_GT(high, 1.0);
    control.m_TonusRandomVariation = false;
    EXPECT_EQ(t.F().UpdateTonusAdjustFactor(), 1.0);
}

TEST(CSFace3DAGeometry, SphereFittedFacePutsTheRealCellFirst)
{
    CellModel3D t;
    Cell3D& a = t.NewCell(7, {0, 0, -1});
    Cell3D& b = t.NewCell(8, {0, 0, 1});
    (void)a;
    (void)b;
    const int f = t.Face({t.Node({-1, -1, 0}), t.Node({1, -1, 0}), t.Node({1, 1, 0}), t.Node({-1, 1, 0})},
                         Cell3D::kNoCell, 7);
    CSFace3DA& face = t.Face3D(f);
    face.m_SphereFit = true;
    face.OrientCells();
    EXPECT_EQ(face.m_Cell1, 7);
    EXPECT_EQ(face.m_Cell2, Cell3D::kNoCell);
    EXPECT_EQ(face.m_Orientation, -1);
    // Between two cells, the one on the side of the sphere's centre comes first.
    face.m_Cell2 = 8;
    face.m_SphereFitCentre[2] = 10.0;
    face.OrientCells();
    EXPECT_EQ(face.m_Cell1, 8);
    EXPECT_EQ(face.m_Cell2, 7);
    face.OrientCells();   // already in order
    EXPECT_EQ(face.m_Cell1, 8);
}

TEST(CSFace3DAGeometry, SharpCornerOfABoundaryTriangle)
{
    CellModel3D t;
    t.NewCell(1, {7, 0.3, 1});
    const int a = t.Node({0, 0, 0}), b = t.Node({10, 0, 0}), c = t.Node({10, 1, 0});
    const int f = t.Face({a, b, c}, 1, Cell3D::kNoCell);   // edges a-b, b-c, c-a; about 5.7 degrees at a
    CSFace3DA& face = t.Face3D(f);
    EXPECT_EQ(face.FindSharpCornerEdge(10.0), t.Edge(c, a));   // the edge before the corner
    EXPECT_EQ(face.FindSharpCornerEdge(5.0), -1);
    static_cast<ECCell3D&>(*t.m.m_ElementControls.at("C3")).m_MinLength = 0.0;
    EXPECT_EQ(face.FindSharpCornerEdge(10.0), -1);   // the control switches the exchange off
    static_cast<ECCell3D&>(*t.m.m_ElementControls.at("C3")).m_MinLength = 1.0;
    face.m_Cell2 = 2;   // interior
    EXPECT_EQ(face.FindSharpCornerEdge(10.0), -1);
}

// A boundary triangle folded flat (its third corner on the segment between the other two) has
// two corners of 0 degrees, whichever way it lies: along an axis the cosine is exactly 1, along
// the diagonal rounding puts it a hair above 1, which must not make the angle "not a number".
TEST(CSFace3DAGeometry, FlattenedTriangleIsSharpInEveryDirection)
{
    const Vector3 directions[] = {{1, 0, 0}, {1, 1, 1}, {1, 2, 0}};
    for (const Vector3& d : directions) {
        CellModel3D t;
        t.NewCell(1, {7, 0.3, 1});
        const int a = t.Node({0, 0, 0}), b = t.Node(d * 2.0), c = t.Node(d);
        const int f = t.Face({a, b, c}, 1, Cell3D::kNoCell);
        EXPECT_NEAR(t.Edge3D(t.Edge(a, b)).GetAngleToEdge(t.Edge(c, a)), 0.0, 1e-5) << d.x << ' ' << d.y << ' ' << d.z;
        EXPECT_NEAR(t.Edge3D(t.Edge(b, c)).GetAngleToEdge(t.Edge(c, a)), 180.0, 1e-5) << d.x << ' ' << d.y << ' ' << d.z;
        EXPECT_NE(t.Face3D(f).FindSharpCornerEdge(5.0), -1) << d.x << ' ' << d.y << ' ' << d.z;
    }
}

TEST(CSFace3DAGeometry, ElongatedBoundaryFaceGivesUpItsShortestEdge)
{
    for (const double width : {10.0, 2.0}) {   // P^2 / A = 48.4 and 18
        CellModel3D t;
        t.NewCell(1, {0.5, 1, 1});
        const int n[4] = {t.Node({0, 0, 0}), t.Node({width, 0, 0}), t.Node({width, 1, 0}), t.Node({0, 1, 0})};
        const int f = t.Face({n[0], n[1], n[2], n[3]}, 1, Cell3D::kNoCell);
        EXPECT_EQ(t.Face3D(f).FindCollapseEdge(), width == 10.0 ? t.Edge(n[1], n[2]) : -1) << width;
    }
}

// A new edge is as long as the control asks, which can make it the shortest edge of a slender
// surface face: left to the short-edge test, or the exchange would undo itself at once.
TEST(CSFace3DAGeometry, ElongatedBoundaryFaceKeepsAShortestEdgeAnExchangeMade)
{
    CellModel3D t;
    t.NewCell(1, {0.5, 1, 1});
    const int n[4] = {t.Node({0, 0, 0}), t.Node({10, 0, 0}), t.Node({10, 1, 0}), t.Node({0, 1, 0})};
    const int f = t.Face({n[0], n[1], n[2], n[3]}, 1, Cell3D::kNoCell);
    t.Edge3D(t.Edge(n[3], n[0])).m_MadeByExchange = true;   // a short edge, not the one taken
    EXPECT_EQ(t.Face3D(f).FindCollapseEdge(), t.Edge(n[1], n[2]));
    t.Edge3D(t.Edge(n[1], n[2])).m_MadeByExchange = true;
    EXPECT_EQ(t.Face3D(f).FindCollapseEdge(), -1);
}

}  // namespace
