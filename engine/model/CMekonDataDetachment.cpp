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
#include "engine/model/StripLineRelabel.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr int kOutside = 10000001;

int TrussMark(const CMekonData& model, int edgeId)
{
    const auto* e = korvo::DownCast<const CSEdge2DA>(model.FindEdge(edgeId));
    return e ? e->m_TrussMark : 0;
}

bool Exists(const CMekonData& model, int edgeId) { return edgeId != kOutside && model.FindEdge(edgeId) != nullptr; }

// The truss's axial force now: the value its record would carry if the model were written at
// this point. The recorded value itself is refreshed only when the model is written, which may
// be many steps back; a corner compared with it would feel the pull of an old step.
double CurrentForce(const Truss& t)
{
    if (t.m_AxialForcesSet || t.m_InternalForce == 0.0)
        return t.m_AxialMaxwellForce + t.m_AxialElasticForce + t.m_AxialViscousForce;
    return t.m_InternalForce;
}

constexpr int kNoNode = -1;

// The end node the two edges share; kNoNode when none.
int SharedNode(const CSEdge2DA& a, const CSEdge2DA& b)
{
    for (const unsigned n : {a.m_Node1, a.m_Node2})
        if (n == b.m_Node1 || n == b.m_Node2) return static_cast<int>(n);
    return kNoNode;
}

int OtherEnd(const CSEdge2DA& edge, int node)
{
    return static_cast<int>(static_cast<int>(edge.m_Node1) == node ? edge.m_Node2 : edge.m_Node1);
}

}  // namespace

int Cell2D::SmoothDetach(int edgeId, int cornerNodeId, double value)
{
    // The corner slides along its top or bottom edge: the cell's one node move serves here.
    return MoveNodeAlongEdge(edgeId, cornerNodeId, value);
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
    // Squish mode classifies the edges that lie along the top or bottom line of the nodes
    // again; nothing moves in this mode, so the lines are those of the pass's start.
    const bool squish = c.m_DetachMode == 4;
    StripLineRelabel relabel(*this);
    auto onExtremeLine = [&](const CSEdge2DA& e) {
        const Node* a = FindNode(static_cast<int>(e.m_Node1));
        const Node* b = FindNode(static_cast<int>(e.m_Node2));
        if (!a || !b) return false;
        const double ya = a->m_Current[1], yb = b->m_Current[1];
        return (ya >= maxY - 0.00001 && yb >= maxY - 0.00001) || (ya <= minY + 0.00001 && yb <= minY + 0.00001);
    };
    for (const int id : ids) {
        if (squish) {
            const auto* e = korvo::DownCast<const CSEdge2DA>(FindEdge(id));
            if (e && onExtremeLine(*e)) relabel.Relabel(id);
        }
        const auto* E = korvo::DownCast<const CSEdge2DA>(FindEdge(id));
        if (!E || !IsOfType<CSEdge2DA>(E)) continue;
        if (E->m_TrussMark < 2) continue;
        int s = 0, P = 0, q = 0, N = 0, Ep = 0, Gp = 0, Gn = 0, En = 0;
        topology.GetEdgeNeighbourhood(id, s, P, q, N, Ep, Gp, Gn, En);
        if (s != kOutside && q != kOutside) continue;
        static_cast<void>(P), static_cast<void>(N), static_cast<void>(Gp), static_cast<void>(Gn);
        // The corner is where this top or bottom edge meets a side edge: one of its cell's
        // edges on either side of it that borders the outside too and carries no top or bottom
        // truss. An edge between two cells is no side of the strip: taking it made every
        // junction along the top and bottom a "corner", detaching there at the corners'
        // thresholds.
        auto sideEdge = [&](int edge) {
            if (!Exists(*this, edge)) return false;
            const auto* e = korvo::DownCast<const CSEdge2DA>(FindEdge(edge));
            return e && e->IsBoundaryEdge() && e->m_TrussMark <= 1;
        };
        int J = 0;
        if (sideEdge(Ep)) J = Ep;
        else if (sideEdge(En)) J = En;
        else continue;
        const int corner = SharedNode(*E, *korvo::DownCast<const CSEdge2DA>(FindEdge(J)));
        if (corner == kNoNode) continue;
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
            if (const auto* t = korvo::DownCast<const Truss>(FindElement(truss))) tension += CurrentForce(*t);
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
