/*
 * Tests the model container: its start values and keyword tables, id and index numbering, time
 * step, bounding box, selection, and the look-up tables between nodes, edges and faces. Each test
 * builds small models of its own and checks both return codes and the public data behind them. The
 * order of set-up matters: the degrees of freedom per node are set before nodes are added, the
 * dimension before geometric queries, and edges and faces before the rebuild that derives the
 * slots from them. Failed searches are checked through marker values such as 999888777 or -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

TEST(CMekonData, NewModelAndKeywordTables)
{
    CMekonData m("model.txt");
    EXPECT_TRUE(m.m_Nodes.empty() && m.m_Elements.empty() && m.m_Edges.empty() && m.m_Faces.empty());
    EXPECT_EQ(m.m_Dimension, -1);
    EXPECT_EQ(m.m_DofsPerNode, 0);
    EXPECT_EQ(m.m_AverageCellRadius, 20.0);
    EXPECT_TRUE(m.m_FirstStep);
    EXPECT_TRUE(m.m_HistoryRow);
    EXPECT_EQ(m.m_MitosisHistogram.size(), 6u);

    struct Case {
        const std::map<std::string, int>& table;
        const char* name;
        int code;   // -1: absent
    };
    // Keys are matched with their case: "XYZ" gives 5, while "xyz" is absent and must yield -1.
    const Case cases[] = {
        {m.m_ElementTypes, "Beam", 5},   {m.m_ElementTypes, "ContactLine", 11}, {m.m_ElementTypes, "CellGroup", 19},
        {m.m_EdgeTypes, "Edge2DXYZ", 1}, {m.m_EdgeTypes, "Edge3D", 2},          {m.m_BCTypes, "PointTriN", 12},
        {m.m_BCTypes, "Custom", 21},     {m.m_DimensionTypes, "XYZ", 5},        {m.m_DimensionTypes, "xyz", -1},
        {m.m_FaceTypes, "Face_Partial", 1}, {m.m_ContactTypes, "Tri", 1},
    };
    for (const Case& c : cases) {
        // The tables are const references, so find is used; operator[] would need to insert a
        // missing key.
        auto it = c.table.find(c.name);
        EXPECT_EQ(it == c.table.end() ? -1 : it->second, c.code) << c.name;
    }
}

TEST(CMekonData, NextIdsAndNodeAdders)
{
    CMekonData m;
    EXPECT_EQ(m.GetNextElementID(), 1);
    EXPECT_EQ(m.GetNextNodeIndex(), 1);
    m.m_DofsPerNode = 2;
    EXPECT_EQ(m.AddNodeXY(1, 2), 1);
    EXPECT_EQ(m.m_NumNodes, 0) << "AddNodeXY registers no degrees of freedom";
    EXPECT_TRUE(m.m_StepDisplacements.empty());
    // Node 1 still has the unset index 999888777, and the next index is one past the largest in
    // use.
    EXPECT_EQ(m.GetNextNodeIndex(), 999888778) << "an unset index counts as a large unsigned";
    // With a real index of 0 on node 1, the next registered node gets index 1 instead of following
    // the unset marker.
    m.FindNode(1)->SetNodeIndex(0);
    EXPECT_EQ(m.AddNode(3, 4), 2);
    EXPECT_EQ(m.FindNode(2)->GetNodeIndex(), 1);
    EXPECT_EQ(m.FindNode(2)->m_Initial[1], 4.0);
    EXPECT_EQ(m.m_NumNodes, 1);
    // One registered node times two degrees of freedom; node 1 is not counted. The work vectors
    // below must have this same length.
    EXPECT_EQ(m.m_TotalDofs, 2);
    for (const auto* v : {&m.m_StepDisplacements, &m.m_Coordinates, &m.m_ElasticForces, &m.m_ViscousForces,
                          &m.m_MaxwellForces})
        EXPECT_EQ(v->size(), 2u);
    // Takes an index and returns an id, and here the two differ: index 1 belongs to node 2.
    EXPECT_EQ(m.FindNodeByIndex(1), 2);
    EXPECT_EQ(m.FindNodeByIndex(7), 999888777);
    EXPECT_EQ(m.AddNodeXYZ(2, 9, 9, 9), 0) << "an id that is present is not overwritten";
    EXPECT_EQ(m.FindNode(2)->m_Current[0], 3.0);
    // Returns the new node's id, unlike AddNodeXYZ, which is given an id and returns 1 or 0.
    EXPECT_EQ(m.AddNodeAt(Vector3(1, 2, 3)), 3);
    EXPECT_EQ(m.FindNode(3)->m_Initial[2], 3.0);

    ASSERT_EQ(m.AddFace(0, 1), 1);
    ASSERT_EQ(m.AddFace(0, 2), 1);
    ASSERT_EQ(m.AddFace(0, 4), 1);
    // Id 0 asks the model to pick the number. With 1, 2 and 4 taken, the face becomes 3.
    ASSERT_EQ(m.AddFace(0, 0), 1);
    EXPECT_NE(m.FindFace(3), nullptr);
    EXPECT_EQ(m.GetNextFaceID(), 5);
    EXPECT_EQ(m.AddFace(0, 4), 0);
}

TEST(CMekonData, FindNodeByIndexTrustsTheNumberingTableOnlyWhileItHolds)
{
    CMekonData m;
    m.m_DofsPerNode = 3;
    for (int id = 1; id <= 4; ++id) ASSERT_EQ(m.AddNodeXYZ(id, id, 0, 0), 1);
    int k = 0;
    for (auto& [id, node] : m.m_Nodes) {   // numbered as the driver numbers them
        node->SetNodeIndex(k);
        // Index k belongs to id k + 1, so index 2 starts out as node 3.
        m.m_NodeIndexTable[k++] = id;
    }
    EXPECT_EQ(m.FindNodeByIndex(2), 3);
    // Node 3 renumbered behind the table's back: the stale entry is not believed.
    m.FindNode(3)->SetNodeIndex(9);
    // Table entry 2 still names node 3, which now carries index 9. The right answer, node 4, can
    // only come from the indices held by the nodes themselves.
    m.FindNode(4)->SetNodeIndex(2);
    EXPECT_EQ(m.FindNodeByIndex(2), 4);
    EXPECT_EQ(m.FindNodeByIndex(9), 3) << "an index missing from the table is still found";
    // Node 1 deleted: its entry names no node.
    m.m_Nodes.erase(1);
    EXPECT_EQ(m.FindNodeByIndex(0), CMekonData::kNotFound);
    EXPECT_EQ(m.FindNodeByIndex(1), 2);
}

TEST(CMekonData, AddingAndDeletingNamedObjects)
{
    LogCapture log;
    CMekonData m;
    EXPECT_EQ(m.AddBoundaryCondition(1, "Fix"), 0);
    EXPECT_EQ(log.Captured(), "BC type not yet defined in CMekonData::AddBoundaryCondition\n");
    EXPECT_TRUE(m.m_BoundaryConditions.empty());
    // Nothing with this id or name was added, so the two deletions only have to return without
    // harm.
    m.DeleteElement(4);
    m.DeleteMaterial("VI1");
    EXPECT_EQ(m.AddEdgeGroup(3), 1);
    EXPECT_EQ(m.AddEdgeGroup(3), 0);
    EXPECT_EQ(m.AddProtrusion(2), 1);
    // One protrusion with id 2 gives 3, so the next id follows the highest id and not the count.
    EXPECT_EQ(m.GetNextProtrusionID(), 3);
}

TEST(CMekonData, TimeStep)
{
    struct Case {
        double stepSize, rate, active, maximum, scale, expected;
    };
    // The step size grows by exp(rate * active time) up to the maximum and is multiplied by the
    // scale. Row 1 is 0.5 * 2 = 1. Rows 2 and 3 both grow to 0.5 * e = 1.359, which a maximum of 1
    // cuts to 1 and a maximum of 2 leaves alone.
    const Case cases[] = {
        {0.5, 0.0, 0.0, 10000.0, 2.0, 1.0},
        {0.5, 0.1, 10.0, 1.0, 1.0, 1.0},
        {0.5, 0.1, 10.0, 2.0, 1.0, 1.3591409142295225},
    };
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Controls.m_StepSize = c.stepSize;
        m.m_Controls.m_StepGrowthRate = c.rate;
        m.m_Controls.m_ActiveTime = c.active;
        m.m_Controls.m_MaximumStep = c.maximum;
        m.m_StepScaleFactor = c.scale;
        EXPECT_NEAR(m.GetTimeStep(), c.expected, 1e-15) << c.maximum;
    }
}

TEST(CMekonData, BoundingBoxByDimension)
{
    CMekonData x;
    x.m_Dimension = 0;
    x.AddNodeXYZ(1, 6, 0, 0);
    x.AddNodeXYZ(2, 2, 0, 0);
    ASSERT_EQ(x.CalculateBoundingBox(), 1);
    EXPECT_EQ(x.m_BoxMinX, 2.0);
    EXPECT_EQ(x.m_BoxMaxX, 6.0);
    // Both nodes have y = 0, yet the box still gets a height in this dimension.
    EXPECT_EQ(x.m_BoxMinY, -2.0);
    EXPECT_EQ(x.m_BoxMaxY, 2.0);

    CMekonData rz;
    rz.m_Dimension = 2;
    rz.AddNodeXYZ(1, 6, 0, 0);
    // A marker value: the failed call must leave the box as it was, although the node at x = 6
    // could have changed it.
    rz.m_BoxMaxX = 99;
    EXPECT_EQ(rz.CalculateBoundingBox(), -1);
    EXPECT_EQ(rz.m_BoxMaxX, 99.0);

    CMekonData xyz;
    xyz.m_Dimension = 5;
    xyz.AddNodeXYZ(1, 1, 2, -3);
    xyz.AddNodeXYZ(2, -1, 5, 3);
    ASSERT_EQ(xyz.CalculateBoundingBox(), 1);
    EXPECT_EQ(xyz.m_BoxMinZ, -3.0);
    EXPECT_EQ(xyz.m_BoxMaxY, 5.0);
}

TEST(CMekonData, NearestNodeAndBoxToggle)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYZ(1, 0, 0, 0);
    m.AddNodeXYZ(2, 2, 0, 0);
    m.AddNodeXYZ(3, 5, 5, 0);
    m.AddNodeXYZ(4, 0, 10, 0);
    double d = 0;
    EXPECT_EQ(m.FindNearestNode(1, 0, d, false), 1) << "a tie goes to the lowest id";
    EXPECT_EQ(d, 1.0);
    // With the last argument true no node qualifies yet, and d is overwritten with the marker
    // distance instead of keeping 1.
    EXPECT_EQ(m.FindNearestNode(1, 0, d, true), 999888777);
    EXPECT_EQ(d, 9999999999.0);
    // The box spans 0 to 10 both ways with its border left out, so node 3 at (5, 5) is the only
    // one toggled and later moved.
    m.ToggleNodesInBox(0, 10, 10, 0);
    EXPECT_EQ(m.FindNode(1)->m_Selected, 0) << "x = 0 is on the border";
    EXPECT_EQ(m.FindNode(3)->m_Selected, 1);
    EXPECT_EQ(m.FindNode(4)->m_Selected, 0) << "y = 10 is on the border";
    m.MoveSelectedNodes(1, -1);
    EXPECT_EQ(m.FindNode(3)->GetXY(), Vector2(6, 4));

    CMekonData xyz;
    xyz.m_Dimension = 5;
    xyz.AddNodeXYZ(1, 0, 0, 0);
    // The node lies exactly on the point asked for, so the marker shows that dimension 5 is not
    // searched.
    EXPECT_EQ(xyz.FindNearestNode(0, 0, d, false), 999888777);
    EXPECT_EQ(d, 9999999999.0);
    EXPECT_EQ(xyz.ToggleNodesInBox(-1, 1, 1, -1), -1);
}

// Three 2D edges meeting at node 1, and the look-up tables rebuilt from them.
TEST(CMekonData, NodeEdgeLookup)
{
    CMekonData m;
    m.m_Dimension = 1;
    for (int id = 1; id <= 4; ++id) m.AddNodeXYZ(id, id, 0, 0);
    m.AddEdge(0, 7, 1, 2);
    m.AddEdge(0, 3, 3, 1);
    m.AddEdge(0, 5, 1, 4);
    // A stale entry that the rebuild has to clear; no edge 99 exists.
    m.FindNode(1)->m_EdgeSlots[0] = 99;
    m.RebuildNodeEdgeLookup();
    const Node& n = *m.FindNode(1);
    // Slots are filled in order of edge id, not in the order 7, 3, 5 of adding, and -1 marks a
    // free one.
    EXPECT_EQ(std::vector<int>(n.m_EdgeSlots, n.m_EdgeSlots + 4), (std::vector<int>{3, 5, 7, -1}));
    // Edge 3 runs from node 3 to node 1, so the direction of the edge does not matter here.
    EXPECT_EQ(m.FindEdgeBetweenNodes(1, 3), 3);
    EXPECT_EQ(m.FindEdgeBetweenNodes(3, 4), -1);
    m.FillEmptySlotsWithOutside();
    EXPECT_EQ(n.m_EdgeSlots[3], 10000001);
    EXPECT_EQ(n.m_EdgeSlots[0], 3);
    // The two lists are read in parallel: position 1 holds the pair (7, 8). The reversed pair is
    // not a match.
    m.m_PairList2First = {4, 7};
    m.m_PairList2Second = {5, 8};
    EXPECT_TRUE(m.IsPairListed(7, 8));
    EXPECT_FALSE(m.IsPairListed(8, 7));
}

TEST(CMekonData, FaceLookups)
{
    CMekonData m;
    m.m_Dimension = 5;
    for (int id = 1; id <= 3; ++id) m.AddNodeXYZ(id, id, 0, 0);
    m.AddEdge(2, 1, 1, 2);
    m.AddEdge(2, 2, 2, 3);
    m.AddEdge(2, 3, 3, 1);
    m.AddFace(0, 4);
    m.AddFace(0, 6);
    // static_cast is unchecked, so the type number given to AddFace must be one that creates a
    // CSFace3DA.
    static_cast<CSFace3DA&>(*m.FindFace(4)).m_Edges = {1, 2, 3};
    // Edge 1 is shared with face 4, so its slots must name both faces after the rebuild.
    static_cast<CSFace3DA&>(*m.FindFace(6)).m_Edges = {1};
    static_cast<CSFace3DA&>(*m.FindFace(6)).m_CentrenodeID = 2;
    m.RebuildFaceLookups();
    const auto& e1 = static_cast<const CSEdge3DA&>(*m.FindEdge(1));
    // The free slot faces the Medium, as the exchanges leave it.
    EXPECT_EQ(std::vector<int>(e1.m_FaceSlots, e1.m_FaceSlots + 3), (std::vector<int>{4, 6, 10000001}));
    EXPECT_EQ(m.FindNode(1)->m_EdgeSlots[0], 1);
    EXPECT_EQ(m.FindNode(1)->m_EdgeSlots[1], 3);
    int face = 0;
    EXPECT_TRUE(m.FindFaceByCentreNode(2, face));
    EXPECT_EQ(face, 6);
    EXPECT_FALSE(m.FindFaceByCentreNode(3, face));
    // The third slot already holds 10000001 from the rebuild, so that value counts as empty here
    // and is replaced.
    m.FillEmptySlotsWithPeriodic();
    EXPECT_EQ(e1.m_FaceSlots[2], 43211234);
}

TEST(CMekonData, WorkVectors)
{
    std::vector<double> v{1, 2, 3};
    CMekonData::ResizeVector(v, 3);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
    // An unchanged size keeps the contents, but a new size clears everything: shrinking to 2 gives
    // zeros, not {1, 2}.
    CMekonData::ResizeVector(v, 2);
    EXPECT_EQ(v, (std::vector<double>{0, 0}));
    v = {1, 2, 3};
    CMekonData::ZeroVector(v, 3);
    EXPECT_EQ(v, (std::vector<double>{0, 0, 0}));
    // Zeroing also sets the length, here from 3 to 5.
    CMekonData::ZeroVector(v, 5);
    EXPECT_EQ(v, (std::vector<double>(5, 0.0)));
}
