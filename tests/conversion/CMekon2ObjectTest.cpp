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
constexpr int kOut = CMekon2Object::kOutsideCell;

void AddPoint(objectdata& d, int id, float x, float y)
{
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    d.m_points[id] = p;
}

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
    AddPolygon(d, 2, secondReversed ? std::vector<int>{2, 3, 4, 5} : std::vector<int>{5, 4, 3, 2});
    return d;
}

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

class ToModel : public ::testing::Test {
protected:
    TempDir dir;
    CDrawMekon2DOptions options;
    CMekon2Object converter{&options};
    std::unique_ptr<CMekonData> slot;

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
        EXPECT_EQ(7u, m.m_Edges.size());
        EXPECT_EQ(6u, m.m_Nodes.size());
        const CSEdge2DA* shared = EdgeBetween(m, 2, 5);
        ASSERT_NE(nullptr, shared);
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
        EXPECT_TRUE(m.m_Materials.count("VI1") && m.m_Materials.count("VI2") && m.m_ElementControls.count("ECCell1"));
        EXPECT_FALSE(m.m_InitialConfiguration);
    }
}

TEST_F(ToModel, SnapshotIsNamedByTimeAndWritten)
{
    objectdata d = TwoSquares(false);
    Convert(d, false, 3);
    EXPECT_TRUE(fs::exists(dir / "cell.000003.0000.txt"));
    EXPECT_DOUBLE_EQ(3.0, slot->m_Controls.m_ActiveTime);
    // The snapshot reads back as the same tissue.
    CMekonData back((dir / "cell.000003.0000.txt").string());
    ASSERT_EQ(3, back.LoadModel(false)) << back.LastError();
    EXPECT_EQ(2u, back.m_Elements.size());
    EXPECT_EQ(7u, back.m_Edges.size());
}

TEST_F(ToModel, SmallPolygonsAndPointsOnTheAxes)
{
    struct Case {
        const char* name;
        std::vector<int> polygon;
        std::vector<std::pair<int, int>> edges;   // expected sides, as node pairs
        std::vector<int> secondCells;             // second cell of each
    };
    const Case cases[] = {
        {"one point: an edge from the point to itself", {1}, {{1, 1}}, {kOut}},
        {"two points: one edge bounding the cell on both sides", {1, 2}, {{1, 2}}, {7}},
        // Point 9 lies on the x axis and makes no node: the walk goes round it.
        {"a point on an axis is left out of the walk", {1, 9, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}, {kOut, kOut, kOut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objectdata d;
        AddPoint(d, 1, 10, 10);
        AddPoint(d, 2, 20, 10);
        AddPoint(d, 3, 20, 20);
        AddPoint(d, 9, 15, 0.0f);
        AddPolygon(d, 7, c.polygon);
        CMekonData& m = Convert(d);
        EXPECT_EQ(nullptr, m.FindNode(9));
        ASSERT_EQ(c.edges.size(), m.m_Edges.size());
        for (std::size_t k = 0; k < c.edges.size(); ++k) {
            const CSEdge2DA* e = EdgeBetween(m, c.edges[k].first, c.edges[k].second);
            ASSERT_NE(nullptr, e) << k;
            EXPECT_EQ(c.secondCells[k], e->m_Cell1 == 7 ? e->m_Cell2 : e->m_Cell1) << k;
        }
        for (const auto& [id, e] : m.m_Edges) {
            EXPECT_NE(nullptr, m.FindNode(static_cast<int>(e->m_Node1)));
            EXPECT_NE(nullptr, m.FindNode(static_cast<int>(e->m_Node2)));
        }
    }
}

TEST_F(ToModel, LargePointIdsKeepTheirSidesApart)
{
    // With a key of smaller * 60000 + larger, sides (1, 60001) and (2, 1) would collide.
    objectdata d;
    AddPoint(d, 1, 10, 10);
    AddPoint(d, 2, 20, 10);
    AddPoint(d, 60001, 20, 20);
    AddPoint(d, 70000, 10, 20);
    AddPolygon(d, 1, {1, 2, 60001, 70000});
    CMekonData& m = Convert(d);
    EXPECT_EQ(4u, m.m_Edges.size());
    EXPECT_NE(nullptr, EdgeBetween(m, 2, 60001));
    EXPECT_NE(nullptr, EdgeBetween(m, 70000, 1));
}

TEST_F(ToModel, YolkCollectsThirdSidesOfQuadrilateralsInReverse)
{
    objectdata d = TwoSquares(true);
    AddPoint(d, 7, 40, 40);
    AddPolygon(d, 3, {3, 4, 7});   // a triangle adds nothing
    CMekonData& m = Convert(d, true);
    const auto* yolk = dynamic_cast<const Cell2D*>(m.FindElement(CMekon2Object::kYolkCellId));
    ASSERT_NE(nullptr, yolk);
    ASSERT_EQ(2u, yolk->m_Edges.size());
    EXPECT_EQ(EdgeBetween(m, 4, 5)->m_ID, yolk->m_Edges[0]);   // second square's (p2, p3)
    EXPECT_EQ(EdgeBetween(m, 5, 6)->m_ID, yolk->m_Edges[1]);   // first square's (p2, p3)
    EXPECT_EQ("VI2", yolk->m_MaterialName);
    EXPECT_EQ(255, yolk->m_Color[2]);
}

TEST_F(ToModel, LargeCellMarksEdgesOnlyAboveFifteenPoints)
{
    for (int n : {15, 16}) {
        SCOPED_TRACE(n);
        objectdata d;
        std::vector<int> ring;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * 3.14159265358979 * k / n;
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
    ASSERT_EQ(1, converter.ObjectDataToCell2D(&source, &model, (dir / "cell").string(), 0, true));
    model->FindNode(1)->m_Special2 = Vector3(4, 5, 0);
    model->FindNode(2)->m_Special1 = Vector3(1, 2, 0);
    model->FindNode(2)->m_Special3 = Vector3(7, 8, 0);
    model->FindElement(CMekon2Object::kYolkCellId)->m_Description = "Yolk";

    objectdata back;
    AddPoint(back, 1, 999, 999);   // a point already filed under a node id stays
    EXPECT_EQ(1, converter.Cell2DToObjectData(model.get(), &back));
    ASSERT_EQ(2u, back.m_polygons.size());   // the yolk cell gives none
    EXPECT_EQ(6u, back.m_points.size());
    EXPECT_EQ(1, back.m_polygons[0].id);
    EXPECT_EQ(4u, back.m_polygons[0].pointIds.size());
    EXPECT_EQ(10, back.m_polygons[0].r);
    EXPECT_NEAR(100.0, std::fabs(back.m_polygons[0].area0), 1e-9);
    EXPECT_FLOAT_EQ(999.0f, back.m_points[1].x);
    // Node 3 at (30, -30): the unit transform plus the shift.
    EXPECT_FLOAT_EQ(30.0f + 418.0f, back.m_points[3].x);
    EXPECT_FLOAT_EQ(365.0f + 10.0f, back.m_points[3].y);
    EXPECT_EQ((std::vector<double>{0, 0, 1, 2, 7, 8}), back.m_points[2].misc);
    EXPECT_TRUE(back.m_points[3].misc.empty());
}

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
