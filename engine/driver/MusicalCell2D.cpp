// Neighbourhood queries of the two-dimensional topology operator.

#include "engine/driver/MusicalCell2D.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

namespace {

// Answers which cells, edges and nodes surround an edge or node of the model, and joins touching
// wound cells into one. The edge queries share one primitive, StepAlongCell, which walks a cell's
// cyclic edge list; their results are chained, since the edge found in one cell leads to the cell
// across it. An id below 0 or from kNoCell upward counts as no cell, and results that cannot be
// found keep their kNoCell or kNotFound preset. The queries leave the model unchanged, while
// InsertEdgeBetween and MergeWoundCells edit it.
bool IsReal(int cellId) { return cellId >= 0 && cellId < MusicalCell2D::kNoCell; }

}  // namespace

CSEdge2DA* MusicalCell2D::Edge2D(int edgeId) const
{
    // Callers rely on null for both a missing edge and one of another type, so they test the
    // result once.
    CSEdge* e = m_pModel->FindEdge(edgeId);
    if (!e || (!IsOfType<CSEdge2DA>(e) && !IsOfType<CSEdge2DXYZ>(e))) return nullptr;
    return dynamic_cast<CSEdge2DA*>(e);
}

Cell2D* MusicalCell2D::Cell(int cellId) const
{
    if (!IsReal(cellId)) return nullptr;
    return dynamic_cast<Cell2D*>(m_pModel->FindElement(cellId));
}

void MusicalCell2D::Write(const char* text) const { MessageLog::Instance()->Write(text); }

// The neighbour tells which side of edgeId receives the new edge; the list is cyclic, so the first
// and last entries are neighbours too. Returns false, with the cell untouched, when edgeId is not
// listed or neighbour is not next to it. In a two-edge cell the neighbour lies on both sides, and
// inserting before wins.
bool MusicalCell2D::InsertEdgeBetween(Cell2D& cell, int edgeId, int neighbour, int inserted) const
{
    const int n = static_cast<int>(cell.m_Edges.size());
    const int at = cell.FindEdgeIndex(edgeId);
    if (at < 0) return false;
    if (cell.m_Edges[static_cast<std::size_t>((at + n - 1) % n)] == neighbour)
        return cell.InsertEdgeBefore(edgeId, inserted) > 0;
    if (cell.m_Edges[static_cast<std::size_t>((at + 1) % n)] == neighbour)
        return cell.InsertEdgeAfter(edgeId, inserted) > 0;
    return false;
}

// Without a group the directly adjacent edge is returned; with one, edges of that group are
// skipped until another turns up. A direction of -1 means before and +1 after. kNoCell comes back
// for an unknown cell, an unlisted edge or a walk that finds nothing.
int MusicalCell2D::StepAlongCell(int cellId, int edgeId, int direction, const unsigned* group) const
{
    const Cell2D* cell = Cell(cellId);
    if (!cell) return kNoCell;
    const int n = static_cast<int>(cell->m_Edges.size());
    const int at = cell->FindEdgeIndex(edgeId);
    if (at < 0 || n == 0) return kNoCell;
    // Before and after as the cell walks its edges, which its list may run against (listed
    // clockwise while its edges name it as the cell on their left): the list is followed
    // whichever way it runs.
    direction *= cell->GetListSense(at);
    // At most n - 1 steps: the walk never comes back to the edge it started from.
    for (int k = 1; k < n; ++k) {
        // The second modulo is needed because % keeps a negative sign: with n = 5, at = 0 and
        // direction -1, the first step gives -1, then 4, the last entry.
        const int id = cell->m_Edges[static_cast<std::size_t>(((at + direction * k) % n + n) % n)];
        if (!group) return id;
        const CSEdge2DA* e = Edge2D(id);
        if (!e || e->m_GroupID != *group) return id;
    }
    if (group) {
        MessageLog::Instance()->Write(korvo::Format(
            "The edges of group %u cover the whole boundary of cell %d: no neighbouring edge of edge %d\n", *group,
            cellId, edgeId));
    }
    return kNoCell;
}

// A and B are the cells on the two sides of the edge, C and D those beyond its two ends. AC and CB
// meet the edge at C's end, AD and DB at D's end.
void MusicalCell2D::GetEdgeNeighbourhood(int edgeId, int& A, int& C, int& B, int& D, int& AC, int& CB, int& DB,
                                         int& AD) const
{
    A = C = B = D = AC = CB = DB = AD = kNoCell;
    const CSEdge2DA* e = Edge2D(edgeId);
    if (!e) return;
    // The orientation flag swaps the roles of the stored cells, so A is not simply m_Cell1.
    A = e->m_Orientation == 0 ? e->m_Cell1 : e->m_Cell2;
    B = e->m_Orientation == 0 ? e->m_Cell2 : e->m_Cell1;
    AC = StepAlongCell(A, edgeId, -1, nullptr);
    AD = StepAlongCell(A, edgeId, +1, nullptr);
    if (const CSEdge2DA* ac = Edge2D(AC)) C = ac->GetOtherCell(A);
    if (const CSEdge2DA* ad = Edge2D(AD)) D = ad->GetOtherCell(A);
    // C walks the shared edge AC against A's direction, so stepping back again stays at the same
    // end. Without C, that end is reached through B, which walks the central edge the other way
    // round, hence +1 instead of -1.
    if (IsReal(C)) CB = StepAlongCell(C, AC, -1, nullptr);
    else if (IsReal(B)) CB = StepAlongCell(B, edgeId, +1, nullptr);
    if (IsReal(D)) DB = StepAlongCell(D, AD, +1, nullptr);
    else if (IsReal(B)) DB = StepAlongCell(B, edgeId, -1, nullptr);
}

// Treats a run of edges with the same m_GroupID as one long edge: C and D are then the cells
// beyond the ends of the run, not beyond this single edge.
void MusicalCell2D::GetGroupedEdgeNeighbourhood(int edgeId, int& A, int& C, int& B, int& D, int& AC, int& CB,
                                                int& DB, int& AD) const
{
    A = C = B = D = AC = CB = DB = AD = kNoCell;
    const CSEdge2DA* e = Edge2D(edgeId);
    if (!e) return;
    const unsigned group = e->m_GroupID;
    A = e->m_Orientation == 0 ? e->m_Cell1 : e->m_Cell2;
    B = e->m_Orientation == 0 ? e->m_Cell2 : e->m_Cell1;
    AC = StepAlongCell(A, edgeId, -1, &group);
    AD = StepAlongCell(A, edgeId, +1, &group);
    if (const CSEdge2DA* ac = Edge2D(AC)) C = ac->GetOtherCell(A);
    if (const CSEdge2DA* ad = Edge2D(AD)) D = ad->GetOtherCell(A);
    // AC already lies outside the group, so a plain step in C is enough; the fallback through B
    // starts on the edge itself and has to skip the group again.
    if (IsReal(C)) CB = StepAlongCell(C, AC, -1, nullptr);
    else if (IsReal(B)) CB = StepAlongCell(B, edgeId, +1, &group);
    if (IsReal(D)) DB = StepAlongCell(D, AD, +1, nullptr);
    else if (IsReal(B)) DB = StepAlongCell(B, edgeId, -1, &group);
}

// Gives the neighbourhood a fixed reading from left to right by first coordinate. cells[2] lies at
// the left node and cells[3] at the right. farNodes holds the far ends of the left and right edges
// on the cells[0] side, then the same two on the cells[1] side.
void MusicalCell2D::GetOrderedEdgeNeighbourhood(int edgeId, int cells[4], int& leftNode, int& rightNode,
                                                int farNodes[4]) const
{
    int A, C, B, D, AC, CB, DB, AD;
    GetEdgeNeighbourhood(edgeId, A, C, B, D, AC, CB, DB, AD);
    for (int k = 0; k < 4; ++k) farNodes[k] = kNotFound;
    leftNode = rightNode = kNotFound;
    cells[0] = A, cells[1] = B, cells[2] = C, cells[3] = D;
    const CSEdge2DA* e = Edge2D(edgeId);
    if (!e) return;
    const int n1 = static_cast<int>(e->m_Node1), n2 = static_cast<int>(e->m_Node2);
    const Node* p1 = m_pModel->FindNode(n1);
    const Node* p2 = m_pModel->FindNode(n2);
    auto farEnd = [&](int edge, int node) {
        const CSEdge2DA* f = Edge2D(edge);
        return f ? f->GetOtherNode(node) : kNotFound;
    };
    // Nodes with equal first coordinates, or a node that is missing, keep the stored order n1, n2.
    if (!p1 || !p2 || !(p2->m_Current[0] < p1->m_Current[0])) {
        leftNode = n1, rightNode = n2;
        farNodes[0] = farEnd(AC, n1), farNodes[1] = farEnd(AD, n2);
        farNodes[2] = farEnd(CB, n1), farNodes[3] = farEnd(DB, n2);
    } else {
        // Turning the edge round swaps both pairs together, so sides and ends stay matched. With
        // n1 at 5 and n2 at 2, n2 becomes the left node, B comes first and D, which sits at n2,
        // moves to cells[2].
        cells[0] = B, cells[1] = A, cells[2] = D, cells[3] = C;
        leftNode = n2, rightNode = n1;
        farNodes[0] = farEnd(DB, n2), farNodes[1] = farEnd(CB, n1);
        farNodes[2] = farEnd(AD, n2), farNodes[3] = farEnd(AC, n1);
    }
}

// A is not tested, so an unknown edge, which leaves all four at kNoCell, also gives true.
bool MusicalCell2D::IsSoleCellEdge(int edgeId) const
{
    int A, C, B, D, AC, CB, DB, AD;
    GetEdgeNeighbourhood(edgeId, A, C, B, D, AC, CB, DB, AD);
    return !IsReal(B) && !IsReal(C) && !IsReal(D);
}

// Handles nodes with two or three edges; any other count leaves all outputs at kNotFound. With two
// edges only node1 and node2 are set. With three, node1 and node2 lie along the given cell, while
// node3 and the two cells belong to the edge leading away from it.
void MusicalCell2D::GetNodeStar(int nodeId, int cellId, int& node1, int& node2, int& node3, int& cell1,
                                int& cell2) const
{
    node1 = node2 = node3 = cell1 = cell2 = kNotFound;
    std::vector<const CSEdge2DA*> found;
    for (const auto& [id, base] : m_pModel->m_Edges) {
        if (!base->HasNode(nodeId)) continue;
        if (const CSEdge2DA* e = Edge2D(id)) found.push_back(e);
        if (found.size() > 3) return;
    }
    if (found.size() == 2) {
        node1 = found[0]->GetOtherNode(nodeId);
        node2 = found[1]->GetOtherNode(nodeId);
    } else if (found.size() == 3) {
        const Cell2D* cell = Cell(cellId);
        const bool has0 = cell && cell->HasEdge(found[0]->m_ID);
        const bool has1 = cell && cell->HasEdge(found[1]->m_ID);
        // Relies on the cell owning two of the three edges, so the last is never tested. If it has
        // 0 but not 1, the choice is 0 and 2, and third = 3 - 0 - 2 = 1.
        const int first = has0 ? 0 : 1;
        const int second = has0 && has1 ? 1 : 2;
        const int third = 3 - first - second;
        node1 = found[static_cast<std::size_t>(first)]->GetOtherNode(nodeId);
        node2 = found[static_cast<std::size_t>(second)]->GetOtherNode(nodeId);
        node3 = found[static_cast<std::size_t>(third)]->GetOtherNode(nodeId);
        cell1 = found[static_cast<std::size_t>(third)]->m_Cell1;
        cell2 = found[static_cast<std::size_t>(third)]->m_Cell2;
    }
}

// Replaces the wound cells by one new cell bounded by their outline and returns its id, kNotFound
// when there are none, or kRefused after logging a reason. All refusals come before the first
// change, so a refused merge leaves the model as it was. A lone wound cell is also rebuilt under a
// new id.
int MusicalCell2D::MergeWoundCells()
{
    std::vector<int> wounds;
    if (m_pModel->GetCell2DIDsOfType("Wound", wounds) == 0 || wounds.empty()) return kNotFound;
    auto refuse = [&](const std::string& why) {
        MessageLog::Instance()->Write(korvo::Format("The wound cells are not merged: %s\n", why.c_str()));
        return kRefused;
    };

    // The wound cells reached from the first one through wound neighbours.
    std::set<int> region{wounds[0]};
    std::vector<int> queue{wounds[0]};
    // Indexed because the queue grows while it is being walked; the region set keeps each cell
    // from being queued twice.
    for (std::size_t k = 0; k < queue.size(); ++k) {
        for (int id : Cell(queue[k])->m_Edges) {
            const CSEdge2DA* e = Edge2D(id);
            if (!e) return refuse(korvo::Format("cell %d lists edge %d, which is missing", queue[k], id));
            const int other = e->GetOtherCell(queue[k]);
            const Cell2D* next = Cell(other);
            if (next && next->m_CellType == "Wound" && region.insert(other).second) queue.push_back(other);
        }
    }

    // Its boundary: the edges of a region cell whose other side lies outside the region. One
    // loop: every start node (as the region cell walks the edge) starts exactly one of them.
    std::map<int, int> boundary;   // edge -> region cell
    std::set<int> starts;
    for (int cellId : queue) {
        for (int id : Cell(cellId)->m_Edges) {
            // Not null here: the search above refused if any edge of a region cell was missing.
            const CSEdge2DA* e = Edge2D(id);
            if (region.count(e->GetOtherCell(cellId))) continue;
            const int start = e->GetStartNodeForCell(cellId);
            if (!starts.insert(start).second) return refuse(korvo::Format("the wound touches itself at node %d", start));
            boundary.emplace(id, cellId);
        }
    }
    if (boundary.empty()) return refuse("the wound cells have no boundary");
    // The outline in walking order is the model's wound outline; it must be this boundary,
    // each edge once, closing on itself.
    std::vector<int> outline;
    m_pModel->GetWoundBoundaryEdges(outline);
    std::vector<std::pair<int, int>> loop;   // (edge, region cell) in walking order
    std::set<int> seen;
    for (int id : outline) {
        const auto it = boundary.find(id);
        // Stopping at a foreign or repeated edge leaves the loop shorter than the outline, which
        // the size test below turns into a refusal.
        if (it == boundary.end() || !seen.insert(id).second) break;
        loop.emplace_back(id, it->second);
    }
    bool closed = loop.size() == boundary.size() && loop.size() == outline.size();
    for (std::size_t k = 0; closed && k < loop.size(); ++k) {
        const auto& [edge, cell] = loop[k];
        const auto& [next, nextCell] = loop[(k + 1) % loop.size()];
        // The modulo also compares the last edge with the first, so an open chain is refused.
        closed = Edge2D(edge)->GetEndNodeForCell(cell) == Edge2D(next)->GetStartNodeForCell(nextCell);
    }
    if (!closed) return refuse("the wound cells enclose a hole or lie apart, so no single loop of edges bounds them");

    const Cell2D& pattern = *Cell(wounds[0]);   // the cell whose record values the merged cell takes
    const int newId = m_pModel->GetNextElementID();
    m_pModel->AddElement(Cell2D::kTypeCode, newId);
    auto* merged = static_cast<Cell2D*>(m_pModel->FindElement(newId));
    merged->m_MaterialName = pattern.m_MaterialName;
    merged->m_ControlName = pattern.m_ControlName;
    merged->SetColor(pattern.m_Color[0], pattern.m_Color[1], pattern.m_Color[2]);
    merged->m_CellType = pattern.m_CellType;
    merged->m_MaterialType = pattern.m_MaterialType;
    merged->m_Thickness = pattern.m_Thickness;
    merged->m_GrowthRate = pattern.m_GrowthRate;
    // Edges are added in walking order, and each one's region side passes to the new cell while
    // its outer side stays. If cell 5 becomes cell 10, an edge between 5 and 2 then lies between
    // 10 and 2.
    for (const auto& [edge, cell] : loop) {
        merged->m_Edges.push_back(edge);
        Edge2D(edge)->ReplaceCell(cell, newId);
    }
    // Wound cells that were not reached leave the outside on their edges.
    for (int id : wounds) {
        if (!region.count(id))
            for (int edge : Cell(id)->m_Edges)
                if (CSEdge2DA* e = Edge2D(edge)) e->ReplaceCell(id, kNoCell);
    }
    // Comes after the copying and relabelling, because pattern refers to one of these cells and
    // their edge lists are read above.
    for (int id : wounds) m_pModel->DeleteElement(id);
    merged->SetNodesFromEdges();
    // Edges between two region cells were not given to the merged cell, so cleanup has to wait
    // until the old cells are gone and the new one has its edges and nodes.
    m_pModel->DeleteUnusedNodesAndEdges();
    return newId;
}
