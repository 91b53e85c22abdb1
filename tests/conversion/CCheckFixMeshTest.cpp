#include "conversion/CCheckFixMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "conversion/CWatershedToModel.h"
#include "digitizing/objectdata.h"
#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/ModelFileReader.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Prompts.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOut = 10000001;

// A plane model built by hand: nodes, edges (id, node1, node2, cell1, cell2, Orientation) and
// Cell2D cells whose edge lists are ordered and oriented from the edges.
struct Sheet {
    std::unique_ptr<CMekonData> model = std::make_unique<CMekonData>();
    Sheet()
    {
        model->m_Dimension = 1;
        model->m_DofsPerNode = 2;
        model->m_Version = 2.0;
    }
    Sheet& N(int id, double x, double y)
    {
        model->AddNodeXYWithID(id, x, y);
        return *this;
    }
    CSEdge2DA& E(int id, int n1, int n2, int c1, int c2, int orientation = 0)
    {
        model->AddEdge(0, id, n1, n2);
        auto& e = dynamic_cast<CSEdge2DA&>(*model->FindEdge(id));
        e.m_Cell1 = c1;
        e.m_Cell2 = c2;
        e.m_Orientation = orientation;
        for (int c : {c1, c2}) {
            if (c >= kOut) continue;
            if (!model->FindElement(c)) {
                model->AddElement(4, c);
                auto& cell = dynamic_cast<Cell2D&>(*model->FindElement(c));
                cell.m_MaterialName = "VI1";
                cell.m_ControlName = "ECCell1";
            }
            dynamic_cast<Cell2D&>(*model->FindElement(c)).m_Edges.push_back(id);
        }
        return e;
    }
    // Orders the cells' edge lists and gives the model its material and control.
    CMekonData& Done()
    {
        for (auto& [id, element] : model->m_Elements) dynamic_cast<Cell2D&>(*element).OrderEdgesAndOrient();
        AddGeneratedCellMaterialAndControl(*model);
        model->RebuildNodeEdgeLookup();
        return *model;
    }
};

// Four unit-square cells 1..4 in a 2 x 2 block over a 3 x 3 grid of nodes (id 1 + column +
// 3 row, row 0 at the bottom): a square patch of side 2.
Sheet SquarePatch(double size = 1.0)
{
    Sheet s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s.N(1 + c + 3 * r, c * size, r * size);
    auto node = [](int c, int r) { return 1 + c + 3 * r; };
    auto cell = [](int c, int r) { return c < 0 || c > 1 || r < 0 || r > 1 ? kOut : 1 + c + 2 * r; };
    // Each edge carries a real cell first; the ordering of the cells' lists orients them.
    auto add = [&s](int id, int n1, int n2, int a, int b) { s.E(id, n1, n2, a == kOut ? b : a, a == kOut ? a : b); };
    int id = 1;
    for (int r = 0; r < 3; ++r)   // horizontal edges: cell above, cell below
        for (int c = 0; c < 2; ++c) add(id++, node(c, r), node(c + 1, r), cell(c, r), cell(c, r - 1));
    for (int c = 0; c < 3; ++c)   // vertical edges: cell left, cell right
        for (int r = 0; r < 2; ++r) add(id++, node(c, r), node(c, r + 1), cell(c - 1, r), cell(c, r));
    s.Done();
    return s;
}

const CSEdge2DA& Edge(const CMekonData& m, int id) { return dynamic_cast<const CSEdge2DA&>(*m.FindEdge(id)); }

std::unique_ptr<Image> LabelImage(const std::vector<std::vector<int>>& rows)
{
    std::unique_ptr<Image> image;
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(rows[r][c]));
    return image;
}

// A converted model of a framed w x h label image of vertical stripes of cells (each `width`
// wide), the stripes' borders shifted by `shift` pixels from row `bendRow` down.
std::unique_ptr<CMekonData> Converted(int w, int h, int width, int shift = 0, int bendRow = 1 << 20, double length = 4.0)
{
    std::vector<std::vector<int>> rows(h, std::vector<int>(w, 1));
    for (int r = 2; r < h - 2; ++r)
        for (int c = 2; c < w - 2; ++c) rows[r][c] = 2 + (c - 2 + (r >= bendRow ? shift : 0)) / width;
    auto image = LabelImage(rows);
    objectdata digitisation;
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    korvo::ScriptedPrompts quiet;
    conversion.SetPrompts(&quiet);
    EXPECT_EQ(conversion.ConvertToModel(image.get(), &digitisation, model, length, 0.0), 1);
    return model;
}

using enginetest::TempDir;

// The cell-pair index answers what a scan of the edges in id order answers, for every edge of a
// converted tissue and for pairs given either way round; a pair without an edge is not found.
TEST(CCheckFixMesh, FindsTheFirstEdgeWithTheSameCellsAsAScanWould)
{
    Sheet s;
    s.N(1, 0, 0).N(2, 1, 0).N(3, 2, 0);
    s.E(5, 1, 2, 2, 3);
    s.E(7, 2, 3, 3, 2);
    s.E(9, 1, 3, 2, 4);
    CCheckFixMesh fix;
    CSEdge2DA probe;
    const std::tuple<int, int, int> cases[] = {{3, 2, 5}, {2, 3, 5}, {4, 2, 9}, {2, 5, CCheckFixMesh::kNotFound}};
    for (const auto& [a, b, expected] : cases) {
        probe.m_Cell1 = a;
        probe.m_Cell2 = b;
        EXPECT_EQ(fix.FindEdgeWithSameCells(&probe, s.model.get()), expected) << a << "," << b;
    }

    const auto tissue = Converted(40, 30, 6);
    ASSERT_TRUE(tissue);
    const CellPairEdgeIndex index(*tissue);
    for (const auto& [id, edge] : tissue->m_Edges) {
        const auto& e = dynamic_cast<const CSEdge2DA&>(*edge);
        int scanned = CCheckFixMesh::kNotFound;
        for (const auto& [other, candidate] : tissue->m_Edges)
            if (dynamic_cast<const CSEdge2DA&>(*candidate).HasSameCells(e)) {
                scanned = other;
                break;
            }
        EXPECT_EQ(index.Find(e), scanned);
        EXPECT_EQ(index.Find(e.m_Cell2, e.m_Cell1), scanned);
    }
}

// B takes A's topology: an A node that two B edges map to different B nodes ends at their
// midpoint; a B edge between cells that share no edge in A goes; the nuclei colours stay B's
// (0, 0 for a cell B lacked); a shape stored the other way round in B runs from the new edge's
// first node.
TEST(CCheckFixMesh, MatchingGivesTheSecondSliceTheFirstSlicesTopology)
{
    Sheet a;
    a.N(1, 0, 0).N(2, 0, 5).N(3, 5, 0);
    a.E(10, 1, 2, 1, 2).m_ShapeNodes = {{0, 1}, {0, 4}};
    a.E(11, 1, 3, 1, kOut);
    a.E(12, 2, 3, 1, 5);   // cell 5 is not in B
    CMekonData& A = *a.model;
    for (const auto& [id, e] : A.m_Elements) dynamic_cast<Cell2D&>(*e).m_NucleusColors[0] = 9;

    Sheet b;
    b.N(101, 10, 10).N(102, 12, 10).N(201, 10, 15).N(301, 15, 10).N(400, 30, 30);
    // Cells (2, 1) where A has (1, 2): node 201 is the partner of A's node 2, and the shape runs
    // from 201 down to 101.
    b.E(20, 201, 101, 2, 1).m_ShapeNodes = {{10, 14.5}, {10, 12}, {10, 10.5}};
    b.E(21, 102, 301, 1, kOut);
    b.E(22, 301, 400, 3, 2);
    CMekonData& B = *b.model;
    dynamic_cast<Cell2D&>(*B.FindElement(1)).m_NucleusColors[0] = 7;
    dynamic_cast<Cell2D&>(*B.FindElement(1)).m_NucleusColors[1] = 8;

    CCheckFixMesh fix;
    ASSERT_EQ(fix.MatchSliceMeshes(&A, &B, true), 1);
    EXPECT_EQ(B.m_Nodes.size(), 3u);
    ASSERT_TRUE(B.FindNode(1) && B.FindNode(2) && B.FindNode(3));
    EXPECT_DOUBLE_EQ(B.FindNode(1)->m_Current[0], 11.0);   // midpoint of 101 and 102
    EXPECT_DOUBLE_EQ(B.FindNode(1)->m_Current[1], 10.0);
    EXPECT_DOUBLE_EQ(B.FindNode(2)->m_Current[0], 10.0);   // 201
    EXPECT_DOUBLE_EQ(B.FindNode(2)->m_Current[1], 15.0);
    EXPECT_DOUBLE_EQ(B.FindNode(3)->m_Current[0], 15.0);   // 301
    EXPECT_DOUBLE_EQ(B.FindNode(1)->m_Initial[0], 0.0);    // initial data stay A's
    EXPECT_EQ(B.m_Edges.size(), 3u);
    EXPECT_FALSE(B.FindEdge(20) || B.FindEdge(22));
    EXPECT_EQ(B.m_Elements.size(), 3u);   // A's cells 1, 2 and 5; B's cell 3 is gone
    EXPECT_FALSE(B.FindElement(3));
    const auto& c1 = dynamic_cast<const Cell2D&>(*B.FindElement(1));
    const auto& c2 = dynamic_cast<const Cell2D&>(*B.FindElement(2));
    EXPECT_EQ(c1.m_NucleusColors[0], 7);
    EXPECT_EQ(c1.m_NucleusColors[1], 8);
    EXPECT_EQ(c2.m_NucleusColors[0], 0);
    EXPECT_EQ(dynamic_cast<const Cell2D&>(*B.FindElement(5)).m_NucleusColors[0], 0);
    EXPECT_EQ(c1.m_Edges, dynamic_cast<const Cell2D&>(*A.FindElement(1)).m_Edges);
    // Resampled to A's two shape points, going up from node 1 at y 10 to node 2 at y 15.
    const auto& shape = Edge(B, 10).m_ShapeNodes;
    ASSERT_EQ(shape.size(), 2u);
    EXPECT_LT(shape[0].y, shape[1].y);
    EXPECT_GT(shape[0].y, 10.0);
    EXPECT_LT(shape[1].y, 15.0);
    EXPECT_TRUE(Edge(B, 11).m_ShapeNodes.empty());
    EXPECT_EQ(B.FindNode(1)->m_pOwner, &B);
    EXPECT_EQ(B.FindEdge(10)->m_pOwner, &B);
}

// Shape points become nodes and edges: every edge with boundary-only off; only the edges towards
// the outside with it on, the others losing their shapes and keeping their two nodes.
TEST(CCheckFixMesh, SplitsEdgesAtTheirShapePoints)
{
    for (const bool boundaryOnly : {false, true}) {
        Sheet s;
        s.N(1, 0, 0).N(2, 4, 0).N(3, 4, 4).N(4, 0, 4).N(5, 8, 2);
        s.E(1, 1, 2, 1, kOut).m_ShapeNodes = {{1, 0}, {2, 0}, {3, 0}};
        s.E(2, 2, 3, 1, 2).m_ShapeNodes = {{4, 2}};
        s.E(3, 3, 4, 1, kOut);
        s.E(4, 4, 1, 1, kOut);
        s.E(5, 3, 5, 2, kOut);
        s.E(6, 5, 2, 2, kOut);
        CMekonData& m = s.Done();
        const int nodesBefore = static_cast<int>(m.m_Nodes.size());
        CCheckFixMesh fix;
        ASSERT_EQ(fix.SplitEdgesAtShapeNodes(&m, boundaryOnly), 1);
        SCOPED_TRACE(boundaryOnly ? "boundary only" : "every edge");
        const int added = boundaryOnly ? 3 : 4;
        EXPECT_EQ(static_cast<int>(m.m_Nodes.size()), nodesBefore + added);
        EXPECT_EQ(static_cast<int>(m.m_Edges.size()), 6 + added);
        for (const auto& [id, e] : m.m_Edges) EXPECT_TRUE(dynamic_cast<const CSEdge2DA&>(*e).m_ShapeNodes.empty()) << id;
        // The boundary edge is now four edges in a chain from node 1 to node 2, three new ones
        // grouped under it.
        std::vector<int> group;
        for (const auto& [id, e] : m.m_Edges)
            if (dynamic_cast<const CSEdge2DA&>(*e).m_GroupID == 1u && id != 1) group.push_back(id);
        ASSERT_EQ(group.size(), 3u);
        double x = 0.0;
        unsigned at = 1;
        for (int id : group) {
            const auto& e = Edge(m, id);
            EXPECT_EQ(e.m_Node1, at);
            EXPECT_EQ(e.m_Cell1, Edge(m, 1).m_Cell1);
            EXPECT_EQ(e.m_Cell2, kOut);
            at = e.m_Node2;
            x += 1.0;
            EXPECT_DOUBLE_EQ(m.FindNode(static_cast<int>(at))->m_Current[0], x);
        }
        EXPECT_EQ(Edge(m, 1).m_Node1, at);
        EXPECT_EQ(Edge(m, 1).m_Node2, 2u);
        // The interior edge with boundary-only still runs from node 2 to node 3.
        if (boundaryOnly) {
            EXPECT_EQ(Edge(m, 2).m_Node1, 2u);
            EXPECT_EQ(Edge(m, 2).m_Node2, 3u);
        }
        // Cell 1 still walks one closed loop.
        auto& cell = dynamic_cast<Cell2D&>(*m.FindElement(1));
        EXPECT_EQ(cell.m_Edges.size(), boundaryOnly ? 7u : 8u);
        m.RebuildNodeEdgeLookup();
        EXPECT_EQ(cell.OrderEdgesAndOrient(), 1);
    }
}

// The edges a split makes go into both cells' lists in walking order beside the split edge,
// whichever way each cell walks it (the cells' lists are inserted into once per edge, not once
// per shape point, which took minutes for a boundary of a million shape points).
//
//   4 ------- 3      cell 1 above edge 1, cell 2 below it; edge 1 carries three shape
//   |  cell 1 |      points between nodes 1 and 2, and is walked by cell 1 from its first
//   1 -a-b-c- 2      node when its orientation is 0, from its second when 1
//    \ cell 2 /
//        5
TEST(CCheckFixMesh, SplitEdgesGoIntoBothCellsInWalkingOrder)
{
    struct Case {
        int orientation;
        std::vector<int> cell1, cell2;   // the lists after the split
    };
    // New edges 7, 8, 9 run 1-a, a-b, b-c, and edge 1 then runs c-2 (orientation 0); with
    // orientation 1 edge 1 runs 2 to 1, the new edges 2-c, c-b, b-a, and edge 1 then a-1.
    const Case cases[] = {
        {0, {7, 8, 9, 1, 2, 3, 4}, {1, 9, 8, 7, 6, 5}},
        {1, {1, 9, 8, 7, 2, 3, 4}, {7, 8, 9, 1, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Sheet s;
        s.N(1, 0, 0).N(2, 4, 0).N(3, 4, 4).N(4, 0, 4).N(5, 2, -3);
        if (c.orientation == 0) s.E(1, 1, 2, 1, 2, 0).m_ShapeNodes = {{1, 0}, {2, 0}, {3, 0}};
        else s.E(1, 2, 1, 1, 2, 1).m_ShapeNodes = {{3, 0}, {2, 0}, {1, 0}};
        s.E(2, 2, 3, 1, kOut);
        s.E(3, 3, 4, 1, kOut);
        s.E(4, 4, 1, 1, kOut);
        s.E(5, 2, 5, 2, kOut);
        s.E(6, 5, 1, 2, kOut);
        CMekonData& m = *s.model;
        auto& one = dynamic_cast<Cell2D&>(*m.FindElement(1));
        auto& two = dynamic_cast<Cell2D&>(*m.FindElement(2));
        one.m_Edges = {1, 2, 3, 4};
        two.m_Edges = {1, 6, 5};
        AddGeneratedCellMaterialAndControl(m);
        m.RebuildNodeEdgeLookup();
        CCheckFixMesh fix;
        ASSERT_EQ(fix.SplitEdgesAtShapeNodes(&m, false), 1);
        EXPECT_EQ(one.m_Edges, c.cell1);
        EXPECT_EQ(two.m_Edges, c.cell2);
        // Each list walks its cell's outline: every edge meets the next at a node.
        for (const Cell2D* cell : {&one, &two})
            for (std::size_t k = 0; k < cell->m_Edges.size(); ++k) {
                const auto& e = Edge(m, cell->m_Edges[k]);
                const auto& f = Edge(m, cell->m_Edges[(k + 1) % cell->m_Edges.size()]);
                EXPECT_TRUE(e.m_Node1 == f.m_Node1 || e.m_Node1 == f.m_Node2 || e.m_Node2 == f.m_Node1 ||
                            e.m_Node2 == f.m_Node2)
                    << "cell " << cell->m_ID << ": edges " << e.m_ID << " and " << f.m_ID;
            }
    }
}

TEST(CCheckFixMesh, MovesTheFirstNodeOfAZeroLengthEdgeOneUnitInX)
{
    Sheet s;
    s.N(1, 3, 3).N(2, 3, 3).N(3, 5, 5);
    s.E(1, 1, 2, 1, kOut);
    s.E(2, 2, 3, 1, kOut);
    CCheckFixMesh fix;
    fix.SeparateCoincidentNodes(s.model.get());
    EXPECT_DOUBLE_EQ(s.model->FindNode(1)->m_Current[0], 4.0);
    EXPECT_DOUBLE_EQ(s.model->FindNode(2)->m_Current[0], 3.0);
    EXPECT_DOUBLE_EQ(s.model->FindNode(3)->m_Current[0], 5.0);
}

// A square patch: its sides run counter-clockwise, each from corner to corner, and the corners
// are held as a deformable rectangle.
TEST(CCheckFixMesh, ClassifiesTheSidesAndCornersOfASquarePatch)
{
    Sheet s = SquarePatch(10.0);
    CMekonData& m = *s.model;
    CCheckFixMesh fix;
    ASSERT_EQ(fix.ClassifyBoundary(&m), 1);
    // Nodes: 1 bottom-left, 3 bottom-right, 9 top-right, 7 top-left.
    const std::tuple<const char*, int, std::vector<int>, int> sides[] = {
        {"EdgeLeft", 7, {4}, 1}, {"EdgeBottom", 1, {2}, 3}, {"EdgeRight", 3, {6}, 9}, {"EdgeTop", 9, {8}, 7}};
    for (const auto& [name, first, interior, last] : sides) {
        auto* bc = dynamic_cast<BCEdgeN*>(m.m_BoundaryConditions[name].get());
        ASSERT_TRUE(bc) << name;
        EXPECT_EQ(bc->m_FirstNodeID, first) << name;
        EXPECT_EQ(bc->m_InteriorNodeIDs, interior) << name;
        EXPECT_EQ(bc->m_LastNodeID, last) << name;
    }
    auto corner = [&](const char* name) { return dynamic_cast<BCCorner*>(m.m_BoundaryConditions[name].get()); };
    ASSERT_TRUE(corner("Corner1") && corner("Corner2") && corner("Corner3") && corner("Corner4"));
    EXPECT_EQ(corner("Corner1")->m_NodeID, 1);
    EXPECT_EQ(corner("Corner1")->m_Axes[0].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(corner("Corner1")->m_Axes[1].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(corner("Corner2")->m_NodeID, 7);
    EXPECT_EQ(corner("Corner2")->m_Axes[0].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(corner("Corner2")->m_Axes[1].m_Kind, BCNode::kFree);
    EXPECT_EQ(corner("Corner3")->m_NodeID, 3);
    EXPECT_EQ(corner("Corner3")->m_Axes[0].m_Kind, BCNode::kFree);
    EXPECT_EQ(corner("Corner3")->m_Axes[1].m_Kind, BCNode::kDisplacement);
    BCCorner& c4 = *corner("Corner4");
    EXPECT_EQ(c4.m_NodeID, 9);
    EXPECT_EQ(c4.m_Axes[0].m_Kind, BCNode::kDistanceLoad);
    EXPECT_EQ(c4.m_Axes[0].m_Reference, 3);
    EXPECT_EQ(c4.m_Axes[1].m_Kind, BCNode::kDistanceLoad);
    EXPECT_EQ(c4.m_Axes[1].m_Reference, 7);
    EXPECT_TRUE(std::isfinite(c4.m_Axes[0].m_Value) && std::isfinite(c4.m_Axes[1].m_Value));
    auto* tie4 = dynamic_cast<BCFunction*>(m.m_BoundaryConditions["4"].get());
    auto* tie5 = dynamic_cast<BCFunction*>(m.m_BoundaryConditions["5"].get());
    ASSERT_TRUE(tie4 && tie5);
    EXPECT_EQ(tie4->m_NodeIDs, (std::vector<int>{9, 7}));
    EXPECT_EQ(tie4->m_CoeffY, (std::vector<double>{1.0, -1.0}));
    EXPECT_EQ(tie4->m_CoeffX, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(tie5->m_NodeIDs, (std::vector<int>{3, 9}));
    EXPECT_EQ(tie5->m_CoeffX, (std::vector<double>{1.0, -1.0}));
}

// A patch turned by 20 degrees has a single node on each side of its bounding box, as the ragged
// outline of a watershed's outside has: the rectangle's ties would tie a node to itself. It is
// held at its lowest node and at the node farthest across from it (in y) instead, and said so.
TEST(CCheckFixMesh, ARaggedPatchIsHeldAtTwoNodesAndSaidSo)
{
    Sheet s = SquarePatch(10.0);
    CMekonData& m = *s.model;
    const double a = 20.0 * 3.14159265358979 / 180.0;
    for (auto& [id, node] : m.m_Nodes) {
        const double x = node->m_Current[0], y = node->m_Current[1];
        node->m_Current[0] = std::cos(a) * x - std::sin(a) * y;
        node->m_Current[1] = std::sin(a) * x + std::cos(a) * y;
    }
    m.m_FileName = "/data/ragged.txt";
    CCheckFixMesh fix;
    ASSERT_EQ(fix.ClassifyBoundary(&m), 1);
    ASSERT_EQ(fix.Messages().size(), 1u);
    EXPECT_NE(fix.Messages()[0].find("/data/ragged.txt: the patch's outline is not a rectangle"), std::string::npos)
        << fix.Messages()[0];
    std::set<std::string> names;
    for (const auto& [name, bc] : m.m_BoundaryConditions) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Corner1", "Corner3"}));
    // Turned counter-clockwise: node 1 (bottom-left) is lowest, node 3 (bottom-right) rightmost.
    auto* c1 = dynamic_cast<BCCorner*>(m.m_BoundaryConditions["Corner1"].get());
    auto* c3 = dynamic_cast<BCCorner*>(m.m_BoundaryConditions["Corner3"].get());
    ASSERT_TRUE(c1 && c3);
    EXPECT_EQ(c1->m_NodeID, 1);
    EXPECT_EQ(c1->m_Axes[0].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(c1->m_Axes[1].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(c3->m_NodeID, 3);
    EXPECT_EQ(c3->m_Axes[0].m_Kind, BCNode::kFree);
    EXPECT_EQ(c3->m_Axes[1].m_Kind, BCNode::kDisplacement);
}

TEST(CCheckFixMesh, NodesNearABoundAreOnlyThoseStrictlyWithinTheTolerance)
{
    Sheet s = SquarePatch(10.0);
    CMekonData& m = *s.model;
    m.CalculateBoundingBox();
    CCheckFixMesh fix;
    const std::tuple<double, bool> cases[] = {{0.0, true}, {0.00009, true}, {-0.00009, true}, {0.0001, false}, {0.0002, false}};
    for (const auto& [x, near] : cases) EXPECT_EQ(fix.IsNearMinX(x, 5.0, &m), near) << x;
    EXPECT_TRUE(fix.IsNearMaxX(20.0, 5.0, &m));
    EXPECT_TRUE(fix.IsNearMaxY(5.0, 20.0, &m));
    EXPECT_TRUE(fix.IsNearMinY(5.0, 0.0, &m));
    EXPECT_FALSE(fix.IsNearMaxY(5.0, 0.0, &m));
}

// A patch with a side that holds no node (a model of nodes on one line: its top and bottom are
// the same line, so every node is on both, but no model without nodes has sides) is left
// without conditions, and the message names the model.
TEST(CCheckFixMesh, APatchWithAnEmptySideGetsNoConditionsAndIsNamed)
{
    CMekonData empty("/data/empty_model.txt");
    empty.m_Dimension = 1;
    CCheckFixMesh fix;
    EXPECT_EQ(fix.ClassifyBoundary(&empty), 0);
    EXPECT_TRUE(empty.m_BoundaryConditions.empty());
    ASSERT_EQ(fix.Messages().size(), 1u);
    EXPECT_NE(fix.Messages()[0].find("/data/empty_model.txt"), std::string::npos) << fix.Messages()[0];
}

// One model: repaired and written into "MekonSlices" beside its file with "C1" as "C4" in the
// file name; a "C1" in the folders is left alone. An empty list does nothing.
TEST(CCheckFixMesh, WritesARepairedModelIntoMekonSlicesWithC4ForC1)
{
    const TempDir dir;
    const fs::path folder = dir.Path() / "runC1";
    fs::create_directories(folder);
    auto model = Converted(40, 30, 6);
    ASSERT_TRUE(model);
    model->m_FileName = (folder / "img_C1.txt").string();
    std::size_t shapes = 0;
    for (const auto& [id, e] : model->m_Edges) shapes += dynamic_cast<const CSEdge2DA&>(*e).m_ShapeNodes.size();
    ASSERT_GT(shapes, 0u);
    const std::size_t nodes = model->m_Nodes.size();

    CCheckFixMesh fix;
    EXPECT_EQ(fix.CheckAndFixMeshes({}, false, false), -1);
    ASSERT_EQ(fix.CheckAndFixMeshes({model.get()}, false, true), 1) << fix.LastError();
    EXPECT_EQ(model->m_FileName, (folder / "img_C4.txt").string());
    const fs::path written = folder / "MekonSlices" / "img_C4.txt";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(folder / "MekonSlices" / "img_C1.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "runC4"));
    EXPECT_EQ(model->m_Nodes.size(), nodes + shapes);
    EXPECT_TRUE(model->m_BoundaryConditions.count("Corner4"));

    // What was written reads back as the repaired model.
    CMekonData back(written.string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    EXPECT_EQ(back.m_Nodes.size(), model->m_Nodes.size());
    EXPECT_EQ(back.m_Edges.size(), model->m_Edges.size());
    EXPECT_EQ(back.m_BoundaryConditions.size(), model->m_BoundaryConditions.size());
}

TEST(CCheckFixMesh, TheC1ToC4ChangeActsOnTheFileNameOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/C1/img_C1.txt", "/a/C1/img_C4.txt"},
        {"/a/C1/img.txt", "/a/C1/img.txt"},
        {"img_C1_C1.txt", "img_C4_C1.txt"},
        {"/C1x/", "/C1x/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CCheckFixMesh::ReplaceC1InFileName(in), out) << in;
}

// A file that cannot be written is told, naming it; the list's other models are still written.
TEST(CCheckFixMesh, AFolderThatCannotBeMadeIsTold)
{
    const TempDir dir;
    std::ofstream(dir.Path() / "blocked") << "a file where a folder would go";
    auto first = Converted(40, 30, 6), second = Converted(40, 30, 6);
    first->m_FileName = (dir.Path() / "blocked" / "a.txt").string();
    second->m_FileName = (dir.Path() / "b.txt").string();
    CCheckFixMesh fix;
    EXPECT_EQ(fix.CheckAndFixMeshes({first.get(), second.get()}, false, false), CCheckFixMesh::kNotWritten);
    EXPECT_NE(fix.LastError().find("blocked"), std::string::npos) << fix.LastError();
    EXPECT_TRUE(fs::exists(dir.Path() / "MekonSlices" / "b.txt"));
}

// Slices whose cell borders moved: every slice keeps its own positions with the first one's
// topology, so all slices have the same nodes, edges and cells.
TEST(CCheckFixMesh, SlicesOfOneTissueEndWithOneTopology)
{
    const TempDir dir;
    std::vector<std::unique_ptr<CMekonData>> slices;
    slices.push_back(Converted(40, 30, 6));
    slices.push_back(Converted(40, 30, 6, 2, 15));
    slices.push_back(Converted(40, 30, 6, 3, 10));
    std::vector<CMekonData*> list;
    for (std::size_t k = 0; k < slices.size(); ++k) {
        ASSERT_TRUE(slices[k]);
        slices[k]->m_FileName = (dir.Path() / ("slice" + std::to_string(k) + ".txt")).string();
        list.push_back(slices[k].get());
    }
    CCheckFixMesh fix;
    ASSERT_EQ(fix.CheckAndFixMeshes(list, false, false), 1) << fix.LastError();
    for (std::size_t k = 1; k < slices.size(); ++k) {
        EXPECT_EQ(slices[k]->m_Nodes.size(), slices[0]->m_Nodes.size());
        EXPECT_EQ(slices[k]->m_Edges.size(), slices[0]->m_Edges.size());
        EXPECT_EQ(slices[k]->m_Elements.size(), slices[0]->m_Elements.size());
        EXPECT_TRUE(fs::exists(dir.Path() / "MekonSlices" / ("slice" + std::to_string(k) + ".txt")));
    }
    // The last slice's bent borders keep its own positions: some node differs from the first's.
    bool moved = false;
    for (const auto& [id, node] : slices[2]->m_Nodes)
        moved = moved || std::fabs(node->m_Current[0] - slices[0]->FindNode(id)->m_Current[0]) > 0.5;
    EXPECT_TRUE(moved);
}

}  // namespace

namespace {

// Label images whose cells reach the image's edge (the outside is the top-left pixel's label).
struct EdgeCase {
    const char* what;
    std::vector<std::vector<int>> rows;
    std::set<int> cells;
};

std::vector<EdgeCase> CellsAtTheEdge()
{
    std::vector<EdgeCase> cases;
    {
        // Cell 2 framed on three sides, cell 3 running out of the right edge.
        std::vector<std::vector<int>> rows(14, std::vector<int>(14, 1));
        for (int r = 2; r < 12; ++r)
            for (int c = 2; c < 14; ++c) rows[r][c] = c < 7 ? 2 : 3;
        cases.push_back({"one cell cut by the right edge", rows, {2, 3}});
    }
    {
        // Quadrants: the outside at the top left, three cells each touching two edges.
        std::vector<std::vector<int>> rows(16, std::vector<int>(16, 0));
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) rows[r][c] = 1 + (c >= 8 ? 1 : 0) + (r >= 8 ? 2 : 0);
        cases.push_back({"quadrants", rows, {2, 3, 4}});
    }
    {
        // Vertical stripes running from the top edge to the bottom one.
        std::vector<std::vector<int>> rows(12, std::vector<int>(18, 1));
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 18; ++c) rows[r][c] = 1 + c / 6;
        cases.push_back({"stripes from edge to edge", rows, {2, 3}});
    }
    return cases;
}

}  // namespace

// Cells cut by the image's edge are closed along it: none is left open or selected, the nodes
// stay within a pixel of the image, and the repaired model written into "MekonSlices" reads
// back with every cell.
TEST(CCheckFixMesh, CellsAtTheImageEdgeCloseAndTheRepairedModelReadsBack)
{
    for (const EdgeCase& c : CellsAtTheEdge()) {
        const TempDir dir;
        auto image = LabelImage(c.rows);
        const int w = image->GetWidth(), h = image->GetHeight();
        std::unique_ptr<CMekonData> model;
        CWatershedToModel conversion;
        korvo::ScriptedPrompts quiet;
        conversion.SetPrompts(&quiet);
        ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 3.0, 0.0), 1) << c.what;
        ASSERT_TRUE(model) << c.what;
        EXPECT_EQ(image->GetWidth(), w) << c.what;
        std::set<int> cells;
        for (const auto& [id, element] : model->m_Elements) {
            cells.insert(id);
            const auto& cell = dynamic_cast<const Cell2D&>(*element);
            EXPECT_FALSE(cell.m_Selected) << c.what << " cell " << id;
            EXPECT_EQ(ModelFileReader::OpenOutline(*model, cell), "") << c.what << " cell " << id;
        }
        EXPECT_EQ(cells, c.cells) << c.what;
        for (const auto& [id, node] : model->m_Nodes) {
            EXPECT_GE(node->m_Current[0], -1.0) << c.what;
            EXPECT_LE(node->m_Current[0], w) << c.what;
            EXPECT_LE(node->m_Current[1], 1.0) << c.what;
            EXPECT_GE(node->m_Current[1], -h) << c.what;
        }

        model->m_FileName = (dir.Path() / "edge.txt").string();
        CCheckFixMesh fix;
        ASSERT_EQ(fix.CheckAndFixMeshes({model.get()}, false, false), 1) << c.what << fix.LastError();
        EXPECT_TRUE(fix.Messages().empty()) << c.what << fix.Messages()[0];
        CMekonData back((dir.Path() / "MekonSlices" / "edge.txt").string());
        ASSERT_EQ(back.LoadModel(false), 3) << c.what << back.LastError();
        EXPECT_EQ(back.m_Elements.size(), c.cells.size()) << c.what;
    }
}

// A cell that cannot be closed (its only contact with a neighbour is a corner) is left out of
// the repaired model and named; its neighbours keep their shared edges facing the outside, and
// the file reads back.
TEST(CCheckFixMesh, ACellThatCannotBeClosedIsLeftOutAndNamed)
{
    const TempDir dir;
    std::vector<std::vector<int>> rows(16, std::vector<int>(16, 1));
    for (int r = 2; r < 14; ++r)
        for (int col = 2; col < 14; ++col) {
            const bool island = r >= 5 && r <= 8 && col >= 5 && col <= 8;
            const bool four = r >= 9 && r <= 13 && col >= 9 && col <= 13;
            rows[r][col] = island ? 3 : (four ? 4 : 2);
        }
    auto image = LabelImage(rows);
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 2.0, 0.0), 1);
    model->m_FileName = (dir.Path() / "corner.txt").string();
    std::set<int> open;
    for (const auto& [id, element] : model->m_Elements)
        if (!ModelFileReader::OpenOutline(*model, dynamic_cast<const Cell2D&>(*element)).empty()) open.insert(id);
    ASSERT_FALSE(open.empty());

    CCheckFixMesh fix;
    ASSERT_EQ(fix.CheckAndFixMeshes({model.get()}, false, false), 1) << fix.LastError();
    ASSERT_EQ(fix.Messages().size(), open.size());
    for (int id : open) {
        EXPECT_FALSE(model->FindElement(id)) << id;
        bool named = false;
        for (const std::string& m : fix.Messages())
            named = named || (m.find("Cell2D " + std::to_string(id) + " ") != std::string::npos &&
                              m.find("corner.txt") != std::string::npos);
        EXPECT_TRUE(named) << id << ": " << fix.Messages()[0];
    }
    for (const auto& [id, e] : model->m_Edges) {
        const auto& edge = dynamic_cast<const CSEdge2DA&>(*e);
        EXPECT_FALSE(open.count(edge.m_Cell1) || open.count(edge.m_Cell2)) << id;
    }
    CMekonData back((dir.Path() / "MekonSlices" / "corner.txt").string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
}

namespace {

// Three unit cells in a row, the second slice the same shifted by `dx`: cell 2 meets the
// outside along two separate stretches, its bottom (2-3) and its top (6-7), and cells 1 and 3
// along three edges each. With `doubledNode2`, node 2 is there twice: a node 9 at its place,
// joined to it by an edge of no length (11), begins cell 2's bottom.
//
//   5 ---- 6 ---- 7 ---- 8
//   |  c1  |  c2  |  c3  |
//   1 ---- 2 ---- 3 ---- 4
Sheet RowOfThree(double dx, bool doubledNode2 = false)
{
    Sheet s;
    for (int k = 0; k < 4; ++k) s.N(1 + k, k + dx, 0).N(5 + k, k + dx, 1);
    s.E(1, 1, 2, 1, kOut);
    if (doubledNode2) {
        s.N(9, 1 + dx, 0);
        s.E(11, 2, 9, 2, kOut);
        s.E(2, 9, 3, 2, kOut);
    } else {
        s.E(2, 2, 3, 2, kOut);
    }
    s.E(3, 3, 4, 3, kOut);
    s.E(4, 5, 6, 1, kOut);
    s.E(5, 6, 7, 2, kOut);
    s.E(6, 7, 8, 3, kOut);
    s.E(7, 1, 5, 1, kOut);
    s.E(8, 2, 6, 1, 2);
    s.E(9, 3, 7, 2, 3);
    s.E(10, 4, 8, 3, kOut);
    s.Done();
    return s;
}

}  // namespace

// Two cells that meet along several stretches pair them by place: every node of the second
// slice stays where that slice has it. Pairing every stretch with the first one would give the
// nodes at the top partners at the bottom and pull them halfway across the tissue.
TEST(CCheckFixMesh, StretchesBetweenTheSameTwoCellsPairByPlace)
{
    const TempDir dir;
    Sheet first = RowOfThree(0.0), second = RowOfThree(0.25);
    first.model->m_FileName = (dir.Path() / "s0.txt").string();
    second.model->m_FileName = (dir.Path() / "s1.txt").string();
    CCheckFixMesh fix;
    ASSERT_EQ(fix.CheckAndFixMeshes({first.model.get(), second.model.get()}, false, false), 1) << fix.LastError();
    CMekonData back((dir.Path() / "MekonSlices" / "s1.txt").string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    ASSERT_EQ(back.m_Nodes.size(), 8u);
    for (int id = 1; id <= 8; ++id) {
        const Node* node = back.FindNode(id);
        ASSERT_TRUE(node) << id;
        EXPECT_NEAR(node->m_Current[0], (id - 1) % 4 + 0.25, 1e-12) << id;
        EXPECT_NEAR(node->m_Current[1], id <= 4 ? 0.0 : 1.0, 1e-12) << id;
    }
}

// Shape points on a node (on the edge's first node, twice on one point, on its far end) add
// no shape: the split passes them over instead of making edges of no length, and the repaired
// model reads back.
TEST(CCheckFixMesh, ShapePointsOnANodeMakeNoEdgeOfNoLength)
{
    const TempDir dir;
    Sheet s = SquarePatch();
    CMekonData& m = *s.model;
    ASSERT_EQ(Edge(m, 1).m_Node1, 1u);   // (0, 0) to (1, 0), cell 1 and the outside
    dynamic_cast<CSEdge2DA&>(*m.FindEdge(1)).m_ShapeNodes = {{0, 0}, {0.5, 0}, {0.5, 0}, {1, 0}};
    m.m_FileName = (dir.Path() / "patch.txt").string();
    const std::size_t nodes = m.m_Nodes.size(), edges = m.m_Edges.size();
    CCheckFixMesh fix;
    ASSERT_EQ(fix.CheckAndFixMeshes({&m}, false, false), 1) << fix.LastError();
    EXPECT_EQ(m.m_Nodes.size(), nodes + 1);
    EXPECT_EQ(m.m_Edges.size(), edges + 1);
    for (const auto& [id, e] : m.m_Edges) EXPECT_GE(e->GetLength(), 0.0001) << id;
    CMekonData back((dir.Path() / "MekonSlices" / "patch.txt").string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
}
// A repaired model the model reader would refuse (here a node without a place) is not
// written: the failure names the file and gives the reader's reason, and the file already at
// the target stays as it was.
TEST(CCheckFixMesh, ARepairedModelThatWouldNotLoadIsRefusedAndTheOldFileKept)
{
    const TempDir dir;
    Sheet s = SquarePatch();
    s.model->FindNode(5)->m_Current[0] = std::nan("");
    s.model->m_FileName = (dir.Path() / "patch.txt").string();
    const fs::path target = dir.Path() / "MekonSlices" / "patch.txt";
    fs::create_directories(target.parent_path());
    enginetest::WriteAll(target, "the repair of yesterday\n");
    CCheckFixMesh fix;
    EXPECT_EQ(fix.CheckAndFixMeshes({s.model.get()}, false, false), CCheckFixMesh::kNotWritten);
    EXPECT_NE(fix.LastError().find(target.string() + " could not be written"), std::string::npos) << fix.LastError();
    EXPECT_NE(fix.LastError().find("the model reader would refuse it"), std::string::npos) << fix.LastError();
    EXPECT_EQ(enginetest::ReadAll(target), "the repair of yesterday\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

// A slice whose node conditions would end two on one node is not written: the run of it would
// stop at its first step on redundant constraints. Here the second slice has node 2 twice (2
// and 9 at one point, joined by an edge of no length), each held by a condition of its own;
// both stand for node 2 of the first slice. It was written with both conditions on node 2 and
// the repair said it went through.
TEST(CCheckFixMesh, ASliceWhoseConditionsWouldShareANodeIsNotWritten)
{
    const TempDir dir;
    Sheet first = RowOfThree(0.0);
    Sheet second = RowOfThree(0.0, true);
    for (const auto& [name, node] : {std::pair{"Hold2", 2}, std::pair{"Hold9", 9}}) {
        second.model->AddBoundaryCondition(0, name);
        dynamic_cast<BCNode&>(*second.model->m_BoundaryConditions[name]).m_NodeID = node;
    }
    first.model->m_FileName = (dir.Path() / "s0.txt").string();
    second.model->m_FileName = (dir.Path() / "s1.txt").string();
    CCheckFixMesh fix;
    EXPECT_EQ(fix.CheckAndFixMeshes({first.model.get(), second.model.get()}, false, false), CCheckFixMesh::kNotWritten);
    EXPECT_NE(fix.LastError().find((dir.Path() / "s1.txt").string() + " was not repaired: its conditions \"Hold2\" and "
                                   "\"Hold9\" held nodes 2 and 9, which both match node 2 of the first slice"),
              std::string::npos)
        << fix.LastError();
    EXPECT_TRUE(fs::exists(dir.Path() / "MekonSlices" / "s0.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "MekonSlices" / "s1.txt"));
}
