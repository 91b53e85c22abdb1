/*
 * Checks both directions between a digitisation (points and polygons) and a cell model (nodes,
 * edges and cells). In the fixture each conversion fills the same model slot and writes a snapshot
 * into a temporary folder; the tests then look things up by id in that model, and some load the
 * snapshot again to see that the reader accepts it. Rejected input is judged by the converter's
 * notes or last error. The free-standing tests cover the way back, the first of them starting from
 * a model that the forward conversion made.
 */
#include "conversion/CMekon2Object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;
using enginetest::TempDir;
// Takes the place of a cell id on the side of an edge where no cell lies, so no polygon may use it
// as its own id.
constexpr int kOut = CMekon2Object::kOutsideCell;

// Files the point under its id, so a second call with the same id replaces the first point instead
// of adding one.
void AddPoint(objectdata& d, int id, float x, float y)
{
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    d.m_points[id] = p;
}

// Appends without looking at the id: two polygons with one id both stay in the list, which the
// duplicate-id case below depends on. The colour is fixed so that a test can look for 10 as the
// first component of a cell or a polygon.
void AddPolygon(objectdata& d, int id, std::vector<int> points)
{
    ZPoly poly(id);
    poly.pointIds = std::move(points);
    poly.r = 10;
    poly.g = 20;
    poly.b = 30;
    d.m_polygons.push_back(poly);
}

// Two 10 x 10 squares side by side: points 1 to 6, the shared side between 2 and 5.
objectdata TwoSquares(bool secondReversed)
{
    objectdata d;
    AddPoint(d, 1, 10, 10);
    AddPoint(d, 2, 20, 10);
    AddPoint(d, 3, 30, 10);
    AddPoint(d, 4, 30, 20);
    AddPoint(d, 5, 20, 20);
    AddPoint(d, 6, 10, 20);
    AddPolygon(d, 1, {1, 2, 5, 6});
    // Polygon 1 walks the shared side from 2 to 5. The list starting at 2 closes from 5 back to 2,
    // against that direction; the list starting at 5 closes from 2 to 5, along with it.
    AddPolygon(d, 2, secondReversed ? std::vector<int>{2, 3, 4, 5} : std::vector<int>{5, 4, 3, 2});
    return d;
}

// Searches all edges and ignores the direction in which an edge stores its nodes, so callers may
// name the two ends in either order. Edges of another type are passed over, and null comes back
// when nothing joins the two nodes; a caller that dereferences the result directly must know that
// the edge exists.
const CSEdge2DA* EdgeBetween(const CMekonData& model, int a, int b)
{
    for (const auto& [id, base] : model.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(base.get());
        if (e && ((e->m_Node1 == unsigned(a) && e->m_Node2 == unsigned(b)) ||
                  (e->m_Node1 == unsigned(b) && e->m_Node2 == unsigned(a))))
            return e;
    }
    return nullptr;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty slot and its
// own folder. Within one test the slot carries over from one conversion to the next.
class ToModel : public ::testing::Test {
protected:
    TempDir dir;
    CDrawMekon2DOptions options;
    // Holds the address of options, so options has to be declared first: members are built in
    // order of declaration and destroyed in reverse.
    CMekon2Object converter{&options};
    std::unique_ptr<CMekonData> slot;

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The reference
    // points into the slot, so fetch it anew after each conversion, which is handed the slot's
    // address and can put another model there.
    CMekonData& Convert(objectdata& d, bool yolk = false, int time = 0)
    {
        EXPECT_EQ(1, converter.ObjectDataToCell2D(&d, &slot, (dir / "cell").string(), time, yolk)) << converter.LastError();
        return *slot;
    }
};

TEST_F(ToModel, SharedSidesMakeOneEdgeInEitherDirection)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "second polygon walks the shared side the same way" : "opposite way");
        objectdata d = TwoSquares(reversed);
        CMekonData& m = Convert(d);
        EXPECT_EQ(2u, m.m_Elements.size());
        // Two squares have 4 + 4 = 8 sides; the shared one is counted once, which leaves 7.
        EXPECT_EQ(7u, m.m_Edges.size());
        EXPECT_EQ(6u, m.m_Nodes.size());
        const CSEdge2DA* shared = EdgeBetween(m, 2, 5);
        ASSERT_NE(nullptr, shared);
        // Compared as a set because which of the two cells comes first is not part of what is
        // tested.
        EXPECT_EQ((std::set<int>{shared->m_Cell1, shared->m_Cell2}), (std::set<int>{1, 2}));
        const CSEdge2DA* outer = EdgeBetween(m, 1, 2);
        ASSERT_NE(nullptr, outer);
        EXPECT_TRUE(outer->m_Cell1 == kOut || outer->m_Cell2 == kOut);
        // y is turned upwards, no scaling.
        EXPECT_DOUBLE_EQ(-20.0, m.FindNode(5)->m_Current[1]);
        EXPECT_DOUBLE_EQ(20.0, m.FindNode(5)->m_Current[0]);
        const auto& cell = static_cast<const Cell2D&>(*m.FindElement(2));
        EXPECT_EQ(4u, cell.m_Edges.size());
        EXPECT_EQ(10, cell.m_Color[0]);
        EXPECT_EQ("VI1", cell.m_MaterialName);
        EXPECT_EQ("ECCell1", cell.m_ControlName);
        // Both materials are expected although no yolk cell was asked for: VI2, the yolk's
        // material, is there beside the VI1 of the ordinary cells.
        EXPECT_TRUE(m.m_Materials.count("VI1") && m.m_Materials.count("VI2") && m.m_ElementControls.count("ECCell1"));
        EXPECT_FALSE(m.m_InitialConfiguration);
    }
}

TEST_F(ToModel, SnapshotIsNamedByTimeAndWritten)
{
    objectdata d = TwoSquares(false);
    Convert(d, false, 3);
    // The time goes into the name with six digits before the point and four after it, so 3 becomes
    // 000003.0000.
    EXPECT_TRUE(fs::exists(dir / "cell.000003.0000.txt"));
    EXPECT_DOUBLE_EQ(3.0, slot->m_Controls.m_ActiveTime);
    // The snapshot reads back as the same tissue.
    CMekonData back((dir / "cell.000003.0000.txt").string());
    ASSERT_EQ(3, back.LoadModel(false)) << back.LastError();
    EXPECT_EQ(2u, back.m_Elements.size());
    EXPECT_EQ(7u, back.m_Edges.size());
}

// A polygon that cannot bound a cell the model reader takes is left out and named; the rest of
// the digitisation becomes a model that reads back.
TEST_F(ToModel, PolygonsThatCannotBoundACellAreLeftOutAndNamed)
{
    // Each row breaks one rule, so that the expected text can name one cause. Points 1 to 4 and 9
    // serve these polygons, while the good cell has points of its own. Id 7 is free, which leaves
    // the shape as the reason for refusal; the last three rows have a sound triangle and fail by
    // id.
    const struct {
        const char* name;
        int id;
        std::vector<int> polygon;
        const char* said;
    } cases[] = {
        {"one point", 7, {1}, "polygon 7 left out: a cell needs at least three points, it has 1"},
        {"two points", 7, {1, 2}, "polygon 7 left out: a cell needs at least three points, it has 2"},
        {"a point on an axis", 7, {1, 9, 2, 3}, "polygon 7 left out: its point 9 lies on the image edge"},
        {"a point the list lacks", 7, {1, 2, 99}, "polygon 7 left out: it names point 99, which the point list lacks"},
        {"a point named twice", 7, {1, 2, 2, 3}, "polygon 7 left out: it names point 2 twice"},
        {"two points at one place", 7, {1, 2, 3, 4}, "polygon 7 left out: its points 3 and 4 lie at one place"},
        {"a negative id", -5, {1, 2, 3}, "polygon -5 left out: its id is below 0"},
        {"the outside's id", kOut, {1, 2, 3}, "polygon 10000001 left out: its id lies in the range the model keeps"},
        {"the good cell's id", 8, {1, 2, 3}, "polygon 8 left out: an earlier polygon has the id 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        objectdata d;
        AddPoint(d, 1, 10, 10);
        AddPoint(d, 2, 20, 10);
        AddPoint(d, 3, 20, 20);
        // Same place as point 3 under another id, so comparing ids alone would not notice the side
        // of zero length.
        AddPoint(d, 4, 20, 20);
        AddPoint(d, 9, 15, 0.0f);
        AddPoint(d, 11, 50, 50);
        AddPoint(d, 12, 60, 50);
        AddPoint(d, 13, 60, 60);
        // Added before the polygon under test, because with equal ids the earlier polygon is the
        // one kept.
        AddPolygon(d, 8, {11, 12, 13});
        AddPolygon(d, c.id, c.polygon);
        CMekonData& m = Convert(d);
        EXPECT_EQ(m.m_Elements.size(), 1u);
        EXPECT_NE(m.FindElement(8), nullptr);
        EXPECT_EQ(m.m_Edges.size(), 3u);
        // The points of the polygon left out make no node of no cell; a second note says so.
        EXPECT_EQ(m.m_Nodes.size(), 3u);
        // Stops here when there are no notes, since the next check reads the first one. More than
        // one is allowed.
        ASSERT_GE(converter.Notes().size(), 1u);
        EXPECT_NE(converter.Notes()[0].find(c.said), std::string::npos) << converter.Notes()[0];
        CMekonData back((dir / "cell.000000.0000.txt").string());
        EXPECT_EQ(back.LoadModel(false), 3) << back.LastError();
    }
}

// With no polygon that makes a cell nothing is written and the slot keeps its model.
TEST_F(ToModel, NoCellNoModel)
{
    objectdata first = TwoSquares(false);
    Convert(first);
    const CMekonData* before = slot.get();
    // The first conversion wrote this name, and the second one runs for time 0 as well. Without
    // the removal the last check would find the old file.
    fs::remove(dir / "cell.000000.0000.txt");
    objectdata d;
    AddPoint(d, 1, 10, 10);
    AddPoint(d, 2, 20, 10);
    AddPolygon(d, 1, {1, 2});
    // Called directly, since Convert expects a result of 1 and here the refusal, 0, is wanted.
    EXPECT_EQ(0, converter.ObjectDataToCell2D(&d, &slot, (dir / "cell").string(), 0, false));
    EXPECT_NE(converter.LastError().find("no polygon of the digitisation makes a cell"), std::string::npos)
        << converter.LastError();
    EXPECT_NE(converter.LastError().find("polygon 1 left out"), std::string::npos) << converter.LastError();
    EXPECT_EQ(slot.get(), before);
    EXPECT_FALSE(fs::exists(dir / "cell.000000.0000.txt"));
}

TEST_F(ToModel, LargePointIdsKeepTheirSidesApart)
{
    // With a key of smaller * 60000 + larger, sides (1, 60001) and (2, 1) would collide.
    objectdata d;
    AddPoint(d, 1, 10, 10);
    AddPoint(d, 2, 20, 10);
    AddPoint(d, 60001, 20, 20);
    AddPoint(d, 70000, 10, 20);
    // The sides are 1-2, 2-60001, 60001-70000 and 70000-1. If two of them were taken for one side,
    // the edge count would fall below 4.
    AddPolygon(d, 1, {1, 2, 60001, 70000});
    CMekonData& m = Convert(d);
    EXPECT_EQ(4u, m.m_Edges.size());
    EXPECT_NE(nullptr, EdgeBetween(m, 2, 60001));
    EXPECT_NE(nullptr, EdgeBetween(m, 70000, 1));
}

// The yolk cell takes the third side of every polygon of four points, in reverse order of the
// polygons, and is made only when those sides close one outline: four quadrilaterals round a
// square hole (their third sides its rim) give it; two squares side by side do not.
TEST_F(ToModel, YolkCellOnlyWhereTheThirdSidesOfQuadrilateralsClose)
{
    objectdata ring;
    // Outer corners 1 to 4 (a 40 x 40 square), inner corners 5 to 8 (the 20 x 20 hole).
    const float outer[4][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    const float inner[4][2] = {{20, 20}, {40, 20}, {40, 40}, {20, 40}};
    for (int k = 0; k < 4; ++k) {
        AddPoint(ring, k + 1, outer[k][0], outer[k][1]);
        AddPoint(ring, k + 5, inner[k][0], inner[k][1]);
    }
    // For k = 0 this gives {1, 2, 6, 5}: outer side, spoke, rim side 6-5, spoke. The remainder
    // wraps the last one round to {4, 1, 5, 8}, so neighbours share their spokes and the third
    // sides 6-5, 7-6, 8-7 and 5-8 close the hole.
    for (int k = 0; k < 4; ++k) AddPolygon(ring, k + 1, {k + 1, (k + 1) % 4 + 1, (k + 1) % 4 + 5, k + 5});
    AddPoint(ring, 20, 80, 80);
    AddPoint(ring, 21, 90, 80);
    AddPoint(ring, 22, 90, 90);
    AddPolygon(ring, 9, {20, 21, 22});   // a triangle adds nothing to the yolk
    CMekonData& m = Convert(ring, true);
    const auto* yolk = dynamic_cast<const Cell2D*>(m.FindElement(CMekon2Object::kYolkCellId));
    ASSERT_NE(nullptr, yolk);
    ASSERT_EQ(4u, yolk->m_Edges.size());
    EXPECT_EQ(EdgeBetween(m, 5, 8)->m_ID, yolk->m_Edges[0]);   // the fourth quadrilateral's (p2, p3)
    EXPECT_EQ(EdgeBetween(m, 6, 5)->m_ID, yolk->m_Edges[3]);   // the first one's
    EXPECT_EQ("VI2", yolk->m_MaterialName);
    EXPECT_EQ(255, yolk->m_Color[2]);
    // The triangle apart from the ring is a piece of its own, and the only note says so.
    ASSERT_EQ(converter.Notes().size(), 1u);
    EXPECT_EQ(converter.Notes()[0].rfind("the tissue is in 2 pieces that share no side", 0), 0u) << converter.Notes()[0];
    // Five is the four quadrilaterals plus the yolk cell, which counts as part of the piece it
    // touches.
    EXPECT_NE(converter.Notes()[0].find("the largest has 5 cells; cell 9"), std::string::npos) << converter.Notes()[0];
    CMekonData back((dir / "cell.000000.0000.txt").string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    EXPECT_NE(back.FindElement(CMekon2Object::kYolkCellId), nullptr);

    // The third sides here are 5-6 and 4-5. They meet at point 5 but leave 6 and 4 as loose ends,
    // so no outline closes.
    objectdata squares = TwoSquares(true);
    CMekonData& open = Convert(squares, true);
    EXPECT_EQ(nullptr, open.FindElement(CMekon2Object::kYolkCellId));
    EXPECT_EQ(2u, open.m_Elements.size());
    // A count of one also shows that the note from the ring conversion is gone: notes belong to
    // the latest conversion.
    ASSERT_EQ(converter.Notes().size(), 1u);
    EXPECT_NE(converter.Notes()[0].find("the yolk cell 10000 was not made"), std::string::npos) << converter.Notes()[0];
}

TEST_F(ToModel, LargeCellMarksEdgesOnlyAboveFifteenPoints)
{
    // 15 and 16 lie on either side of the limit. At 15 both polygons keep the description -1; at
    // 16 the sides of the large cell and those of the other cell get different marks.
    for (int n : {15, 16}) {
        SCOPED_TRACE(n);
        objectdata d;
        std::vector<int> ring;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * 3.14159265358979 * k / n;
            // The circle spans 50 to 150 in both directions, which keeps it off the axes, where a
            // point would get its polygon left out, and clear of the triangle at 300.
            AddPoint(d, k + 1, static_cast<float>(100 + 50 * std::cos(a)), static_cast<float>(100 + 50 * std::sin(a)));
            ring.push_back(k + 1);
        }
        AddPoint(d, 100, 300, 300);
        AddPoint(d, 101, 310, 300);
        AddPoint(d, 102, 310, 310);
        AddPolygon(d, 1, ring);
        AddPolygon(d, 2, {100, 101, 102});
        CMekonData& m = Convert(d);
        const int bigDesc = static_cast<const CSEdge2DA&>(*m.FindEdge(1)).m_Desc;
        const int otherDesc = EdgeBetween(m, 100, 101)->m_Desc;
        EXPECT_EQ(n > 15 ? CMekon2Object::kLargeCellEdge : -1, bigDesc);
        EXPECT_EQ(n > 15 ? CMekon2Object::kOutsideEdge : -1, otherDesc);
    }
}

TEST(ToDigitisation, CellsBecomePolygonsAndNodesPoints)
{
    TempDir dir;
    CDrawMekon2DOptions options;
    CMekon2Object converter(&options);
    objectdata source = TwoSquares(false);
    std::unique_ptr<CMekonData> model;
    ASSERT_EQ(1, converter.ObjectDataToCell2D(&source, &model, (dir / "cell").string(), 0, false));
    model->FindNode(1)->m_Special2 = Vector3(4, 5, 0);
    model->FindNode(2)->m_Special1 = Vector3(1, 2, 0);
    model->FindNode(2)->m_Special3 = Vector3(7, 8, 0);
    // A yolk cell round the two squares gives no polygon.
    model->AddElement(Cell2D::kTypeCode, CMekon2Object::kYolkCellId);
    auto& yolk = static_cast<Cell2D&>(*model->FindElement(CMekon2Object::kYolkCellId));
    yolk.m_Description = "Yolk";
    // Of the seven edges, all but the shared one go in, which leaves the six that form the outline
    // round both squares.
    for (const auto& [id, edge] : model->m_Edges)
        if (id != EdgeBetween(*model, 2, 5)->m_ID) yolk.m_Edges.push_back(id);

    objectdata back;
    AddPoint(back, 1, 999, 999);   // a point already filed under a node id stays
    EXPECT_EQ(1, converter.Cell2DToObjectData(model.get(), &back));
    ASSERT_EQ(2u, back.m_polygons.size());   // the yolk cell gives none
    EXPECT_EQ(6u, back.m_points.size());
    EXPECT_EQ(1, back.m_polygons[0].id);
    EXPECT_EQ(4u, back.m_polygons[0].pointIds.size());
    EXPECT_EQ(10, back.m_polygons[0].r);
    // The sign of the area depends on the direction of the walk, so the size alone is checked: 10
    // x 10 = 100.
    EXPECT_NEAR(100.0, std::fabs(back.m_polygons[0].area0), 1e-9);
    EXPECT_FLOAT_EQ(999.0f, back.m_points[1].x);
    // Node 3 at (30, -30): the unit transform plus the shift.
    EXPECT_FLOAT_EQ(30.0f + 418.0f, back.m_points[3].x);
    // Point 3 was digitised at y = 10 and stored as -10. The way back turns y over again: 365 -
    // (-10) = 375.
    EXPECT_FLOAT_EQ(365.0f + 10.0f, back.m_points[3].y);
    // Two zeros, then x and y of m_Special1 (1, 2) and of m_Special3 (7, 8); z is not carried
    // over. A node with none of these vectors set, such as 3, gets an empty list.
    EXPECT_EQ((std::vector<double>{0, 0, 1, 2, 7, 8}), back.m_points[2].misc);
    EXPECT_TRUE(back.m_points[3].misc.empty());
}

// The conversion also writes to the model it reads: nodes of an element get their state from its
// material name, 5 for TRApical and 6 for TRBasal. The two elements share no node, so no node
// could receive both labels.
TEST(ToDigitisation, TrussNodesAreLabelledApicalOrBasal)
{
    CDrawMekon2DOptions options;
    CMekon2Object converter(&options);
    CMekonData model;
    model.m_Dimension = 1;
    for (int id = 1; id <= 4; ++id) model.AddNodeXYZ(id, id, id, 0);
    model.AddElement(0, 1);
    model.AddElement(0, 2);
    model.FindElement(1)->m_MaterialName = "TRApical";
    model.FindElement(1)->m_NodeIDs = {1, 2};
    model.FindElement(2)->m_MaterialName = "TRBasal";
    model.FindElement(2)->m_NodeIDs = {3, 4};
    objectdata d;
    converter.Cell2DToObjectData(&model, &d);
    EXPECT_TRUE(d.m_points.empty());   // no cell, nothing added
    EXPECT_EQ(5, model.FindNode(2)->m_State);
    EXPECT_EQ(6, model.FindNode(3)->m_State);
}

}  // namespace
