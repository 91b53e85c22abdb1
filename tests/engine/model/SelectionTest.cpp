/*
 * Checks how a CMekonData model of two unit squares side by side is picked, selected, marked and
 * described. The searches for the nearest node, cell or edge come first, then the toggles built
 * around a tolerance or a box, the setters that act on a selection, and the texts and statistics.
 * Each test builds its own model, but the steps inside a test mostly build on the selection or
 * marks left by the step before, so their order matters. Several tests switch m_Dimension from 1
 * to 5 to show which calls work only in the XY mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/model/TwoSquaresModel.h"

using namespace enginetest;

namespace {

// What the Find functions return as an id when nothing is found. The toggles report a miss with -1
// instead.
constexpr int kNone = 999888777;

// The id must name an existing edge of class CSEdge2DA: neither the lookup nor the cast is
// checked.
CSEdge2DA& Edge(CMekonData& m, int id) { return *static_cast<CSEdge2DA*>(m.FindEdge(id)); }

// Ids of the selected edges in the order of m_Edges. The cast is unchecked, so the model may hold
// only CSEdge2DA edges.
std::vector<int> SelectedEdges(CMekonData& m)
{
    std::vector<int> ids;
    for (const auto& [id, e] : m.m_Edges)
        if (static_cast<CSEdge2DA*>(e.get())->m_Selected) ids.push_back(id);
    return ids;
}

}  // namespace

// Cell centroids of the squares: c10 (0.5, 0.5), c11 (1.5, 0.5).
TEST(Selection, NearestCellTiesFiltersAndModes)
{
    auto m = TwoSquares();
    double d = -1;
    EXPECT_EQ(m->FindNearestCell(1.0, 0.5, d, false), 10) << "equally near: the smaller id";
    EXPECT_DOUBLE_EQ(d, 0.5);

    // The truss lies exactly at the point asked for and so beats both cells, until the last
    // argument restricts the search to Cell2D.
    AddTruss(*m, 20, 2, 3);   // its node centroid (1, 0.5)
    EXPECT_EQ(m->FindNearestCell(1.0, 0.5, d, false), 20);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(m->FindNearestCell(1.0, 0.5, d, true), 10) << "Cell2D cells only";

    // A cell whose node list is empty is measured after rebuilding it from its edges.
    m->FindElement(11)->m_NodeIDs.clear();
    EXPECT_EQ(m->FindNearestCell(1.6, 0.4, d, true), 11);
    EXPECT_EQ(m->FindElement(11)->m_NodeIDs.size(), 4u);

    m->m_Dimension = 5;
    // Outside the XY mode the search finds nothing, although a truss lies right on the point, and
    // the distance is set to a huge value and not left as it was.
    EXPECT_EQ(m->FindNearestCell(1.0, 0.5, d, false), kNone);
    EXPECT_EQ(d, 9999999999.0);
    EXPECT_EQ(m->FindNearestNode(1.0, 0.5, d, false), kNone);

    CMekonData empty;
    // Set so that the miss below comes from the model being empty and not from its mode.
    empty.m_Dimension = 1;
    EXPECT_EQ(empty.FindNearestCell(0, 0, d, false), kNone);
    EXPECT_EQ(d, 9999999999.0);
}

TEST(Selection, NearestEdgeInEveryMode)
{
    auto m = TwoSquares();
    struct Case {
        double x, y;
        int edge;
        double distance;
    };
    // Distances are to the edge as a segment, not to its midpoint: (1.0, 0.3) lies on e2 at
    // distance 0, though the midpoint is 0.2 away. From (2.5, -0.5) the nearest spot is the corner
    // (2, 0), which gives the root of 0.25 + 0.25.
    const Case cases[] = {
        {0.5, 0.5, 1, 0.5},    // e1 to e4 equally near: the smallest id
        {1.0, 0.3, 2, 0.0},    // on e2
        {2.5, -0.5, 5, std::sqrt(0.5)},   // beyond the corner of e5 and e6: e5 first
        {0.5, -0.2, 1, 0.2},
    };
    // Unlike the searches for nodes and cells, the one for edges gives the same answers in both
    // modes.
    for (int mode : {1, 5}) {
        m->m_Dimension = mode;
        for (const Case& c : cases) {
            double d = -1;
            EXPECT_EQ(m->FindNearestEdge(c.x, c.y, d), c.edge) << c.x << " " << c.y;
            EXPECT_NEAR(d, c.distance, 1e-12);
        }
    }
    CMekonData empty;
    double d = 0;
    EXPECT_EQ(empty.FindNearestEdge(0, 0, d), kNone);
    EXPECT_EQ(d, 9999999999.0);
}

TEST(Selection, PicksToggleOnlyBelowTolerance)
{
    auto m = TwoSquares();
    struct Case {
        const char* what;
        // The three toggles share one signature, so a member pointer lets a single table drive
        // them.
        int (CMekonData::*pick)(double, double, double);
        double x, y, tolerance;
        int result;
    };
    // Node 1 at distance 0.3 from (0.3, 0); cell 10's centroid at 0.3 from (0.5, 0.8);
    // edge e1 at 0.2 from (0.5, -0.2).
    const Case cases[] = {
        {"node at the tolerance", &CMekonData::ToggleNodeAtPoint, 0.3, 0, 0.3, -1},
        {"node inside", &CMekonData::ToggleNodeAtPoint, 0.3, 0, 0.31, 1},
        {"cell at the tolerance", &CMekonData::ToggleCellAtPoint, 0.5, 0.8, 0.3, -1},
        {"cell inside", &CMekonData::ToggleCellAtPoint, 0.5, 0.8, 0.31, 1},
        {"edge at the tolerance", &CMekonData::ToggleEdgeAtPoint, 0.5, -0.2, 0.2, -1},
        {"edge inside", &CMekonData::ToggleEdgeAtPoint, 0.5, -0.2, 0.21, 1},
    };
    // The cases run in order on one model. A pick at the tolerance must change nothing: if it
    // toggled, the pick just inside it would toggle back and the checks below would find nothing
    // selected.
    for (const Case& c : cases) EXPECT_EQ((m.get()->*c.pick)(c.x, c.y, c.tolerance), c.result) << c.what;
    EXPECT_EQ(m->FindNode(1)->m_Selected, 1);
    EXPECT_TRUE(m->FindElement(10)->m_Selected);
    EXPECT_EQ(SelectedEdges(*m), std::vector<int>{1});

    // A second pick toggles back.
    EXPECT_EQ(m->ToggleEdgeAtPoint(0.5, -0.2, 1), 1);
    EXPECT_TRUE(SelectedEdges(*m).empty());

    m->m_Dimension = 5;
    // The point lies exactly on node 1, so only the mode can be the reason for the refusal.
    EXPECT_EQ(m->ToggleNodeAtPoint(0, 0, 1), -1);
    EXPECT_EQ(m->ToggleCellAtPoint(0.5, 0.5, 1), -1);
}

TEST(Selection, BoxesAreStrict)
{
    struct Case {
        // The bounds go to the calls in this order, with yMax before yMin.
        double xMin, xMax, yMax, yMin;
        std::vector<int> cells;   // selected after one toggle
        std::vector<int> edges;
    };
    // Edge midpoints: e1 (0.5, 0), e2 (1, 0.5), e3 (0.5, 1), e4 (0, 0.5), e5 (1.5, 0),
    // e6 (2, 0.5), e7 (1.5, 1).
    const Case cases[] = {
        {0, 1, 1, 0, {10}, {}},
        {0.5, 2, 1, 0, {11}, {2}},
        {0, 2, 0.5, 0, {}, {}},
        {-1, 3, 2, -1, {10, 11}, {1, 2, 3, 4, 5, 6, 7}},
        {0.2, 1.8, 0.9, -0.1, {10, 11}, {1, 2, 5}},
    };
    // Cells are judged by their centroid and edges by their midpoint, and a point on the border is
    // outside. The first box, from 0 to 1 both ways, holds the centroid (0.5, 0.5) of cell 10, but
    // the midpoints of its four edges all lie on the border. In the second box xMin = 0.5 shuts
    // out cell 10 in the same way.
    for (const Case& c : cases) {
        auto m = TwoSquares();
        EXPECT_EQ(m->ToggleCellsInBox(c.xMin, c.xMax, c.yMax, c.yMin), 1);
        EXPECT_EQ(m->GetSelectedElementIDs(), c.cells) << c.xMin << " " << c.xMax << " " << c.yMax << " " << c.yMin;
        EXPECT_EQ(m->ToggleEdgesInBox(c.xMin, c.xMax, c.yMax, c.yMin), 1);
        EXPECT_EQ(SelectedEdges(*m), c.edges) << c.xMin << " " << c.xMax << " " << c.yMax << " " << c.yMin;
        // The same box again restores the selection.
        m->ToggleCellsInBox(c.xMin, c.xMax, c.yMax, c.yMin);
        m->ToggleEdgesInBox(c.xMin, c.xMax, c.yMax, c.yMin);
        EXPECT_TRUE(m->GetSelectedElementIDs().empty());
        EXPECT_TRUE(SelectedEdges(*m).empty());
    }

    // Edges are box-selected in any mode; cells only in XY.
    auto m = TwoSquares();
    m->m_Dimension = 5;
    // The refused call must also leave the selection alone, which the next line checks.
    EXPECT_EQ(m->ToggleCellsInBox(-1, 3, 2, -1), -1);
    EXPECT_TRUE(m->GetSelectedElementIDs().empty());
    EXPECT_EQ(m->ToggleEdgesInBox(0.2, 1.8, 0.9, -0.1), 1);
    EXPECT_EQ(SelectedEdges(*m), (std::vector<int>{1, 2, 5}));
}

TEST(Selection, CellSelectionAndSettingValues)
{
    auto m = TwoSquares();
    AddTruss(*m, 20, 2, 3)->m_Selected = true;
    m->FindElement(10)->m_Selected = true;
    EXPECT_EQ(m->DeselectAllCells(), 1);
    EXPECT_EQ(m->GetSelectedElementIDs(), std::vector<int>{20}) << "a truss is no cell and keeps its selection";

    m->FindElement(10)->m_Selected = true;
    // With true the selection is replaced: cell 10 was selected and is not named, so it drops out.
    m->SelectCellsByIDs({11, 20, 999}, true);
    EXPECT_EQ(m->GetSelectedElementIDs(), (std::vector<int>{11, 20})) << "999 is not in the model";
    // With false the named cells are added to the selection. Cell 11 is selected already and stays
    // so.
    m->SelectCellsByIDs({11, 10}, false);
    EXPECT_EQ(m->GetSelectedElementIDs(), (std::vector<int>{10, 11, 20})) << "set, not toggled";

    // Taken out again so that cell 10 can show that an unselected cell keeps its type.
    m->FindElement(10)->m_Selected = false;
    EXPECT_EQ(m->SetSelectedCellsTo("Wound", 64, 129, 19), 1);
    const auto& c11 = *static_cast<Cell2D*>(m->FindElement(11));
    EXPECT_EQ(c11.m_CellType, "Wound");
    EXPECT_EQ(c11.m_Color[0], 64);
    EXPECT_EQ(c11.m_Color[1], 129);
    EXPECT_EQ(c11.m_Color[2], 19);
    EXPECT_EQ(static_cast<Cell2D*>(m->FindElement(10))->m_CellType, "Normal");
    EXPECT_EQ(m->GetSelectedElementIDs(), std::vector<int>{20}) << "cells deselected, the truss not";
}

TEST(Selection, SelectedEdgesTakeValues)
{
    auto m = TwoSquares();
    Edge(*m, 2).m_Selected = Edge(*m, 5).m_Selected = true;
    // Setting the factor also ends the selection. The loop looks at all seven edges, so a factor
    // written to an unselected one would show as well.
    EXPECT_EQ(m->SetSelectedEdgesTonusFactor(2.5), 1);
    for (int id = 1; id <= 7; ++id) {
        EXPECT_EQ(Edge(*m, id).m_TonusAdjustFactor, id == 2 || id == 5 ? 2.5 : 1.0) << id;
        EXPECT_FALSE(Edge(*m, id).m_Selected);
    }
    Edge(*m, 1).m_Selected = true;
    // This call must clear the selection too: if edge 1 stayed selected, marking edge 3 as basal
    // would overwrite its value.
    m->MarkSelectedEdgesApical();
    Edge(*m, 3).m_Selected = true;
    m->MarkSelectedEdgesBasal();
    EXPECT_EQ(Edge(*m, 1).m_Desc, 10000003);
    EXPECT_EQ(Edge(*m, 3).m_Desc, 10000002);
    EXPECT_EQ(Edge(*m, 2).m_Desc, -1);
    EXPECT_TRUE(SelectedEdges(*m).empty());
}

TEST(Selection, TrussesOfSelectedEdges)
{
    auto m = TwoSquares();
    AddTruss(*m, 20, 2, 3);
    AddTruss(*m, 21, 3, 2);   // either order
    AddTruss(*m, 22, 1, 2);
    AddTruss(*m, 19, 2, 3);
    AddTruss(*m, 23, 2, 4);
    AddInterfaceTruss(*m, 24, 2, 3, 1);   // no Truss
    Edge(*m, 2).m_Selected = Edge(*m, 1).m_Selected = true;
    // The leftover 99 shows that the list is emptied first and not appended to.
    std::vector<int> ids{99};
    m->GetTrussesOfSelectedEdges(ids);
    // The edge ids come first, then the trusses edge by edge, ascending within each: 22 on edge 1,
    // then 19, 20 and 21 on edge 2. Truss 21 counts although its nodes are reversed. Truss 23
    // joins nodes 2 and 4, which are the ends of neither selected edge.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 22, 19, 20, 21}));
    Edge(*m, 1).m_Selected = Edge(*m, 2).m_Selected = false;
    m->GetTrussesOfSelectedEdges(ids);
    EXPECT_TRUE(ids.empty());
}

TEST(Selection, MarkNodeUnderPointer)
{
    auto m = TwoSquares();
    struct Step {
        double x, y;
        // Whether the call must report a change of the hovered node. A pointer that moves but
        // stays near the same node gives false.
        bool changed;
        int hover;
    };
    const Step steps[] = {
        {0.05, 0, true, 1}, {0, 0.05, false, 1}, {1.0, 0.02, true, 2}, {5, 5, true, -1}, {5, 5, false, -1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m->MarkNodeAtPoint(s.x, s.y, 0.1), s.changed) << s.x << " " << s.y;
        EXPECT_EQ(m->m_HoverNode, s.hover);
        // The mark follows the pointer: the node left behind loses it. With hover -1 no id
        // matches, so no node may be marked.
        for (const auto& [id, n] : m->m_Nodes) EXPECT_EQ(n->m_Marked, id == s.hover ? 1 : 0) << id;
    }
    // The last step went from no node to no node, so the previous one is -1 and no longer node 2.
    EXPECT_EQ(m->m_PreviousHoverNode, -1);

    m->FindNode(2)->m_PeriodicBuddies = {5};
    // A leftover mark on a node without a buddy, which MarkPeriodicNodes has to clear. It marks
    // node 2, which has the buddy list, and not node 5, which is only named in it.
    m->FindNode(3)->m_Marked = 1;
    m->MarkPeriodicNodes();
    for (const auto& [id, n] : m->m_Nodes) EXPECT_EQ(n->m_Marked, id == 2 ? 1 : 0) << id;
    m->ClearNodeMarks();
    m->FindNode(4)->m_Selected = 1;
    m->DeselectAllNodes();
    // One sum covers both flags, the mark and the selection.
    for (const auto& [id, n] : m->m_Nodes) EXPECT_EQ(n->m_Marked + n->m_Selected, 0) << id;
}

TEST(Selection, InfoTexts)
{
    auto m = TwoSquares();
    // Coordinates are shown with one decimal, so 1.24 and 0.04 appear as 1.2 and 0.0.
    m->FindNode(2)->SetXY(1.24, 0.04);
    EXPECT_EQ(m->GetNodeInfoText(1.2, 0), "Node 2  (1.2,0.0)");
    m->FindNode(2)->m_PeriodicBuddies = {5};
    EXPECT_EQ(m->GetNodeInfoText(1.2, 0), "Node 2  (1.2,0.0), Periodic Buddy = 5");
    // Asking for the text has a side effect: the buddies it names are marked in the model.
    EXPECT_EQ(m->FindNode(5)->m_Marked, 1);
    // Buddies are listed as stored, 6 before 4, and not sorted.
    m->FindNode(2)->m_PeriodicBuddies = {6, 4};
    EXPECT_EQ(m->GetNodeInfoText(1.2, 0), "Node 2  (1.2,0.0), Periodic Buddies = 6, 4");
    EXPECT_EQ(m->FindNode(6)->m_Marked + m->FindNode(4)->m_Marked, 2);
    // Back to the corner of the squares, because the centroids used by the picks below depend on
    // this node.
    m->FindNode(2)->SetXY(1, 0);

    m->FindElement(10)->m_Special1 = 1.234;
    m->FindElement(10)->m_Special3 = -2;
    AddTruss(*m, 20, 2, 3, "TRSide");
    AddInterfaceTruss(*m, 21, 5, 6, 1);
    struct Case {
        double x, y;
        const char* text;
    };
    const Case cases[] = {
        {0.4, 0.5, "Cell 10,      Special1 = 1.23     Special2 = 0.00      Special3 = -2.00"},
        {1.0, 0.5, "Truss 20 (Nodes 2,3) (TRSide)"},
        {2.1, 0.5, "Interface 21 (Nodes 5,6)"},
    };
    for (const Case& c : cases) EXPECT_EQ(m->GetElementInfoText(c.x, c.y), c.text);

    Edge(*m, 1).m_GroupID = 4;
    Edge(*m, 1).m_TonusAdjustFactor = 0.125;
    Edge(*m, 1).m_Special1 = 3;
    // There is no limit on the distance: the point is 3 away from edge 1 and still gets its text.
    // The factor 0.125 lies exactly halfway between two decimals and is shown as 0.12.
    EXPECT_EQ(m->GetEdgeInfoText(0.5, -3),
              "Edge 1,    Tonus Adjustment Factor = 0.12,   Special1 = 3.00,   Group ID = 4");

    CMekonData empty;
    empty.m_Dimension = 1;
    // Without edges the text still appears, with the id for "none" in it, whereas the texts for
    // elements and nodes are empty.
    EXPECT_EQ(empty.GetEdgeInfoText(0, 0), "Edge 999888777");
    EXPECT_EQ(empty.GetElementInfoText(0, 0), "");
    EXPECT_EQ(empty.GetNodeInfoText(0, 0), "");
}

TEST(Selection, CellCountsAndShapeByType)
{
    auto m = TwoSquares();
    AddTruss(*m, 20, 2, 3);
    static_cast<Cell2D*>(m->FindElement(11))->m_CellType = "Wound";
    m->FindElement(11)->m_Selected = true;
    struct Case {
        bool selectedOnly, ofType;
        const char* type;
        int count;
    };
    const Case cases[] = {
        {false, false, "", 2}, {true, false, "", 1}, {false, true, "Wound", 1},
        {false, true, "wound", 0}, {false, true, "Wound ", 0}, {false, true, "Normal", 1}, {true, true, "Normal", 0},
    };
    // The type counts only when ofType is set, and then it must match exactly: a small letter or a
    // trailing blank gives 0. The last case is 0 because the selected cell is "Wound" and the
    // "Normal" one is not selected. The truss appears in none of the counts.
    for (const Case& c : cases)
        EXPECT_EQ(m->CountCells(c.selectedOnly, c.ofType, c.type), c.count)
            << c.selectedOnly << c.ofType << " '" << c.type << "'";

    std::vector<int> ids{99};
    EXPECT_EQ(m->GetCell2DIDsOfType("Wound", ids), 1);
    EXPECT_EQ(ids, std::vector<int>{11});
    EXPECT_EQ(m->GetCell2DIDsOfType("Normal", ids), 1);
    EXPECT_EQ(ids, std::vector<int>{10});
    // A type no cell has must also empty the list left by the call before.
    EXPECT_EQ(m->GetCell2DIDsOfType("Other", ids), 0);
    EXPECT_TRUE(ids.empty());

    // Unit squares: perimeter 4 over the root of area 1. Stretched to 2 x 1 each:
    // perimeter 6 over the root of 2.
    EXPECT_DOUBLE_EQ(m->GetAveragePerimeterRatio(), 4.0);
    for (auto& [id, n] : m->m_Nodes) n->m_Current[0] *= 2;
    EXPECT_DOUBLE_EQ(m->GetAveragePerimeterRatio(), 6 / std::sqrt(2.0));

    // Average cell radius of the bounding box: the disc of the mean cell area 2.
    EXPECT_EQ(m->CalculateBoundingBox(), 1);
    // The shortened value of pi is needed here: EXPECT_DOUBLE_EQ allows only a few units in the
    // last place, and the full constant would differ by more than that.
    EXPECT_DOUBLE_EQ(m->m_AverageCellRadius, std::sqrt(2 / 3.14159265359));
    EXPECT_EQ(m->m_BoxMaxX, 4.0);

    CMekonData empty;
    // No cells to average over: the answer is 0.0 and not the result of a division by zero.
    EXPECT_EQ(empty.GetAveragePerimeterRatio(), 0.0);
}

TEST(Selection, CellContainingPoint)
{
    auto m = TwoSquares();
    // Its id is smaller than those of both cells, yet none of the points below may return it.
    AddTruss(*m, 5, 1, 6);
    struct Case {
        double x, y;
        int cell;
    };
    // The last point lies only 0.1 below cell 10. FindNearestCell would still name that cell; this
    // search wants the point inside.
    const Case cases[] = {{0.5, 0.5, 10}, {1.75, 0.1, 11}, {3, 0.5, kNone}, {0.5, -0.1, kNone}};
    for (const Case& c : cases) EXPECT_EQ(m->FindCellContainingPoint(c.x, c.y), c.cell) << c.x << " " << c.y;
    m->m_Dimension = 5;
    EXPECT_EQ(m->FindCellContainingPoint(0.5, 0.5), kNone);
}
