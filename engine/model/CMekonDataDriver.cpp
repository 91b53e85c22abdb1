// Whole-model services the time-stepping driver runs between steps: edge groups by cell
// pair, per-cell values of "Tumor" cells, the trusses along a wound's border, edge paths for
// lamellipodia, edges cut by a vertical line, junction angles and topology counts. Each is a
// single pass over the model's maps and keeps no state of its own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Vector2.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr int kNone = CMekonData::kNotFound;
constexpr double kDegreesPerRadian = 57.29577951307855;

// Exact key of an ordered pair of cell ids (any int values, the outside and periodic side
// included).
std::uint64_t OrderedPairKey(int a, int b)
{
    if (b < a) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Unit vector from `from` to `to` over current (x, y); the zero vector for points at most
// 1e-8 apart.
Vector2 UnitTowards(const Node& from, const Node& to)
{
    Vector2 v(to.m_Current[0] - from.m_Current[0], to.m_Current[1] - from.m_Current[1]);
    v.Normalize();
    return v;
}

// Angle in degrees between two unit vectors. The dot product is clamped to [-1, 1]: rounding
// can carry it just past 1 for (anti)parallel vectors, where arccos would give no number.
double AngleBetween(const Vector2& a, const Vector2& b)
{
    return std::acos(std::clamp(a.Dot(b), -1.0, 1.0)) * kDegreesPerRadian;
}

// Direction of a line in degrees, folded into [-90, 90]: a line and its reverse agree.
double FoldedOrientation(const Vector2& u)
{
    double angle = std::atan2(u.y, u.x) * kDegreesPerRadian;
    if (angle > 90.0) angle -= 180.0;
    if (angle < -90.0) angle += 180.0;
    return angle;
}

}  // namespace

int CMekonData::NumberEdgeGroupsByCellPair()
{
    // Numbers follow the first occurrence of each pair in edge-id order.
    std::unordered_map<std::uint64_t, unsigned> groups;
    groups.reserve(m_Edges.size());
    unsigned counter = 1;
    for (auto& [id, edge] : m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e) continue;
        auto [it, fresh] = groups.emplace(OrderedPairKey(e->m_Cell1, e->m_Cell2), counter);
        if (fresh) ++counter;
        e->m_GroupID = it->second;
    }
    return 1;
}

int CMekonData::SetTumorSpecialValues(double sigma)
{
    const EngineUtil util;
    for (auto& [id, element] : m_Elements) {
        // Plane cells only: a cell of a sheet in space is a Cell2D too, but its Special3 is a
        // value of its own that the run carries into every saved model.
        if (!IsOfType<Cell2D>(element)) continue;
        auto* cell = dynamic_cast<Cell2D*>(element.get());
        if (!cell) continue;
        cell->m_Special3 = cell->m_CellType == "Tumor" ? util.RandomGaussian(sigma) : 0.0;
    }
    return 1;
}

int CMekonData::MaintainWoundTrusses(double fraction)
{
    std::vector<Element*> candidates;
    int qualifying = 0, tr1 = 0;
    for (auto& [id, edge] : m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e || !e->BordersWoundCell(true)) continue;
        ++qualifying;
        if (e->m_AssocTrussID == CSEdge::kUnset) AttachTrussToEdge(id, "TR2");
        if (e->m_AssocTrussID == CSEdge::kUnset) continue;
        Element* truss = FindElement(static_cast<int>(e->m_AssocTrussID));
        if (!truss) continue;
        if (truss->m_MaterialName == "TR1")
            ++tr1;
        else
            candidates.push_back(truss);
    }
    const double due = std::floor(static_cast<double>(qualifying) * fraction - static_cast<double>(tr1));
    if (!(due > 0.0)) return 1;
    const EngineUtil util;
    for (double k = 0.0; k < due; k += 1.0) {
        if (candidates.empty()) return 7;
        const std::size_t n = candidates.size();
        // A draw of exactly n (the top of the uniform range) takes the last entry.
        auto i = static_cast<std::size_t>(std::floor(util.RandomUniform(0.0, static_cast<double>(n))));
        if (i >= n) i = n - 1;
        candidates[i]->m_MaterialName = "TR1";
        candidates[i]->SetColor(0, 255, 0);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return 1;
}

int CMekonData::GetEdgesOfGroup(int edgeId, std::vector<int>& out) const
{
    const auto* start = dynamic_cast<const CSEdge2DA*>(FindEdge(edgeId));
    if (!start) return 1;
    const unsigned group = start->m_GroupID;
    for (const auto& [id, edge] : m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_GroupID == group) out.push_back(id);
    return 1;
}

double CMekonData::SumEdgeLengths(const std::vector<int>& edgeIds) const
{
    double sum = 0.0;
    for (int id : edgeIds)
        if (const CSEdge* e = FindEdge(id)) sum += e->GetLength();
    return sum;
}

int CMekonData::TraceEdgePath(std::vector<int>& out, double x, double y, double dx, double dy, double maxDistance,
                              bool useStopNodes, int maxGroups) const
{
    out.clear();
    double distance = 0.0;
    return TraceEdgePathFrom(out, FindNearestNode(x, y, distance, true), dx, dy, maxDistance, useStopNodes,
                             maxGroups);
}

int CMekonData::TraceEdgePathFrom(std::vector<int>& out, int startNode, double dx, double dy, double maxDistance,
                                  bool useStopNodes, int maxGroups) const
{
    out.clear();
    const Node* start = FindNode(startNode);
    if (!start) return 1;
    std::set<unsigned> groups;
    const Node* current = start;
    int edgeId = start->GetEdgeAlongDirection(dx, dy, true, -1);
    // Every step moves forward along (dx, dy), so a path never returns to an edge; the bound
    // by the number of edges only guards against a mesh that breaks that rule.
    while (out.size() < m_Edges.size()) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(FindEdge(edgeId));
        if (!edge) break;
        const Node* far = FindNode(edge->GetOtherNode(current->m_ID));
        if (!far) break;
        if (start->DistanceToNode(far->m_ID) > maxDistance) break;
        groups.insert(edge->m_GroupID);
        if (static_cast<int>(groups.size()) > maxGroups) break;
        out.push_back(edgeId);
        if (useStopNodes) {
            if (m_Controls.m_IncludeMyoEpsForMedium ? far->TouchesCellType("MyoEps") : far->IsBoundaryNode()) break;
        }
        edgeId = far->GetEdgeAlongDirection(dx, dy, true, edgeId);
        current = far;
    }
    return 1;
}

int CMekonData::ExtendLamellipod(std::vector<int>& edges, const Vector2& direction, double maxDistance,
                                 int maxGroups) const
{
    if (m_Dimension != 1 || edges.empty() || maxGroups < 1) return 0;
    // The group's far end: of its edges' end nodes, the one farthest along the direction (of
    // equal ones the smallest id).
    const Node* end = nullptr;
    double best = 0.0;
    for (int id : edges) {
        const CSEdge* edge = FindEdge(id);
        if (!edge) continue;
        for (unsigned n : {edge->m_Node1, edge->m_Node2}) {
            const Node* node = FindNode(static_cast<int>(n));
            if (!node) continue;
            const double key = node->m_Current[0] * direction.x + node->m_Current[1] * direction.y;
            if (!end || key > best || (key == best && node->m_ID < end->m_ID)) {
                end = node;
                best = key;
            }
        }
    }
    if (!end) return 0;
    // A group that already reaches the tissue's edge (or the stop cells) goes no farther.
    if (m_Controls.m_IncludeMyoEpsForMedium ? end->TouchesCellType("MyoEps") : end->IsBoundaryNode()) return 0;
    std::vector<int> path;
    TraceEdgePathFrom(path, end->m_ID, direction.x, direction.y, maxDistance, true, maxGroups);
    int added = 0;
    for (int id : path) {
        if (std::find(edges.begin(), edges.end(), id) != edges.end()) continue;
        edges.push_back(id);
        ++added;
    }
    return added;
}

std::vector<int> CMekonData::GetEdgesCrossingX(double x) const
{
    std::vector<int> ids;
    for (const auto& [id, edge] : m_Edges) {
        const Node* a = FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = FindNode(static_cast<int>(edge->m_Node2));
        if (!a || !b) continue;
        const double xa = a->m_Current[0], xb = b->m_Current[0];
        if ((xa < x && xb > x) || (xa > x && xb < x)) ids.push_back(id);
    }
    return ids;
}

int CMekonData::GetJunctionAngles(std::vector<std::pair<double, double>>& out) const
{
    for (const auto& [id, node] : m_Nodes) {
        if (!node->HasThreeEdges() || node->IsBoundaryNode()) continue;
        Vector2 u[3];
        bool complete = true;
        for (int s = 0; s < 3 && complete; ++s) {
            const CSEdge* e = FindEdge(node->m_EdgeSlots[s]);
            const Node* other = e ? FindNode(e->GetOtherNode(id)) : nullptr;
            if (other)
                u[s] = UnitTowards(*node, *other);
            else
                complete = false;
        }
        if (!complete) continue;   // a slot naming no edge or node: no angles to give
        out.emplace_back(FoldedOrientation(u[0]), AngleBetween(u[1], u[2]));
        out.emplace_back(FoldedOrientation(u[1]), AngleBetween(u[0], u[2]));
        out.emplace_back(FoldedOrientation(u[2]), AngleBetween(u[0], u[1]));
    }
    return static_cast<int>(out.size());
}

int CMekonData::CountPatchTopology(int& cellPairs, int& junctions, int& reduced, int& nodes)
{
    // A count stores nothing in the model: slots filled only to be shown stay unwritten.
    const bool notWritten = m_NodeEdgeSlotsNotWritten;
    RebuildNodeEdgeLookup();
    m_NodeEdgeSlotsNotWritten = notWritten;
    junctions = 0;
    for (const auto& [id, node] : m_Nodes)
        if (node->HasThreeEdges()) ++junctions;
    nodes = static_cast<int>(m_Nodes.size());
    std::vector<std::int64_t> keys;
    keys.reserve(m_Edges.size());
    for (const auto& [id, edge] : m_Edges)
        if (IsOfType<CSEdge2DA>(edge))
            if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) keys.push_back(e->GetCellPairKey());
    std::sort(keys.begin(), keys.end());
    cellPairs = static_cast<int>(std::unique(keys.begin(), keys.end()) - keys.begin());
    reduced = nodes + static_cast<int>(m_Edges.size()) - junctions;
    return 1;
}
