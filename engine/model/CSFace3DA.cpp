/*
 * Keeps a face as a ring of edge ids around one centre node and treats it as a fan of triangles,
 * one per edge, with the centre node as their common tip. Area, normal, gradient vectors and
 * tension forces are sums over that fan, and edges, nodes and cells are looked up by id in the
 * owning model at every use. Gradients go to the model's triplets, while forces are added to its
 * shared force vector. Applying the tension also moves on state kept in the face (random factor,
 * tonus variation, filopod flag), so a repeated call in a step is not harmless. Queries on the
 * ring rely on neighbouring edges sharing an end node.
 */
#include "engine/model/CSFace3DA.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/Element.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "engine/model/EdgeFaceRegistry.h"

int CSFace3DA::FindEdgeIndex(int edgeId) const
{
    for (std::size_t i = 0; i < m_Edges.size(); ++i)
        if (m_Edges[i] == edgeId) return static_cast<int>(i);
    return -1;
}

// The ring closes on itself: in {5, 8, 9} the edge before 5 is 9. A face with a single edge gives
// that edge back.
int CSFace3DA::GetPreviousEdge(int edgeId) const
{
    const int i = FindEdgeIndex(edgeId);
    if (i < 0) return kAbsent;
    return i == 0 ? m_Edges.back() : m_Edges[i - 1];
}

int CSFace3DA::GetNextEdge(int edgeId) const
{
    const int i = FindEdgeIndex(edgeId);
    if (i < 0) return kAbsent;
    return i + 1 == static_cast<int>(m_Edges.size()) ? m_Edges.front() : m_Edges[i + 1];
}

// Returns the position that was changed, or -1 when oldId is not in the ring. Only the first match
// is replaced, and the new edge takes over the place, so the ring order holds.
int CSFace3DA::ReplaceEdge(int oldId, int newId)
{
    const int i = FindEdgeIndex(oldId);
    if (i >= 0) m_Edges[i] = newId;
    return i;
}

// Takes out the id alone. The two edges that become neighbours must share an end node again, or
// the corner between them is lost to GetNodeIDs and GetNormal.
void CSFace3DA::RemoveEdge(int edgeId)
{
    const int i = FindEdgeIndex(edgeId);
    if (i >= 0) m_Edges.erase(m_Edges.begin() + i);
}

// The two ids must be neighbours in the ring, otherwise nothing changes. Inside the list either
// order will do; across the wrap the last edge has to come first: {5, 8, 9} with (9, 7, 5) becomes
// {7, 5, 8, 9}.
void CSFace3DA::InsertEdgeBetween(int firstId, int newId, int secondId)
{
    const int i = FindEdgeIndex(firstId);
    const int j = FindEdgeIndex(secondId);
    if (i < 0 || j < 0) return;
    const int last = static_cast<int>(m_Edges.size()) - 1;
    if (i == last && j == 0) {   // across the wrap, in ring order: last, new, first
        m_Edges.insert(m_Edges.begin(), newId);
    } else if (std::abs(i - j) == 1) {
        m_Edges.insert(m_Edges.begin() + std::max(i, j), newId);
    }
}

int CSFace3DA::GetOtherEdgeAtNode(int nodeId, int edgeId) const
{
    if (!m_pOwner) return -1;
    for (int e : m_Edges) {
        if (e == edgeId) continue;
        const CSEdge* edge = m_pOwner->FindEdge(e);
        if (edge && (static_cast<int>(edge->m_Node1) == nodeId || static_cast<int>(edge->m_Node2) == nodeId))
            return e;
    }
    return -1;
}

// Entry i is the corner between edge i and the edge before it, so the list runs parallel to
// m_Edges. Edges 1-2, 2-3 and 3-1 give 1, 2, 3. An edge that is missing or of another type puts -1
// in its place rather than shortening the list.
void CSFace3DA::GetNodeIDs(std::vector<int>& out) const
{
    out.clear();
    const std::size_t n = m_Edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(m_Edges[i]) : nullptr;
        const int prev = m_Edges[i == 0 ? n - 1 : i - 1];
        out.push_back(e && IsOfType<CSEdge3DA>(e) ? static_cast<const CSEdge3DA*>(e)->GetCommonNodeWithEdge(prev) : -1);
    }
}

int CSFace3DA::GetFirstEndInRing(int edgeId) const
{
    const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    if (!e) return -1;
    std::vector<int> corners;
    GetNodeIDs(corners);
    for (int c : corners) {
        if (c == static_cast<int>(e->m_Node1)) return c;
        if (c == static_cast<int>(e->m_Node2)) return c;
    }
    return -1;
}

std::vector<int> CSFace3DA::SortedCommonEdges(int faceId) const
{
    std::vector<int> common;
    const CSFace* other = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    if (!other) return common;
    // Works on copies because set_intersection needs sorted input, while the order of m_Edges is
    // the ring itself and must not change. The result is therefore in ascending id order, not in
    // ring order.
    std::vector<int> a = m_Edges, b = other->m_Edges;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common;
}

int CSFace3DA::GetCommonEdge(int faceId) const
{
    const std::vector<int> common = SortedCommonEdges(faceId);
    // Two faces that share several edges give -1 just like faces that share none;
    // GetCommonEdgeAtNode tells the edges apart by a node.
    return common.size() == 1 ? common[0] : -1;
}

int CSFace3DA::GetCommonEdgeAtNode(int faceId, int nodeId) const
{
    for (int e : SortedCommonEdges(faceId)) {
        // A non-empty list proves that there is an owner, since SortedCommonEdges returns nothing
        // without one. This is why m_pOwner is not tested here.
        const CSEdge* edge = m_pOwner->FindEdge(e);
        if (edge && (static_cast<int>(edge->m_Node1) == nodeId || static_cast<int>(edge->m_Node2) == nodeId))
            return e;
    }
    return -1;
}

int CSFace3DA::GetCommonCell(int faceId) const
{
    const CSFace* other = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    if (!other) return kNoCell;
    if (m_Cell1 == other->m_Cell1 || m_Cell1 == other->m_Cell2) return m_Cell1;
    // The second side counts only when it is a real cell. Otherwise two surface faces, both with
    // the outside as second side, would seem to have a cell in common.
    if (m_Cell2 < kNoCell && (m_Cell2 == other->m_Cell1 || m_Cell2 == other->m_Cell2)) return m_Cell2;
    return kNoCell;
}

std::string CSFace3DA::GetControlName() const
{
    // Real cells have ids below kNoCell, so a face at the surface takes the name from the cell it
    // bounds. Between two cells the first one decides.
    const int cell = m_Cell1 < kNoCell ? m_Cell1 : m_Cell2;
    const Element* element = m_pOwner ? m_pOwner->FindElement(cell) : nullptr;
    return element ? element->m_ControlName : std::string();
}

std::string CSFace3DA::GetCellTypeName(int cellId) const
{
    // The outside ids are turned into fixed words before the lookup, so that the tension between a
    // cell and its surroundings can be asked for by a pair of type names, like that between two
    // cells.
    if (cellId == kNoCell) return "Medium";
    if (cellId == kNoCell + 1) return "Basal";
    if (cellId == kNoCell + 2) return "Apical";
    const Element* element = m_pOwner ? m_pOwner->FindElement(cellId) : nullptr;
    if (const auto* cell = dynamic_cast<const Cell3D*>(element)) return cell->m_CellType;
    if (const auto* cell = dynamic_cast<const Cell2D*>(element)) return cell->m_CellType;
    return std::string();
}

// --- Geometry ---

namespace {

// v / |v|: the largest double in every component for a zero vector.
Vector3 Unit(const Vector3& v) { return v / v.Length(); }

}  // namespace

// An unknown node gives the default vector, the same value the sums here start from. It adds
// nothing to a sum but still counts in a mean.
Vector3 CSFace3DA::NodePosition(int nodeId) const
{
    const Node* n = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    return n ? n->GetXYZ() : Vector3();
}

int CSFace3DA::CommonNode(int edgeId, int otherId) const
{
    const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    const CSEdge* o = m_pOwner ? m_pOwner->FindEdge(otherId) : nullptr;
    if (!e || !o) return -1;
    // Should the edges share both ends, the first end of edgeId wins.
    if (e->m_Node1 == o->m_Node1 || e->m_Node1 == o->m_Node2) return static_cast<int>(e->m_Node1);
    if (e->m_Node2 == o->m_Node1 || e->m_Node2 == o->m_Node2) return static_cast<int>(e->m_Node2);
    return -1;
}

Vector3 CSFace3DA::GetCentreNodePosition() const { return NodePosition(m_CentrenodeID); }

Vector3 CSFace3DA::GetCornerCentroid() const
{
    std::vector<int> corners;
    GetNodeIDs(corners);
    Vector3 sum;
    for (int id : corners) sum += NodePosition(id);
    return sum / static_cast<double>(corners.size());
}

Vector3 CSFace3DA::GetCentre() const
{
    std::vector<int> corners;
    GetNodeIDs(corners);
    Vector3 sum = GetCentreNodePosition();
    for (int id : corners) sum += NodePosition(id);
    // The centre node weighs as much as one corner: a triangle divides by 4. GetCornerCentroid
    // leaves the centre node out and divides by 3.
    return sum / static_cast<double>(corners.size() + 1);
}

double CSFace3DA::GetArea() const
{
    const Vector3 c = GetCentreNodePosition();
    double area = 0.0;
    for (int id : m_Edges) {
        const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(id) : nullptr;
        if (!e) continue;
        const Vector3 J = NodePosition(static_cast<int>(e->m_Node1));
        const Vector3 I = NodePosition(static_cast<int>(e->m_Node2));
        // Half the length of the cross product is the triangle's area, whichever way the edge
        // runs. J (0,0,0), I (2,0,0) and c (1,1,0) give a cross product of length 2 and an area of
        // 1. Lengths have no sign, so folded triangles add up instead of cancelling.
        area += 0.5 * (J - I).Cross(J - c).Length();
    }
    return area;
}

double CSFace3DA::GetPerimeter() const
{
    double perimeter = 0.0;
    for (int id : m_Edges)
        if (const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(id) : nullptr) perimeter += e->GetLength();
    return perimeter;
}

Vector3 CSFace3DA::GetNormal() const
{
    const Vector3 c = GetCentreNodePosition();
    Vector3 sum;
    for (int id : m_Edges) {
        // The start and end corners come from the neighbours in the ring, not from m_Node1 and
        // m_Node2, whose order need not follow the ring. Taken from the edge, some cross products
        // could point the other way and cancel. Larger triangles weigh more in the sum, and
        // reversing the ring flips the normal.
        const int s = CommonNode(id, GetPreviousEdge(id));
        const int t = CommonNode(id, GetNextEdge(id));
        if (s > 0 && t > 0) sum += (NodePosition(s) - c).Cross(NodePosition(t) - c);
    }
    return Unit(sum);
}

int CSFace3DA::GetShortestEdge() const
{
    int best = -1;
    double shortest = 0.0;
    for (int id : m_Edges) {
        const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(id) : nullptr;
        if (!e) continue;
        const double length = e->GetLength();
        // The test on best lets the first edge found set the starting length. With equal lengths
        // the edge earlier in the ring stays; without a usable edge the result is -1.
        if (best < 0 || length < shortest) {
            best = id;
            shortest = length;
        }
    }
    return best;
}

int CSFace3DA::GetAxisToFace(int faceId) const
{
    const CSFace* other = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    if (!other || !IsOfType<CSFace3DA>(other)) return -1;
    return AxisAlong(GetCentreNodePosition() - static_cast<const CSFace3DA*>(other)->GetCentreNodePosition());
}

// --- Changes ---

void CSFace3DA::CreateCentreNode()
{
    if (!m_pOwner) return;
    Vector3 sum;
    for (int id : m_Edges) {
        const CSEdge* e = m_pOwner->FindEdge(id);
        if (!e) continue;
        sum += NodePosition(static_cast<int>(e->m_Node1)) + NodePosition(static_cast<int>(e->m_Node2));
    }
    // In a closed ring each corner is an end of two edges and so is counted twice. For a square,
    // eight end positions are divided by 4 and then halved, which gives the mean of its four
    // corners.
    const Vector3 p = (sum / static_cast<double>(m_Edges.size())) * 0.5;
    const int id = m_pOwner->GetNextNodeID();
    m_pOwner->AddNodeXYZ(id, p.x, p.y, p.z);
    m_CentrenodeID = id;
}

namespace {

// The current position of a cell's centroid node; false when the id names no Cell3D or the
// node is missing.
bool CellCentre(const CMekonData& model, int cellId, Vector3& out)
{
    const auto* cell = dynamic_cast<const Cell3D*>(model.FindElement(cellId));
    const Node* node = cell ? model.FindNode(cell->m_CentroidNode) : nullptr;
    if (!node) return false;
    out = node->GetXYZ();
    return true;
}

}  // namespace

// Works in two ways. A face fitted to a sphere has its two cells put in order and m_Orientation
// left alone; for other faces the cells stay and m_Orientation is worked out once.
void CSFace3DA::OrientCells()
{
    if (!m_pOwner) return;
    if (m_SphereFit) {
        if (m_Cell1 >= kNoCell && m_Cell2 < kNoCell) {
            m_Cell1 = m_Cell2;
            m_Cell2 = kNoCell;
        }
        // With a cell on one side only, there is no second cell to compare, and putting the real
        // cell first was the whole task.
        if (m_Cell2 >= kNoCell) return;
        const Vector3 C = GetCentreNodePosition();
        const Vector3 S(m_SphereFitCentre[0], m_SphereFitCentre[1], m_SphereFitCentre[2]);
        Vector3 P1, P2;
        if (!CellCentre(*m_pOwner, m_Cell1, P1) || !CellCentre(*m_pOwner, m_Cell2, P2)) return;
        // S - C points from the face to the sphere's centre, so a positive product means that the
        // cell lies on that side. With C at the origin, S (0,0,5), P1 (0,0,-1) and P2 (0,0,1), the
        // products are -5 and 5 and the cells change places. Both signs are required, so cells on
        // the same side keep their order.
        if ((P1 - C).Dot(S - C) < 0.0 && (P2 - C).Dot(S - C) > 0.0) std::swap(m_Cell1, m_Cell2);
        return;
    }
    // -1 stands for not set. A value that was read or worked out before is kept, so code that
    // reverses the ring later has to reset it.
    if (m_Orientation != -1) return;
    Vector3 P;
    // The lower id is the real cell when the other side is the outside, whose ids start at
    // kNoCell.
    if (!CellCentre(*m_pOwner, std::min(m_Cell1, m_Cell2), P)) return;   // no cell: left unset
    // 0 means that the normal points towards the cell with the lower id, 1 that it points away or
    // lies exactly across.
    m_Orientation = GetNormal().Dot(P - GetCentreNodePosition()) > 0.0 ? 0 : 1;
}

void CSFace3DA::AddTonusForce(int nodeId, const Vector3& v)
{
    if (!m_pOwner) return;
    const Node* node = m_pOwner->FindNode(nodeId);
    // An unknown or unnumbered node is passed over without placeholders, unlike in
    // AddNodeTriplets, because a force vector has no entry count to hold. A negative index must be
    // caught before the conversion to size_t, which would turn it into a huge offset.
    if (!node || node->GetNodeIndex() == Node::kUnsetIndex || node->GetNodeIndex() < 0) return;
    const std::size_t k = static_cast<std::size_t>(node->GetNodeIndex()) * static_cast<std::size_t>(m_pOwner->m_DofsPerNode);
    auto& forces = m_pOwner->m_TonusForces;
    for (std::size_t j = 0; j < 3; ++j)
        if (k + j < forces.size()) forces[k + j] += v[static_cast<int>(j)];
}

// --- The fan's area vectors and tension forces ---

namespace {

// The three in-plane unit vectors of the fan triangle (J, I, c), each perpendicular to one
// side and pointing at the opposite corner: side J-I, side J-c, side I-c.
void SideDirections(const Vector3& J, const Vector3& I, const Vector3& c, Vector3 w[3])
{
    // N stands upright on the triangle, so its cross product with a side lies in the plane and at
    // right angles to that side. For J (0,0,0), I (2,0,0) and c (1,1,0), N is (0,0,2) and w[0]
    // becomes (0,1,0), towards c. The operand order in each line makes the vector point inward.
    // The points must not lie on one line, since N is then zero.
    const Vector3 N = (I - J).Cross(c - J);
    w[0] = Unit(N.Cross(I - J));
    w[1] = Unit(((c - J).Cross(I - J)).Cross(c - J));
    w[2] = Unit(((c - I).Cross(J - I)).Cross(c - I));
}

}  // namespace

int CSFace3DA::AssembleAreaVectors()
{
    if (!m_pOwner) return 1;
    const int c = m_CentrenodeID;
    const Vector3 pc = GetCentreNodePosition();
    for (int id : m_Edges) {
        const CSEdge* e = m_pOwner->FindEdge(id);
        const int j = e ? static_cast<int>(e->m_Node1) : -1;
        const int i = e ? static_cast<int>(e->m_Node2) : -1;
        const Vector3 J = NodePosition(j), I = NodePosition(i);
        Vector3 w[3];
        SideDirections(J, I, pc, w);
        // Each side gives a vector of half its length, pointing inward. The three add up to zero,
        // so J, which receives v0 + v1, ends up with -v2: the direction in which moving J shrinks
        // the triangle fastest. With J (0,0,0), I (2,0,0) and c (1,1,0) that is (0,1,0) +
        // (0.5,-0.5,0) = (0.5,0.5,0).
        const Vector3 v0 = w[0] * (0.5 * (I - J).Length());
        const Vector3 v1 = w[1] * (0.5 * (pc - J).Length());
        const Vector3 v2 = w[2] * (0.5 * (pc - I).Length());
        // Six calls of three triplets make 18 per edge, 72 for a face with four edges. A change
        // here must be matched in GetNumTriplets.
        AddNodeTriplets(j, v0);
        AddNodeTriplets(i, v0);
        AddNodeTriplets(j, v1);
        AddNodeTriplets(c, v1);
        AddNodeTriplets(i, v2);
        AddNodeTriplets(c, v2);
    }
    return 1;
}

// More than a getter: with variation switched on, a call may draw a new m_TonusVariation and log
// it. Without a cell control of the right type the tension is 0.
double CSFace3DA::GetTension()
{
    if (!m_pOwner) return 0.0;
    const std::string a = GetCellTypeName(m_Cell1);
    std::string b;
    // On a periodic side the neighbour lies across the boundary, so its type is taken from the
    // first cell of the partner face. Without such a face b stays empty.
    if (m_Cell2 == kPeriodicSide) {
        const CSFace* buddy = m_pOwner->FindFace(m_Periodic);
        if (buddy && IsOfType<CSFace3DA>(buddy)) b = GetCellTypeName(buddy->m_Cell1);
    } else {
        b = GetCellTypeName(m_Cell2);
    }
    const auto it = m_pOwner->m_ElementControls.find(GetControlName());
    const auto* control = it != m_pOwner->m_ElementControls.end() ? dynamic_cast<const ECCell3D*>(it->second.get())
                                                                  : nullptr;
    if (!control) return 0.0;
    double T = 0.0;
    if (control->m_VariationFlag) {
        double base = 0.0, amplitude = 0.0, probability = 0.0;
        control->GetFacePropertyVariation(a, b, base, amplitude, probability);
        EngineUtil util;
        // A new variation is drawn only with the given probability; otherwise the last one stays
        // in force. With base 10 and amplitude 2 the sum stays between 8 and 12. It is cut off at
        // 0 because a negative tension would make the face spread.
        if (util.RandomUniform(0.0, 1.0) < probability) {
            m_TonusVariation = util.RandomUniform(-1.0, 1.0) * amplitude;
            MessageLog::Instance()->Write(korvo::Format("tonus Variation %f in Face ID %d \n", m_TonusVariation, m_ID));
        }
        T = base + m_TonusVariation;
        if (T < 0.0) T = 0.0;
    } else {
        T = control->GetFaceProperty(a, b);
    }
    return T * m_TonusAdjustFactor;
}

// Returns the next factor without storing it. Where the variation does not apply the answer is 1,
// which takes a caller that stores it back to the neutral factor.
double CSFace3DA::UpdateTonusAdjustFactor()
{
    if (!m_pOwner) return 1.0;
    const Element* cell = m_pOwner->FindElement(m_Cell1);
    if (!cell) cell = m_pOwner->FindElement(m_Cell2);
    if (!cell) return 1.0;
    const auto it = m_pOwner->m_ElementControls.find(cell->m_ControlName);
    const auto* control = it != m_pOwner->m_ElementControls.end() ? dynamic_cast<const ECCell3D*>(it->second.get())
                                                                  : nullptr;
    if (!control || !control->m_TonusRandomVariation) return 1.0;
    const double bound = control->m_TonusRandomVariationValues[0];
    const double b = m_pOwner->m_Controls.m_StepSize * control->m_TonusRandomVariationValues[1];
    // A bounded random walk around 1: the present distance from 1 plus a random step, whose reach
    // grows with the time step. Factor 1.05, bound 0.1 and b = 0.1 with a draw of 0.08 give x =
    // 0.13, cut to 0.1, and so 1.1.
    double x = EngineUtil().RandomUniform(-b, b) + (m_TonusAdjustFactor - 1.0);
    if (x < -bound) x = -bound;
    if (x > bound) x = bound;
    return x + 1.0;
}

void CSFace3DA::ApplyTypeGradient(double& tension, const std::string& typeA, const std::string& typeB, double factor)
{
    if (!m_pOwner) return;
    const std::string first = GetCellTypeName(m_Cell1);
    const std::string second = GetCellTypeName(m_Cell2);
    if (!((first == typeA && second == typeB) || (first == typeB && second == typeA))) return;
    // The gradient belongs to the typeA cell, on whichever side of the face it lies.
    const int cellId = first == typeA ? m_Cell1 : m_Cell2;
    auto* cell = dynamic_cast<Cell3D*>(m_pOwner->FindElement(cellId));
    const Node* centre = cell ? m_pOwner->FindNode(cell->m_CentroidNode) : nullptr;
    if (!centre) return;
    const double dx = (centre->m_Current[0] - GetCentreNodePosition().x) * factor;
    // The radius of a ball with the cell's volume, from V = 4/3 pi R^3. It makes the offset
    // relative to the cell's size, so large and small cells respond alike.
    const double R = std::pow(cell->CalculateVolume() * 3.0 * 0.25 / 3.14159265359, 0.3333333333333333);
    double g = dx / R;
    // With a positive factor, a face on the +x side of its cell has a negative g and loses
    // tension, one on the other side gains. For tension 10, dx = -2 and R = 4, g is -0.5 and 5
    // remains. The limit leaves at least a tenth of a positive tension; there is no upper limit.
    if (g < -0.9) g = -0.9;
    tension += tension * g;
}

void CSFace3DA::ApplyTensionForces()
{
    if (!m_pOwner) return;
    double T = GetTension();
    m_TonusAdjustFactor = UpdateTonusAdjustFactor();
    T *= m_TonusAdjustFactor;
    const ControlParameters& controls = m_pOwner->m_Controls;
    if (controls.m_SpecialAction) ApplyTypeGradient(T, "Green", "Red", controls.m_SpecialActionValue);

    // -1 means no edge to strengthen, as long as no filopod cell names one.
    int eA = -1, eB = -1;
    if (m_Filopod) {
        // The comparison is strict: with start 100 and duration 20 the filopod still acts at time
        // 120. The type change comes after this face's tension was worked out, so it is felt first
        // by faces handled later in the step.
        if (controls.m_ActiveTime - m_FilopodStart > m_FilopodDuration) {
            if (auto* target = dynamic_cast<Cell3D*>(m_pOwner->FindElement(static_cast<int>(m_FilopodCell2))))
                target->m_CellType = "Red";
            m_Filopod = false;
        }
        if (const auto* a = dynamic_cast<const Cell3D*>(m_pOwner->FindElement(static_cast<int>(m_FilopodCell1))))
            eA = a->GetSharedEdgeID(m_Cell1, m_Cell2);
        if (const auto* b = dynamic_cast<const Cell3D*>(m_pOwner->FindElement(static_cast<int>(m_FilopodCell2))))
            eB = b->GetSharedEdgeID(m_Cell1, m_Cell2);
    }

    const int c = m_CentrenodeID;
    const Vector3 pc = GetCentreNodePosition();
    for (int id : m_Edges) {
        const CSEdge* e = m_pOwner->FindEdge(id);
        if (!e) continue;
        const int j = static_cast<int>(e->m_Node1), i = static_cast<int>(e->m_Node2);
        const Vector3 J = NodePosition(j), I = NodePosition(i);
        Vector3 w[3];
        SideDirections(J, I, pc, w);
        // m_Filopod is tested again because it may just have been cleared above, while eA and eB
        // are still filled in. The factor enters f0 alone, so only the pull across the ring edge
        // changes, not that across the sides to the centre node.
        const double k = (m_Filopod && (id == eA || id == eB)) ? controls.m_LamValue5 : 1.0;
        // The vectors of AssembleAreaVectors times the tension, which is the force that shrinks
        // the area. T = 3 on an edge of length 2 with k = 1 gives each end a force of 3. With k =
        // 1 the six contributions of a triangle cancel, so the face is not pushed as a whole.
        const Vector3 f0 = w[0] * (0.5 * T * k * (I - J).Length());
        const Vector3 f1 = w[1] * (0.5 * T * (pc - J).Length());
        const Vector3 f2 = w[2] * (0.5 * T * (pc - I).Length());
        AddTonusForce(j, f0);
        AddTonusForce(i, f0);
        AddTonusForce(j, f1);
        AddTonusForce(c, f1);
        AddTonusForce(i, f2);
        AddTonusForce(c, f2);
    }
}

void CSFace3DA::ApplyRefTargetForce()
{
    if (!m_RefTarget || !m_pOwner) return;
    const Vector3 n(m_RefTargetNormal[0], m_RefTargetNormal[1], m_RefTargetNormal[2]);
    const Vector3 q(m_RefTargetPoint[0], m_RefTargetPoint[1], m_RefTargetPoint[2]);
    std::vector<int> nodes;
    GetNodeIDs(nodes);
    // GetNodeIDs lists corners only, so the centre node is added by hand; otherwise it would stay
    // behind when the corners are drawn to the plane.
    nodes.push_back(m_CentrenodeID);
    for (int id : nodes) {
        // d is how far the node lies from the target plane along n, and the force pulls it back
        // like a spring. With n (0,0,1), q (0,0,2) and a node at z = 5, d is 3 and the force
        // (0,0,-3). The length of n enters twice, so a normal of length 2 makes the pull four
        // times as strong.
        const double d = n.Dot(NodePosition(id)) - n.Dot(q);
        AddTonusForce(id, n * -d);
    }
}

// --- Neighbour-exchange queries ---

bool CSFace3DA::ExchangeSwitchedOff() const
{
    if (!m_pOwner) return false;
    const auto it = m_pOwner->m_ElementControls.find(GetControlName());
    if (it == m_pOwner->m_ElementControls.end()) return false;
    const auto* control = dynamic_cast<const ECCell3D*>(it->second.get());
    // A minimum length of 0 or less switches the exchange off. A face without a control counts as
    // switched on.
    return control && control->m_MinLength <= 0.0;
}

int CSFace3DA::FindSharpCornerEdge(double thresholdDegrees) const
{
    // Only faces with the outside as second side are examined; a face between two cells gives -1.
    if (m_Cell2 < kNoCell || !m_pOwner) return -1;
    if (ExchangeSwitchedOff()) return -1;
    for (int id : m_Edges) {
        const int next = GetNextEdge(id);
        const CSEdge* e = m_pOwner->FindEdge(id);
        const CSEdge* f = m_pOwner->FindEdge(next);
        if (!e || !f || !IsOfType<CSEdge3DA>(e)) continue;
        if (static_cast<const CSEdge3DA*>(e)->GetAngleToEdge(next) < thresholdDegrees) {
            if (m_Edges.size() == 3) return id;
            // The shorter of the two edges at the first sharp corner in ring order is chosen:
            // lengths 2 and 5 give the edge of length 2. Equal lengths give the next edge.
            return f->GetLength() > e->GetLength() ? id : next;
        }
    }
    return -1;
}

int CSFace3DA::FindCollapseEdge() const
{
    // A triangle is left out because losing an edge would leave it with only two.
    if (ExchangeSwitchedOff() || m_Cell2 < kNoCell || m_Edges.size() < 4) return -1;
    const double P = GetPerimeter();
    // Perimeter squared over area measures slenderness whatever the size: a square has 16, a 1 by
    // 6 rectangle about 32.7, a 1 by 7 rectangle about 36.6. Of these only the last goes on to
    // lose an edge.
    if (P * P / GetArea() <= 35.0) return -1;
    // An edge an exchange made is as long as the cell control asks of a new edge, which on a
    // tissue's own scale can be the shortest of a slender surface face: taken here, it is made
    // again beside the face, which is as slender, and a surface crease flips on every pass. The
    // short-edge test still exchanges it once it has shrunk.
    const int shortest = GetShortestEdge();
    const auto* edge = m_pOwner ? dynamic_cast<const CSEdge3DA*>(m_pOwner->FindEdge(shortest)) : nullptr;
    if (edge && edge->m_MadeByExchange) return -1;
    return shortest;
}

void CSFace3DA::Write(std::ostream& out)
{
    RecordOut r(out);
    // A run going on from a snapshot reads the face's numbers back: each as the run had it.
    r.ExactNumbers();
    r << m_ID << '\t' << FaceRegistry::Word(m_FaceType) << '\t';
    // For other dimensions the record ends after the id and the type word.
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        r << m_Cell1 << '\t' << m_Cell2 << "\tOrientation " << m_Orientation << "\tAge " << m_Age
          << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\tCentrenodeID\t"
          << m_CentrenodeID;
        // From here on a field is written only when it differs from its neutral value. Read leaves
        // absent fields untouched, so a newly made face ends up with the same values.
        if (m_Periodic >= 0) r << "\tPeriodic\t" << m_Periodic;
        if (m_Special1 != 0.0) r << "\tSpecial1\t" << m_Special1;
        if (m_TonusAdjustFactor != 1.0) r << "\tTonusAdjustFactor\t" << m_TonusAdjustFactor;
        // The variation of its tonus the face drew last, which it keeps until it draws again.
        if (m_TonusVariation != 0.0) r << "\tTonusVariation\t" << m_TonusVariation;
        if (m_RefTarget)
            r << "\tRefTarget\t" << m_RefTargetPoint[0] << ' ' << m_RefTargetPoint[1] << ' ' << m_RefTargetPoint[2]
              << '\t' << m_RefTargetNormal[0] << ' ' << m_RefTargetNormal[1] << ' ' << m_RefTargetNormal[2];
        if (m_SphereFit)
            r << "\tSphereFit\t" << m_SphereFitCentre[0] << ' ' << m_SphereFitCentre[1] << ' '
              << m_SphereFitCentre[2] << '\t' << m_SphereFitRadius;
        if (m_PlaneFit)
            r << "\tPlaneFit\t" << m_PlaneFitNormal[0] << ' ' << m_PlaneFitNormal[1] << ' ' << m_PlaneFitNormal[2]
              << '\t' << m_PlaneFitConstant;
        if (m_Filopod) r << "\tFilopod " << m_FilopodStart << ' ' << m_FilopodCell1 << ' ' << m_FilopodCell2;
        // The edges need a line of their own: Read uses up the first line to its end and then
        // expects the word Edges.
        r << "\n\tEdges";
        for (int e : m_Edges) r << '\t' << e;
    }
    r << '\n';
}

// Meant for a newly made face: edge ids are appended to the ring and flags are only ever set, so
// reading into a used face would mix two records.
bool CSFace3DA::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        line.ReadInt(m_Cell1, "the first cell id");
        line.ReadInt(m_Cell2, "the second cell id");
    } else {
        // The record is named, and the message ends its line (it ran into the next one).
        MessageLog::Instance()->Write("error CSFace3DA::ReadCSFace3D not defined for current dimension" +
                                      korvo::Format(" (%s, line %d)\n", in.FileName().c_str(), in.LineNumber()));
    }
    // The keys may come in any order, since each word is looked up in this table. Keys with
    // several values or a flag to set are handled in the loop below, and an unknown word is passed
    // over.
    const KeyedField fields[] = {
        {"Orientation", &m_Orientation, "the Orientation value"},
        {"Age", &m_Age, "the Age value"},
        {"Color", &m_Color},
        {"CentrenodeID", &m_CentrenodeID, "the CentrenodeID value"},
        {"Periodic", &m_Periodic, "the Periodic face id"},
        {"Special1", &m_Special1, "the Special1 value"},
        {"TonusAdjustFactor", &m_TonusAdjustFactor, "the TonusAdjustFactor value"},
        {"TonusVariation", &m_TonusVariation, "the TonusVariation value"},
    };
    std::string_view key;
    while (line.NextWord(key)) {
        if (line.ReadField(key, fields)) continue;
        if (key == "RefTarget") {
            // The word itself switches the feature on; the record holds no separate flag value.
            m_RefTarget = true;
            for (double& v : m_RefTargetPoint) line.ReadDouble(v, "a RefTarget point value");
            for (double& v : m_RefTargetNormal) line.ReadDouble(v, "a RefTarget normal value");
        } else if (key == "SphereFit") {
            m_SphereFit = true;
            for (double& v : m_SphereFitCentre) line.ReadDouble(v, "a SphereFit centre value");
            line.ReadDouble(m_SphereFitRadius, "the SphereFit radius");
        } else if (key == "PlaneFit") {
            m_PlaneFit = true;
            for (double& v : m_PlaneFitNormal) line.ReadDouble(v, "a PlaneFit normal value");
            line.ReadDouble(m_PlaneFitConstant, "the PlaneFit constant");
        } else if (key == "Filopod") {
            m_Filopod = true;
            line.ReadDouble(m_FilopodStart, "the Filopod start time");
            line.ReadUInt(m_FilopodCell1, "the first Filopod cell");
            line.ReadUInt(m_FilopodCell2, "the second Filopod cell");
        }
    }
    // A cell's outside side is its second: the plates mark basal and apical faces there, and the
    // cells find their boundary faces by it. A record that names the outside first and the cell
    // second bounds the same cell; its sides are exchanged (which way its normal points follows
    // from the two ids, not from their order).
    if (m_Cell1 >= kNoCell && m_Cell2 >= 0 && m_Cell2 < kNoCell) {
        // A record with 10000001 and 57 ends up as 57 and 10000001. A second id of -1, the unset
        // value, does not reach this point and so cannot become the first cell.
        std::swap(m_Cell1, m_Cell2);
        m_SidesExchangedAtLoad = true;
    }
    std::string word;
    in.NextWord(word);
    if (word == "Edges") {
        LineScanner edges(in.RestOfLine(), in, in.LineNumber());
        int e = 0;
        while (edges.OptInt(e, "an edge id")) m_Edges.push_back(e);
    } else {
        // A record without an edge line: the word is the next record's first word.
        token = word;
        // token already holds the next record's first word, so reading another one here would lose
        // it.
        return !in.Failed();
    }
    // Reads one word ahead, because the caller goes on from token with the next record.
    in.NextWord(token);
    return !in.Failed();
}
