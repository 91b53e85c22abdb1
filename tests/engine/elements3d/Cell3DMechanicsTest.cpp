#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCVolume.h"
#include "engine/elements/ECTetra.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Tetra.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/elements3d/CellModel3D.h"

// The sub-elements, topology queries and per-step terms of the polyhedral cells.

using enginetest::CellModel3D;
using enginetest::LogCapture;

namespace {

// A model of cells with a viscous material, its faces oriented as the reader leaves them.
struct Foam : CellModel3D {
    Foam()
    {
        m.AddMaterial(3, "VI1", 2.0, 0.3);
        static_cast<Viscous&>(*m.m_Materials.at("VI1")).m_Viscosity = 2.0;
        m.m_CurrentStep = 0.5;
    }
    ECCell3D& Control() { return static_cast<ECCell3D&>(*m.m_ElementControls.at("C3")); }
    int CountTetras() const
    {
        int n = 0;
        for (const auto& [id, e] : m.m_Elements) n += e->m_ElementType == 12;
        return n;
    }
    Vector3 Load(int nodeId) const
    {
        const auto k = static_cast<std::size_t>(3 * m.FindNode(nodeId)->GetNodeIndex());
        return {m.m_BodyForces[k], m.m_BodyForces[k + 1], m.m_BodyForces[k + 2]};
    }
};

TEST(Cell3DSubElements, CubeCutIntoTwentyFourTetrahedraWithItsMeasures)
{
    for (const double s : {1.0, 2.5}) {
        Foam t;
        Cell3D& c = t.Box(1, {-s / 2, -s / 2, -s / 2}, {s, s, s}, {0.1 * s, -0.2 * s, 0.05 * s});
        t.m.OrientFaces();
        c.BuildTetrahedra();
        EXPECT_EQ(c.m_SubElements.size(), 24u);
        EXPECT_EQ(t.CountTetras(), 24);
        const double sign = static_cast<const Tetra&>(*t.m.m_Elements.at(c.m_SubElements[0])).GetSignedVolume();
        for (int id : c.m_SubElements) {
            const auto& sub = static_cast<const Tetra&>(*t.m.m_Elements.at(id));
            EXPECT_TRUE(sub.m_SubElement);
            EXPECT_EQ(sub.m_ParentCell, 1);
            EXPECT_EQ(sub.m_ControlName, "ECTetraC3");
            EXPECT_EQ(sub.m_NodeIDs[3], c.m_CentroidNode);
            EXPECT_GT(sub.GetSignedVolume() * sign, 0.0);   // one sign throughout
        }
        EXPECT_NEAR(c.CalculateVolume(), s * s * s, 1e-12 * s * s * s);
        const Vector3 centre = c.GetCentroid();
        EXPECT_NEAR(centre.x, 0.0, 1e-12);
        EXPECT_NEAR(centre.y, 0.0, 1e-12);
        EXPECT_NEAR(centre.z, 0.0, 1e-12);

        // About its centre: three equal semi-axes sqrt(5/12) s, shape ratios 1.
        c.MoveCentroidNode();
        c.CalculateInertiaTensor();
        for (double a : c.m_SemiAxes) EXPECT_NEAR(a, std::sqrt(5.0 / 12.0) * s, 1e-12);
        EXPECT_NEAR(c.m_K1, 1.0, 1e-12);
        EXPECT_NEAR(c.m_K2, 1.0, 1e-12);
    }
}

TEST(Cell3DSubElements, RebuildingReplacesTheSubElementsAndKeepsOneHiddenControl)
{
    Foam t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    c.BuildTetrahedra();
    c.BuildTetrahedra();
    EXPECT_EQ(t.CountTetras(), 24);   // the first ones are gone
    EXPECT_EQ(c.m_SubElements.size(), 24u);
    const auto& control = static_cast<const ECTetra&>(*t.m.m_ElementControls.at("ECTetraC3"));
    EXPECT_TRUE(control.m_DoNotWrite);
    EXPECT_FALSE(control.m_VolumeConstraint);
    // Neither the sub-elements nor their control reach the model file.
    const enginetest::TempDir dir;
    ASSERT_EQ(t.m.SaveModel((dir / "cube.txt").string()), 3) << t.m.LastError();
    const std::string text = enginetest::ReadAll(dir / "cube.txt");
    EXPECT_EQ(text.find("Tetra"), std::string::npos) << text;
}

TEST(Cell3DSubElements, CellWithoutFacesHasNoCentroid)
{
    Foam t;
    Cell3D& c = t.NewCell(1, {1, 2, 3});
    const Vector3 centre = c.GetCentroid();
    EXPECT_EQ(centre.x, std::numeric_limits<double>::max());
    c.MoveCentroidNode();   // the node stays where it is
    EXPECT_EQ(t.m.FindNode(c.m_CentroidNode)->GetXYZ().y, 2.0);
}

TEST(Cell3DTopology, FaceListNeighboursAndRenumbering)
{
    Foam t;
    Cell3D& a = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    Cell3D& b = t.NewCell(2, {1.5, 0.5, 0.5});
    const int shared = a.m_Faces[3];   // x = 1
    t.Face3D(shared).m_Cell2 = 2;
    b.AddFace(shared);
    EXPECT_EQ(b.FindFaceIndex(shared), 0);
    EXPECT_TRUE(a.IsNeighbourOf(2));
    EXPECT_TRUE(b.IsNeighbourOf(1));
    EXPECT_FALSE(a.IsNeighbourOf(Cell3D::kNoCell));
    EXPECT_EQ(a.GetSharedFaceID(2), shared);

    // Renumbering follows into the faces; the map is left to the caller.
    b.ChangeID(7);
    EXPECT_EQ(t.Face3D(shared).m_Cell2, 7);
    EXPECT_TRUE(a.IsNeighbourOf(7));
    EXPECT_FALSE(a.IsNeighbourOf(2));

    // Across a periodic side the buddy face names the neighbour.
    const int side = a.m_Faces[5];
    const int buddy = t.m.GetNextFaceID();
    t.m.AddFace(0, buddy);
    t.Face3D(buddy).m_Cell1 = 9;
    t.Face3D(side).m_Cell2 = CSFace3DA::kPeriodicSide;
    t.Face3D(side).m_Periodic = buddy;
    EXPECT_TRUE(a.IsNeighbourOf(9));
    // Its only side towards no cell is the periodic one: a boundary face all the same.
    for (int k : {0, 1, 2, 4}) t.Face3D(a.m_Faces[static_cast<std::size_t>(k)]).m_Cell2 = 3;
    EXPECT_TRUE(a.HasBoundaryFace());

    const std::vector<int> before = a.m_Faces;
    EXPECT_EQ(a.RemoveFace(12345), -1);
    EXPECT_EQ(a.m_Faces, before);
    a.AddFace(side);   // now listed twice: one removal takes one
    EXPECT_EQ(a.RemoveFace(side), 1);
    EXPECT_EQ(a.FindFaceIndex(side), 5);
}

TEST(Cell3DTopology, ExpectedNodeCountOfTetrahedralAndOctahedralCells)
{
    Foam t;
    Cell3D& tetra = t.Tetrahedron(1, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)});
    EXPECT_EQ(tetra.GetExpectedNodeCount(), 9);
    t.NumberNodes();
    LogCapture log;
    EXPECT_EQ(tetra.GetNumTriplets(), 729);   // (3 x 9)^2
    EXPECT_EQ(tetra.m_NodeIDs.size(), 9u);
    EXPECT_EQ(log.Count("Not all nodes touch 3 faces"), 0);

    // Four faces meet at every corner of an octahedron: 17 expected against 15 collected.
    Cell3D& octa = t.NewCell(2, {0, 0, 0});
    const int px = t.Node({1, 0, 0}), nx = t.Node({-1, 0, 0}), py = t.Node({0, 1, 0}), ny = t.Node({0, -1, 0}),
              pz = t.Node({0, 0, 1}), nz = t.Node({0, 0, -1});
    for (int x : {px, nx})
        for (int y : {py, ny})
            for (int z : {pz, nz}) octa.m_Faces.push_back(t.Face({x, y, z}, 2, Cell3D::kNoCell));
    EXPECT_EQ(octa.GetExpectedNodeCount(), 17);
    t.NumberNodes();
    EXPECT_EQ(octa.GetNumTriplets(), 45 * 45);
    EXPECT_EQ(log.Count("\n\nERROR in Element = 2.  Not all nodes touch 3 faces\n\n"), 1);
}

TEST(Cell3DTopology, SharedFacePairsAndTheNodeWhereFourCellsMeet)
{
    Foam t;
    // Cells 2, 3 and 4 around cell 1: each shares one face of cell 1's cube.
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    const int bottom = c.m_Faces[0], front = c.m_Faces[2], left = c.m_Faces[5];
    int id = 2;
    for (int f : {bottom, front, left}) {
        Cell3D& n = t.NewCell(id, {9, 9, 9});
        n.m_Faces.push_back(f);
        t.Face3D(f).m_Cell2 = id++;
    }
    // The three faces meet at the corner at the origin.
    const int origin = [&] {
        for (const auto& [nid, node] : t.m.m_Nodes)
            if (node->GetXYZ().Length() == 0.0) return nid;
        return -1;
    }();
    EXPECT_EQ(c.GetSharedNodeID(2, 3, 4), origin);
    EXPECT_EQ(c.GetSharedNodeID(2, 3, 99), -1);

    // Two shared faces: no single face, but a pair (ascending), triangular or not.
    Cell3D& d = t.NewCell(9, {9, 9, 9});
    d.m_Faces = {c.m_Faces[4], c.m_Faces[1]};
    EXPECT_EQ(c.GetSharedFaceID(9), -1);
    const std::vector<int> pair = c.GetSharedFacePair(9);
    EXPECT_EQ(pair, (std::vector<int>{std::min(c.m_Faces[1], c.m_Faces[4]), std::max(c.m_Faces[1], c.m_Faces[4])}));
    EXPECT_FALSE(c.SharesTwoTriangularFaces(9));

    Cell3D& tet = t.Tetrahedron(20, {Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 1, 0), Vector3(5, 0, 1)});
    Cell3D& other = t.NewCell(21, {9, 9, 9});
    other.m_Faces = {tet.m_Faces[0], tet.m_Faces[2]};
    EXPECT_TRUE(tet.SharesTwoTriangularFaces(21));
}

TEST(Cell3DTopology, BoundaryFaceOnAPlateMakesAConstrainedCell)
{
    Foam t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    EXPECT_FALSE(c.HasConstrainedInteriorFace());
    ASSERT_EQ(t.m.AddBoundaryCondition(9, "Floor"), 1);
    auto& plate = static_cast<BCFace3D&>(*t.m.m_BoundaryConditions.at("Floor"));
    plate.m_NodeIDs = {9999};
    EXPECT_FALSE(c.HasConstrainedInteriorFace());
    std::vector<int> corners;
    t.Face3D(c.m_Faces[0]).GetNodeIDs(corners);
    plate.m_NodeIDs.push_back(corners[2]);
    EXPECT_TRUE(c.HasConstrainedInteriorFace());
    // Only faces towards the outside count.
    for (int f : c.m_Faces) t.Face3D(f).m_Cell2 = 5;
    EXPECT_FALSE(c.HasConstrainedInteriorFace());
}

TEST(Cell3DShape, ReferenceSphereAndLamellipodEdge)
{
    Foam t;
    Cell3D& c = t.Box(1, {-1, -1, -1}, {2, 2, 2}, {0, 0, 0});
    c.FitRefSphere();
    ASSERT_TRUE(c.m_RefSphere);   // corners and face centres lie on no one sphere: a fit
    EXPECT_GT(c.m_RefSphereRadius, 1.0);
    EXPECT_LT(c.m_RefSphereRadius, std::sqrt(3.0));

    Cell3D& none = t.NewCell(2, {0, 0, 0});
    none.FitRefSphere();   // fewer than four nodes
    EXPECT_FALSE(none.m_RefSphere);

    // Along +x the tip is the corner of largest x and, among the four, the smallest id; the
    // edge leaving it is one not of this cell.
    int tip = -1;
    for (int id : c.CollectNodeIds(false, false))
        if (t.m.FindNode(id)->GetXYZ().x == 1.0) {
            tip = id;
            break;
        }
    const int outsideEnd = t.Node({3, -1, -1});
    const int leaving = t.Edge(tip, outsideEnd);
    t.m.RebuildFaceLookups();
    t.m.RebuildNodeEdgeLookup();
    int edge = 0, cell = 0;
    EXPECT_EQ(c.FindLamellipodEdge(1, 0, 0, edge, cell), 1);
    EXPECT_EQ(edge, leaving);
    EXPECT_EQ(cell, -1);   // its far end has fewer than four edges
}

TEST(Cell3DStep, SpringMatrixResistsNoTranslation)
{
    Foam t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {2, 1, 3}, {1, 0.5, 1.5});
    t.m.FindNode(t.m.m_Nodes.begin()->first)->m_Current[0] += 0.3;   // no longer a box
    c.SetNodesFromFaces(true);
    const ElementMatrix K = c.BuildSpringStiffness();
    ASSERT_EQ(K.Rows(), 3 * c.m_NodeIDs.size());
    double largest = 0.0;
    for (std::size_t r = 0; r < K.Rows(); ++r)
        for (std::size_t col = 0; col < K.Cols(); ++col) largest = std::max(largest, std::fabs(K[r][col]));
    ASSERT_GT(largest, 0.0);
    const Vector3 shift(0.7, -1.1, 0.4);
    for (std::size_t r = 0; r < K.Rows(); ++r) {
        double f = 0.0;
        for (std::size_t col = 0; col < K.Cols(); ++col) f += K[r][col] * shift[static_cast<int>(col % 3)];
        EXPECT_NEAR(f, 0.0, 1e-12 * largest) << "row " << r;
    }
}

TEST(Cell3DStep, PressureOnACubeIsAreaTimesPressureAlongEachOutwardNormal)
{
    struct Case {
        double applied;
        bool applies;
    };
    for (const Case k : {Case{5e-10, false}, Case{5e-9, true}, Case{-5e-9, false}, Case{-5e-8, true}, Case{2.0, true}}) {
        Foam t;
        Cell3D& c = t.Box(1, {0, 0, 0}, {2, 2, 2}, {1, 1, 1});
        t.m.OrientFaces();
        t.NumberNodes();
        t.Control().m_AppliedPressure = k.applied;
        t.Control().m_FaceProperties = {0, 0, 0, 0, 0, 0};   // no tension: pressure alone
        c.UpdateGeometry();
        t.m.m_DofsPerNode = 3;
        t.m.BeginTriplets(c.GetNumTriplets());
        c.SetStiffness();
        for (int f : c.m_Faces) {
            const CSFace3DA& face = t.Face3D(f);
            std::vector<int> corners;
            face.GetNodeIDs(corners);
            Vector3 total = t.Load(face.m_CentrenodeID);
            // A corner is shared by three faces of orthogonal normals: its component along this
            // face's normal is this face's share.
            const Vector3 out = (face.GetCentreNodePosition() - Vector3(1, 1, 1)) * 1.0;
            const Vector3 n = out / out.Length();
            double normal = total.Dot(n);
            for (int corner : corners) normal += t.Load(corner).Dot(n);
            const double expected = k.applies ? k.applied * 4.0 : 0.0;
            EXPECT_NEAR(normal, expected, 1e-12 + 1e-12 * std::fabs(expected)) << "face " << f << " p " << k.applied;
        }
    }
}

TEST(Cell3DStep, VolumePressureIsZeroAtTheReferenceVolume)
{
    Foam t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    t.m.OrientFaces();
    t.NumberNodes();
    t.Control().m_FaceProperties = {0, 0, 0, 0, 0, 0};
    t.Control().m_VolumePressure = true;
    t.Control().m_VolumePressureValue = 3.0;
    c.UpdateGeometry();
    t.m.BeginTriplets(c.GetNumTriplets());
    c.SetStiffness();
    for (double f : t.m.m_BodyForces) EXPECT_EQ(f, 0.0);
}

TEST(Cell3DStep, FirstGeometryUpdateBuildsOnceAndMakesTheVolumeCondition)
{
    Foam t;
    Cell3D& c = t.Box(4, {0, 0, 0}, {1, 2, 1}, {0.3, 0.3, 0.3});
    t.m.OrientFaces();
    // A condition of the cell's name left from a file is dropped and made anew.
    c.m_VolumeConstraintName = "Vol4";
    ASSERT_EQ(t.m.AddBoundaryCondition(13, "Vol4"), 1);
    static_cast<BCVolume&>(*t.m.m_BoundaryConditions.at("Vol4")).m_ReferenceVolume = 99.0;
    c.UpdateGeometry();
    EXPECT_TRUE(c.m_SubElementsBuilt);
    EXPECT_NEAR(c.m_InitialVolume, 2.0, 1e-12);
    EXPECT_NEAR(t.m.FindNode(c.m_CentroidNode)->GetXYZ().y, 1.0, 1e-12);   // moved to the centroid
    const auto& vol = static_cast<const BCVolume&>(*t.m.m_BoundaryConditions.at("Vol4"));
    EXPECT_NEAR(vol.m_ReferenceVolume, 2.0, 1e-12);
    EXPECT_EQ(vol.m_ElementID, 4);
    EXPECT_EQ(vol.m_CorrectionDivisor, 10.0);   // the control's VolumeConstraint value
    EXPECT_EQ(vol.m_Triangles.size(), 24u);
    const std::vector<int> subs = c.m_SubElements;
    c.UpdateGeometry();   // later steps keep the sub-elements and the condition
    EXPECT_EQ(c.m_SubElements, subs);
    EXPECT_EQ(&vol, t.m.m_BoundaryConditions.at("Vol4").get());
}

TEST(Cell3DStep, VolumeErrorAboveOnePercentIsReported)
{
    for (const double error : {0.005, 0.015}) {
        Foam t;
        Cell3D& c = t.Box(7, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
        c.m_InitialVolume = 1.0 / (1.0 + error);
        c.m_Special1 = 4.0;
        LogCapture log;
        EXPECT_EQ(c.CheckAfterStep(), 1);
        EXPECT_EQ(c.m_Special1, 0.0);
        if (error > 0.01)
            EXPECT_NE(log.Captured().find("Cell3D Element 7, Volume in Error by 1.500000 Percent\n"), std::string::npos)
                << log.Captured();
        else
            EXPECT_EQ(log.Captured().find("Volume in Error"), std::string::npos) << log.Captured();
    }
}

TEST(Cell3DStep, ASharedFaceIsPulledOnceByTheCellOfTheSmallerId)
{
    Foam t;
    Cell3D& a = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    Cell3D& b = t.NewCell(2, {1.5, 0.5, 0.5});
    const int shared = a.m_Faces[3];
    t.Face3D(shared).m_Cell2 = 2;
    b.m_Faces.push_back(shared);
    t.m.OrientFaces();
    t.NumberNodes();
    auto total = [&] {
        double sum = 0.0;
        for (double f : t.m.m_TonusForces) sum += std::fabs(f);
        return sum;
    };
    b.ApplyFaceForces();   // its one face borders the smaller id
    EXPECT_EQ(total(), 0.0);
    a.ApplyFaceForces();
    EXPECT_GT(total(), 0.0);
}

TEST(ModelCell3DQueries, HeightCentreMeanAndExtremeCentre)
{
    Foam t;
    Vector3 mean(7, 7, 7);
    EXPECT_EQ(t.m.GetCellCentreMean(mean, false), -1);
    Cell3D& a = t.Box(1, {0, 0, 0}, {1, 1, 2}, {0.5, 0.5, 1.0});
    t.Box(2, {3, 0, 0}, {1, 1, 1}, {3.5, 0.5, 0.5});
    t.Face3D(a.m_Faces[0]).m_Cell2 = Cell3D::kBasal;
    t.Face3D(a.m_Faces[1]).m_Cell2 = Cell3D::kApical;
    ASSERT_EQ(t.m.AddElement(4, 3), 1);
    EXPECT_NEAR(t.m.GetCellHeight(1), 2.0, 1e-12);
    EXPECT_EQ(t.m.GetCellHeight(2), 0.0);   // no apical face
    EXPECT_EQ(t.m.GetCellHeight(3), 0.0);   // not a Cell3D, and left one
    EXPECT_EQ(t.m.m_Elements.at(3)->m_ElementType, 4);
    EXPECT_EQ(t.m.GetCellHeight(99), 0.0);

    t.m.FindNode(a.m_CentroidNode)->m_Initial[0] = 10.0;
    ASSERT_EQ(t.m.GetCellCentreMean(mean, false), 1);
    EXPECT_NEAR(mean.x, 2.0, 1e-12);
    EXPECT_NEAR(mean.z, 0.75, 1e-12);
    ASSERT_EQ(t.m.GetCellCentreMean(mean, true), 1);
    EXPECT_NEAR(mean.x, 6.75, 1e-12);   // (10 + 3.5) / 2

    const int second = t.Cell(2).m_CentroidNode;
    EXPECT_EQ(t.m.FindExtremeCellCentre(0, 0, 0, 0, {}), second);
    EXPECT_EQ(t.m.FindExtremeCellCentre(0, 0, 0, 7, {}), a.m_CentroidNode);
    EXPECT_EQ(t.m.FindExtremeCellCentre(0, 0, 0, 0, {second}), a.m_CentroidNode);
    EXPECT_EQ(t.m.FindExtremeCellCentre(0, 0.5, 0, 1, {}), CMekonData::kNotFound);   // both on y = 0.5
    EXPECT_EQ(t.m.FindExtremeCellCentre(0, 0, 0, 4, {}), CMekonData::kNotFound);

    // Automatic node conditions of a foam pick among the centroid nodes about their mean, then
    // among all nodes.
    t.m.m_AutoIDNodes = {a.m_CentroidNode};
    EXPECT_EQ(t.m.PickConditionNode(0), second);
    t.m.m_AutoIDNodes.push_back(second);
    const int corner = t.m.PickConditionNode(0);
    ASSERT_NE(corner, CMekonData::kNotFound);
    EXPECT_NEAR(std::fabs(t.m.FindNode(corner)->m_Current[0] - 2.0), 2.0, 1e-12);   // x = 0 or 4
}

}  // namespace
