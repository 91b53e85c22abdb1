#include <algorithm>
#include <cmath>
#include <string>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

// Topology repairs of a Cell2D: moving a separated chain of edges into a new cell, and
// peeling a boundary node off the cell.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

void Cell2D::SplitDisconnectedCell()
{
    if (m_Edges.empty() || !m_pOwner) return;
    const int n = static_cast<int>(m_Edges.size());

    // A break is a position whose edge shares no node with the edge before it (cyclic).
    int first = -1, last = -1;
    for (int i = 0; i < n && last < 0; ++i) {
        const int j = i == 0 ? n - 1 : i - 1;
        const CSEdge2DA* a = FindEdge2D(m_Edges[static_cast<std::size_t>(j)]);
        const CSEdge2DA* b = FindEdge2D(m_Edges[static_cast<std::size_t>(i)]);
        if (!a || !b) {
            Log(korvo::Format("Cell2D %d lists edge %d, which is not a two-dimensional edge of the model: the cell "
                              "is not split\n",
                              m_ID, m_Edges[static_cast<std::size_t>(a ? i : j)]));
            return;
        }
        if (a->GetCommonNode(*b) != kNone) continue;
        if (first < 0) first = i;
        else last = i - 1;
    }
    if (first < 0 || last < 0) return;   // one closed loop, or a single break

    const int newId = m_pOwner->GetNextElementID();
    // A surface cell splits into surface cells.
    if (!m_pOwner->AddElement(IsOfType<Cell2DXYZ>(*this) ? Cell2DXYZ::kTypeCode : Cell2D::kTypeCode, newId)) return;
    auto* cell = static_cast<Cell2D*>(m_pOwner->FindElement(newId));
    cell->m_MaterialName = m_MaterialName;
    cell->m_ControlName = m_ControlName;
    cell->SetColor(m_Color[0], m_Color[1], m_Color[2]);
    cell->m_CellType = m_CellType;
    cell->m_Thickness = m_Thickness;
    cell->m_GrowthRate = m_GrowthRate;
    cell->m_MaterialType = m_MaterialType;

    for (int k = first; k <= last; ++k) {
        const int id = m_Edges[static_cast<std::size_t>(k)];
        cell->m_Edges.push_back(id);
        FindEdge2D(id)->ReplaceCell(m_ID, newId);
    }
    m_Edges.erase(m_Edges.begin() + first, m_Edges.begin() + last + 1);
    SetNodesFromEdges();
    cell->SetNodesFromEdges();
}

int Cell2D::DetachNode(int edgeId, int nodeId, double splitDistance, double liftDistance)
{
    CSEdge2DA* e = FindEdge2D(edgeId);
    if (!e || !m_pOwner) {
        Log(korvo::Format("Cell2D %d: edge %d is not in the model; node %d is not detached\n", m_ID, edgeId, nodeId));
        return 0;
    }
    const int o = e->GetOtherNode(nodeId);
    Node* node = m_pOwner->FindNode(nodeId);
    const Node* other = o == kNone ? nullptr : m_pOwner->FindNode(o);
    if (!HasEdge(edgeId) || !node || !other) {
        Log(korvo::Format("Cell2D %d: node %d is not an end of its edge %d; the node is not detached\n", m_ID, nodeId,
                          edgeId));
        return 0;
    }
    // The new edge joins this cell's loop only: a cell on the other side would be left open.
    if (static_cast<unsigned>(e->GetOtherCell(m_ID)) < kNoCell) {
        Log(korvo::Format("Cell2D %d: edge %d is shared with cell %d, not on the tissue boundary; node %d is not "
                          "detached\n",
                          m_ID, edgeId, e->GetOtherCell(m_ID), nodeId));
        return 0;
    }
    const double x1 = node->m_Current[0], y1 = node->m_Current[1];
    const double dx = other->m_Current[0] - x1, dy = other->m_Current[1] - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) {
        Log(korvo::Format("Cell2D %d: edge %d has length 0; node %d is not detached\n", m_ID, edgeId, nodeId));
        return 0;
    }

    const bool atStart = e->GetStartNodeForCell(m_ID) == nodeId;
    const int n = m_pOwner->AddNode(x1 + splitDistance * dx / length, y1 + splitDistance * dy / length);

    // The node moves towards the horizontal midline of the tissue's box (up when on it).
    double yMin = y1, yMax = y1;
    for (const auto& [id, p] : m_pOwner->m_Nodes) {
        yMin = std::min(yMin, p->m_Current[1]);
        yMax = std::max(yMax, p->m_Current[1]);
    }
    node->SetXY(x1, (yMin + yMax) / 2 < y1 ? y1 - liftDistance : y1 + liftDistance);

    // A truss along the edge is looked up before the edge changes, as the edge takes its own
    // associated truss along when its node is replaced.
    int trussId = kNone;
    const bool hadTruss = m_pOwner->FindTrussBetweenNodes(nodeId, o, trussId);

    const int f = m_pOwner->GetNextEdgeID();
    m_pOwner->AddEdge(CSEdge2DA::kTypeCode, f, atStart ? nodeId : n, atStart ? n : nodeId);
    CSEdge2DA* fe = FindEdge2D(f);
    fe->m_Age = 0.0;
    fe->m_Cell1 = m_ID;
    fe->m_Cell2 = e->GetOtherCell(m_ID);
    fe->m_Orientation = 0;
    e->ReplaceNode(nodeId, n);
    // The loop stays closed: ... f, e ... runs nodeId -> n -> o; f goes beside the list
    // neighbour that ends at nodeId, whichever way the list runs (a list may run against the
    // cell's walk).
    InsertEdgeBesideNode(edgeId, nodeId, f, atStart);
    SetNodesFromEdges();
    m_pOwner->RebuildNodeEdgeLookup();

    if (hadTruss) {
        if (auto* truss = dynamic_cast<Truss*>(m_pOwner->FindElement(trussId)); truss && truss->ConnectsNodes(nodeId, o))
            truss->ReplaceNode(nodeId, n);
        m_pOwner->CreateSideTrusses();
    }
    // The plates that held the node now hold the new one at its old place.
    for (auto& [name, condition] : m_pOwner->m_BoundaryConditions)
        if (auto* plate = ConditionAs<BCFace3D>(condition.get())) plate->ReplaceNode(nodeId, n);
    return 1;
}
