/*
 * Answers which faces, cells and nodes a 3D edge touches, watches its length for a neighbour
 * exchange, pulls on it while a lamellipod lasts, and saves and restores it. Neighbours are held
 * as ids and looked up through m_pOwner on demand, so a lookup that finds nothing ends in a
 * fallback value. Pairs of face slots lead to the cells, and a cell leads to the control with the
 * exchange length. CheckNeighbourExchange calls GetLengthTrend, which calls RecordEdgeVector, so
 * asking changes the history and belongs once in a step. Write and Read keep the same field order.
 */
#include "engine/model/CSEdge3DA.h"

#include <algorithm>
#include <cmath>

#include "engine/elements/ECCell3D.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {
// Holds for 0 to 10000000 inclusive; the -1 of a free slot and the special ids just above the
// range, such as 10000001, fail.
bool RealId(int id) { return id >= 0 && id <= 10000000; }
}  // namespace

const CSEdge3DA* CSEdge3DA::Other(int edgeId) const
{
    if (!m_pOwner) return nullptr;
    const CSEdge* e = m_pOwner->FindEdge(edgeId);
    return e && IsOfType<CSEdge3DA>(e) ? static_cast<const CSEdge3DA*>(e) : nullptr;
}

void CSEdge3DA::AddEasyLookupFace(int faceId)
{
    for (int& slot : m_FaceSlots)
        if (slot == -1) { slot = faceId; return; }
    MessageLog::Instance()->Write(korvo::Format(
        "AddEasyLookupFace failed Edge %d, Face %d, more than 3 faces per edge\n", m_ID, faceId));
}

void CSEdge3DA::ReplaceNode(int oldId, int newId)
{
    if (static_cast<int>(m_Node1) == oldId) m_Node1 = static_cast<unsigned>(newId);
    else m_Node2 = static_cast<unsigned>(newId);
}

// Free slots hold -1 on both edges and would match each other, hence the extra test. The result is
// -1 both for edges without a common face and for an edge Other cannot supply.
int CSEdge3DA::GetCommonFace(int edgeId) const
{
    const CSEdge3DA* other = Other(edgeId);
    if (!other) return -1;
    for (int f : other->m_FaceSlots)
        for (int g : m_FaceSlots)
            if (f == g && f != -1) return f;
    return -1;
}

int CSEdge3DA::GetCommonNodeWithEdge(int edgeId) const
{
    const CSEdge* other = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    if (!other) return -1;
    if (m_Node1 == other->m_Node1 || m_Node1 == other->m_Node2) return static_cast<int>(m_Node1);
    if (m_Node2 == other->m_Node1 || m_Node2 == other->m_Node2) return static_cast<int>(m_Node2);
    return -1;
}

int CSEdge3DA::SharedCellOfPair(int i, int j) const
{
    const CSFace* f = m_pOwner ? m_pOwner->FindFace(m_FaceSlots[i]) : nullptr;
    if (!f || !IsOfType<CSFace3DA>(f)) return CSEdge::kNoCell;
    return static_cast<const CSFace3DA*>(f)->GetCommonCell(m_FaceSlots[j]);
}

// Three faces give three pairs and so up to three cells, two faces give one: slots {12, 15, -1}
// lead to the single pair 12 and 15. An entry can be kNoCell, so callers must test before using it
// as a cell id.
int CSEdge3DA::GetCellIDs(std::vector<int>& out) const
{
    out.clear();
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pairs)
        if (RealId(m_FaceSlots[p[0]]) && RealId(m_FaceSlots[p[1]])) out.push_back(SharedCellOfPair(p[0], p[1]));
    return 1;
}

bool CSEdge3DA::BordersCell(int cellId) const
{
    std::vector<int> cells;
    GetCellIDs(cells);
    for (int c : cells)
        if (c == cellId) return true;
    return false;
}

bool CSEdge3DA::IsBoundaryEdge() const
{
    if (!RealId(m_FaceSlots[2])) return true;
    // An edge in the interior has three faces with a cell on both sides of each. Where only two
    // cells meet, one face lies between them and the other two have no second cell, which is the
    // count of two tested below. A face that cannot be found counts as closed.
    int open = 0;
    for (int id : m_FaceSlots) {
        const CSFace* f = m_pOwner ? m_pOwner->FindFace(id) : nullptr;
        if (f && f->m_Cell2 >= CSEdge::kNoCell) ++open;
    }
    return open >= 2;
}

int CSEdge3DA::GetCellOppositeAtNode(int nodeId) const
{
    const Node* node = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (!node || !RealId(node->m_EdgeSlots[3])) return -1;
    // With node slots {4, 7, 9, 12} and this edge being 7, the others are 4, 9 and 12. The face of
    // 4 and 9 and the face of 9 and 12 both contain edge 9, and the cell they share is the one
    // holding all three edges, away from edge 7.
    int others[3];
    int n = 0;
    for (int slot : node->m_EdgeSlots)
        if (slot != m_ID && n < 3) others[n++] = slot;
    if (n < 3) return -1;
    const CSEdge3DA* e1 = Other(others[0]);
    const CSEdge3DA* e2 = Other(others[1]);
    if (!e1 || !e2) return -1;
    const int f12 = e1->GetCommonFace(others[1]);
    const int f23 = e2->GetCommonFace(others[2]);
    const CSFace* face = m_pOwner->FindFace(f12);
    if (!face || !IsOfType<CSFace3DA>(face)) return CSEdge::kNoCell;
    return static_cast<const CSFace3DA*>(face)->GetCommonCell(f23);
}

bool CSEdge3DA::IsSameOrPeriodicEdge(int edgeId) const
{
    if (edgeId == m_ID) return true;
    for (std::size_t i = 0; i < m_Periodic.size() && i < 2; ++i)
        if (m_Periodic[i] == edgeId) return true;
    return false;
}

void CSEdge3DA::RemovePeriodicBuddy(int edgeId)
{
    for (auto it = m_Periodic.begin(); it != m_Periodic.end(); ++it)
        if (*it == edgeId) { m_Periodic.erase(it); return; }
}

double CSEdge3DA::GetAngleToEdge(int edgeId) const
{
    const CSEdge* other = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    const int c = GetCommonNodeWithEdge(edgeId);
    if (!other || c < 0) return 0.0;
    const int a = static_cast<int>(m_Node1) == c ? static_cast<int>(m_Node2) : static_cast<int>(m_Node1);
    const int b = static_cast<int>(other->m_Node1) == c ? static_cast<int>(other->m_Node2)
                                                        : static_cast<int>(other->m_Node1);
    const Node* nc = m_pOwner->FindNode(c);
    const Node* na = m_pOwner->FindNode(a);
    const Node* nb = m_pOwner->FindNode(b);
    if (!nc || !na || !nb) return 0.0;
    // Both vectors start at the common node, so edges that carry straight on give 180 and edges
    // folded onto each other 0. With u = (1,0,0) and v = (0,2,0) the dot product is 0 and the
    // angle 90.
    const Vector3 u = na->GetXYZ() - nc->GetXYZ();
    const Vector3 v = nb->GetXYZ() - nc->GetXYZ();
    // Edges in line give a cosine that rounding can put a hair beyond 1 or -1, where the arc
    // cosine is not a number: a corner folded flat would then never count as sharp.
    const double cosine = std::clamp(u.Dot(v) / (u.Length() * v.Length()), -1.0, 1.0);
    return std::acos(cosine) * 180.0 / 3.14159265359;
}

int CSEdge3DA::GetAxisToEdge(int edgeId) const
{
    const CSEdge* other = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    if (!other) return -1;
    return AxisAlong(GetMidPoint3D() - other->GetMidPoint3D());
}

int AxisAlong(const Vector3& d)
{
    const double length = d.Length();
    for (int axis = 0; axis < 3; ++axis) {
        // The absolute value makes the direction along the axis irrelevant. d = (0, 3, 0.003)
        // gives about 0.9999995 for y and returns 1, while (0, 3, 0.03) gives about 0.99995 and
        // returns -1. A zero vector divides 0 by 0, and the resulting NaN fails both comparisons.
        const double c = std::fabs(d[axis] / length);
        if (c > 0.99999 && c < 1.00001) return axis;
    }
    return -1;
}

void CSEdge3DA::RecordEdgeVector()
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    // A vector from a lost or unset node would be compared with real ones later, so the whole
    // history is dropped and starts anew.
    if (!a || !b || a->GetNodeIndex() == Node::kUnsetIndex || b->GetNodeIndex() == Node::kUnsetIndex) {
        m_LengthHistory.clear();
        return;
    }
    const Vector3 v = b->GetXYZ() - a->GetXYZ();
    m_LengthHistory.insert(m_LengthHistory.begin(), v);
    // The first vector is stored twice, so GetLengthTrend has two entries to compare straight
    // away; the copy is as long as the original and counts as no trend.
    if (m_LengthHistory.size() == 1) m_LengthHistory.insert(m_LengthHistory.begin(), v);
    if (m_LengthHistory.size() > static_cast<std::size_t>(kHistory)) m_LengthHistory.pop_back();
}

int CSEdge3DA::GetLengthTrend()
{
    RecordEdgeVector();
    const auto& h = m_LengthHistory;
    if (h.size() < 2) return 0;
    // A negative dot product means the edge turned by more than 90 degrees between two samples;
    // this goes before the length tests, since an edge that passed through zero may have any
    // length by now.
    if (h[0].Dot(h[1]) < 0.0) return 5;
    const double l0 = h[0].Length(), l1 = h[1].Length();
    if (h.size() == 2) return l0 < l1 ? 1 : (l1 < l0 ? 4 : 0);
    const double l2 = h[2].Length();
    if (h.size() == 3) return (l0 < l1 && l1 < l2) ? 2 : 0;
    const double l3 = h[3].Length();
    // Each length must be strictly below the one before it in time: 0.7, 0.8, 0.9, 1.0, newest
    // first, gives 3, and one tie gives 0.
    return (l0 < l1 && l1 < l2 && l2 < l3) ? 3 : 0;
}

int CSEdge3DA::CheckNeighbourExchange(double& out)
{
    if (!m_Periodic.empty()) return 0;
    // Sampled ahead of the face and cell tests, so the history has no gaps when the edge fails
    // them in one step and passes them in the next.
    const int trend = GetLengthTrend();
    auto noFace = [](int id) {
        return id < 0 || id == 10000001 || id == 10000002 || id == 10000003 || id == 43211234;
    };
    if (noFace(m_FaceSlots[0]) || noFace(m_FaceSlots[1])) return 0;
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    int cellId = -1;
    for (const auto& p : pairs) {
        if (p[1] == 2 && !RealId(m_FaceSlots[2])) continue;
        const int shared = SharedCellOfPair(p[0], p[1]);
        if (shared >= 0 && shared < CSEdge::kNoCell) {
            cellId = shared;
            break;
        }
    }
    // Without an owner each pair gives kNoCell, so cellId stays -1 and m_pOwner is not
    // dereferenced below.
    if (cellId < 0) return 0;
    const Element* cell = m_pOwner->FindElement(cellId);
    if (!cell || !IsOfType<Cell3D>(cell)) return 0;
    const auto it = m_pOwner->m_ElementControls.find(cell->m_ControlName);
    const auto* control = it != m_pOwner->m_ElementControls.end() ? dynamic_cast<const ECCell3D*>(it->second.get())
                                                                  : nullptr;
    if (!control) return 0;
    const double Lx = control->m_MinLength;
    out = control->m_NewLength;
    if (trend == 5) return 5;
    const double L = GetLength();
    // The fewer shrinking samples there are, the shorter the edge has to be: with Lx = 0.2 the
    // limits are 0.2, 0.175 and 0.15. `out` is already set when the answer is 0.
    if (L < Lx && trend == 3) return 7;
    if (L < 0.875 * Lx && trend == 2) return 7;
    if (L < 0.75 * Lx && trend == 1) return 7;
    return 0;
}

int CSEdge3DA::ApplyLamellipodForce()
{
    if (!m_LamellipodActive || !m_pOwner) return 1;
    // The duration must be exceeded, not just reached: started at 5 and lasting 10, the lamellipod
    // is still active at time 15.
    if (m_pOwner->m_Controls.m_ActiveTime - m_LamellipodStart > m_LamellipodDuration) {
        if (m_LamellipodTargetCell >= 0 && m_LamellipodTargetCell < CSEdge::kNoCell)
            if (auto* target = dynamic_cast<Cell3D*>(m_pOwner->FindElement(m_LamellipodTargetCell)))
                target->m_CellType = "Red";
        m_LamellipodActive = false;
    }
    const double magnitude = m_pOwner->m_Controls.m_LamValue5 * 200.0 * 200.0;
    Truss::AddForceAlongLine(*m_pOwner, m_pOwner->m_BodyForces, magnitude, static_cast<int>(m_Node1),
                             static_cast<int>(m_Node2));
    return 1;
}

void CSEdge3DA::Write(std::ostream& out)
{
    RecordOut r(out);
    r.ExactNumbers();   // its age and vectors read back as the run had them
    r << m_ID << '\t' << EdgeRegistry::Word(m_EdgeType) << '\t';
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        r << m_Node1 << '\t' << m_Node2 << '\t';
        for (int f : m_FaceSlots) r << f << '\t';
        r << "Age " << m_Age << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ')';
        if (!m_Periodic.empty()) {
            r << "\tPeriodic";
            for (int id : m_Periodic) r << '\t' << id;
        }
        // The vectors the exchange judges inversion and shrinking by: without them a run going
        // on from this file would start its history afresh and miss an exchange the whole run
        // makes.
        if (!m_LengthHistory.empty()) {
            // A trend decided between nearly equal lengths must decide alike (exact numbers).
            r << "\tEdgeVectors\t" << static_cast<int>(m_LengthHistory.size());
            for (const Vector3& v : m_LengthHistory) r << '\t' << v.x << ' ' << v.y << ' ' << v.z;
        }
        // A run going on from this file leaves alone the edges the whole run would (elongated
        // faces give up their shortest edge unless an exchange made it).
        if (m_MadeByExchange) r << "\tMadeByExchange";
        // A lamellipod pulling along the edge (its start time, how long it lasts, the cell that
        // put it out and the cell it pulls towards): a run going on from this file pulls on.
        if (m_LamellipodActive)
            r << "\tLamellipod\t" << m_LamellipodStart << ' ' << m_LamellipodDuration << ' ' << m_LamellipodSourceCell
              << ' ' << m_LamellipodTargetCell;
    }
    r << '\n';
}

bool CSEdge3DA::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        line.ReadUInt(m_Node1, "the first node id");
        line.ReadUInt(m_Node2, "the second node id");
        for (int& f : m_FaceSlots) line.ReadInt(f, "a face id");
    } else {
        // The record is named, and the message ends its line (it ran into the next one).
        MessageLog::Instance()->Write("error CSEdge3DA::ReadCSEdge3DA not defined for current dimension" +
                                      korvo::Format(" (%s, line %d)\n", in.FileName().c_str(), in.LineNumber()));
    }
    const KeyedField fields[] = {{"Age", &m_Age, "the Age value"}, {"Color", &m_Color}};
    std::string_view key;
    while (line.NextWord(key)) {
        if (line.ReadField(key, fields)) continue;
        if (key == "Periodic") {
            int e = 0;
            // The ids run to the next keyword: the writer puts "EdgeVectors" after them.
            while (line.PeekNumber() && line.OptInt(e, "a periodic edge id")) m_Periodic.push_back(e);
        } else if (key == "EdgeVectors") {
            int count = 0;
            if (!line.ReadInt(count, "the EdgeVectors count")) break;
            m_LengthHistory.clear();
            for (int k = 0; k < count; ++k) {
                Vector3 v;
                if (!line.ReadDouble(v.x, "an edge vector") || !line.ReadDouble(v.y, "an edge vector") ||
                    !line.ReadDouble(v.z, "an edge vector"))
                    break;
                // Vectors beyond kHistory are still read, so that the scanner stands at the next
                // keyword, but are not kept.
                if (k < kHistory) m_LengthHistory.push_back(v);
            }
        } else if (key == "MadeByExchange") {
            m_MadeByExchange = true;
        } else if (key == "Lamellipod") {
            m_LamellipodActive = true;
            line.ReadDouble(m_LamellipodStart, "the lamellipod's start time");
            line.ReadDouble(m_LamellipodDuration, "the lamellipod's duration");
            line.ReadInt(m_LamellipodSourceCell, "the lamellipod's source cell");
            line.ReadInt(m_LamellipodTargetCell, "the lamellipod's target cell");
        }
    }
    in.NextWord(token);
    return !in.Failed();
}
