// A cell squeezed between two others until its outline runs through itself where no edge is
// short enough to be exchanged: a finger or a neck of the cell closes, a corner of one side
// passing through a long edge of the other side (through its middle, or near an end that no
// short edge joins it to). The sides of a cell are straight
// between its nodes, so nothing of the cell pushes back at the middle of a long edge; a corner
// that reaches it is stopped there, as a contact line stops a node that reaches it.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/SegmentCrossing.h"

namespace {

bool Crossed(const CMekonData& model, const Cell2D& cell)
{
    std::vector<Vector2> corners;
    corners.reserve(cell.m_NodeIDs.size());
    for (int id : cell.m_NodeIDs) {
        const Node* n = model.FindNode(id);
        if (!n) return false;
        corners.push_back(n->GetXY());
    }
    return korvo::PolygonCrossesItself(corners);
}

// (x2 - x1) x (p - x1): positive when p lies to the left of x1 -> x2.
double Side(const Vector2& x1, const Vector2& x2, const Vector2& p)
{
    return (x2.x - x1.x) * (p.y - x1.y) - (x2.y - x1.y) * (p.x - x1.x);
}

// A corner of the cell found past one of its sides, and where it goes back to.
struct PassedCorner {
    int corner = -1;     // index in the cell's node list
    int side = -1;       // index of the side (the edge from node `side` to node `side + 1`)
    double depth = 0.0;  // how far past the side's line the corner lies
    Vector2 back;        // on the cell's side of that line
};

}  // namespace

int Model::KeepSqueezedSidesApart()
{
    CMekonData& model = *m_pModel;
    if (model.m_Dimension != 1) return 0;
    // The corners that stay: held by a node condition, or corners of an element that is not a
    // cell (the cytoplasm's quadrilaterals of an epithelium, whose apical edges a tonus folds:
    // moved, the quadrilateral would be turned with the cell). Gathered at the first crossed cell.
    std::set<int> held;
    bool gathered = false;
    auto gather = [&] {
        gathered = true;
        std::vector<BoundaryCondition*> conditions;
        model.GetNodeConditions(conditions);
        for (const BoundaryCondition* bc : conditions)
            if (const auto* node = dynamic_cast<const BCNode*>(bc)) held.insert(node->m_NodeID);
        for (const auto& [other, element] : model.m_Elements)
            if (element && !IsOfType<Cell2D>(element.get()) && element->m_NodeIDs.size() >= 3)
                held.insert(element->m_NodeIDs.begin(), element->m_NodeIDs.end());
    };
    auto movable = [&](const Node& n) { return !held.count(n.m_ID) && !n.IsPeriodic() && n.m_ConstraintNumber == 0; };

    int moved = 0;
    std::vector<int> crossed;   // the cells found crossed by this step
    for (auto& [id, element] : model.m_Elements) {
        auto* cell = korvo::DownCast<Cell2D>(element.get());
        if (!cell || !IsOfType<Cell2D>(cell)) continue;
        const std::size_t n = cell->m_NodeIDs.size();
        if (n < 4 || n != cell->m_Edges.size() || !Crossed(model, *cell)) continue;
        crossed.push_back(id);
        // Crossed already before this step (as loaded, or left so by an earlier pass): no
        // corner of it has just reached a side.
        if (m_CellsCrossedBefore.count(id)) continue;
        if (!gathered) gather();
        std::vector<Node*> nodes(n);
        bool complete = true;
        for (std::size_t k = 0; k < n; ++k) complete = complete && (nodes[k] = model.FindNode(cell->m_NodeIDs[k]));
        if (!complete) continue;
        // The cell's inside lies to the left of its sides when its node list runs
        // counter-clockwise: the way the tissue's cells walk their edges, and the way this
        // list runs against its walk. A cell whose area has the other sign is turned over,
        // not squeezed: it is left as it is.
        double area = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const Vector2 p = nodes[k]->GetXY(), q = nodes[(k + 1) % n]->GetXY();
            area += p.x * q.y - q.x * p.y;
        }
        const double inside =
            m_TissueSense != 0 ? m_TissueSense * cell->GetListSense(0) : (area > 0.0 ? 1.0 : -1.0);
        if (!(area * inside > 0.0) || m_InvertedSince.count(id)) continue;
        std::set<std::pair<int, int>> refused;   // (corner, side) whose move spoilt another cell
        for (std::size_t round = 0; round < 2 * n; ++round) {
            std::vector<Vector2> p(n);
            for (std::size_t k = 0; k < n; ++k) p[k] = nodes[k]->GetXY();
            PassedCorner best;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 2; j < n; ++j) {
                    if ((j + 1) % n == i) continue;
                    if (!korvo::SegmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) continue;
                    // Either end of either side may be the corner that went through the other.
                    for (const auto& [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
                        const Vector2 s = p[b], t = p[(b + 1) % n];
                        const double length = std::hypot(t.x - s.x, t.y - s.y);
                        if (!(length > 0.0)) continue;
                        const auto* edge = korvo::DownCast<CSEdge2DA>(model.FindEdge(cell->m_Edges[b]));
                        // Within the exchange length of an end of the side, a corner joined to
                        // that end by one edge is a short edge folded over, which the neighbour
                        // exchange turns. Any other corner there (the other side of a neck of
                        // the cell, reaching the side next to one of its corners) no exchange
                        // reaches: it is stopped on the side too.
                        const double reach = edge ? std::max(edge->GetControlLength1(), 0.0) : 0.0;
                        for (const std::size_t k : {a, (a + 1) % n}) {
                            if (k == b || k == (b + 1) % n || !movable(*nodes[k])) continue;
                            if (refused.count({static_cast<int>(k), static_cast<int>(b)})) continue;
                            const double outside = -inside * Side(s, t, p[k]) / length;
                            if (!(outside > 0.0)) continue;
                            const double along = ((p[k].x - s.x) * (t.x - s.x) + (p[k].y - s.y) * (t.y - s.y)) / length;
                            if (!(along > 0.0 && along < length)) continue;
                            if ((along <= reach && (k + 1) % n == b) || (along >= length - reach && k == (b + 2) % n))
                                continue;
                            if (best.corner >= 0 && outside >= best.depth) continue;
                            // Back onto the line, a thousandth of the exchange length inside.
                            const double margin = reach > 0.0 ? 1e-3 * reach : 1e-6 * length;
                            const Vector2 u((t.x - s.x) / length, (t.y - s.y) / length);
                            const Vector2 left(-u.y, u.x);
                            best = {static_cast<int>(k), static_cast<int>(b), outside,
                                    Vector2(s.x + along * u.x + inside * margin * left.x,
                                            s.y + along * u.y + inside * margin * left.y)};
                        }
                    }
                }
            if (best.corner < 0) break;
            Node& corner = *nodes[static_cast<std::size_t>(best.corner)];
            // The other cells at the corner, and which of them are whole before the move.
            std::vector<int> around;
            corner.GetAdjacentCellIDs2D(around);
            std::vector<const Cell2D*> whole;
            for (int other : around) {
                const auto* c = korvo::DownCast<Cell2D>(model.FindElement(other));
                if (c && c != cell && !Crossed(model, *c)) whole.push_back(c);
            }
            const Vector2 was = corner.GetXY();
            corner.SetXY(best.back.x, best.back.y);
            const bool spoilt =
                std::any_of(whole.begin(), whole.end(), [&](const Cell2D* c) { return Crossed(model, *c); });
            if (spoilt) {
                corner.SetXY(was.x, was.y);
                refused.insert({best.corner, best.side});
                continue;
            }
            ++moved;
            m_Renumber = true;
            if (m_SaidSqueezedCells.insert(id).second) {
                const int edgeId = cell->m_Edges[static_cast<std::size_t>(best.side)];
                const auto* edge = korvo::DownCast<CSEdge2DA>(model.FindEdge(edgeId));
                const auto* before = korvo::DownCast<CSEdge2DA>(
                    model.FindEdge(cell->m_Edges[(static_cast<std::size_t>(best.corner) + n - 1) % n]));
                const int squeezer = before ? before->GetOtherCell(id) : -1;
                const int other = edge ? edge->GetOtherCell(id) : -1;
                auto real = [](int c) { return c > 0 && c < CSEdge::kNoCell; };
                auto name = [&](int c) { return real(c) ? korvo::Format("cell %d", c) : std::string("the Medium"); };
                const std::string between = real(squeezer) && real(other)
                                                ? korvo::Format("cells %d and %d", squeezer, other)
                                                : name(squeezer) + " and " + name(other);
                MessageLog::Instance()->Write(korvo::Format(
                    "Cell %d is squeezed shut between %s at step %d: its node %d has passed %g through "
                    "its edge %d, where no edge is short enough to be exchanged. A side of a cell stops "
                    "a node of the same cell as a contact line stops a node that reaches it: the node is put back on "
                    "the edge, where the two sides of the cell touch (said once for the cell)\n",
                    id, between.c_str(), model.m_Controls.m_ActiveStep + 1, corner.m_ID, best.depth, edgeId));
            }
        }
    }
    m_CellsCrossedBefore.clear();
    for (int id : crossed)
        if (const auto* cell = korvo::DownCast<Cell2D>(model.FindElement(id)); cell && Crossed(model, *cell))
            m_CellsCrossedBefore.insert(id);
    return moved;
}

void Model::NoteCrossedCells()
{
    m_CellsCrossedBefore.clear();
    const CMekonData& model = *m_pModel;
    if (model.m_Dimension != 1) return;
    for (const auto& [id, element] : model.m_Elements)
        if (const auto* cell = korvo::DownCast<Cell2D>(element.get()); cell && IsOfType<Cell2D>(cell) && Crossed(model, *cell))
            m_CellsCrossedBefore.insert(id);
}
