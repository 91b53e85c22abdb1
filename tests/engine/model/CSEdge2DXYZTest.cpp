#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ECCell.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SheetInSpace.h"
#include "tests/engine/SurfaceLift.h"

using namespace enginetest;

namespace {

// Reads `text` (id and type word first) into a new edge 5 of the model; returns the word after it.
std::string ReadEdge(CMekonData& m, const std::string& text)
{
    ModelFileInput in;
    in.OpenText(text, "edges.txt");
    std::string word;
    in.NextWord(word);
    const int id = std::stoi(word);
    in.NextWord(word);
    CSEdge* e = m.NewEdge(1, id);
    EXPECT_NE(e, nullptr);
    EXPECT_TRUE(e->Read(in, id, word)) << in.Error();
    return word;
}

// A surface in space: nodes 1 (0,0,0), 2 (0,3,4), 3 (4,0,0); edge 5 from node 1 to node 2
// between two cells 1 and 2 (Cell2D stand-ins for the surface cells) of control "ECCell1"
// with the types Medium and Normal: Medium-Normal tonus 2, Normal-Normal tonus 1.
struct SurfaceEdge {
    CMekonData model;

    SurfaceEdge()
    {
        model.m_Dimension = 5;
        model.m_DofsPerNode = 3;
        const double p[][3] = {{0, 0, 0}, {0, 3, 4}, {4, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            model.AddNodeXYZ(i + 1, p[i][0], p[i][1], p[i][2]);
            model.FindNode(i + 1)->SetNodeIndex(i);
        }
        model.m_TonusForces.assign(9, 0.0);
        model.AddEdge(1, 5, 1, 2);
        Edge().m_Cell1 = 1;
        Edge().m_Cell2 = 2;
        Edge().m_GroupID = 5;
        model.AddElementControl(3, "ECCell1");
        Control().m_CellTypeNames = {"Medium", "Normal"};
        Control().m_EdgeProperties = {0, 2, 1};
        for (int c : {1, 2}) {
            model.AddElement(4, c);
            Cell(c).m_ControlName = "ECCell1";
        }
    }

    CSEdge2DXYZ& Edge() { return static_cast<CSEdge2DXYZ&>(*model.FindEdge(5)); }
    Cell2D& Cell(int id) { return static_cast<Cell2D&>(*model.FindElement(id)); }
    ECCell& Control() { return static_cast<ECCell&>(*model.m_ElementControls.at("ECCell1")); }
};

}  // namespace

TEST(CSEdge2DXYZ, RecordLines)
{
    struct Case {
        int dimension;
        void (*set)(CSEdge2DXYZ&);
        const char* line;
    };
    const Case cases[] = {
        // An unset GroupID is written as it is.
        {5, [](CSEdge2DXYZ&) {}, "5\tEdge2DXYZ\t1\t2\t-1\t-1\tAge 0\tColor (255,0,0)\tOrientation -1 GroupID 999888777\n"},
        {5,
         [](CSEdge2DXYZ& e) {
             e.m_GroupID = 3;
             e.m_Age = 1.25;
             e.m_Orientation = 0;
             e.m_TonusAdjustFactor = 0.5;
             e.m_Special1 = 2.5;
             e.m_Special1Divisor = 4;
             e.m_Desc = 10000003;
             // The truss along the edge, written as the Edge2D record writes it.
             e.m_AssocTrussID = 9;
             // Not carried by this record.
             e.m_Periodic = 8;
             e.m_Special2 = 7;
             e.m_Lamellipod = true;
             e.m_ShapeNodes = {{1, 2}};
         },
         "5\tEdge2DXYZ\t1\t2\t-1\t-1\tAge 1.25\tColor (255,0,0)\tOrientation 0\tAssocTrussID\t9 GroupID 3"
         "\tTonusAdjustFactor\t0.5\tSpecial1\t2.5\tSpecial1Divisor\t4\tDesc\t10000003\n"},
        {1, [](CSEdge2DXYZ&) {}, "5\tEdge2DXYZ\t\n"},
    };
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Dimension = c.dimension;
        m.AddEdge(1, 5, 1, 2);
        auto& e = static_cast<CSEdge2DXYZ&>(*m.FindEdge(5));
        EXPECT_EQ(e.m_EdgeType, 1);
        c.set(e);
        EXPECT_EQ(RecordText(e), c.line);
        if (c.dimension != 5) continue;
        // Read back and written again: the same line, the truss along the edge kept (a
        // snapshot of a sheet with wound trusses lost which truss was whose); what the record
        // does not carry keeps its construction value.
        CMekonData back;
        back.m_Dimension = 5;
        EXPECT_EQ(ReadEdge(back, std::string(c.line) + "NEXT"), "NEXT");
        auto& r = static_cast<CSEdge2DXYZ&>(*back.FindEdge(5));
        EXPECT_EQ(r.m_Periodic, -1);
        EXPECT_EQ(r.m_AssocTrussID, e.m_AssocTrussID);
        EXPECT_FALSE(r.m_Lamellipod);
        EXPECT_TRUE(r.m_ShapeNodes.empty());
        EXPECT_EQ(r.m_Special2, 0.0);
        if (e.m_GroupID == CSEdge::kUnset) {
            EXPECT_EQ(r.m_GroupID, 5u) << "an unset GroupID reads back as the edge's id";
        } else {
            EXPECT_EQ(RecordText(r), c.line);
        }
    }
}

TEST(CSEdge2DXYZ, ReadSkipsOtherKeysAndNeedsAnXYZModel)
{
    CMekonData m;
    m.m_Dimension = 5;
    EXPECT_EQ(ReadEdge(m, "5\tEdge2DXYZ\t1\t2\t3\t4\tPeriodic\t4\tAssocTrussID 8 GCLength 2\tDesc\t7\n"
                          "\tLamellipod 1 Normal 3\n"),
              "Lamellipod");
    auto& e = static_cast<CSEdge2DXYZ&>(*m.FindEdge(5));
    EXPECT_EQ(e.m_Node2, 2u);
    EXPECT_EQ(e.m_Cell2, 4);
    EXPECT_EQ(e.m_Periodic, -1);
    EXPECT_EQ(e.m_AssocTrussID, 8u);
    EXPECT_EQ(e.m_GCLength, 0.0);
    EXPECT_EQ(e.m_Desc, 7);

    // Outside an XYZ model the keys are read from the start of the line and the ends stay.
    LogCapture log;
    CMekonData xy;
    xy.m_Dimension = 1;
    ReadEdge(xy, "6\tEdge2DXYZ\tAge 2.5\tDesc 3\n");
    auto& f = static_cast<CSEdge2DXYZ&>(*xy.FindEdge(6));
    EXPECT_EQ(f.m_Age, 2.5);
    EXPECT_EQ(f.m_Desc, 3);
    EXPECT_EQ(f.m_Node1, 0u);
    EXPECT_EQ(log.Count("error CSEdge2DXYZ::ReadCSEdge2DXYZ not defined for current dimension"), 1);
}

TEST(CSEdge2DXYZ, GeometryInSpace)
{
    SurfaceEdge t;
    CSEdge2DXYZ& e = t.Edge();
    EXPECT_DOUBLE_EQ(e.GetLength(), 5.0);   // (0,3,4): the plane length would be 3
    EXPECT_EQ(e.GetStartPoint3D(), Vector3(0, 0, 0));
    EXPECT_EQ(e.GetEndPoint3D(), Vector3(0, 3, 4));
    EXPECT_EQ(e.GetMidPoint3D(), Vector3(0, 1.5, 2));
    struct Case {
        Vector3 direction;
        double degrees;
    };
    const Case cases[] = {
        {{0, 3, 4}, 0.0},   {{0, -6, -8}, 0.0},   // parallel either way round
        {{1, 0, 0}, 90.0},  {{0, 4, -3}, 90.0},
        {{0, 0, 1}, std::acos(0.8) * 57.29577951307855},
        {{0, 0, -1}, std::acos(0.8) * 57.29577951307855},   // acute: 180 minus the obtuse angle
    };
    for (const Case& c : cases)
        EXPECT_NEAR(e.GetAngleToDirection3D(c.direction), c.degrees, 1e-9) << c.direction.x << c.direction.y;
    EXPECT_EQ(e.GetCellNormalSum(), Vector3());
}

// The angle of an edge to a direction (x, y) read in the plane of its sheet: the sheet laid
// level by the smallest tilt that does it. One square cell of side 1 (edges 1 and 2 along x,
// 3 and 4 along y of the level sheet) laid in space by a rotation.
TEST(CSEdge2DXYZ, AngleToADirectionInTheSheetsPlane)
{
    struct Case {
        const char* what;
        sheettest::Rotation lay;
        int edge;
        double direction;   // degrees from x
        double degrees;
    };
    const Case cases[] = {
        {"level", sheettest::Level(), 1, 30.0, 30.0},
        {"level, along y", sheettest::Level(), 3, 30.0, 60.0},
        // Its shadow on x-y lies at 18.4 degrees from x.
        {"tilted 60 degrees about the diagonal", sheettest::About(1, 1, 0, 60), 1, 30.0, 30.0},
        {"standing in the y-z plane (no shadow)", sheettest::About(0, 1, 0, -90), 1, 30.0, 30.0},
        // Level but its cells turn clockwise seen from above: the edges' own x-y angles, as for
        // any level sheet (laid level through its cells' normal it would be turned over and the
        // edge along x would come out along y).
        {"level, turned over about x", sheettest::About(1, 0, 0, 180), 1, 0.0, 0.0},
        {"level, turned over about the diagonal", sheettest::About(1, 1, 0, 180), 1, 0.0, 90.0},
        // Upside down: laid level by the smaller tilt, 60 degrees the other way, so that it is
        // the sheet turned over about the diagonal (the edge along x lies along y).
        {"tilted 120 degrees about the diagonal", sheettest::About(1, 1, 0, 120), 1, 0.0, 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sheettest::Sheet sheet;
        sheet.cols = sheet.rows = 1;
        sheet.lay = c.lay;
        const TempDir folder;
        WriteAll(folder / "sheet.txt", sheettest::SheetModel(sheet));
        CMekonData m((folder / "sheet.txt").string());
        m.m_HistoryRow = false;
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        const auto& e = dynamic_cast<const CSEdge2DXYZ&>(*m.FindEdge(c.edge));
        const double a = c.direction * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(e.GetAngleToDirectionInSheet(Vector2(std::cos(a), std::sin(a))), c.degrees, 1e-9);
    }
    // Without a surface cell, the plane edge's angle: the shadow of (0, 3, 4) runs along y.
    SurfaceEdge t;
    EXPECT_NEAR(t.Edge().GetAngleToDirectionInSheet(Vector2(0, 1)), 0.0, 1e-9);
}

TEST(CSEdge2DXYZ, TonusWithoutSpecialAction)
{
    SurfaceEdge t;
    CSEdge2DXYZ& e = t.Edge();
    EXPECT_DOUBLE_EQ(e.GetTonus(), 1.0);   // Normal-Normal
    e.m_Cell2 = 10000001;
    EXPECT_DOUBLE_EQ(e.GetTonus(), 2.0);   // Normal-Medium
    // The special action of the run controls changes a 2D edge's tonus, not this one's.
    t.model.m_Controls.m_SpecialAction = true;
    t.model.m_Controls.m_SpecialActionName = "Tumor";
    t.Cell(1).m_Special3 = 4.0;
    EXPECT_DOUBLE_EQ(e.GetTonus(), 2.0);

    // Two cells of one super cell: no tonus, and TonusAdjustFactor is left as it was.
    e.m_Cell2 = 2;
    t.Cell(1).m_SuperID = 40;
    t.Cell(2).m_SuperID = 40;
    e.m_TonusAdjustFactor = 0.75;
    EXPECT_EQ(e.GetTonus(), 0.0);
    EXPECT_EQ(e.m_TonusAdjustFactor, 0.75);
}

TEST(CSEdge2DXYZ, PolarizationInSpace)
{
    // Global direction (0, 0, 1): the edge (0,3,4) makes theta with cos(theta) = 0.8; with the
    // amplitude A = 0.5 each cell's factor is A + 1 - 2 A cos^2 = 1.5 - 0.64 = 0.86.
    struct Case {
        const char* what;
        bool special;
        const char* typeOfCell1;
        double factor;
    };
    const Case cases[] = {
        {"global direction", false, "Normal", 0.86},
        // With the Special flag only "GB" cells are polarised.
        {"special, Normal cells", true, "Normal", 1.0},
        {"special, one GB cell", true, "GB", (0.86 + 1.0) / 2.0},
    };
    for (const Case& c : cases) {
        SurfaceEdge t;
        ECCell& control = t.Control();
        control.m_Polarization = true;
        control.m_Global = true;
        control.m_Special = c.special;
        control.m_GlobalDirection[0] = 0;
        control.m_GlobalDirection[1] = 0;
        control.m_GlobalDirection[2] = 1;
        control.m_PolarizationPairs = {{0.0, 0.5}, {100.0, 0.5}};
        t.Cell(1).m_CellType = c.typeOfCell1;
        EXPECT_NEAR(t.Edge().GetPolarizationFactor(), c.factor, 1e-12) << c.what;
        if (!c.special) {
            EXPECT_NEAR(t.Edge().GetTonus(), c.factor, 1e-12) << c.what;   // Normal-Normal tonus 1
        }
    }
}

TEST(CSEdge2DXYZ, TonusForcePullsTheEndNodesTogetherInSpace)
{
    SurfaceEdge t;
    CSEdge2DXYZ& e = t.Edge();
    e.m_Special1 = 42.0;
    e.ApplyTonusForce();   // tonus 1 along (0, 3, 4) / 5
    const auto& F = t.model.m_TonusForces;
    EXPECT_DOUBLE_EQ(F[0 * 3 + 1], 0.6);   // node 1 pulled towards node 2
    EXPECT_DOUBLE_EQ(F[0 * 3 + 2], 0.8);
    EXPECT_DOUBLE_EQ(F[1 * 3 + 1], -0.6);
    EXPECT_DOUBLE_EQ(F[1 * 3 + 2], -0.8);
    EXPECT_EQ(F[0], 0.0);
    EXPECT_EQ(e.m_Special1, 42.0) << "the surface edge does not keep its tonus in Special1";
}

// A deleted surface edge leaves its end nodes' edge slots, as a 2D edge does.
TEST(CSEdge2DXYZ, DeletedEdgeLeavesTheNodeSlots)
{
    SurfaceEdge t;
    t.model.RebuildNodeEdgeLookup();
    EXPECT_EQ(t.model.FindNode(1)->m_EdgeSlots[0], 5);
    t.model.DeleteEdge(5);
    EXPECT_EQ(t.model.FindNode(1)->m_EdgeSlots[0], -1);
    EXPECT_EQ(t.model.FindNode(2)->m_EdgeSlots[0], -1);
}

// The driver's assembly applies the surface edges' tonus each step, as it does a 2D edge's.
TEST(CSEdge2DXYZ, DriverAssemblyAppliesTheTonus)
{
    SurfaceEdge t;
    Model run(&t.model);
    ASSERT_EQ(run.AssembleStiffness(), 1);
    EXPECT_DOUBLE_EQ(t.model.m_TonusForces[2], 0.8);
    EXPECT_DOUBLE_EQ(t.model.m_TonusForces[5], -0.8);
}

// Splitting a surface edge in an XYZ model: the new node at the midpoint in space, the new
// piece a surface edge from the old first node to it, between the same cells.
TEST(CSEdge2DXYZ, SplitInSpace)
{
    SurfaceEdge t;
    const int piece = t.model.SplitEdge(5);
    ASSERT_NE(piece, CMekonData::kNotFound);
    auto* e2 = dynamic_cast<CSEdge2DXYZ*>(t.model.FindEdge(piece));
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->m_EdgeType, 1);
    const int n = static_cast<int>(t.Edge().m_Node1);
    EXPECT_EQ(t.model.FindNode(n)->GetXYZ(), Vector3(0, 1.5, 2));
    EXPECT_EQ(e2->m_Node1, 1u);
    EXPECT_EQ(static_cast<int>(e2->m_Node2), n);
    EXPECT_EQ(e2->m_Cell1, 1);
    EXPECT_EQ(e2->m_Cell2, 2);
    EXPECT_DOUBLE_EQ(e2->GetLength() + t.Edge().GetLength(), 5.0);
}

// An edge between two surface cells (two unit squares laid on planes in space): the normal sum
// is that of the cells' latest frames, and a polarised control without a Global direction
// takes each cell's centroid, or in the Special mode a "GB" cell's direction to the nearest
// "AS" cell, as the direction the edge is measured against.
TEST(CSEdge2DXYZ, NormalsAndPolarisationOfSurfaceCells)
{
    for (const surfacetest::PlaneInSpace& plane : surfacetest::Planes()) {
        SCOPED_TRACE(plane.what);
        CMekonData xy, m;
        cell2dtest::BuildTwoSquares(xy);
        surfacetest::LiftOntoPlane(xy, m, plane);
        auto& e = static_cast<CSEdge2DXYZ&>(*m.FindEdge(2));   // node 2 (1, 0) -> node 3 (1, 1), cells 1 | 2
        auto cell = [&](int id) -> Cell2DXYZ& { return static_cast<Cell2DXYZ&>(*m.FindElement(id)); };
        EXPECT_EQ(e.GetCellNormalSum(), Vector3()) << "no frame computed yet";
        for (int id : {1, 2}) cell(id).UpdateGeometry();
        const Vector3 up = plane.Place(0, 0) / plane.height;   // the plane's unit normal
        const Vector3 sum = e.GetCellNormalSum();
        EXPECT_NEAR((sum - up * 2.0).Length(), 0.0, 1e-12);
        EXPECT_NEAR((static_cast<CSEdge2DXYZ&>(*m.FindEdge(4)).GetCellNormalSum() - up).Length(), 0.0, 1e-12)
            << "a boundary edge has one cell";

        auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
        control.m_Polarization = true;
        control.m_PolarizationPairs = {{0.0, 0.5}, {100.0, 0.5}};
        const double A = 0.5;
        const Vector3 along = plane.Place(1, 1) - plane.Place(1, 0);
        auto factor = [&](const Vector3& d) {
            const double c = along.Dot(d) / (along.Length() * d.Length());
            return A + 1.0 - 2.0 * A * c * c;
        };
        // Centroid mode: each cell's centroid in space, kept by its geometry update.
        const double expected = (factor(plane.Place(0.5, 0.5)) + factor(plane.Place(1.5, 0.5))) / 2.0;
        EXPECT_NEAR(e.GetPolarizationFactor(), expected, 1e-12);

        // Special mode: only "GB" cells are polarised, along the offset to the nearest "AS"
        // cell, here across the edge: factor A + 1 for the GB cell, 1 for the AS cell.
        control.m_Special = true;
        cell(1).m_CellType = "GB";
        cell(2).m_CellType = "AS";
        EXPECT_TRUE(m.UpdateCellPolarization3D());
        EXPECT_NEAR((cell(1).m_Orientation - (plane.Place(1.5, 0.5) - plane.Place(0.5, 0.5))).Length(), 0.0, 1e-9);
        EXPECT_EQ(cell(2).m_Orientation, Vector3(0, 0, 1));
        EXPECT_NEAR(e.GetPolarizationFactor(), (A + 1.0 + 1.0) / 2.0, 1e-9);
        control.m_Special = false;
        EXPECT_FALSE(m.UpdateCellPolarization3D()) << "no control in the Special mode";
        EXPECT_TRUE(xy.UpdateCellPolarization3D()) << "nothing to do outside the XYZ mode";
    }
}
