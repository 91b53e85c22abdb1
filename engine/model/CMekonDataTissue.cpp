// Whole-tissue helpers of plane Cell2D models: the wound cell and its outline, cells by type,
// the yolk cell of an embryo section, and the boundary tractions of a uniform stress.

#include <cmath>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

// Works on the plane cells of a tissue: it locates wound and yolk cells, walks the outline of a
// wound, averages centroids by type and turns a uniaxial stress into nodal loads. Cells are
// reached through one checked cast, which gives null both for a null pointer and for an element
// that is not a Cell2D, so callers test a single pointer. The outline walk and the loads depend on
// each edge knowing the cells on its two sides; the loads are added to m_BodyForces.
Cell2D* AsCell2D(Element* e) { return e && IsOfType<Cell2D>(e) ? static_cast<Cell2D*>(e) : nullptr; }

}  // namespace

int CMekonData::FindWoundCell() const
{
    for (const auto& [id, element] : m_Elements)
        if (const Cell2D* cell = AsCell2D(element.get()); cell && cell->IsWound()) return id;
    return kNotFound;
}

// Averages the cells' node centroids with equal weight, whatever their size. Without a match the
// centroid is (0,0), which is also a possible position, so test the return value.
bool CMekonData::GetCentroidOfCellType(const std::string& typeName, Vector2& centroid)
{
    Vector2 sum(0.0, 0.0);
    int count = 0;
    for (auto& [id, element] : m_Elements) {
        Cell2D* cell = AsCell2D(element.get());
        if (!cell || cell->m_CellType != typeName) continue;
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        sum += cell->GetNodeCentroid();
        ++count;
    }
    centroid = count ? sum / static_cast<double>(count) : Vector2(0.0, 0.0);
    return count > 0;
}

int CMekonData::FindYolkCell() const
{
    int largest = -1, yolk = -1, cells = 0;
    std::size_t mostEdges = 0;
    for (const auto& [id, element] : m_Elements) {
        const Cell2D* cell = AsCell2D(element.get());
        if (!cell) continue;
        ++cells;
        // The first cell is taken even if it has no edges; later ones need strictly more, so a tie
        // keeps the earlier cell.
        if (largest < 0 || cell->m_Edges.size() > mostEdges) {
            largest = id;
            mostEdges = cell->m_Edges.size();
        }
        if (cell->m_CellType == "Yolk") yolk = id;
    }
    if (cells == 0) return -1;
    // The cell with the most edges qualifies unless a different cell is the last one typed "Yolk".
    // It also needs edges for half the cells, rounded down: with 81 cells, 40 edges are enough.
    if ((yolk < 0 || yolk == largest) && static_cast<int>(mostEdges) >= cells / 2) return largest;
    MessageLog::Instance()->Write("Find Yolk Cell ID = Suspicious\n");
    return -1;
}

// Appends to edges without clearing it; its first entry is the edge that closes the outline. Gives
// -1 if cellId is no Cell2D, 0 if the closing edge is met before any crossing into another wound
// cell, and 1 otherwise, including when a cell's edges simply run out.
int CMekonData::CollectWoundOutline(std::vector<int>& edges, int cellId, int start, int step) const
{
    const Cell2D* cell = AsCell2D(FindElement(cellId));
    if (!cell) return -1;
    // The walk goes on from wound cell to wound cell; a region whose outline never returns to
    // its first edge (a broken edge list) ends after a bounded number of crossings.
    const std::size_t crossingLimit = 4 * m_Edges.size() + 16;
    std::size_t crossings = 0;
    bool crossed = false;
    for (;;) {
        const int n = static_cast<int>(cell->m_Edges.size());
        bool next = false;
        for (; step < n; ++step) {
            // The second modulo keeps the index valid for a negative sum: start 1, step -3 and 5
            // edges give -2, then 3.
            const int at = ((start + step) % n + n) % n;
            const int edgeId = cell->m_Edges[static_cast<std::size_t>(at)];
            if (!edges.empty() && edgeId == edges.front()) return crossed ? 1 : 0;
            const auto* edge = dynamic_cast<const CSEdge2DA*>(FindEdge(edgeId));
            if (edge && edge->GetCellTypeAcross(cell->m_ID) == "Wound") {
                // Until a first outline edge is recorded, edges shared with another wound cell are
                // skipped, not crossed.
                if (edges.empty()) continue;
                const Cell2D* other = AsCell2D(FindElement(edge->GetOtherCell(cell->m_ID)));
                const int shared = other ? other->FindEdgeIndex(edgeId) : -1;
                if (shared < 0) return 1;
                cell = other;
                // Resumes just past the shared edge in the neighbour's list: shared at index 2 of
                // 6, the walk goes on with 3, 4, 5, 0, 1.
                start = shared + 1;
                step = 0;
                next = true;
                break;
            }
            edges.push_back(edgeId);
        }
        if (!next) return 1;
        crossed = true;
        if (++crossings > crossingLimit) {
            MessageLog::Instance()->Write(
                korvo::Format("WARNING: the outline of the wound at cell %d does not close; the walk stops\n", cellId));
            return 1;
        }
    }
}

void CMekonData::CopyNodeY(int a, int b)
{
    const Node* from = FindNode(a);
    Node* to = FindNode(b);
    if (from && to) to->m_Current[1] = from->m_Current[1];
}

// Loads are added, so a second call adds the stress again. m_BodyForces must already have its
// size, because entries beyond its end are skipped.
void CMekonData::ApplyUniaxialStressToBoundary(double dx, double dy, double sigma)
{
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length <= 1e-8 || m_DofsPerNode < 2) return;
    const double ux = dx / length, uy = dy / length;
    const std::size_t loads = m_BodyForces.size();
    for (const auto& [id, base] : m_Edges) {
        if (!IsOfType<CSEdge2DA>(base)) continue;
        const auto* edge = static_cast<const CSEdge2DA*>(base.get());
        if (!edge->IsBoundaryEdge()) continue;
        // The cell on the edge's side: the first cell, or the real second cell when the first
        // is the outside.
        const int cellId = static_cast<unsigned>(edge->m_Cell1) < Cell2D::kNoCell ? edge->m_Cell1 : edge->m_Cell2;
        // As unsigned, a negative ID becomes huge, so this one test rejects it along with the
        // codes from kNoCell up.
        if (static_cast<unsigned>(cellId) >= Cell2D::kNoCell) continue;
        Cell2D* cell = AsCell2D(FindElement(cellId));
        if (!cell) continue;
        const Node* a = FindNode(edge->GetStartNodeForCell(cellId));
        const Node* b = FindNode(edge->GetEndNodeForCell(cellId));
        if (!a || !b) continue;
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        const Vector2 centroid = cell->GetNodeCentroid();
        const double ex = b->m_Current[0] - a->m_Current[0], ey = b->m_Current[1] - a->m_Current[1];
        const double cx = centroid.x - a->m_Current[0], cy = centroid.y - a->m_Current[1];
        // n = e x (e x c) with z = 0: in the plane, across the edge, away from the centroid.
        const double k = ex * cy - ey * cx;
        // For a = (0,0), b = (2,0) and centroid (1,1), k is 2 and n is (0,-4), pointing away from
        // the cell. Swapping a and b gives the same n.
        double nx = ey * k, ny = -ex * k;
        const double nl = std::sqrt(nx * nx + ny * ny);
        if (nl <= 1e-8) continue;
        nx /= nl;
        ny /= nl;
        // Half the edge's force for each end node. With u = (0,1), n = (0,-1), sigma 3, length 2
        // and thickness 1 this is -3, so a positive sigma pulls outwards.
        const double scale = (ux * nx + uy * ny) * sigma * std::sqrt(ex * ex + ey * ey) * cell->m_Thickness / 2.0;
        for (const Node* node : {a, b}) {
            const int index = node->GetNodeIndex();
            if (index < 0 || index == Node::kUnsetIndex) continue;
            const std::size_t at = static_cast<std::size_t>(index) * static_cast<std::size_t>(m_DofsPerNode);
            if (at + 1 >= loads) continue;
            m_BodyForces[at] += scale * ux;
            m_BodyForces[at + 1] += scale * uy;
        }
    }
}
