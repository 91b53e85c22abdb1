// The node-based cell after a step: neighbour changes across short edges, node merges at the
// medium, changes on and at edge conditions, pinch-offs, and the constrained (multi-step)
// neighbour changes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/elements/Cell.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// An edge condition as the cells see it: its number (1 to 99), the corner numbers of its two
// end nodes, its end nodes and its number of intermediate nodes.
struct EdgeConditionView {
    int number = 0;
    int startCorner = 0, endCorner = 0;
    int startNode = -1, endNode = -1;
    int intermediates = 0;
};

// The edge conditions ("EdgeN", "EdgeTN") of the model in the order of its condition map (by
// name), with the numbers their last numbering pass gave them.
std::vector<EdgeConditionView> EdgeConditions(const CMekonData& model)
{
    // The list is built anew on each call, so a lookup sees the present numbers and end nodes at
    // the cost of a pass over the conditions.
    std::vector<EdgeConditionView> views;
    for (const auto& [name, bc] : model.m_BoundaryConditions) {
        const auto* chain = dynamic_cast<const BCEdgeChain*>(bc.get());   // "EdgeN" or "EdgeTN"
        if (!chain) continue;
        EdgeConditionView v;
        v.number = chain->m_Number;
        v.startCorner = chain->m_FirstNodeNumber;
        v.endCorner = chain->m_LastNodeNumber;
        v.startNode = chain->m_FirstNodeID;
        v.endNode = chain->m_LastNodeID;
        v.intermediates = static_cast<int>(chain->m_InteriorNodeIDs.size());
        views.push_back(v);
    }
    return views;
}

}  // namespace

int Cell::CheckAfterStep()
{
    if (!m_pOwner || m_NodeIDs.size() < 3) return 1;
    // A change of neighbours moves the reference time up to the present time.
    if (CheckShortEdges()) m_pOwner->m_Controls.m_ReferenceTime = m_pOwner->m_Controls.m_ActiveTime;
    return 1;
}

// Tries the cell's edges in turn. Without a flip constraint each goes straight to
// ChangeNeighbours. With one, a short idle edge (-1) is only marked 0 here; ApplyFlipConstraints
// then shrinks it over several steps and sets 1, which lets it be exchanged here.
bool Cell::CheckShortEdges()
{
    bool changed = false;
    const bool constrained = HasFlipConstraint();
    // The size is read again in each round because an exchange can take a node out of this cell.
    for (int i = 0; i < static_cast<int>(m_NodeIDs.size()); ++i) {
        auto& flip = m_Flip[static_cast<std::size_t>(i)];
        if (constrained && flip == -1 && GetMinLength() >= GetLength(GetNodeID(i), GetNodeID(i + 1))) {
            flip = 0;
            m_Step[static_cast<std::size_t>(i)] = 0;
        }
        if (!constrained || flip == 1)
            if (ChangeNeighbours(i) > 0) changed = true;
        if (m_NodeIDs.size() < 3) break;
    }
    return changed;
}

// Exchanges edge i if it is short enough and neither held nor needed by a triangle. The constraint
// numbers of its two nodes choose the kind of change, which is returned. Tests that refuse come
// before the counters and logs of an exchange, so a refused edge is not counted as one.
int Cell::ChangeNeighbours(int i)
{
    const ECCell* control = CellControl();
    if (!control || !m_pOwner) return kNoChange;
    const double m = control->m_MinLength;
    const int a = GetNodeID(i), b = GetNodeID(i + 1);
    const double L = GetNodeDistance(a, b);
    // This has to come before the returns below, since a grown edge is usually too long to pass
    // them. An edge given length 0.2 counts as grown beyond 0.22, and HoldAtJunction then no
    // longer holds it.
    if (const auto seen = m_EdgeExchanges.find(std::minmax(a, b));
        seen != m_EdgeExchanges.end() && !seen->second.grown && L > 1.1 * seen->second.length)
        seen->second.grown = true;
    // Lengths are kept newest first, and the edge passes only if it did not grow over the whole
    // window. With a window of 2, the lengths 0.3, 0.4, 0.5 pass and 0.3, 0.25, 0.5 do not. An
    // edge of at most a quarter of the minimum length skips this test.
    if (control->m_FlipOnShrinking && 0.25 * m < L) {
        std::vector<double>& h = m_LengthHistories[static_cast<std::size_t>(i)];
        h.insert(h.begin(), L);
        const int window = control->m_FlipOnShrinkingSteps;
        if (static_cast<int>(h.size()) > window + 1) h.pop_back();
        if (static_cast<int>(h.size()) <= window) return kNoChange;
        for (int j = 0; j < window; ++j)
            if (h[static_cast<std::size_t>(j + 1)] < h[static_cast<std::size_t>(j)]) return kNoChange;
    }
    if (L > m) return kNoChange;
    bool holdEnded = false;
    if (HoldAtJunction(i, L, holdEnded)) return kNoChange;
    if (LeavesTooFewNodes(i)) return kNoChange;

    // The smaller id comes first, so nodes 7 and 3 give 3-7 from either side of the edge.
    const std::string name = a < b ? korvo::Format("%d-%d", a, b) : korvo::Format("%d-%d", b, a);
    Log(korvo::Format("changing neighbours in cell element %d, short edge %s\n", m_ID, name.c_str()));
    OutputVariables* outputs = m_pOwner->m_pOutputVariables.get();
    if (outputs) ++outputs->NumNeighbourChange;
    if (m_FlippedEdges.insert(name).second && outputs) ++outputs->NumUniqueNeighbourChange;

    // The neighbours before, across and after the edge are read now, because removing nodes below
    // shifts the indices.
    const int p = GetNeighbourID(i - 1), q = GetNeighbourID(i), s = GetNeighbourID(i + 1);
    const int ka = GetNodeConstraintNumber(a), kb = GetNodeConstraintNumber(b);

    const char* const killed = "Killing Pseudopod from Cell %d between nodes %d and %d in Cell %d\n";
    if (m_Pseudopod && GetPseudopodEdge() == i) {
        m_Pseudopod = false;
        if (Cell* source = CellAt(m_PseudopodSourceCell)) source->m_SendsPseudopod = false;
        Log(korvo::Format(killed, m_PseudopodSourceCell, a, b, m_ID));
    }
    // The cell across runs along the same edge in the opposite direction, so there the edge starts
    // at b.
    if (Cell* across = CellAt(q); across && across->m_Pseudopod &&
                                  across->FindNodeIndex(b) == across->GetPseudopodEdge()) {
        across->m_Pseudopod = false;
        if (Cell* source = CellAt(across->m_PseudopodSourceCell)) source->m_SendsPseudopod = false;
        Log(korvo::Format(killed, across->m_PseudopodSourceCell, a, b, m_ID));
    }

    // As 16-bit unsigned numbers, negative ones wrap to large values: -1 becomes 65535 and falls
    // in the range above 100.
    const auto ua = static_cast<std::uint16_t>(ka), ub = static_cast<std::uint16_t>(kb);
    int result = kNoChange;
    // For example, 0 and 0 exchange as interior nodes, 3 and 3 on their edge condition, 0 and 3 at
    // the condition, and 101 and 3 at a corner. Equal numbers with the medium along two successive
    // edges merge the nodes instead.
    if (ua == ub) {
        if (q == kMedium && s == kMedium) {
            MergeIntoFirst(a, b);
            result = kMerged;
        } else if (q == kMedium && p == kMedium) {
            MergeIntoSecond(a, b);
            result = kMerged;
        } else if (ua > 0) {
            ChangeNeighboursOnEdge(a, b, p, s);
            result = kOnEdgeCondition;
        } else {
            ChangeNeighboursInternal(a, b, p, q, s);
            result = kInternal;
        }
    } else if ((ua == 0 && ub >= 1 && ub <= 99) || (ub == 0 && ua >= 1 && ua <= 99)) {
        ChangeNeighboursAtEdgeCondition(a, b, p, q, s, ka, kb);
        result = kAtEdgeCondition;
    } else if ((ua > 100 && ub <= 99) || (ub > 100 && ua <= 99)) {
        ChangeNeighboursAtCorner(a, b, p, q, s, ka, kb, i);
        result = kAtCorner;
    }
    // The change can touch the outlines of this cell and of the three around the edge, so the
    // triangles of all four are refreshed.
    RefreshSubTriangles();
    for (int c : {p, q, s})
        if (Cell* cell = CellAt(c)) cell->RefreshSubTriangles();
    if (result != kNoChange) NoteExchange(a, b, result, p, q, s, L, !holdEnded);
    return result;
}

bool Cell::LeavesTooFewNodes(int i)
{
    // Every change gives up a node of this cell, and an exchange between interior nodes one of
    // the cell across too: a triangle would be left with two nodes that enclose nothing (and,
    // changed again, with none), which no model file holds.
    const int q = GetNeighbourID(i);
    const Cell* across = CellAt(q);
    // This cell is looked at first, then the one across; the medium has no cell and sets no limit.
    const Cell* triangle = m_NodeIDs.size() <= 3 ? this : across && across->m_NodeIDs.size() <= 3 ? across : nullptr;
    if (!triangle) return false;
    const int a = GetNodeID(i), b = GetNodeID(i + 1);
    // The insertion succeeds only the first time, so the message is written once for an edge and
    // not at each step.
    if (m_SaidTooFewNodes.insert(std::minmax(a, b)).second)
        Log(korvo::Format("Edge %d-%d of cell element %d is short but not exchanged: cell %d would be left with fewer "
                          "than three nodes\n",
                          std::min(a, b), std::max(a, b), m_ID, triangle->m_ID));
    return true;
}

// Returns true when the edge is kept instead of exchanged. That takes a recorded exchange the edge
// has not grown since, and end cells that are the very two it was taken from, in either order.
// When the hold has lasted its full time, ended is set and the exchange may go ahead.
bool Cell::HoldAtJunction(int i, double length, bool& ended)
{
    const int a = GetNodeID(i), b = GetNodeID(i + 1);
    const auto seen = m_EdgeExchanges.find(std::minmax(a, b));
    if (seen == m_EdgeExchanges.end() || seen->second.grown) return false;
    // The cells the exchange would hand the edge to: those at its two ends.
    const int p = GetNeighbourID(i - 1), q = GetNeighbourID(i), s = GetNeighbourID(i + 1);
    const int* before = seen->second.cellsBefore;
    if (!((before[0] == p && before[1] == s) || (before[0] == s && before[1] == p))) return false;
    if (!(length > 1e-8 * std::max(1.0, seen->second.length))) return false;   // no direction to keep
    // Both of the edge's cells keep its record; the hold is bounded in steps from the first
    // time either kept it, and said to end once.
    Cell* across = CellAt(q);
    const auto acrossSeen = across ? across->m_EdgeExchanges.find(seen->first) : m_EdgeExchanges.end();
    EdgeExchange* other = across && acrossSeen != across->m_EdgeExchanges.end() ? &acrossSeen->second : nullptr;
    const int step = m_pOwner ? m_pOwner->m_Controls.m_ActiveStep : 0;
    int since = seen->second.heldSince;
    // A negative heldSince means not held yet. If both cells have a start the earlier one counts:
    // 12 here and 10 across give 10, so visiting the edge from the other side does not prolong the
    // hold.
    if (other && other->heldSince >= 0) since = since < 0 ? other->heldSince : std::min(since, other->heldSince);
    if (since >= 0 && step - since >= CSEdge2DA::kHoldSteps) {
        if (!seen->second.endSaid && !(other && other->endSaid))
            Log(korvo::Format("Edge %d-%d between cells %d and %d, kept where the four cells meet, is handed back to "
                              "cells %d and %d at step %d: it has been kept there since step %d\n",
                              seen->first.first, seen->first.second, m_ID, q, before[0], before[1], step + 1,
                              since + 1));
        seen->second.endSaid = true;
        if (other) other->endSaid = true;
        ended = true;
        return false;
    }
    if (since < 0) since = step;
    seen->second.heldSince = since;
    if (other) other->heldSince = since;
    // Both ways round the junction the edge shrinks: the four cells meet at one point, and
    // exchanged it would flip back and forth at every step. Its ends are set the length its
    // exchange gave it apart about its midpoint, along its own direction.
    const double mx = (GetNodeX(a) + GetNodeX(b)) / 2.0, my = (GetNodeY(a) + GetNodeY(b)) / 2.0;
    const double ux = (GetNodeX(b) - GetNodeX(a)) / length, uy = (GetNodeY(b) - GetNodeY(a)) / length;
    // With a recorded length of 0.2, ends at 0 and 0.04 keep their midpoint 0.02 and move to -0.08
    // and 0.12. Midpoint and direction are computed before a node is moved.
    const double h = seen->second.length / 2.0;
    SetNodeX(a, mx - h * ux);
    SetNodeY(a, my - h * uy);
    SetNodeX(b, mx + h * ux);
    SetNodeY(b, my + h * uy);
    // Said once for the edge, by whichever of its two cells finds it first.
    const bool said = seen->second.heldSaid || (across && acrossSeen != across->m_EdgeExchanges.end() &&
                                                acrossSeen->second.heldSaid);
    seen->second.heldSaid = true;
    if (across && acrossSeen != across->m_EdgeExchanges.end()) acrossSeen->second.heldSaid = true;
    if (!said)
        Log(korvo::Format("Edge %d-%d between cells %d and %d is short again before it grew from the length its "
                          "exchange gave it: it is not handed back to cells %d and %d, and its ends are kept %g "
                          "apart, where the four cells meet\n",
                          seen->first.first, seen->first.second, m_ID, q, before[0], before[1],
                          seen->second.length));
    return true;
}

// Hands the history of an edge from the two cells that had it to the two that have it now. It runs
// after the exchange, with the neighbour ids read before it.
void Cell::NoteExchange(int a, int b, int result, int p, int q, int s, double lengthBefore, bool counted)
{
    // Exchanges of one edge in a run past which the run says that junction keeps flipping.
    constexpr int kExchangesSaid = 5;
    const std::pair<int, int> key = std::minmax(a, b);
    // The count so far, from the cells that had the edge; they have it no longer.
    int exchanges = 0;
    // Whether a hold of the edge, and the end of one, have been said: once for the edge.
    bool heldSaid = false, endSaid = false;
    for (Cell* had : {this, CellAt(q)}) {
        if (!had) continue;
        if (const auto seen = had->m_EdgeExchanges.find(key); seen != had->m_EdgeExchanges.end()) {
            // Both cells hold a copy of the same count, so the larger is taken and not the sum: 2
            // and 2 stay 2.
            exchanges = std::max(exchanges, seen->second.exchanges);
            heldSaid = heldSaid || seen->second.heldSaid;
            endSaid = endSaid || seen->second.endSaid;
            had->m_EdgeExchanges.erase(seen);
        }
    }
    // An exchange that follows the end of a hold is not counted.
    if (counted) ++exchanges;
    // Only an interior exchange leaves a new record; after the other kinds the edge's count starts
    // from zero again.
    if (result == kInternal) {
        // The edge now lies between the cells at its old ends, at the length the exchange gave it.
        EdgeExchange made;
        made.exchanges = exchanges;
        made.cellsBefore[0] = m_ID;
        made.cellsBefore[1] = q;
        // Under a flip constraint the exchange turns the edge without changing its length, as
        // NewEdgeDirection does, so the length before it is the one to record.
        made.length = HasFlipConstraint() ? lengthBefore : GetNewLength();
        made.grown = false;
        made.heldSaid = heldSaid;
        made.endSaid = endSaid;
        for (Cell* has : {CellAt(p), CellAt(s)})
            if (has) has->m_EdgeExchanges[key] = made;
    }
    // Testing for equality gives the warning at the fifth counted exchange and not again at the
    // sixth.
    if (counted && exchanges == kExchangesSaid)
        Log(korvo::Format("WARNING Edge %d-%d has been exchanged %d times in this run (the last at step %d, by cell "
                          "%d): its junction keeps changing neighbours\n",
                          key.first, key.second, kExchangesSaid, m_pOwner->m_Controls.m_ActiveStep, m_ID));
}

// Used when the edge and the one after it both border the medium. Node b then belongs to no other
// cell along these edges, so a moves to the midpoint and b is dropped.
void Cell::MergeIntoFirst(int a, int b)
{
    Log(korvo::Format("mergeing node %d and %d\n", a, b));
    const double mx = (GetNodeX(a) + GetNodeX(b)) / 2.0, my = (GetNodeY(a) + GetNodeY(b)) / 2.0;
    SetNodeX(a, mx);
    SetNodeY(a, my);
    RemoveNodeFromCell(m_ID, b);
    // The dropped node no longer gets stiffness from this outline; held in place, it does not
    // leave the step's matrix singular.
    PinNode(b);
    SetNodeConstraintNumber(b, 0);
}

// The mirror case, with the medium along the edge and the one before it: b stays and a is dropped.
void Cell::MergeIntoSecond(int a, int b)
{
    Log(korvo::Format("merging node %d and %d into %d\n", a, b, b));
    const double mx = (GetNodeX(a) + GetNodeX(b)) / 2.0, my = (GetNodeY(a) + GetNodeY(b)) / 2.0;
    SetNodeX(b, mx);
    SetNodeY(b, my);
    RemoveNodeFromCell(m_ID, a);
    PinNode(a);
    SetNodeConstraintNumber(b, 0);
}

// Gives the unit vector from a to b, the midpoint and the length for the new edge. A difference of
// (3, 4) gives (0.6, 0.8).
void Cell::NewEdgeDirection(int a, int b, double& Lnew, double& ux, double& uy, double& mx, double& my) const
{
    Lnew = HasFlipConstraint() ? GetLength(a, b) : GetNewLength();
    const double dx = GetNodeX(b) - GetNodeX(a), dy = GetNodeY(b) - GetNodeY(a);
    // A component tiny against the new length is set to zero, which avoids dividing by a zero dx
    // or dy; copysign restores the direction lost in squaring.
    ux = std::fabs(dx / Lnew) < 1e-7 ? 0.0 : std::copysign(std::sqrt(1.0 / (dy * dy / (dx * dx) + 1.0)), dx);
    uy = std::fabs(dy / Lnew) < 1e-7 ? 0.0 : std::copysign(std::sqrt(1.0 / (dx * dx / (dy * dy) + 1.0)), dy);
    mx = (GetNodeX(a) + GetNodeX(b)) / 2.0;
    my = (GetNodeY(a) + GetNodeY(b)) / 2.0;
}

// Turns the edge a quarter turn about its midpoint. This cell gives up a and the one across gives
// up b, so the two no longer share it; the cells at its ends each gain a node and become
// neighbours.
void Cell::ChangeNeighboursInternal(int a, int b, int p, int q, int s)
{
    Log("changing neighbours when both nodes are internal\n");
    double Lnew = 0.0, ux = 0.0, uy = 0.0, mx = 0.0, my = 0.0;
    NewEdgeDirection(a, b, Lnew, ux, uy, mx, my);
    // For an edge along x centred on the origin with a new length of 0.2, a goes to (0, -0.1) and
    // b to (0, 0.1).
    SetNodeX(a, mx + uy * Lnew / 2.0);
    SetNodeY(a, my - ux * Lnew / 2.0);
    SetNodeX(b, mx - uy * Lnew / 2.0);
    SetNodeY(b, my + ux * Lnew / 2.0);
    RemoveNodeFromCell(m_ID, a);
    RemoveNodeFromCell(q, b);
    InsertNodeAfter(p, a, b);
    // The new edge starts at a in p and at b in s, since the two cells run along it in opposite
    // directions.
    InsertEdgeEntry(p, a, s);
    InsertNodeAfter(s, b, a);
    InsertEdgeEntry(s, b, p);
    if (p == kMedium && s == kMedium)
        Log(korvo::Format("pinch off occurred during neighbour change in cell element %d", m_ID));
}

// Node a stays on the condition at the midpoint, while b moves a full new length off it, to the
// left of the direction from a to b. That makes b an interior node, so its number becomes 0.
void Cell::ChangeNeighboursOnEdge(int a, int b, int p, int s)
{
    Log("changing neighbours when both nodes are on the edge\n");
    double Lnew = 0.0, ux = 0.0, uy = 0.0, mx = 0.0, my = 0.0;
    NewEdgeDirection(a, b, Lnew, ux, uy, mx, my);
    SetNodeX(a, mx);
    SetNodeY(a, my);
    SetNodeX(b, mx - uy * Lnew);
    SetNodeY(b, my + ux * Lnew);
    SetNodeConstraintNumber(b, 0);
    RemoveNodeFromCell(m_ID, a);
    InsertNodeAfter(p, a, b);
    InsertEdgeEntry(p, a, s);
    InsertNodeAfter(s, b, a);
    InsertEdgeEntry(s, b, p);
}

// Lays both nodes along the line between the condition's end nodes, so the interior node joins the
// condition and takes its number. If an end node cannot be found, nothing is moved.
void Cell::ChangeNeighboursAtEdgeCondition(int a, int b, int p, int q, int s, int ka, int kb)
{
    const int k = ka != 0 ? ka : kb;
    const int r1 = GetConditionStartNode(k), r2 = GetConditionEndNode(k);
    if (r1 < 0 || r2 < 0) return;
    double Lnew = 0.0, ux = 0.0, uy = 0.0, mx = 0.0, my = 0.0;
    NewEdgeDirection(a, b, Lnew, ux, uy, mx, my);
    const double d = GetNodeDistance(r1, r2);
    // This unit vector points from the end node to the start node. With the start at (10, 0), the
    // end at (0, 0), the condition's node at (4, 0) and a new length of 0.2, the interior node
    // goes to (4.1, 0) and the other to (3.9, 0).
    const double wx = (GetNodeX(r1) - GetNodeX(r2)) / d, wy = (GetNodeY(r1) - GetNodeY(r2)) / d;
    const bool bOnCondition = kb == k;
    const int onCondition = bOnCondition ? b : a, other = bOnCondition ? a : b;
    const double cx = GetNodeX(onCondition), cy = GetNodeY(onCondition);
    SetNodeX(other, cx + wx * Lnew / 2.0);
    SetNodeY(other, cy + wy * Lnew / 2.0);
    SetNodeX(onCondition, cx - wx * Lnew / 2.0);
    SetNodeY(onCondition, cy - wy * Lnew / 2.0);
    RemoveNodeFromCell(m_ID, a);
    RemoveNodeFromCell(q, b);
    // Only the cell at the interior end of the old edge gains a node here: p when b was on the
    // condition, s when a was.
    if (bOnCondition) {
        InsertNodeAfter(p, a, b);
        InsertEdgeEntry(p, a, s);
        SetNodeConstraintNumber(a, k);
    } else {
        InsertNodeAfter(s, b, a);
        InsertEdgeEntry(s, b, p);
        SetNodeConstraintNumber(b, k);
    }
    if (p == kMedium && s == kMedium) {
        Log(korvo::Format("pinch off occurred during neighbour change in cell element %d", m_ID));
        Log("edge condition is no longer valid");
    }
}

// Moves from node by half of length in the direction from second to first, so callers that want an
// offset of Lnew pass twice that. The points first and second must not coincide, as their distance
// is a divisor.
void Cell::OffsetPoint(int first, int second, int node, double length, double& x, double& y) const
{
    const double dx = GetNodeX(first) - GetNodeX(second), dy = GetNodeY(first) - GetNodeY(second);
    const double d = std::sqrt(dx * dx + dy * dy);
    x = GetNodeX(node) + dx * length / (2.0 * d);
    y = GetNodeY(node) + dy * length / (2.0 * d);
}

void Cell::ChangeNeighboursAtCorner(int a, int b, int p, int q, int s, int ka, int kb, int i)
{
    (void)q;
    double Lnew = 0.0, ux = 0.0, uy = 0.0, mx = 0.0, my = 0.0;
    NewEdgeDirection(a, b, Lnew, ux, uy, mx, my);
    const auto ua = static_cast<std::uint16_t>(ka);
    // The corner keeps its place (the node taking it takes its number); the other node moves
    // along the outline by Lnew and joins the condition that ends (starts) at the corner.
    auto keepAway = [&](int l, int from) {
        const double d = GetNodeDistance(l, from);
        if (d > GetMinLength()) return;
        // The distance becomes exactly Lnew: d = 0.1 and Lnew = 0.3 give a factor of 2, which adds
        // 0.2 to the 0.1.
        const double f = (Lnew - d) / d;
        SetNodeX(l, GetNodeX(l) + (GetNodeX(l) - GetNodeX(from)) * f);
        SetNodeY(l, GetNodeY(l) + (GetNodeY(l) - GetNodeY(from)) * f);
    };
    if (ua > 100) {
        // The node before the corner is read while the index still fits, before a node is removed.
        const int l = GetNodeID(i - 1);
        double px = 0.0, py = 0.0;
        // The new place of a is computed first, because b is then put on the corner and a is moved
        // away from it.
        OffsetPoint(l, a, a, 2.0 * Lnew, px, py);
        SetNodeX(b, GetNodeX(a));
        SetNodeY(b, GetNodeY(a));
        SetNodeX(a, px);
        SetNodeY(a, py);
        RemoveNodeAndEdgeFromCell(m_ID, b, a);
        InsertNodeBefore(s, b, a);
        InsertEdgeEntry(s, a, kMedium);
        SetNodeConstraintNumber(b, ka);
        SetNodeConstraintNumber(a, GetConditionEndingAtCorner(ka));
        // This comes last, since the distance has to be measured from the new place of a.
        keepAway(l, a);
    } else {
        // The same at the other end: b is the corner, a takes its place and number, and b moves
        // towards the node after it, onto the condition that starts at the corner.
        const int l = GetNodeID(i + 2);
        double px = 0.0, py = 0.0;
        OffsetPoint(l, b, b, 2.0 * Lnew, px, py);
        SetNodeX(a, GetNodeX(b));
        SetNodeY(a, GetNodeY(b));
        SetNodeX(b, px);
        SetNodeY(b, py);
        RemoveNodeFromCell(m_ID, a);
        InsertNodeAfter(p, a, b);
        InsertEdgeEntry(p, a, kMedium);
        SetNodeConstraintNumber(a, kb);
        SetNodeConstraintNumber(b, GetConditionStartingAtCorner(kb));
        keepAway(l, b);
    }
    if (p == kMedium && s == kMedium) {
        Log(korvo::Format("pinch off occurred during neighbour change in cell element %d", m_ID));
        Log("edge condition is no longer valid");
    }
}

// Drives the multi-step exchange through a length constraint for each step. Flag 0 shrinks the
// edge and leads to 1, the leave to exchange it; flag 2 lengthens it and leads to 3, a pause
// before it is idle again at -1.
void Cell::ApplyFlipConstraints()
{
    if (!HasFlipConstraint()) return;
    const int steps = GetFlipSteps();
    for (std::size_t i = 0; i < m_Flip.size() && i < m_Neighbours.size(); ++i) {
        const int k = static_cast<int>(i);
        // The unsigned comparison lets one of the two cells constrain a shared edge, so it is not
        // driven twice.
        if (static_cast<unsigned>(m_Neighbours[i]) > static_cast<unsigned>(m_ID)) {
            ++m_Step[i];
            const int a = GetNodeID(k), b = GetNodeID(k + 1);
            if (m_Flip[i] == 0) {
                // The length still to go is spread over the steps left. With 4 steps, a length of
                // 1 and a minimum length of 1, the target is 0.1: the first step asks for -0.9 / 4
                // = -0.225 and the second, from 0.775, for -0.675 / 3, the same again.
                const double v = -(GetLength(a, b) - GetMinLength() / 10.0) / (steps + 1 - m_Step[i]);
                m_ConstraintNames.push_back(CreateLengthConstraint(a, b, v));
                if (m_Step[i] >= steps) {
                    m_Step[i] = 0;
                    m_Flip[i] = 1;
                }
            } else if (m_Flip[i] == 2) {
                const double v = (GetNewLength() - GetLength(a, b)) / (steps + 1 - m_Step[i]);
                m_ConstraintNames.push_back(CreateLengthConstraint(a, b, v));
                if (m_Step[i] >= steps) {
                    m_Step[i] = 0;
                    m_Flip[i] = 3;
                }
            }
            // This is tested on its own, so an edge that has just reached 3 with no hold steps
            // becomes idle in the same call.
            if (m_Flip[i] == 3 && m_Step[i] >= GetFlipHoldSteps()) {
                m_Step[i] = 0;
                m_Flip[i] = -1;
            }
        }
        // An idle edge keeps its count at zero, so that a later shrink starts from its first step.
        if (m_Flip[i] == -1) m_Step[i] = 0;
    }
}

// --- Edge conditions ---

double Cell::GetEdgeConditionSpacing(int k) const
{
    // Even spacing along the straight line between the end nodes: a distance of 10 with 4
    // intermediate nodes gives 2. The result is -1 when no condition has the number.
    for (const EdgeConditionView& e : EdgeConditions(*m_pOwner))
        if (e.number == k) return GetNodeDistance(e.startNode, e.endNode) / (e.intermediates + 1);
    return -1.0;
}

namespace {

// The first node, by ascending id, carrying the constraint number; -1 when none does.
int FindNodeByConstraintNumber(const CMekonData& model, int number)
{
    // Number 0 marks a node without a condition, so it matches nothing here.
    for (const auto& [id, node] : model.m_Nodes)
        if (number != 0 && node->m_ConstraintNumber == number) return id;
    return -1;
}

}  // namespace

int Cell::GetConditionStartNode(int k) const
{
    // The end node is looked up by its corner number among the nodes; -1 covers both an unknown
    // condition and a corner that no node carries.
    for (const EdgeConditionView& e : EdgeConditions(*m_pOwner))
        if (e.number == k) return FindNodeByConstraintNumber(*m_pOwner, e.startCorner);
    return -1;
}

int Cell::GetConditionEndNode(int k) const
{
    for (const EdgeConditionView& e : EdgeConditions(*m_pOwner))
        if (e.number == k) return FindNodeByConstraintNumber(*m_pOwner, e.endCorner);
    return -1;
}

int Cell::GetConditionEndingAtCorner(int c) const
{
    // If several conditions end at the corner, the first in the map's name order is taken. With
    // none the result is 0, which leaves the node on no condition.
    for (const EdgeConditionView& e : EdgeConditions(*m_pOwner))
        if (e.endCorner == c) return e.number;
    return 0;
}

int Cell::GetConditionStartingAtCorner(int c) const
{
    for (const EdgeConditionView& e : EdgeConditions(*m_pOwner))
        if (e.startCorner == c) return e.number;
    return 0;
}
