/*
 * Extrudes flat models of square cells into 3D and checks the ids, links and conditions that
 * result. The helpers build one square; the shared-edge and refusal tests start from a two-square
 * fixture. Top copies get the flat id plus 10000, and vertical edges and side faces get 20000 plus
 * the id of their node or edge. A save and reload checks the extruded model as a whole, and saves
 * before and after a refused call show that nothing was changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

constexpr int kOutside = 10000001;

// One unit square cell: nodes 1-4, edges 1-4, cell 1.
void BuildSquare(CMekonData& model)
{
    cell2dtest::PrepareModel(model);
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) cell2dtest::AddNode(model, i + 1, xy[i][0], xy[i][1]);
    // e % 4 + 1 closes the ring: edge 4 runs from node 4 back to node 1. Each edge has cell 1 on
    // one side and the outside on the other.
    for (int e = 1; e <= 4; ++e) cell2dtest::AddEdge(model, e, e, e % 4 + 1, 1, kOutside);
    cell2dtest::AddCell(model, 1, {1, 2, 3, 4}).SetColor(10, 20, 30);
    model.RebuildNodeEdgeLookup();
}

std::vector<int> Keys(const CMekonData& model)
{
    std::vector<int> ids;
    // The ids keep the iteration order of m_Nodes; the check on the first eight needs that order
    // to be ascending.
    for (const auto& [id, node] : model.m_Nodes) ids.push_back(id);
    return ids;
}

// A missing id throws from at(), but the cast itself is unchecked, so the stored face must really
// be a CSFace3DA.
CSFace3DA& FaceOf(CMekonData& model, int id) { return static_cast<CSFace3DA&>(*model.m_Faces.at(id)); }

}  // namespace

TEST(Extrude, OneSquareCellBecomesOneCell3DWithItsFacesAndConditions)
{
    CMekonData model;
    BuildSquare(model);
    ASSERT_EQ(model.ExtrudeToCell3D(2.0), 1);
    EXPECT_EQ(model.m_Dimension, 5);

    // Nodes 1-4, 10001-10004, six face centres and the cell centre.
    EXPECT_EQ(model.m_Nodes.size(), 15u);
    const std::vector<int> ids = Keys(model);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 8),
              (std::vector<int>{1, 2, 3, 4, 10001, 10002, 10003, 10004}));
    for (int n = 1; n <= 4; ++n) {
        const Node& bottom = *model.FindNode(n);
        const Node& top = *model.FindNode(n + 10000);
        EXPECT_EQ(top.m_Current[2], 2.0);
        EXPECT_EQ(top.m_Current[0], bottom.m_Current[0]);
        // The initial configuration is the extruded shape, as for the centre nodes.
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(bottom.m_Initial[c], bottom.m_Current[c]);
            EXPECT_EQ(top.m_Initial[c], top.m_Current[c]);
        }
    }
    std::vector<int> edges;
    for (const auto& [id, e] : model.m_Edges) {
        edges.push_back(id);
        EXPECT_EQ(e->m_EdgeType, 2);
    }
    EXPECT_EQ(edges, (std::vector<int>{1, 2, 3, 4, 10001, 10002, 10003, 10004, 20001, 20002, 20003, 20004}));
    // Vertical edge 20003 is 20000 + node 3 and runs from the bottom node 3 up to its copy 10003.
    const auto& vertical = static_cast<const CSEdge3DA&>(*model.m_Edges.at(20003));
    EXPECT_EQ(vertical.m_Node1, 3u);
    EXPECT_EQ(vertical.m_Node2, 10003u);

    std::vector<int> faces;
    for (const auto& [id, f] : model.m_Faces) faces.push_back(id);
    // Face 1 is the bottom and has the cell's id, 10001 is the top, and 20001 to 20004 stand on
    // edges 1 to 4.
    EXPECT_EQ(faces, (std::vector<int>{1, 10001, 20001, 20002, 20003, 20004}));
    EXPECT_EQ(FaceOf(model, 1).m_Edges, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(FaceOf(model, 10001).m_Edges, (std::vector<int>{10004, 10003, 10002, 10001}));   // reversed
    // A side face goes round its rectangle: bottom edge 2 (nodes 2 to 3), the vertical at node 2,
    // top edge 10002, the vertical at node 3.
    EXPECT_EQ(FaceOf(model, 20002).m_Edges, (std::vector<int>{2, 20002, 10002, 20003}));
    EXPECT_EQ(FaceOf(model, 1).m_Cell1, 1);
    // The outside has a different id below (10000002), above (10000003) and at the sides
    // (10000001), so a face's second cell tells which border it is on.
    EXPECT_EQ(FaceOf(model, 1).m_Cell2, 10000002);
    EXPECT_EQ(FaceOf(model, 10001).m_Cell2, 10000003);
    EXPECT_EQ(FaceOf(model, 20001).m_Cell1, 1);
    EXPECT_EQ(FaceOf(model, 20001).m_Cell2, kOutside);

    ASSERT_EQ(model.m_Elements.size(), 1u);
    const auto& cell = dynamic_cast<const Cell3D&>(*model.m_Elements.at(1));
    EXPECT_EQ(cell.m_Faces, (std::vector<int>{20004, 20003, 20002, 20001, 10001, 1}));
    EXPECT_EQ(cell.m_ControlName, "EC_Cell3D1");
    EXPECT_EQ(cell.m_MaterialName, "VI1");
    EXPECT_EQ(cell.m_Color[1], 20);
    EXPECT_EQ(cell.m_CellType, "Normal");
    const Node& centre = *model.FindNode(cell.m_CentroidNode);
    EXPECT_DOUBLE_EQ(centre.m_Current[0], 0.5);
    EXPECT_DOUBLE_EQ(centre.m_Current[1], 0.5);
    // Half of the thickness 2.0.
    EXPECT_DOUBLE_EQ(centre.m_Current[2], 1.0);
    EXPECT_EQ(model.m_ElementControls.size(), 1u);
    EXPECT_EQ(model.m_ElementControls.count("EC_Cell3D1"), 1u);
    EXPECT_EQ(model.m_Materials.count("VI1"), 1u);

    // One node condition on the bottom face's centre, four x and four y face conditions.
    const int bottomCentre = FaceOf(model, 1).m_CentrenodeID;
    int node = 0, functions = 0;
    for (const auto& [name, bc] : model.m_BoundaryConditions) {
        if (auto* n = dynamic_cast<const BCNode*>(bc.get())) {
            ++node;
            EXPECT_EQ(name, "cnode" + std::to_string(bottomCentre));
            EXPECT_EQ(n->m_NodeID, bottomCentre);
            for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(n->m_Axes[axis].m_Kind, BCNode::kDisplacement);
        } else if (auto* f = dynamic_cast<const BCFunction*>(bc.get())) {
            ++functions;
            EXPECT_TRUE(name.rfind("FaceFunction", 0) == 0) << name;
            ASSERT_EQ(f->m_NodeIDs.size(), 5u) << name;   // four corners and the centre
            // "FaceFunction" has 12 characters, so index 12 is the axis letter, followed by the id
            // of the face's centre node.
            const bool x = name[12] == 'X';
            EXPECT_EQ(x ? f->m_CoeffX[0] : f->m_CoeffY[0], 0.25) << name;
            // With 0.25 on a corner, -1 on the centre and the value 0, the sum over four equal
            // corners and the centre vanishes when the centre lies at the corners' mean. The other
            // axis has coefficient 0, so x and y need separate conditions.
            EXPECT_EQ(x ? f->m_CoeffX[4] : f->m_CoeffY[4], -1.0) << name;
            EXPECT_EQ(x ? f->m_CoeffY[0] : f->m_CoeffX[0], 0.0) << name;
            EXPECT_EQ(f->m_Value, 0.0);
        }
    }
    EXPECT_EQ(node, 1);
    // Four side faces with two axes each; the top and bottom faces get no such condition.
    EXPECT_EQ(functions, 8);

    // The extruded model saves and reads back as the same model.
    model.m_HistoryRow = false;
    TempDir dir;
    ASSERT_EQ(model.SaveModel((dir / "square_3D.txt").string()), 3) << model.LastError();
    const std::string saved = LoadAndSave((dir / "square_3D.txt").string(), dir / "again.txt");
    EXPECT_EQ(saved, SavedRecords(ReadAll(dir / "square_3D.txt")));
}

TEST(Extrude, SharedEdgeGivesItsSideFaceBothCellsAndNoFaceCondition)
{
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    // Extrusion uses the material name VI1 itself, so this one is added first with viscosity 5.0;
    // finding 5.0 at the end shows that it was not replaced.
    model.AddMaterial(3, "VI1", 5.0, 0.25);   // kept as it is
    ASSERT_EQ(model.ExtrudeToCell3D(0.5), 1);
    EXPECT_EQ(FaceOf(model, 20002).m_Cell1, 1);
    EXPECT_EQ(FaceOf(model, 20002).m_Cell2, 2);
    const int centre = FaceOf(model, 20002).m_CentrenodeID;
    EXPECT_EQ(model.m_BoundaryConditions.count("FaceFunctionX" + std::to_string(centre)), 0u);
    // Two squares sharing a side have 4 + 4 - 1 = 7 edges, 6 of them on the border. With an x and
    // a y condition for each that makes 12, plus a single node condition although there are two
    // cells.
    EXPECT_EQ(model.m_BoundaryConditions.size(), 1u + 2u * 6u);   // six border sides
    EXPECT_EQ(dynamic_cast<const Viscous&>(*model.m_Materials.at("VI1")).m_Viscosity, 5.0);
}

TEST(Extrude, ModelsTheSchemeCannotHoldAreRefusedAndLeftAsTheyWere)
{
    struct Case {
        std::function<void(CMekonData&)> change;
        double thickness;
        const char* reason;
    };
    // The id limits follow from the numbering: edge 12000 would get its top copy at 22000, which
    // is also the id of the vertical at node 2000. The NaN case matches only the end of the
    // message, so the way NaN is printed does not matter.
    const Case cases[] = {
        {[](CMekonData&) {}, 0.0, "thickness 0 is not a positive number"},
        {[](CMekonData&) {}, NAN, "is not a positive number"},
        {[](CMekonData& m) { m.AddElement(0, 7); }, 1.0, "element 7 is a Truss"},
        {[](CMekonData& m) { cell2dtest::AddNode(m, 10000, 5, 5); }, 1.0, "node id 10000"},
        {[](CMekonData& m) { cell2dtest::AddEdge(m, 12000, 1, 3, kOutside, kOutside); }, 1.0, "edge id 12000"},
        {[](CMekonData& m) { cell2dtest::CellOf(m, 2).m_Edges.push_back(99); }, 1.0, "cell 2 names edge 99"},
        {[](CMekonData& m) { m.m_Elements.clear(); }, 1.0, "no Cell2D cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CMekonData model;
        cell2dtest::BuildTwoSquares(model);
        // Applied before the first save, so the comparison below is against the altered model and
        // not the plain fixture.
        c.change(model);
        model.m_HistoryRow = false;
        TempDir dir;
        ASSERT_EQ(model.SaveModel((dir / "before.txt").string()), 3);
        // Starts after the first save and just before the call, so the text searched below does
        // not include messages from building or saving the model.
        LogCapture log;
        std::string why;
        EXPECT_EQ(model.ExtrudeToCell3D(c.thickness, &why), 0);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(log.Captured().find("The model is not extruded"), std::string::npos);
        ASSERT_EQ(model.SaveModel((dir / "after.txt").string()), 3);
        // Equal records show that a refusal leaves no half-built nodes, edges or faces behind,
        // even when the fault lies in a later cell such as cell 2.
        EXPECT_EQ(SavedRecords(ReadAll(dir / "after.txt")), SavedRecords(ReadAll(dir / "before.txt")));
    }
}
