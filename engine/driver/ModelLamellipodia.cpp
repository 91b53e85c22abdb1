// Lamellipodia: of two-dimensional cells (the cells typed "Migrate" and the population rule of
// the run controls' "Lamellipodia" record) and between three-dimensional cells.

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/driver/StepCount.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

CSEdge2DA* Edge2D(CMekonData& model, int id) { return korvo::DownCast<CSEdge2DA>(model.FindEdge(id)); }

int LivingLamellipodEdges(const CMekonData& model)
{
    if (model.m_pOutputVariables) return model.m_pOutputVariables->CountPseudopods();
    int count = 0;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = korvo::DownCast<const CSEdge2DA>(edge.get()); e && e->m_Lamellipod) ++count;
    return count;
}

// The edges of an edge's group (CMekonData::GetEdgesOfGroup, ascending ids); an edge not yet
// given a group stands alone. From the second question on the groups are looked up in a table
// gathered once: a pass asks for a group per new lamellipod, and a search of the whole edge
// map each time would make the pass grow with the square of the tissue. Making lamellipodia
// changes no group.
class EdgeGroups {
public:
    explicit EdgeGroups(const CMekonData& model) : m_Model(model) {}

    std::vector<int> Of(int edgeId)
    {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(m_Model.FindEdge(edgeId));
        if (!edge) return {};
        if (edge->m_GroupID == CSEdge2DA::kUnset) return {edgeId};
        if (!m_Built && !m_Asked) {
            // One question is answered by one walk; the table pays from the second on.
            m_Asked = true;
            std::vector<int> ids;
            m_Model.GetEdgesOfGroup(edgeId, ids);
            return ids;
        }
        if (!m_Built) {
            // (group, edge id) of every 2D edge, sorted: a group's edges lie together in
            // ascending id order.
            m_Groups.reserve(m_Model.m_Edges.size());
            for (const auto& [id, e] : m_Model.m_Edges)
                if (const auto* e2 = dynamic_cast<const CSEdge2DA*>(e.get())) m_Groups.emplace_back(e2->m_GroupID, id);
            std::sort(m_Groups.begin(), m_Groups.end());
            m_Built = true;
        }
        const auto first = std::lower_bound(m_Groups.begin(), m_Groups.end(), std::make_pair(edge->m_GroupID, INT_MIN));
        std::vector<int> ids;
        for (auto it = first; it != m_Groups.end() && it->first == edge->m_GroupID; ++it) ids.push_back(it->second);
        return ids;
    }

private:
    const CMekonData& m_Model;
    std::vector<std::pair<unsigned, int>> m_Groups;
    bool m_Asked = false;
    bool m_Built = false;
};

// Unit vector along the edge pointing away from the cell: from its end on the cell to its
// other end (from the end nearer the cell's node centroid when neither end is the cell's).
Vector2 AwayFromCell(const CMekonData& model, const Cell2D& cell, int edgeId)
{
    const CSEdge* edge = model.FindEdge(edgeId);
    const Node* a = edge ? model.FindNode(static_cast<int>(edge->m_Node1)) : nullptr;
    const Node* b = edge ? model.FindNode(static_cast<int>(edge->m_Node2)) : nullptr;
    if (!a || !b) return {};
    const auto onCell = [&](const Node* n) {
        return std::find(cell.m_NodeIDs.begin(), cell.m_NodeIDs.end(), n->m_ID) != cell.m_NodeIDs.end();
    };
    Vector2 along = b->GetXY() - a->GetXY();
    if (onCell(b) && !onCell(a)) {
        along = a->GetXY() - b->GetXY();
    } else if (!onCell(a)) {
        const Vector2 centre = cell.GetNodeCentroid();
        const Vector2 mid = (a->GetXY() + b->GetXY()) * 0.5;
        if (along.Dot(mid - centre) < 0.0) along = a->GetXY() - b->GetXY();
    }
    const double length = along.Length();
    return length > 0.0 ? along / length : Vector2();
}

bool IsRealEdge(int id) { return id > 0 && id != Cell2D::kNone; }

// How far an extension of a short lamellipod may reach: in effect, no limit.
constexpr double kExtendDistance = 1000000.0;

struct Candidate {
    int cell;
    int edge;
};

}  // namespace

int Model::MakeLamellipod(Cell2D& cell, int edgeId, double strength)
{
    return MakeLamellipodOnEdges(cell, EdgeGroups(*m_pModel).Of(edgeId), strength);
}

int Model::MakeLamellipodOnEdges(Cell2D& cell, const std::vector<int>& edges, double strength)
{
    CMekonData& model = *m_pModel;
    int already = 0;
    for (int id : edges) {
        CSEdge2DA* edge = Edge2D(model, id);
        if (!edge) continue;
        if (edge->m_Lamellipod) {
            ++already;
            continue;
        }
        ++cell.m_LamellipodSource;
        edge->m_LamellipodAge = 0.0;
        edge->m_Lamellipod = true;
        edge->m_LamellipodSourceCell = static_cast<unsigned>(cell.m_ID);
        edge->m_LamellipodSourceType = cell.m_CellType;
        const double length = edge->GetLength();
        edge->m_LamellipodStartLength = length;
        if (strength >= 0.0) edge->m_Strength = strength;
        if (model.m_pOutputVariables) {
            ++model.m_pOutputVariables->NumCreatedPseudopods;
            model.m_pOutputVariables->TotalPseudopodLength += length;
        }
        Log(korvo::Format("Creating Lamellipod from Cell %d, in Edge %d,\tLength = %f\n", cell.m_ID, id, length));
    }
    return already;
}

double LamellipodSortFactor(CMekonData& model, const Cell2D& cell, int edgeId)
{
    if (cell.m_CellType != "Dark") return 1.0;
    // A lamellipod on the edge pushes the cell in between the two cells at the edge's ends
    // (the cells across its neighbouring edges, C at one end and D at the other); the two
    // sides of the edge cannot both be "Light", as one of them is the cell itself.
    int A = 0, C = 0, B = 0, D = 0, AC = 0, CB = 0, DB = 0, AD = 0;
    MusicalCell2D(model).GetEdgeNeighbourhood(edgeId, A, C, B, D, AC, CB, DB, AD);
    auto typeOf = [&](int cellId) {
        const auto* other = korvo::DownCast<const Cell2D>(model.FindElement(cellId));
        return other ? other->m_CellType : std::string();
    };
    return typeOf(C) == "Light" && typeOf(D) == "Light" ? 4.0 : 1.0;
}

int Model::CreateLamellipodia()
{
    CMekonData& model = *m_pModel;
    if (model.m_Dimension != 1) return -1;
    ControlParameters& c = model.m_Controls;

    EdgeGroups groups(model);
    // Migrating cells push to +x at every pass, whatever the rate.
    for (auto& [id, element] : model.m_Elements) {
        if (id == Cell2D::kNone) continue;
        auto* cell = korvo::DownCast<Cell2D>(element.get());
        if (!cell || cell->m_CellType != "Migrate" || cell->m_LamellipodSource > 0) continue;
        const int edge = cell->GetEdgeInDirection(Vector2(1.0, 0.0));
        if (IsRealEdge(edge)) MakeLamellipodOnEdges(*cell, groups.Of(edge), -1.0);
    }

    if (!(c.m_LamRate > 0.0)) return -1;
    if (model.m_FirstStep && !m_RandomResumed) korvo::CrtSrand(static_cast<unsigned int>(c.m_LamValue2));
    if (c.m_LamValue3 <= 0.0) {
        c.m_LamValue3 = 0.0;
        c.m_LamValue4 = 0;
    }
    double due = 0.0;
    if (c.m_LamConstantLiving < 1) {
        const int normal = model.CountCells(false, true, "Normal");
        const double tau = normal > 0 && model.m_pOutputVariables ? model.CalculateTauRatio() : 0.0;
        due = model.m_CurrentStep * (normal * c.m_LamRate) * tau;
    } else {
        due = c.m_LamConstantLiving - LivingLamellipodEdges(model);
    }
    c.m_LamValue3 += DueAmount(due);
    int k = TakeDue(c.m_LamValue3, c.m_LamValue4);
    if (k < 1) return 0;

    // Candidates by weight; of equal weights the first stays.
    const EngineUtil util;
    std::map<double, Candidate> table;
    for (auto& [id, element] : model.m_Elements) {
        auto* cell = korvo::DownCast<Cell2D>(element.get());
        if (!cell) continue;   // only cells make lamellipodia
        if (c.m_LamRegion) {
            const Vector2 centre = cell->GetNodeCentroid();
            const double* r = c.m_LamRegionValues;
            if (!(centre.x >= r[0] && centre.x <= r[1] && centre.y >= r[2] && centre.y <= r[3])) continue;
        }
        double w = util.RandomUniform(0.0, 1.0);
        if (c.m_LamCellTypeOn && cell->m_CellType != c.m_LamCellType) continue;
        if (cell->m_LamellipodSource > 0) continue;
        if (c.m_LamRegion && cell->HasBoundaryNode()) continue;
        int edgeId = -1;
        Vector2 radial;
        if (c.m_LamDirected)
            edgeId = cell->GetEdgeInDirection(Vector2(c.m_LamDirection[0], c.m_LamDirection[1]));
        else if (c.m_LamRadialDirected)
            edgeId = cell->GetRadialDirection(radial) ? cell->GetEdgeInDirection(radial) : -1;
        else
            edgeId = cell->GetRandomEdge();
        CSEdge2DA* edge = IsRealEdge(edgeId) ? Edge2D(model, edgeId) : nullptr;
        if (!edge) continue;
        if (c.m_LamSortByType > 0.0) w *= LamellipodSortFactor(model, *cell, edgeId);
        if (c.m_LamOldestFirst) w += cell->m_Age;
        // An edge that already pulls takes the cell out before its priority is spent: the
        // priority waits for a pass in which the cell can make its lamellipod. A cell refused
        // for the type across its edge has had its turn.
        if (edge->m_Lamellipod) continue;
        bool accepted = true;
        if (c.m_LamBetweenType)
            accepted = edge->SeparatesCellTypes(c.m_LamBetweenCellType, c.m_LamBetweenCellType);
        if (c.m_PriorityLamellipod && id == c.m_Priority) {
            w = 1000.0;
            c.m_PriorityLamellipod = false;
        }
        if (accepted) table.try_emplace(w, Candidate{id, edgeId});
    }
    if (table.empty()) {
        if (!c.m_LamCellTypeOn) Log("Not enough free Cells to Generate Lamellipodia...\n");
        return -1;
    }

    int picks = 0;
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        k = std::min(k, static_cast<int>(table.size()));
        if (picks >= k) break;
        ++picks;
        auto* cell = korvo::DownCast<Cell2D>(model.FindElement(it->second.cell));
        if (!cell) continue;
        std::vector<int> group = groups.Of(it->second.edge);
        // A short lamellipod reaches on along its edge, away from the cell, over further groups.
        if (c.m_LamExtendShorterThan && model.GetEdgesLength(group) < c.m_LamExtendLength)
            model.ExtendLamellipod(group, AwayFromCell(model, *cell, it->second.edge), kExtendDistance,
                                   c.m_LamMaxEdgeGroups);
        double strength = c.m_LamValue5;
        if (c.m_LamStdDevOn) {
            strength = std::max(1.0, strength + util.RandomGaussian(c.m_LamStdDev));
            Log(korvo::Format("Lamellipod Strength = %f, cell %d\n", strength, cell->m_ID));
        }
        if (cell->m_LamellipodSource <= 0) k += MakeLamellipodOnEdges(*cell, group, strength);
    }
    return 1;
}

int Model::CreateLamellipodiaBetweenCells()
{
    CMekonData& model = *m_pModel;
    if (model.m_Dimension != 5) return -1;
    ControlParameters& c = model.m_Controls;
    if (!(c.m_LamRate > 0.0)) return -1;
    if (model.m_FirstStep && !m_RandomResumed) korvo::CrtSrand(static_cast<unsigned int>(c.m_LamValue2));
    if (c.m_LamValue3 <= 0.0) {
        c.m_LamValue3 = 0.0;
        c.m_LamValue4 = 0;
    }
    const double due = c.m_LamConstantLiving < 1 ? model.m_CurrentStep * c.m_LamRate
                                                 : c.m_LamConstantLiving - LivingLamellipodEdges(model);
    c.m_LamValue3 += DueAmount(due);
    const int k = TakeDue(c.m_LamValue3, c.m_LamValue4);
    if (k < 1) return 0;

    // Every "Green" cell by a random weight; of equal weights the first stays.
    const EngineUtil util;
    std::map<double, int> table;
    for (auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell3D>(element)) continue;   // the cells' many tetrahedra are passed over cheaply
        const auto* cell = korvo::DownCast<Cell3D>(element.get());
        if (!cell || cell->m_CellType != "Green") continue;
        table.try_emplace(util.RandomUniform(0.0, 1.0), id);
    }
    if (table.empty()) return 1;

    // The smallest weights first, one pick per cell. An edge that already pulls starts again
    // from now, towards the cell across it now. A cell without an edge leaving it forwards (at
    // the tissue's +x side) has nothing to pull on: it makes none and leaves the pick to the
    // next one.
    int made = 0;
    for (auto it = table.begin(); it != table.end() && made < k; ++it) {
        auto* cell = korvo::DownCast<Cell3D>(model.FindElement(it->second));
        if (!cell) continue;
        int edgeId = CMekonData::kNotFound, target = -1;
        cell->GetEdgeInDirection(1.0, 0.0, 0.0, edgeId, target);
        auto* edge = korvo::DownCast<CSEdge3DA>(model.FindEdge(edgeId));
        if (!edge) continue;
        edge->m_LamellipodActive = true;
        edge->m_LamellipodSourceCell = cell->m_ID;
        edge->m_LamellipodTargetCell = target;
        edge->m_LamellipodStart = c.m_ActiveTime;
        edge->m_LamellipodDuration = util.RandomUniform(10.0, 15.0);
        Log(korvo::Format("Creating Lamellipod from Cell %d, in Edge %d, to Cell %d\n", cell->m_ID, edgeId, target));
        if (target >= 0 && target < CSEdge::kNoCell)
            if (auto* other = korvo::DownCast<Cell3D>(model.FindElement(target))) other->m_CellType = "Blue";
        if (model.m_pOutputVariables) ++model.m_pOutputVariables->NumCreatedPseudopods;
        ++made;
    }
    return 1;
}
