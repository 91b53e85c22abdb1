#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "engine/io/ModelFileInput.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/elements3d/CellModel3D.h"

using enginetest::CellModel3D;
using enginetest::RecordText;

namespace {

constexpr double kPi = 3.14159265359;

TEST(Cell3D, ConstructionDefaults)
{
    Cell3D c;
    EXPECT_EQ(c.m_ElementType, 13);
    EXPECT_EQ(c.m_ControlType, 11);
    EXPECT_EQ(c.m_MaterialName, "InvalidMaterial");
    EXPECT_EQ(c.m_ControlName, "InvalidControl");
    EXPECT_EQ(c.m_CellType, "Green");
    EXPECT_EQ(c.m_GrowthRate, 1.0);
    EXPECT_TRUE(c.m_Faces.empty());
    c.AddFace(4);
    c.AddFace(9);
    EXPECT_EQ(c.m_Faces, (std::vector<int>{9, 4}));
}

TEST(Cell3D, CubeVolumeWhereverTheCentroidNodeLiesInside)
{
    for (const Vector3 centroid : {Vector3(0.5, 0.5, 0.5), Vector3(0.2, 0.7, 0.9)}) {
        CellModel3D t;
        Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, centroid);
        EXPECT_NEAR(c.CalculateVolume(), 1.0, 1e-14);
        EXPECT_EQ(c.m_Volume, c.CalculateVolume());
    }
}

TEST(Cell3D, TetrahedronVolume)
{
    CellModel3D t;
    Cell3D& c = t.Tetrahedron(1, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)});
    EXPECT_NEAR(c.CalculateVolume(), 1.0 / 6.0, 1e-15);
    EXPECT_EQ(c.CollectNodeIds(true, true).size(), 9u);   // 4 corners, 4 face centres, centroid
}

TEST(Cell3D, CubeInertiaAboutItsCentre)
{
    CellModel3D t;
    const double s = 2.0;
    Cell3D& c = t.Box(1, {-1, -1, -1}, {s, s, s}, {0, 0, 0});
    c.CalculateInertiaTensor();
    const double diagonal = std::pow(s, 5) / 6.0;
    EXPECT_NEAR(c.m_Inertia[0], diagonal, 1e-12);
    EXPECT_NEAR(c.m_Inertia[3], diagonal, 1e-12);
    EXPECT_NEAR(c.m_Inertia[5], diagonal, 1e-12);
    for (int k : {1, 2, 4}) EXPECT_NEAR(c.m_Inertia[k], 0.0, 1e-12);
    for (double a : c.m_SemiAxes) EXPECT_NEAR(a, std::sqrt(5.0 / 12.0) * s, 1e-12);
    EXPECT_NEAR(c.m_K1, 1.0, 1e-12);
    EXPECT_NEAR(c.m_K2, 1.0, 1e-12);
}

TEST(Cell3D, BoxInertiaGivesItsShapeRatiosAndLongAxis)
{
    // A 2 x 1 x 1 box: moments V (b^2 + c^2) / 12 = 1/3, 5/6, 5/6; the ellipsoid of the same
    // moments has semi-axes sqrt(5/3), sqrt(5/12), sqrt(5/12).
    CellModel3D t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {2, 1, 1}, {1, 0.5, 0.5});
    c.CalculateInertiaTensor();
    EXPECT_NEAR(c.m_PrincipalMoments[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(c.m_PrincipalMoments[1], 5.0 / 6.0, 1e-12);
    EXPECT_NEAR(c.m_PrincipalMoments[2], 5.0 / 6.0, 1e-12);
    EXPECT_NEAR(c.m_SemiAxes[0], std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_NEAR(c.m_K1, 2.0, 1e-12);
    EXPECT_NEAR(c.m_K2, 1.0, 1e-12);
    const Vector3 axis = t.m.FindNode(c.m_CentroidNode)->m_Special3;
    EXPECT_NEAR(std::fabs(axis.x), 1.0, 1e-12);
    EXPECT_NEAR(axis.y, 0.0, 1e-12);
    EXPECT_NEAR(axis.z, 0.0, 1e-12);
}

// The fit is given again while the nodes stand where they stood, and made afresh when one
// moved: each answer is the one a cell that never fitted before gives for those positions.
TEST(Cell3D, EllipsoidFitFollowsTheNodesPositions)
{
    CellModel3D fitted, fresh;
    Cell3D& a = fitted.Box(1, {0, 0, 0}, {2, 1, 1.5}, {1, 0.5, 0.75});
    fresh.Box(1, {0, 0, 0}, {2, 1, 1.5}, {1, 0.5, 0.75});
    double first[2], again[2], moved[2], movedFresh[2], back[2];
    a.FitEllipsoid(first[0], first[1]);
    a.FitEllipsoid(again[0], again[1]);
    EXPECT_EQ(std::vector<double>(first, first + 2), std::vector<double>(again, again + 2));

    const int corner = a.CollectNodeIds(false, false).front();
    const Vector3 at = fitted.m.FindNode(corner)->GetXYZ();
    fitted.m.FindNode(corner)->SetXYZ(at.x - 0.4, at.y - 0.3, at.z - 0.2);
    fresh.m.FindNode(corner)->SetXYZ(at.x - 0.4, at.y - 0.3, at.z - 0.2);
    a.FitEllipsoid(moved[0], moved[1]);
    Cell3D& b = fresh.Cell(1);
    b.FitEllipsoid(movedFresh[0], movedFresh[1]);
    EXPECT_EQ(std::vector<double>(moved, moved + 2), std::vector<double>(movedFresh, movedFresh + 2));
    EXPECT_NE(std::vector<double>(moved, moved + 2), std::vector<double>(first, first + 2));

    fitted.m.FindNode(corner)->SetXYZ(at.x, at.y, at.z);
    a.FitEllipsoid(back[0], back[1]);
    EXPECT_EQ(std::vector<double>(back, back + 2), std::vector<double>(first, first + 2));
}

TEST(Cell3D, ContainsPointOfAConvexCell)
{
    CellModel3D t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    EXPECT_TRUE(c.ContainsPoint(0.5, 0.5, 0.5));   // the centroid node itself
    EXPECT_TRUE(c.ContainsPoint(0.9, 0.1, 0.95));
    EXPECT_FALSE(c.ContainsPoint(1.5, 0.5, 0.5));
    EXPECT_FALSE(c.ContainsPoint(0.5, -0.01, 0.5));
    EXPECT_FALSE(c.ContainsPoint(3.0, 3.0, 3.0));
    Cell3D empty;
    EXPECT_TRUE(empty.ContainsPoint(7, 7, 7));
}

TEST(Cell3D, BoundingBoxOfCornersAndFaceCentres)
{
    CellModel3D t;
    Cell3D& c = t.Box(1, {1, 2, 3}, {1, 2, 4}, {1.5, 3, 4});
    t.m.FindNode(c.m_CentroidNode)->SetXYZ(50, 50, 50);   // the centroid node is not part of the box
    EXPECT_EQ(c.CalculateBoundingBox(), 1);
    const double expected[6] = {2, 1, 4, 2, 7, 3};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(c.m_BoundingBox[k], expected[k]) << k;
}

TEST(Cell3D, ApicoBasalHeightAndBoundaryFaces)
{
    CellModel3D t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 3}, {0.5, 0.5, 1.5});
    EXPECT_TRUE(c.HasBoundaryFace());
    EXPECT_EQ(c.GetApicoBasalHeight(), 0.0);
    t.Face3D(c.m_Faces[1]).m_Cell2 = Cell3D::kApical;   // top
    EXPECT_EQ(c.GetApicoBasalHeight(), 0.0);             // no basal face
    t.Face3D(c.m_Faces[0]).m_Cell2 = Cell3D::kBasal;    // bottom
    EXPECT_DOUBLE_EQ(c.GetApicoBasalHeight(), 3.0);
    EXPECT_FALSE(c.HasConstrainedInteriorFace());
}

// Three boxes in a row along x (cells 1, 2, 3) and one on top of cell 2 (cell 4), with the
// shared faces made common.
struct Row : CellModel3D {
    Row()
    {
        Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
        Box(2, {1, 0, 0}, {1, 1, 1}, {1.5, 0.5, 0.5});
        Box(4, {1, 0, 1}, {1, 1, 1}, {1.5, 0.5, 1.5});
        Share(1, 3, 2, 5);   // x = 1: cell 1's x-max face becomes cell 2's x-min face
        Share(2, 1, 4, 0);   // z = 1: cell 2's top is cell 4's bottom
    }
    // Face `fa` of cell a replaces face `fb` of cell b (which is dropped), as the face between them.
    void Share(int a, int fa, int b, int fb)
    {
        const int face = Cell(a).m_Faces[static_cast<std::size_t>(fa)];
        Face3D(face).m_Cell2 = b;
        Cell(b).m_Faces[static_cast<std::size_t>(fb)] = face;
    }
};

TEST(Cell3D, SharedFacesAndTheEdgeWhereThreeCellsMeet)
{
    Row t;
    Cell3D& c2 = t.Cell(2);
    const int f12 = t.Cell(1).m_Faces[3];
    EXPECT_EQ(c2.GetSharedFaceID(1), f12);
    EXPECT_EQ(c2.GetSharedFaceID(4), t.Cell(2).m_Faces[1]);
    EXPECT_EQ(c2.GetSharedFaceID(3), -1);   // no such cell
    // Cells 1 and 4 touch cell 2 along the segment x = 1, z = 1 (y from 0 to 1). Cell 2's faces
    // were built with their own edges, so make the top face use the shared face's edge there.
    CSFace3DA& top = t.Face3D(c2.m_Faces[1]);
    CSFace3DA& side = t.Face3D(f12);
    int sideTop = -1;
    for (int e : side.m_Edges) {
        const CSEdge& edge = *t.m.m_Edges.at(e);
        if (t.m.FindNode(static_cast<int>(edge.m_Node1))->m_Current[2] == 1.0 &&
            t.m.FindNode(static_cast<int>(edge.m_Node2))->m_Current[2] == 1.0)
            sideTop = e;
    }
    ASSERT_GE(sideTop, 0);
    for (int& e : top.m_Edges) {
        const CSEdge& edge = *t.m.m_Edges.at(e);
        if (t.m.FindNode(static_cast<int>(edge.m_Node1))->m_Current[0] == 1.0 &&
            t.m.FindNode(static_cast<int>(edge.m_Node2))->m_Current[0] == 1.0)
            e = sideTop;
    }
    EXPECT_EQ(c2.GetSharedEdgeID(1, 4), sideTop);
    EXPECT_EQ(c2.GetSharedEdgeID(1, 3), -1);
}

TEST(Cell3D, FacesOfACubeAreOrientedOutward)
{
    CellModel3D t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    // Reverse two rings so that the faces do not all run the same way.
    for (int k : {0, 3}) {
        auto& ring = t.Face3D(c.m_Faces[static_cast<std::size_t>(k)]).m_Edges;
        std::reverse(ring.begin(), ring.end());
    }
    t.m.OrientFaces();
    const Vector3 centre = t.m.FindNode(c.m_CentroidNode)->GetXYZ();
    for (int f : c.m_Faces) {
        const CSFace3DA& face = t.Face3D(f);
        ASSERT_NE(face.m_Orientation, -1);
        const bool outward = face.GetNormal().Dot(face.GetCentreNodePosition() - centre) > 0.0;
        EXPECT_EQ(c.IsFaceNormalOutward(face), outward) << "face " << f;
        EXPECT_EQ(face.m_Orientation, outward ? 1 : 0);
    }
    // Set once: a later call keeps the flags even after the rings turn round.
    const int before = t.Face3D(c.m_Faces[1]).m_Orientation;
    auto& ring = t.Face3D(c.m_Faces[1]).m_Edges;
    std::reverse(ring.begin(), ring.end());
    t.m.OrientFaces();
    EXPECT_EQ(t.Face3D(c.m_Faces[1]).m_Orientation, before);
}

TEST(Cell3D, RadiusStatisticsOfTheModelsCells)
{
    CellModel3D t;
    t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    double mean = -1, sd = -1, min = -1, max = -1;
    EXPECT_EQ(t.m.GetCell3DRadiusStatistics(mean, sd, min, max), 1);
    EXPECT_EQ(mean, 0.0);   // fewer than two cells
    // Measuring made cell 1's tetrahedra under the next free ids: the second cell takes one
    // beyond them.
    t.Box(100, {5, 0, 0}, {2, 2, 2}, {6, 1, 1});
    t.m.GetCell3DRadiusStatistics(mean, sd, min, max);
    const double r = std::pow(3.0 * 0.25 / kPi, 1.0 / 3.0);
    EXPECT_NEAR(min, r, 1e-12);
    EXPECT_NEAR(max, 2 * r, 1e-12);
    EXPECT_NEAR(mean, 1.5 * r, 1e-12);
    EXPECT_NEAR(sd, r / std::sqrt(2.0), 1e-12);
}

// --- Record ---

// Reads `text` (a record after its id and type word, then a next word) into a new cell of `model`.
Cell3D& ReadInto(CMekonData& model, int id, const std::string& text, std::string& token)
{
    model.AddElement(13, id);
    auto& c = static_cast<Cell3D&>(*model.m_Elements.at(id));
    ModelFileInput in;
    in.OpenText(text, "cell.txt");
    EXPECT_TRUE(c.Read(in, id, token)) << in.Error();
    return c;
}

TEST(Cell3DRecord, WrittenAndReadBackTheSame)
{
    CMekonData model;
    model.m_Dimension = 5;
    model.AddElement(13, 7);
    auto& c = static_cast<Cell3D&>(*model.m_Elements.at(7));
    c.m_MaterialName = "VI1";
    c.m_ControlName = "C3";
    c.m_GrowthRate = 0.25;
    c.m_CellType = "Red";
    c.m_Age = 3.5;
    c.SetColor(1, 2, 3);
    c.m_CentroidNode = 44;
    c.m_InitialVolume = 1.0 / 3.0;
    c.m_Volume = 0.3;
    c.m_Special1 = -2;
    c.m_RefSphere = true;
    c.m_RefSphereRadius = 4;
    c.m_RefSphereCentre[0] = 1;
    c.m_RefSphereCentre[2] = -1.5;
    c.m_Faces = {5, 3, 9};
    const std::string text = RecordText(c);
    EXPECT_EQ(text, "7\tCell3D\tVI1\tC3\t0.25\tRed\tAge 3.5\tColor (1,2,3)\tCentroidnodeID\t44\t"
                    "InitialVolume\t0.3333333333333333\tVolume\t0.3\tSpecial1 -2\tRefSphere 4 1 0 -1.5\n"
                    "\tFaces\t5\t3\t9\n");

    std::string token;
    const std::string rest = text.substr(text.find("VI1"));
    Cell3D& back = ReadInto(model, 8, rest + "9 Cell3D", token);
    EXPECT_EQ(token, "9");
    EXPECT_EQ(back.m_Faces, c.m_Faces);
    EXPECT_EQ(back.m_CentroidNode, 44);
    EXPECT_EQ(back.m_CellType, "Red");
    EXPECT_EQ(back.m_MaterialType, 3);
    EXPECT_EQ(back.m_Volume, 0.0) << "the volume is measured, never read";
    back.m_ID = 7;
    EXPECT_EQ(RecordText(back), text) << "the volume read is written back until the cell's own is measured";
}

TEST(Cell3DRecord, DefaultsAndEdgeCases)
{
    CMekonData model;
    model.m_Dimension = 5;
    std::string token;
    // Growth rate 0 reads as 1; "age" is not a keyword (passed over with its number).
    Cell3D& c = ReadInto(model, 1, "VI1 C3 0 Green age 4 CentroidnodeID 12\n\tFaces\n2 Cell3D", token);
    EXPECT_EQ(c.m_GrowthRate, 1.0);
    EXPECT_EQ(c.m_Age, 0.0);
    EXPECT_TRUE(c.m_Faces.empty());
    EXPECT_EQ(token, "2");
    const std::string text = RecordText(c);
    EXPECT_EQ(text, "1\tCell3D\tVI1\tC3\t1\tGreen\tAge 0\tColor (0,0,0)\tCentroidnodeID\t12\tInitialVolume\t0\t"
                    "Volume\t0\n\tFaces\n");

    // A record without its face line keeps the next record's first word.
    Cell3D& d = ReadInto(model, 2, "VI1 C3 1 Green\n3 Cell3D", token);
    EXPECT_EQ(token, "3");
    EXPECT_TRUE(d.m_Faces.empty());

    // Outside the XYZ mode only the head is written.
    model.m_Dimension = 1;
    EXPECT_EQ(RecordText(d), "2\tCell3D\tVI1\tC3\t1\tGreen\t\n");
}

TEST(Cell3DRecord, ModelFileRoundTripIsByteIdentical)
{
    enginetest::TempDir dir;
    CellModel3D t;
    t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    t.Cell(1).m_InitialVolume = 1.0;
    t.Cell(1).CalculateVolume();
    t.m.AddMaterial(3, "VI1", 1.0, 0.3);
    t.m.OrientFaces();   // as the reader does after every read
    const auto first = dir.Path() / "cube.txt";
    ASSERT_EQ(t.m.SaveModel(first.string()), 3) << t.m.LastError();
    const std::string text = enginetest::SavedRecords(enginetest::ReadAll(first));
    ASSERT_NE(text.find("\tCell3D\t"), std::string::npos);
    ASSERT_NE(text.find("\tVolume\t1\n"), std::string::npos) << "the measured volume is written";
    // The volume is measured, never read; the model read back writes the volume its file
    // held until it is measured again, so every load and save gives the same bytes.
    const std::string again = enginetest::LoadAndSave(first.string(), dir.Path() / "again.txt");
    EXPECT_EQ(again, text);
    EXPECT_EQ(enginetest::LoadAndSave((dir.Path() / "again.txt").string(), dir.Path() / "third.txt"), again);
}

}  // namespace
