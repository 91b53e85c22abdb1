// Edits of the whole model on the user's request: deleting elements with the references they
// leave behind, renumbering a cell, splitting edges, truss-material sets, Maxwell trusses on
// every edge and edge-force conditions through selected nodes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/Truss.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/EdgeSplit.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "engine/model/MergedNodeConditions.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

namespace {

// The six values of a truss material in the order of the property set.
double* TrussValue(TrussMaterial& material, int k)
{
    double* values[6] = {&material.m_Tonus,         &material.m_ElasticModulus,   &material.m_Viscosity,
                         &material.m_MaxwellModulus, &material.m_MaxwellViscosity, &material.m_TonusRate};
    return values[k];
}

double* SetValue(CMekonData::TrussPropertySet& set, int k)
{
    double* values[6] = {&set.m_Tonus, &set.m_KKelvin, &set.m_CKelvin, &set.m_KMaxwell, &set.m_CMaxwell,
                         &set.m_TimeCoefficient};
    return values[k];
}

// A Cell2D's edges stop naming it: the side becomes the outside.
void LeaveEdges(CMekonData& model, const Cell2D& cell)
{
    for (int edgeId : cell.m_Edges)
        if (auto* edge = dynamic_cast<CSEdge2DA*>(model.FindEdge(edgeId))) edge->ReplaceCell(cell.m_ID, CSEdge::kNoCell);
}

// Splits, in descending id, the edges present now that `pick` takes. The node slots are
// rebuilt once at the end, as each split would rebuild them (a rebuild after every split walks
// every edge of the model once per edge).
template <class Pick>
void SplitEdgesFromTheTop(CMekonData& model, Pick pick)
{
    std::vector<int> ids;
    for (const auto& [id, edge] : model.m_Edges)
        if (pick(*edge)) ids.push_back(id);
    bool split = false;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        split = SplitEdgeLeavingSlots(model, *it) != CMekonData::kNotFound || split;
    if (split) model.RebuildNodeEdgeLookup();
}

}  // namespace

int CMekonData::CleanUpReferences(bool deleteUnused) { return CleanUpReferences(deleteUnused, nullptr, nullptr); }

int CMekonData::CleanUpReferences(bool deleteUnused, const std::set<int>* usedBefore, std::vector<std::string>* dropped)
{
    for (auto& [id, element] : m_Elements) {
        if (!IsOfType<Cell>(element)) continue;
        auto& cell = static_cast<Cell&>(*element);
        const std::size_t n = std::min(cell.m_NodeIDs.size(), cell.m_Neighbours.size());
        for (std::size_t i = 0; i < n; ++i)
            if (cell.m_Neighbours[i] != Cell::kMedium && !FindElement(cell.m_Neighbours[i]))
                cell.m_Neighbours[i] = Cell::kMedium;
    }
    for (auto& [id, edge] : m_Edges) {
        // The edges of a sheet in space (Edge2DXYZ) border their cells as a plane tissue's do.
        auto* found = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!found) continue;
        auto& e = *found;
        // A periodic side names no element by design: it stays.
        for (int* cell : {&e.m_Cell1, &e.m_Cell2})
            if (*cell < CSEdge::kNoCell && *cell != Cell2D::kPeriodicSide && !FindElement(*cell))
                *cell = CSEdge::kNoCell;
    }
    // An edge whose truss was deleted carries none: a link left naming it would name nothing
    // in the saved model.
    for (auto& [id, edge] : m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
            e && e->m_AssocTrussID != CSEdge::kUnset &&
            (e->m_AssocTrussID > static_cast<unsigned>(std::numeric_limits<int>::max()) ||
             !dynamic_cast<const Truss*>(FindElement(static_cast<int>(e->m_AssocTrussID)))))
            e->m_AssocTrussID = CSEdge::kUnset;
    if (deleteUnused) DeleteUnusedNodesAndEdges(usedBefore, dropped);
    return 1;
}

int CMekonData::DeleteSelectedElements(std::vector<std::string>* dropped)
{
    std::vector<int> selected;
    for (const auto& [id, element] : m_Elements)
        if (element->m_Selected) selected.push_back(id);
    const std::set<int> usedBefore = NodesElementsUse();
    for (int id : selected) {
        Element* element = FindElement(id);
        if (!element) continue;   // a sub-triangle that went with its cell
        if (IsOfType<Cell>(element)) {
            // The hold the cell put on its centroid node goes with the node.
            auto& cell = static_cast<Cell&>(*element);
            if (!cell.m_CentroidConditionName.empty()) DeleteBoundaryCondition(cell.m_CentroidConditionName);
            cell.DeleteCentroidNode();
        }
        // A cell of a sheet in space (Cell2DXYZ) leaves its edges as a plane cell does.
        if (auto* cell = dynamic_cast<Cell2D*>(element)) LeaveEdges(*this, *cell);
        DeleteElement(id);
    }
    return CleanUpReferences(true, &usedBefore, dropped);
}

int CMekonData::DeleteElements(const std::vector<int>& ids, std::vector<std::string>* dropped)
{
    const std::set<int> usedBefore = NodesElementsUse();
    for (int id : ids) {
        Element* element = FindElement(id);
        if (!element) continue;
        if (auto* cell = dynamic_cast<Cell2D*>(element)) LeaveEdges(*this, *cell);
        DeleteElement(id);
    }
    return CleanUpReferences(true, &usedBefore, dropped);
}

int CMekonData::ReplaceCellID(int oldId, int newId, int red, int green, int blue)
{
    if (FindElement(newId)) {
        m_LastError = korvo::Format("The id %d is taken already; cell %d keeps its id.", newId, oldId);
        return -1;
    }
    Element* old = FindElement(oldId);
    if (!old || !IsOfType<Cell2D>(old)) {
        m_LastError = korvo::Format("No Cell2D %d in the model; no cell was renumbered.", oldId);
        return 0;
    }
    if (!AddElement(Cell2D::kTypeCode, newId)) return 0;
    auto* cell = static_cast<Cell2D*>(FindElement(newId));
    *cell = *static_cast<const Cell2D*>(old);
    cell->SetColor(red, green, blue);
    cell->m_ID = newId;
    for (int edgeId : cell->m_Edges)
        if (auto* edge = dynamic_cast<CSEdge2DA*>(FindEdge(edgeId))) edge->ReplaceCell(oldId, newId);
    // The outputs that name the cell follow it: left on the old id they would write
    // placeholders at every step.
    const std::string oldText = std::to_string(oldId);
    std::vector<std::string>& arguments = m_Controls.m_OutputArguments;
    for (std::size_t k = 0; k < m_Controls.m_OutputTypes.size() && k < arguments.size(); ++k)
        if (OutputVariables::ArgumentIsElementId(m_Controls.m_OutputTypes[k]) && arguments[k] == oldText)
            arguments[k] = std::to_string(newId);
    DeleteElement(oldId);
    return 1;
}

int CMekonData::SelectMediumElements()
{
    RebuildNodeEdgeLookup();
    for (auto& [id, element] : m_Elements)
        if (IsOfType<Cell2D>(element) && static_cast<Cell2D&>(*element).HasBoundaryNode())
            element->m_Selected = true;
    return 1;
}

void CMekonData::DivideAllEdges()
{
    SplitEdgesFromTheTop(*this, [](const CSEdge&) { return true; });
}

void CMekonData::DivideWoundEdges()
{
    SplitEdgesFromTheTop(*this, [](const CSEdge& edge) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(&edge);
        return e && e->BordersWoundCell(true);
    });
}

int CMekonData::RemoveIntermediateNodes(MergedNodeConditions* said)
{
    RebuildNodeEdgeLookup();
    MusicalCell2D topology(*this);
    MergedNodeConditions own;
    MergedNodeConditions& conditions = said ? *said : own;
    std::set<int> refused;   // an exchange refused once is refused again: never loop on it
    int count = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [id, edge] : m_Edges) {
            if ((!IsOfType<CSEdge2DA>(edge) && !IsOfType<CSEdge2DXYZ>(edge)) || refused.count(id)) continue;
            const Node* a = FindNode(static_cast<int>(edge->m_Node1));
            const Node* b = FindNode(static_cast<int>(edge->m_Node2));
            if (a && b && a->HasThreeEdges() && b->HasThreeEdges()) continue;
            // The end pairs of the edge and of its periodic image: a collapse merges one end
            // of a pair into the other.
            std::vector<std::pair<int, int>> ends{{static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)}};
            if (const int image = static_cast<const CSEdge2DA&>(*edge).m_Periodic; image >= 0)
                if (const CSEdge* other = FindEdge(image))
                    ends.emplace_back(static_cast<int>(other->m_Node1), static_cast<int>(other->m_Node2));
            if (topology.ExchangeNeighbours(id, 1000.0, 1000.0) < 0) {
                refused.insert(id);
                continue;
            }
            for (const auto& [first, second] : ends) {
                const bool firstGone = !FindNode(first), secondGone = !FindNode(second);
                if (firstGone && !secondGone) MoveConditionsToMergedNode(*this, first, second, conditions);
                else if (secondGone && !firstGone) MoveConditionsToMergedNode(*this, second, first, conditions);
            }
            ++count;
            changed = true;
            break;   // the exchange may have changed any edge: start again at the first
        }
    }
    if (!conditions.Empty()) NumberConstraintEquations();
    return count;
}

int CMekonData::GetCommonTrussProperties(const std::vector<std::string>& names, TrussPropertySet& set) const
{
    if (names.empty()) return 0;
    bool first = true;
    for (const std::string& name : names) {
        const auto found = m_Materials.find(name);
        auto* material = found == m_Materials.end() ? nullptr : dynamic_cast<TrussMaterial*>(found->second.get());
        if (!material) continue;
        for (int k = 0; k < 6; ++k) {
            if (first) {
                *SetValue(set, k) = *TrussValue(*material, k);
                set.m_Flags[k] = true;
            } else if (*TrussValue(*material, k) != *SetValue(set, k)) {
                set.m_Flags[k] = false;
            }
        }
        first = false;
    }
    return 1;
}

int CMekonData::ApplyTrussProperties(const std::vector<std::string>& names, const TrussPropertySet& set)
{
    if (names.empty()) return 0;
    TrussPropertySet values = set;
    // A value that would not be finite (an increment whose sum overflows) changes nothing: no
    // model file holds it.
    auto truss = [this](const std::string& name) -> TrussMaterial* {
        const auto found = m_Materials.find(name);
        return found == m_Materials.end() ? nullptr : dynamic_cast<TrussMaterial*>(found->second.get());
    };
    for (const std::string& name : names) {
        auto* material = truss(name);
        if (!material) continue;
        for (int k = 0; k < 6; ++k) {
            if (!set.m_Flags[k]) continue;
            const double value = set.m_Increment ? *TrussValue(*material, k) + *SetValue(values, k) : *SetValue(values, k);
            if (!std::isfinite(value)) return -1;
        }
    }
    for (const std::string& name : names) {
        auto* material = truss(name);
        if (!material) continue;
        for (int k = 0; k < 6; ++k) {
            if (!set.m_Flags[k]) continue;
            double& value = *TrussValue(*material, k);
            value = set.m_Increment ? value + *SetValue(values, k) : *SetValue(values, k);
        }
    }
    return 1;
}

void CMekonData::AddMaxwellTrussesToAllEdges()
{
    SaveInitialConfiguration();
    for (const char* name : {"ECCell2", "ECCell1"}) {
        const auto control = m_ElementControls.find(name);
        if (control == m_ElementControls.end()) continue;
        if (auto* cellControl = dynamic_cast<ECCell*>(control->second.get())) cellControl->m_MinLength = 0.0;
    }
    std::vector<int> edgeIds;
    for (const auto& [id, edge] : m_Edges) edgeIds.push_back(id);
    for (int id : edgeIds) AttachTrussToEdge(id, "TR1");
    if (!m_Materials.count("TR1")) {
        AddMaterial(0, "TR1", 0.0, 0.0);
        auto& material = static_cast<TrussMaterial&>(*m_Materials.at("TR1"));
        material.m_MaxwellModulus = 100.0;
        material.m_MaxwellViscosity = 1000.0;
    }
}

int CMekonData::CreateEdgeForceFromSelectedNodes(const std::string& name)
{
    std::vector<int> nodes;
    for (const auto& [id, node] : m_Nodes)
        if (node->m_Selected) nodes.push_back(id);
    if (nodes.size() < 3) return -1;
    const std::string conditionName =
        name.empty() ? korvo::Format("EdgeF%d_%d", nodes.front(), nodes.back()) : name;
    // The condition map keeps a condition already under that name: the new one would not be
    // made, yet the elements on its nodes would go, or an earlier edge force would lose its
    // nodes. Nothing changes instead.
    if (m_BoundaryConditions.count(conditionName)) {
        m_LastError = korvo::Format("a condition named \"%s\" exists already; no edge force was made",
                                    conditionName.c_str());
        return 0;
    }
    // Edge conditions follow their nodes through the one number each node carries, so that
    // they keep them when topology changes replace nodes. A node another condition numbers
    // already would be taken from it (its record would lose the node unsaid), or would lead
    // this one to that condition's nodes. Only a corner node (an end or main node, numbered
    // from 101) can be shared, and here only as the main node, the smallest id.
    NumberConstraintEquations();
    for (int id : nodes) {
        const Node* node = FindNode(id);
        const int number = node ? node->m_ConstraintNumber : 0;
        if (number == 0 || (id == nodes.front() && number >= 101)) continue;
        std::string holder;
        for (const auto& [other, condition] : m_BoundaryConditions) {
            std::vector<int> named;
            condition->AddNamedNodes(named);
            if (std::find(named.begin(), named.end(), id) == named.end()) continue;
            const bool follows = dynamic_cast<const BCEdgeChain*>(condition.get()) ||
                                 dynamic_cast<const BCEdgeF*>(condition.get()) ||
                                 dynamic_cast<const BCCorner*>(condition.get());
            if (holder.empty() || follows) holder = other;
            if (follows) break;
        }
        m_LastError = korvo::Format(
            "node %d belongs to the condition \"%s\" already, which follows it by the one number a node "
            "carries (nodes may share only a corner, and only as the edge force's main node, its smallest "
            "id); no edge force was made",
            id, holder.empty() ? "?" : holder.c_str());
        return 0;
    }
    AddBoundaryCondition(BoundaryCondition::kEdgeF, conditionName);
    if (auto* condition = dynamic_cast<BCEdgeF*>(m_BoundaryConditions[conditionName].get())) {
        condition->m_MainNodeID = nodes.front();
        condition->m_NodeIDs.assign(nodes.begin() + 1, nodes.end());
    }
    NumberConstraintEquations();

    // Elements lying wholly on the condition's nodes give way to it. One whose node list is
    // still empty (a Cell2D not yet rebuilt from its edges) lies on nothing and stays.
    const std::set<int> onCondition(nodes.begin(), nodes.end());
    std::vector<int> doomed;
    for (const auto& [id, element] : m_Elements) {
        if (element->m_NodeIDs.empty()) continue;
        bool all = true;
        for (int node : element->m_NodeIDs) all = all && onCondition.count(node) > 0;
        if (all) doomed.push_back(id);
    }
    for (int id : doomed) DeleteElement(id);
    return CleanUpReferences(false);
}
