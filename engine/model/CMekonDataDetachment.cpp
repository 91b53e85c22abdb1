// Corner tension and detachment of a strip of cells ("VarnDetach").

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

namespace {

constexpr int kOutside = 10000001;

int TrussMark(const CMekonData& model, int edgeId)
{
    const auto* e = korvo::DownCast<const CSEdge2DA>(model.FindEdge(edgeId));
    return e ? e->m_TrussMark : 0;
}

bool Exists(const CMekonData& model, int edgeId) { return edgeId != kOutside && model.FindEdge(edgeId) != nullptr; }

int OtherEnd(const CSEdge2DA& edge, int node)
{
    return static_cast<int>(static_cast<int>(edge.m_Node1) == node ? edge.m_Node2 : edge.m_Node1);
}

}  // namespace

int Cell2D::SmoothDetach(int edgeId, int cornerNodeId, double value)
{
    const auto* edge = korvo::DownCast<const CSEdge2DA>(m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr);
    Node* corner = m_pOwner ? m_pOwner->FindNode(cornerNodeId) : nullptr;
    if (!edge || !corner ||
        (static_cast<int>(edge->m_Node1) != cornerNodeId && static_cast<int>(edge->m_Node2) != cornerNodeId))
        return 0;
    const Node* other = m_pOwner->FindNode(OtherEnd(*edge, cornerNodeId));
    if (!other) return 0;
    const double dx = other->m_Current[0] - corner->m_Current[0], dy = other->m_Current[1] - corner->m_Current[1];
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0)) return 1;
    corner->SetXY(corner->m_Current[0] + value * dx / length, corner->m_Current[1] + value * dy / length);
    return 1;
}

int Cell2D::RivetDetach(int edgeId, int cornerNodeId, double first, double second)
{
    return DetachNode(edgeId, cornerNodeId, first, second);
}

int CMekonData::CheckCornerDetachment()
{
    ControlParameters& c = m_Controls;
    MessageLog* log = MessageLog::Instance();
    // The quadrants: the middle of the nodes' box.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const auto& [id, node] : m_Nodes) {
        minX = std::min(minX, node->m_Current[0]);
        maxX = std::max(maxX, node->m_Current[0]);
        minY = std::min(minY, node->m_Current[1]);
        maxY = std::max(maxY, node->m_Current[1]);
    }
    const double midX = (minX + maxX) / 2.0, midY = (minY + maxY) / 2.0;
    enum { T, NextT, V, NextV, W, NextW };
    double(&table)[6][4] = c.m_DetachTables;

    MusicalCell2D topology(*this);
    int rivets = 0;
    std::vector<int> ids;
    ids.reserve(m_Edges.size());
    for (const auto& [id, edge] : m_Edges) ids.push_back(id);
    for (const int id : ids) {
        const auto* E = korvo::DownCast<const CSEdge2DA>(FindEdge(id));
        if (!E || E->m_EdgeType != 0) continue;
        if (E->m_TrussMark < 2) continue;
        int s = 0, P = 0, q = 0, N = 0, Ep = 0, Gp = 0, Gn = 0, En = 0;
        topology.GetEdgeNeighbourhood(id, s, P, q, N, Ep, Gp, Gn, En);
        if (s != kOutside && q != kOutside) continue;
        const int A = E->GetStartNodeForCell(q), B = E->GetEndNodeForCell(q);
        int J = 0, corner = 0;
        if (P != kOutside && P < kOutside && Exists(*this, Ep) && TrussMark(*this, Ep) <= 1) {
            J = Ep;
            corner = B;
        } else if (P == kOutside && Exists(*this, Gp) && TrussMark(*this, Gp) <= 1) {
            J = Gp;
            corner = B;
        } else if (N == kOutside && Exists(*this, Gn) && TrussMark(*this, Gn) <= 1) {
            J = Gn;
            corner = A;
        } else if (N != kOutside && N < kOutside && Exists(*this, En) && TrussMark(*this, En) <= 1) {
            J = En;
            corner = A;
        } else {
            continue;
        }
        const auto* side = korvo::DownCast<const CSEdge2DA>(FindEdge(J));
        const Node* C = FindNode(corner);
        if (!side || !C) continue;
        const Node* F = FindNode(OtherEnd(*side, corner));
        if (!F) continue;
        const double dx = F->m_Current[0] - C->m_Current[0], dy = F->m_Current[1] - C->m_Current[1];
        // A vertical side edge stands at 90 degrees.
        const double theta = dx == 0.0 ? (dy == 0.0 ? 0.0 : M_PI / 2.0) : std::fabs(std::atan(dy / dx));
        double tension = side->GetEdgePropertyForCells(side->m_Cell1, side->m_Cell2);
        int truss = 0;
        if (FindTrussBetweenNodes(static_cast<int>(side->m_Node1), static_cast<int>(side->m_Node2), truss))
            if (const auto* t = korvo::DownCast<const Truss>(FindElement(truss))) tension += t->m_InternalForce;
        const int K = static_cast<int>(std::trunc(2.0 * std::sin(theta) * tension));
        if (c.m_DetachOutputValues[0] == 1) {
            const auto m = static_cast<unsigned>(std::trunc(100.0 * c.m_ActiveTime));
            if (m % 100 == 0) log->Write(korvo::Format("Current Tension at Corner: %d\n", K));
        }
        const bool upper = C->m_Current[1] > midY, left = C->m_Current[0] <= midX;
        const int k = upper ? (left ? 0 : 1) : (left ? 2 : 3);
        // Signed: a compressive side edge pulls nothing off.
        if (!(K > static_cast<int>(std::trunc(table[T][k])))) continue;
        if (c.m_DetachOutputValues[1] == 1 && c.m_DetachMode != 4)
            log->Write(korvo::Format("Detached at\t%f\n",
                                     (m_Timings[kTimingLatestStep] - m_Timings[kTimingRunStart]) / 1000.0));
        auto* cell = korvo::DownCast<Cell2D>(FindElement(E->GetOtherCell(kOutside)));
        if (cell && c.m_DetachMode == 0) {
            cell->SmoothDetach(id, corner, table[V][k]);
        } else if (cell && c.m_DetachMode == 1) {
            cell->RivetDetach(id, corner, table[V][k], table[W][k]);
            ++rivets;
        }
        table[T][k] = table[NextT][k];
        table[V][k] = table[NextV][k];
        table[W][k] = table[NextW][k];
    }
    if (c.m_DetachOutputValues[2] == 1) {
        const double* b = c.m_DetachOutputBox;
        LogNodesInBox(b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    return rivets;
}
