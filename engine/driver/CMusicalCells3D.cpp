#include "engine/driver/CMusicalCells3D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/ECCell3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

CMusicalCells3D::CMusicalCells3D(CMekonData& model, double newEdgeLength)
    : m_Model(&model), m_NewEdgeLength(newEdgeLength) {}

CMusicalCells3D::~CMusicalCells3D() = default;

// ---------------------------------------------------------------------------------------------
// Classification and dispatch
// ---------------------------------------------------------------------------------------------

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// A face or cell slot that names an object: not a free slot (-1), not the Medium or anything
// beyond it (the periodic side 43211234 included).
bool IsReal(int id) { return id >= 0 && id < CMusicalCells3D::kMedium; }

// The look-ups of the classification never insert: an id that names nothing gives null.
CSEdge3DA* FindEdge3D(CMekonData& model, int id)
{
    return id >= 0 ? korvo::DownCast<CSEdge3DA>(model.FindEdge(id)) : nullptr;
}

CSFace3DA* FindFace3D(CMekonData& model, int id)
{
    return IsReal(id) ? korvo::DownCast<CSFace3DA>(model.FindFace(id)) : nullptr;
}

bool IsTriangle(const CSFace3DA* face) { return face && face->m_Edges.size() == 3; }
bool IsLarge(const CSFace3DA* face) { return face && face->m_Edges.size() >= 4; }

// Checks that everything around a set of nodes that an exchange reads or edits is in the
// model: the nodes, the edges in their slots with both end nodes, those edges' faces, the
// faces' edges and end nodes, and the faces' cells. The first missing object is described in
// `missing`; false then. Touches only the neighbourhood of the nodes.
class StarCheck {
public:
    explicit StarCheck(CMekonData& model) : m_Model(model) {}

    bool Node(int id)
    {
        const ::Node* node = id >= 0 ? m_Model.FindNode(id) : nullptr;
        if (!node) return Fail(korvo::Format("node %d", id));
        for (int slot : node->m_EdgeSlots)
            if (IsReal(slot) && !Edge(slot)) return false;
        return true;
    }

    bool Edge(int id)
    {
        if (!m_Edges.insert(id).second) return true;
        const CSEdge3DA* edge = FindEdge3D(m_Model, id);
        if (!edge) return Fail(korvo::Format("three-dimensional edge %d", id));
        for (long long n : {edge->m_Node1, edge->m_Node2})
            if (n < 0 || n > INT_MAX || !m_Model.FindNode(static_cast<int>(n)))
                return Fail(korvo::Format("node %lld of edge %d", n, id));
        for (int slot : edge->m_FaceSlots)
            if (IsReal(slot) && !Face(slot, id)) return false;
        return true;
    }

    bool Face(int id, int fromEdge)
    {
        if (!m_Faces.insert(id).second) return true;
        const CSFace3DA* face = FindFace3D(m_Model, id);
        if (!face) return Fail(korvo::Format("face %d (a face slot of edge %d)", id, fromEdge));
        for (int e : face->m_Edges) {
            const CSEdge3DA* edge = FindEdge3D(m_Model, e);
            if (!edge) return Fail(korvo::Format("three-dimensional edge %d of face %d", e, id));
            for (long long n : {edge->m_Node1, edge->m_Node2})
                if (n < 0 || n > INT_MAX || !m_Model.FindNode(static_cast<int>(n)))
                    return Fail(korvo::Format("node %lld of edge %d", n, e));
        }
        for (int c : {face->m_Cell1, face->m_Cell2})
            if (IsReal(c) && !korvo::DownCast<Cell3D>(m_Model.FindElement(c)))
                return Fail(korvo::Format("Cell3D %d of face %d", c, id));
        return true;
    }

    // The end nodes of every edge of a face (the face itself checked first).
    bool FaceNodes(int id)
    {
        if (!Face(id, -1)) return false;
        const CSFace3DA* face = FindFace3D(m_Model, id);
        for (int e : face->m_Edges) {
            const CSEdge3DA* edge = FindEdge3D(m_Model, e);
            if (!Node(static_cast<int>(edge->m_Node1)) || !Node(static_cast<int>(edge->m_Node2))) return false;
        }
        return true;
    }

    const std::string& Missing() const { return m_Missing; }

private:
    bool Fail(std::string what)
    {
        if (m_Missing.empty()) m_Missing = std::move(what);
        return false;
    }

    CMekonData& m_Model;
    std::set<int> m_Edges, m_Faces;
    std::string m_Missing;
};

int RefuseMissing(int edgeId, const std::string& missing)
{
    Log(korvo::Format("Edge %d: %s is not in the model, NOT CHANGING NEIGHBOURS\n\n", edgeId, missing.c_str()));
    return CMusicalCells3D::kRefused;
}

}  // namespace

int CMusicalCells3D::ChangeNeighboursAtEdge(int edgeId)
{
    CMekonData& model = *m_Model;
    m_Made = Made();
    CSEdge3DA* edge = Edge3D(edgeId);
    if (!edge) {
        Log(korvo::Format("Edge %d is not a three-dimensional edge of the model: NOT CHANGING NEIGHBOURS\n\n", edgeId));
        return kRefused;
    }
    Log(korvo::Format("Edge %d is short CHANGING NEIGHBOURS\n", edgeId));

    // Everything the classification and the exchange read around the edge (and its periodic
    // copies) must be in the model before anything is edited.
    StarCheck star(model);
    if (!star.Edge(edgeId) || !star.Node(static_cast<int>(edge->m_Node1)) ||
        !star.Node(static_cast<int>(edge->m_Node2)))
        return RefuseMissing(edgeId, star.Missing());
    std::vector<CSEdge3DA*> copies;
    for (int p : edge->m_Periodic) {
        CSEdge3DA* copy = Edge3D(p);
        if (!copy || !star.Edge(p) || !star.Node(static_cast<int>(copy->m_Node1)) ||
            !star.Node(static_cast<int>(copy->m_Node2)))
            return RefuseMissing(edgeId, star.Missing().empty() ? korvo::Format("periodic copy edge %d", p) : star.Missing());
        copies.push_back(copy);
    }
    // The first two face slots of the edge always name faces in a consistent foam (the third
    // may be the Medium); with two periodic copies theirs are read as well.
    auto needFaces = [&](const CSEdge3DA& e) { return IsReal(e.m_FaceSlots[0]) && IsReal(e.m_FaceSlots[1]); };
    if (!needFaces(*edge)) return RefuseMissing(edgeId, korvo::Format("a face in the first two face slots of edge %d", edgeId));
    if (copies.size() == 2)
        for (const CSEdge3DA* c : copies)
            if (!needFaces(*c)) return RefuseMissing(edgeId, korvo::Format("a face in the first two face slots of edge %d", c->m_ID));

    auto face = [&](int id) { return Face3D(id); };
    const int* f = edge->m_FaceSlots;

    // Large-face test.
    bool allLarge = false;
    if (copies.size() <= 1) {
        allLarge = IsLarge(face(f[0])) && IsLarge(face(f[1])) && (!IsReal(f[2]) || IsLarge(face(f[2])));
    } else if (copies.size() == 2) {
        allLarge = true;
        for (const CSEdge3DA* e : {edge, copies[0], copies[1]})
            allLarge = allLarge && IsLarge(face(e->m_FaceSlots[0])) && IsLarge(face(e->m_FaceSlots[1]));
    }

    int code = 0;
    int T = -1, O = -1;
    if (allLarge) {
        code = 1;
    } else if (copies.size() <= 2) {
        // Triangle search: the first triangle of the edge's own slots, overridden by the first
        // one of each periodic copy that has one.
        const int slots = copies.size() == 2 ? 2 : 3;
        auto firstTriangle = [&](const CSEdge3DA& e) {
            for (int k = 0; k < slots; ++k)
                if (IsTriangle(face(e.m_FaceSlots[k]))) return e.m_FaceSlots[k];
            return -1;
        };
        T = firstTriangle(*edge);
        for (const CSEdge3DA* c : copies)
            if (const int t = firstTriangle(*c); t >= 0) T = t;
        if (T >= 0) {
            const CSFace3DA* triangle = face(T);
            const int Tp = triangle->m_Periodic >= 0 ? triangle->m_Periodic : -1;
            std::vector<int> around;
            for (int e : triangle->m_Edges) {
                const CSEdge3DA* te = Edge3D(e);
                std::vector<const CSEdge3DA*> views{te};
                for (int p : te->m_Periodic)
                    if (const CSEdge3DA* pe = Edge3D(p)) views.push_back(pe);
                for (const CSEdge3DA* v : views)
                    for (int slot : v->m_FaceSlots)
                        if (IsTriangle(face(slot))) around.push_back(slot);
            }
            code = 2;
            for (int t : around)
                if (t != T && t != Tp) {
                    code = 3;
                    O = t;
                }
        }
    }

    if (code == 3) code = ClassifyTrianglePair(edgeId, T, O);
    if (code != 1 && code != 2 && code != 5) code = ClassifyMediumTriangles(edgeId);

    // The exchange edits the neighbourhood of the triangles too: check it as well.
    if (code == 2 || code == 5) {
        for (int t : {T, O})
            if (t >= 0 && (code == 5 || t == T) && !star.FaceNodes(t)) return RefuseMissing(edgeId, star.Missing());
    }

    // Only the record of the exchange made below may name cells afterwards: ResetCellSubElements
    // takes the cells from the first record that holds any.
    m_EdgeExchange.Reset();
    m_TriangleExchange.Reset();
    m_TrianglePair.Reset();
    int result = 7;
    switch (code) {
    case 1:
        result = EdgeToTriangle(edgeId);
        break;
    case 2:
        result = TriangleToEdge(T);
        break;
    case 3:
        Log("Case 3 Medium NOT CHANGING NEIGHBOURS\n\n");
        return kRefused;
    case 5:
        result = MergeTrianglePair(edgeId, T, O);
        if (result != kRefused) Log("Case 5 performed.\n\n");
        break;
    default:
        Log("Case 3 Not Medium or Case 4 NOT CHANGING NEIGHBOURS\n\n");
        return kRefused;
    }
    // An exchange that finds its configuration unfit refuses before editing and logs why.
    if (result == kRefused) return kRefused;
    NoteMade(code, T);
    ResetCellSubElements();
    FollowChangedFaceCorners();
    return 1;
}

void CMusicalCells3D::NoteMade(int code, int triangle)
{
    Made made;
    made.code = code;
    auto add = [&made](int id) {
        if (IsRealId(id) && std::find(made.edges.begin(), made.edges.end(), id) == made.edges.end())
            made.edges.push_back(id);
    };
    if (code == 1) {
        const EdgeExchangeData& d = m_EdgeExchange;
        made.sideCells[0] = d.Cells[0], made.sideCells[1] = d.Cells[1], made.sideCells[2] = d.Cells[2];
        made.endCells[0] = d.Cells[3], made.endCells[1] = d.Cells[4];
        for (int slot = 0; slot < 5; ++slot) {
            add(d.EdgeX[slot]);
            add(d.EdgeY[slot]);
            add(d.EdgeZ[slot]);
        }
        made.triangle = IsRealId(d.NewFace[3]) ? d.NewFace[3] : (IsRealId(d.NewFace[4]) ? d.NewFace[4] : -1);
        made.joinedNode = m_JoinedAt[0];
        made.joinedEdges[0] = m_JoinedAt[1], made.joinedEdges[1] = m_JoinedAt[2];
    } else if (code == 2) {
        const TriangleExchangeData& d = m_TriangleExchange;
        made.endCells[0] = d.Cells[0], made.endCells[1] = d.Cells[1];
        made.sideCells[0] = d.Cells[2], made.sideCells[1] = d.Cells[3], made.sideCells[2] = d.Cells[4];
        for (int slot = 2; slot < 5; ++slot) add(d.NewEdge[slot]);
        made.triangle = triangle;
    }
    m_Made = made;
}

int CMusicalCells3D::ClassifyTrianglePair(int edgeId, int triangle, int otherTriangle)
{
    CMekonData& model = *m_Model;
    const CSEdge3DA* edge = Edge3D(edgeId);
    const CSFace3DA* t = Face3D(triangle);
    const CSFace3DA* o = Face3D(otherTriangle);
    if (!edge || !t || !o) return -1;

    int g = -1, a = -1, b = -1;
    if (t->m_Cell1 == o->m_Cell1) {
        g = t->m_Cell1, a = t->m_Cell2, b = o->m_Cell2;
    } else if (t->m_Cell2 == o->m_Cell1) {
        g = t->m_Cell2, a = t->m_Cell1, b = o->m_Cell2;
    } else if (t->m_Cell1 == o->m_Cell2) {
        g = t->m_Cell1, a = t->m_Cell2, b = o->m_Cell1;
    } else if (t->m_Cell2 == o->m_Cell2) {
        g = t->m_Cell2, a = t->m_Cell1, b = o->m_Cell1;
    } else {
        return -1;   // no shared cell: not a pair of neighbouring triangles
    }

    auto lastOther = [&](long long nodeId) {
        int found = -1;
        std::vector<int> cells;
        if (const Node* n = nodeId >= 0 && nodeId <= INT_MAX ? model.FindNode(static_cast<int>(nodeId)) : nullptr)
            n->GetAdjacentCellIDs(cells);
        for (int c : cells)
            if (c != a && c != b && c != g) found = c;
        return found;
    };
    const int m = lastOther(edge->m_Node1);
    const int oc = lastOther(edge->m_Node2);
    const auto* cellM = IsReal(m) ? korvo::DownCast<Cell3D>(model.FindElement(m)) : nullptr;
    const auto* cellO = IsReal(oc) ? korvo::DownCast<Cell3D>(model.FindElement(oc)) : nullptr;
    if (!cellM || !cellO) return -1;
    if (!(cellM->SharesTwoTriangularFaces(oc) && cellM->IsNeighbourOf(g) && cellO->IsNeighbourOf(g))) return -1;
    return 5;
}

int CMusicalCells3D::ClassifyMediumTriangles(int edgeId)
{
    const CSEdge3DA* edge = Edge3D(edgeId);
    if (!edge) return -1;
    auto face = [&](int id) { return Face3D(id); };

    // 1. The first triangle around the edge.
    const CSFace3DA* t = nullptr;
    for (int k = 0; k < 3 && !t; ++k) {
        const int slot = edge->m_FaceSlots[k];
        if (k == 2 && slot >= kMedium) break;
        if (IsTriangle(face(slot))) t = face(slot);
    }
    if (!t) return -1;
    // 2. On the tissue surface.
    if (t->m_Cell2 < kMedium) return -1;

    // 3. Exactly one triangle next to t, told apart by the face slot it was found in.
    int candidate[3] = {-1, -1, -1};
    for (int e : t->m_Edges) {
        const CSEdge3DA* te = Edge3D(e);
        if (!te) return -1;
        for (int k = 0; k < 3; ++k) {
            const int slot = te->m_FaceSlots[k];
            if (slot != t->m_ID && IsTriangle(face(slot))) candidate[k] = slot;
        }
    }
    int found = 0, L = -1;
    for (int c : candidate)
        if (c >= 0) {
            ++found;
            L = c;
        }
    if (found != 1) return -1;
    const CSFace3DA* l = face(L);

    // 4. Their shared edge; l's other edges must not lie on a further triangle.
    const int s = t->GetCommonEdge(L);
    const CSEdge3DA* shared = Edge3D(s);
    if (!shared) return -1;
    for (int e : l->m_Edges) {
        if (e == s) continue;
        const CSEdge3DA* le = Edge3D(e);
        if (!le) return -1;
        for (int slot : le->m_FaceSlots)
            if (slot != L && IsReal(slot) && IsTriangle(face(slot))) return -1;
    }

    // 5. and 6. At one end of the shared edge both triangles open onto the Medium.
    for (long long end : {shared->m_Node1, shared->m_Node2}) {
        if (end < 0 || end > INT_MAX) continue;
        const CSEdge3DA* te = Edge3D(t->GetOtherEdgeAtNode(static_cast<int>(end), s));
        const CSEdge3DA* le = Edge3D(l->GetOtherEdgeAtNode(static_cast<int>(end), s));
        if (te && le && te->m_FaceSlots[2] >= kMedium && le->m_FaceSlots[2] == kMedium) return 3;
    }
    return -1;
}

int CMusicalCells3D::CheckBoundaryFaces()
{
    CMekonData& model = *m_Model;
    for (const auto& [id, base] : model.m_Faces) {
        const auto* face = korvo::DownCast<CSFace3DA>(base.get());
        if (!face) continue;
        int edge = face->FindSharpCornerEdge(5.0);
        if (edge == -1) edge = face->FindCollapseEdge();
        if (edge == -1) continue;
        // The new edge or triangle takes the new-edge length of the face's own cell: the length
        // this object was made with is that of another cell's edge test in the same pass, or
        // the default 11 when no edge was short, whatever the scale of the tissue.
        for (int cellId : {face->m_Cell1, face->m_Cell2}) {
            const Element* cell = IsReal(cellId) ? model.FindElement(cellId) : nullptr;
            if (!cell || !dynamic_cast<const Cell3D*>(cell)) continue;
            const auto control = model.m_ElementControls.find(cell->m_ControlName);
            const auto* settings = control == model.m_ElementControls.end()
                                       ? nullptr
                                       : dynamic_cast<const ECCell3D*>(control->second.get());
            if (settings && settings->m_NewLength > 0.0 && std::isfinite(settings->m_NewLength)) {
                m_NewEdgeLength = settings->m_NewLength;
                break;
            }
        }
        // The exchange may delete this face: the walk ends here.
        ChangeNeighboursAtEdge(edge);
        return 1;
    }
    return 0;
}

void CMusicalCells3D::GetNodeSeparation(int a, int b, double& dx, double& dy, double& dz)
{
    const Node* na = m_Model->FindNode(a);
    const Node* nb = m_Model->FindNode(b);
    if (!na || !nb) {
        dx = dy = dz = 0.0;
        return;
    }
    dx = std::fabs(na->m_Current[0] - nb->m_Current[0]);
    dy = std::fabs(na->m_Current[1] - nb->m_Current[1]);
    dz = std::fabs(na->m_Current[2] - nb->m_Current[2]);
}

bool CMusicalCells3D::CheckPeriodicity()
{
    double reference[3] = {0.0, 0.0, 0.0};
    for (const auto& [id, node] : m_Model->m_Nodes) {
        if (node->m_PeriodicBuddies.empty() || node->GetLowestPeriodicID() != id) continue;
        const std::size_t copies = std::min<std::size_t>(node->m_PeriodicBuddies.size(), 3);
        for (std::size_t k = 0; k < copies; ++k) {
            const int buddy = node->m_PeriodicBuddies[k];
            if (!m_Model->FindNode(buddy)) continue;   // a dangling copy has no offset to compare
            double d[3];
            GetNodeSeparation(id, buddy, d[0], d[1], d[2]);
            for (int axis = 0; axis < 3; ++axis) {
                if (reference[axis] == 0.0 && d[axis] != 0.0) reference[axis] = d[axis];
                if (d[axis] > 10.0 && (d[axis] < reference[axis] - 10.0 || d[axis] > reference[axis] + 10.0))
                    return false;
            }
        }
    }
    return true;
}

void CMusicalCells3D::ResetCellSubElements()
{
    std::vector<int> cells;
    if (!m_EdgeExchange.Cells.empty() && m_EdgeExchange.Cells[0] != -1) {
        cells = m_EdgeExchange.Cells;
    } else if (!m_TriangleExchange.Cells.empty() && m_TriangleExchange.Cells[0] != -1) {
        cells = m_TriangleExchange.Cells;
    } else {
        const TrianglePairData& p = m_TrianglePair;
        cells = {p.A, p.B, p.S, p.m, p.o};
    }
    for (int id : cells)
        if (Cell3D* cell = Cell(id)) cell->m_SubElementsBuilt = false;
}

void CMusicalCells3D::FollowChangedFaceCorners()
{
    // The faces the exchange gave or took an edge, and those of every edge it made or whose
    // end it moved: exactly the faces whose corners may have changed.
    std::vector<int> faces(m_TouchedFaces);
    for (int id : m_TouchedEdges)
        if (const CSEdge3DA* edge = Edge3D(id))
            for (int f : edge->m_FaceSlots)
                if (IsReal(f)) faces.push_back(f);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    for (int f : faces) m_Model->FollowFaceCorners(f);
}
