// Editing helpers of the three-dimensional neighbour exchange: creating and deleting nodes,
// edges and faces, and rebuilding the redundant adjacency (face cells, edge face slots, node
// edge slots) from the primary lists (face edge cycles, cell face lists, edge end nodes).
#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

// Edits pass through to m_Model, while the id of each added or changed item is noted in a touched
// list as long as a LocalRebuildScope is alive. The Update functions then recompute the cached
// slots, either from the ids already held plus the touched ones, or, outside a scope, by walking
// the model. They read the primary lists, so they must run after the edits they are to reflect.
// Sides left without a neighbour get the periodic or the medium marker, and the typed look-ups
// turn ids outside the real range into null.
int FillValue(bool periodic) { return periodic ? CMusicalCells3D::kPeriodicSide : CMusicalCells3D::kMedium; }

}  // namespace

void CMusicalCells3D::AddEdge(int edgeId, int node1, int node2)
{
    m_Model->AddEdge(CSEdge3DA::kTypeCode, edgeId, node1, node2);
    TouchEdge(edgeId);
}

void CMusicalCells3D::AddExchangeEdge(int edgeId, int node1, int node2)
{
    AddEdge(edgeId, node1, node2);
    // The edge is looked up again because AddEdge returns nothing; if no three-dimensional edge
    // has this id, no flag is set.
    if (CSEdge3DA* edge = Edge3D(edgeId)) edge->m_MadeByExchange = true;
}

void CMusicalCells3D::DeleteEdge(int edgeId) { m_Model->DeleteEdge(edgeId); }

void CMusicalCells3D::DeleteNode(int nodeId) { m_Model->DeleteNode(nodeId); }

void CMusicalCells3D::AddNode(int nodeId, double x, double y, double z) { m_Model->AddNodeXYZ(nodeId, x, y, z); }

void CMusicalCells3D::AddTriangleFace(int faceId, int e1, int e2, int e3)
{
    std::vector<int> edges{e1, e2, e3};
    AddPolygonFace(faceId, edges);
}

// The caller's edge list is emptied on both paths, so a caller that still needs the cycle must
// copy it first, as MergeTrianglePair does.
void CMusicalCells3D::AddPolygonFace(int faceId, std::vector<int>& edges)
{
    if (!m_Model->AddFace(CSFace3DA::kTypeCode, faceId)) {
        edges.clear();
        return;
    }
    CSFace* face = m_Model->FindFace(faceId);
    face->m_Edges.insert(face->m_Edges.end(), edges.begin(), edges.end());
    TouchFace(faceId);
    edges.clear();
    // The cast holds because the face was just added with the CSFace3DA type code. The centre node
    // is created only once the edge cycle is in place.
    static_cast<CSFace3DA*>(face)->CreateCentreNode();
}

void CMusicalCells3D::DeleteFace(int faceId)
{
    // The centre node's id is stored in the face, so its conditions and the node itself have to go
    // before the face does.
    const CSFace3DA* face = Face3D(faceId);
    if (face) {
        m_Model->DropFaceCentreConditions(faceId);
        m_Model->DeleteNode(face->m_CentrenodeID);
    }
    m_Model->DeleteFace(faceId);
}

void CMusicalCells3D::DeleteEdgeAndNodes(int edgeId)
{
    if (const CSEdge* edge = m_Model->FindEdge(edgeId)) {
        // Both node ids are copied out first, so the edge is not read again once its nodes start
        // to disappear.
        const int n1 = static_cast<int>(edge->m_Node1), n2 = static_cast<int>(edge->m_Node2);
        m_Model->DeleteNode(n1);
        m_Model->DeleteNode(n2);
    }
    m_Model->DeleteEdge(edgeId);
}

// Picks whichever cycle neighbour of the edge meets it at the given node. In a triangle with edges
// 10 (nodes 1-2), 11 (2-3) and 12 (3-1), edge 10 at node 2 gives 11 and at node 1 gives 12. The
// result is -1 if the edge is not in the face or neither neighbour meets it there.
int CMusicalCells3D::GetFaceEdgeAtNode(int faceId, int edgeId, int nodeId)
{
    const CSFace3DA* face = Face3D(faceId);
    const CSEdge3DA* edge = Edge3D(edgeId);
    if (!face || !edge || !face->HasEdge(edgeId)) return -1;
    const int previous = face->GetPreviousEdge(edgeId);
    const int next = face->GetNextEdge(edgeId);
    if (Edge3D(previous) && edge->GetCommonNodeWithEdge(previous) == nodeId) return previous;
    if (Edge3D(next) && edge->GetCommonNodeWithEdge(next) == nodeId) return next;
    return -1;
}

void CMusicalCells3D::UpdateFaceCells(int faceId, bool periodic)
{
    CSFace* face = m_Model->FindFace(faceId);
    if (!face) return;
    std::vector<int> cells;
    auto collect = [&](int id, const Element& element) {
        if (!IsOfType<Cell3D>(element)) return;
        for (int f : static_cast<const Cell3D&>(element).m_Faces)
            if (f == faceId) cells.push_back(id);
    };
    if (m_LocalRebuild) {
        // Held ids are tested again against the cells' face lists, so a cell that dropped the face
        // falls out by itself; one that gained it is found only if it was touched.
        for (int id : SortedCandidates({face->m_Cell1, face->m_Cell2}, m_TouchedCells))
            if (const Element* element = m_Model->FindElement(id)) collect(id, *element);
    } else {
        for (const auto& [id, element] : m_Model->m_Elements) {
            collect(id, *element);
            // A third hit already means the face will be left alone, so the walk can stop.
            if (cells.size() > 2) break;
        }
    }
    // Cells 4 and 9 fill both sides; cell 4 alone goes to the first side and the marker to the
    // second.
    if (cells.size() == 2) {
        face->m_Cell1 = cells[0];
        face->m_Cell2 = cells[1];
    } else if (cells.size() == 1) {
        face->m_Cell1 = cells[0];
        face->m_Cell2 = FillValue(periodic);
    }
    // None, or more cells than a face has sides: the face is left alone.
}

void CMusicalCells3D::UpdateEdgeFaces(int edgeId, bool periodic)
{
    CSEdge3DA* edge = Edge3D(edgeId);
    if (!edge) return;
    std::vector<int> faces;
    auto collect = [&](int id, const CSFace& face) {
        // Counts occurrences, not faces: a face listing the edge twice takes two slots.
        for (int e : face.m_Edges)
            if (e == edgeId) faces.push_back(id);
    };
    if (m_LocalRebuild) {
        const int* slots = edge->m_FaceSlots;
        for (int id : SortedCandidates({slots[0], slots[1], slots[2]}, m_TouchedFaces))
            if (const CSFace* face = m_Model->FindFace(id)) collect(id, *face);
    } else {
        for (const auto& [id, face] : m_Model->m_Faces) {
            collect(id, *face);
            if (faces.size() > CSEdge3DA::kFaceSlots) break;
        }
    }
    // With no face, or more faces than slots, the old slots stay as they were.
    if (faces.empty() || faces.size() > CSEdge3DA::kFaceSlots) return;
    // Faces 5 and 8 give the slots 5, 8 and one marker.
    for (int s = 0; s < CSEdge3DA::kFaceSlots; ++s)
        edge->m_FaceSlots[s] = s < static_cast<int>(faces.size()) ? faces[static_cast<std::size_t>(s)] : FillValue(periodic);
}

void CMusicalCells3D::UpdateNodeEdges(int nodeId, bool periodic)
{
    Node* node = m_Model->FindNode(nodeId);
    if (!node) return;
    std::vector<int> edges;
    if (m_LocalRebuild) {
        const int* slots = node->m_EdgeSlots;
        // HasNode decides on the current end nodes, so an edge moved away leaves this node's
        // slots, and one moved here enters through the touched list.
        for (int id : SortedCandidates({slots[0], slots[1], slots[2], slots[3]}, m_TouchedEdges))
            if (const CSEdge* edge = m_Model->FindEdge(id); edge && edge->HasNode(nodeId)) edges.push_back(id);
    } else {
        for (const auto& [id, edge] : m_Model->m_Edges) {
            if (edge->HasNode(nodeId)) edges.push_back(id);
            if (edges.size() > Node::kEdgeSlots) break;
        }
    }
    if (edges.empty() || edges.size() > Node::kEdgeSlots) return;
    for (int s = 0; s < Node::kEdgeSlots; ++s)
        node->m_EdgeSlots[s] = s < static_cast<int>(edges.size()) ? edges[static_cast<std::size_t>(s)] : FillValue(periodic);
}

// --- Exchange-local rebuild ---

std::vector<int> CMusicalCells3D::SortedCandidates(std::initializer_list<int> held, const std::vector<int>& touched)
{
    std::vector<int> out;
    for (int id : held)
        if (IsRealId(id)) out.push_back(id);
    out.insert(out.end(), touched.begin(), touched.end());
    std::sort(out.begin(), out.end());
    // An id both held and touched must appear once, or the callers would count it twice. Held 7
    // and 3 with touched 7 and 9 gives 3, 7, 9.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

CMusicalCells3D::LocalRebuildScope::LocalRebuildScope(CMusicalCells3D& owner) : m_Owner(owner)
{
    // The lists are cleared on entry and the flag is dropped on exit, early returns included.
    // Scopes must not nest: an inner one would empty the outer one's lists and end its local mode.
    m_Owner.m_TouchedFaces.clear();
    m_Owner.m_TouchedEdges.clear();
    m_Owner.m_TouchedCells.clear();
    m_Owner.m_LocalRebuild = true;
}

CMusicalCells3D::LocalRebuildScope::~LocalRebuildScope() { m_Owner.m_LocalRebuild = false; }

void CMusicalCells3D::TouchFace(int id)
{
    if (m_LocalRebuild) m_TouchedFaces.push_back(id);
}

void CMusicalCells3D::TouchEdge(int id)
{
    if (m_LocalRebuild) m_TouchedEdges.push_back(id);
}

void CMusicalCells3D::TouchCell(int id)
{
    if (m_LocalRebuild) m_TouchedCells.push_back(id);
}

// Adding the face through here rather than on the cell directly lets a local UpdateFaceCells find
// the new owner.
void CMusicalCells3D::AddFaceToCell(Cell3D& cell, int faceId)
{
    cell.AddFace(faceId);
    TouchCell(cell.m_ID);
}

// --- Periodic linking ---

std::vector<int> CMusicalCells3D::DistinctRealIds(std::initializer_list<int> ids)
{
    // Unlike SortedCandidates, this keeps the order of first appearance.
    std::vector<int> out;
    for (int id : ids)
        if (IsRealId(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

void CMusicalCells3D::LinkPeriodicNodes(const std::vector<int>& ids)
{
    for (int id : ids) {
        Node* node = m_Model->FindNode(id);
        if (!node) continue;
        for (int other : ids)
            if (other != id) node->AddPeriodicBuddy(other);
    }
}

void CMusicalCells3D::LinkPeriodicEdges(const std::vector<int>& ids)
{
    for (int id : ids) {
        CSEdge3DA* edge = Edge3D(id);
        if (!edge) continue;
        for (int other : ids)
            if (other != id && std::find(edge->m_Periodic.begin(), edge->m_Periodic.end(), other) == edge->m_Periodic.end())
                edge->m_Periodic.push_back(other);
    }
}

void CMusicalCells3D::LinkPeriodicFacePair(int a, int b)
{
    CSFace3DA* fa = Face3D(a);
    CSFace3DA* fb = Face3D(b);
    if (!fa || !fb || a == b) return;
    // A face holds a single partner, so a new link replaces the old one; the centre nodes are
    // paired along with the faces.
    fa->m_Periodic = b;
    fb->m_Periodic = a;
    if (Node* ca = m_Model->FindNode(fa->m_CentrenodeID)) ca->AddPeriodicBuddy(fb->m_CentrenodeID);
    if (Node* cb = m_Model->FindNode(fb->m_CentrenodeID)) cb->AddPeriodicBuddy(fa->m_CentrenodeID);
}

// --- Look-ups that never insert ---

bool CMusicalCells3D::IsRealId(int id) { return id >= 0 && id < kMedium; }

CSEdge3DA* CMusicalCells3D::Edge3D(int id) const
{
    if (!IsRealId(id)) return nullptr;
    CSEdge* edge = m_Model->FindEdge(id);
    // The type check is what makes the cast valid; an edge of another type yields null.
    return edge && IsOfType<CSEdge3DA>(edge) ? static_cast<CSEdge3DA*>(edge) : nullptr;
}

CSFace3DA* CMusicalCells3D::Face3D(int id) const
{
    if (!IsRealId(id)) return nullptr;
    CSFace* face = m_Model->FindFace(id);
    return face && IsOfType<CSFace3DA>(face) ? static_cast<CSFace3DA*>(face) : nullptr;
}

Cell3D* CMusicalCells3D::Cell(int id) const
{
    if (!IsRealId(id)) return nullptr;
    Element* element = m_Model->FindElement(id);
    return element && IsOfType<Cell3D>(element) ? static_cast<Cell3D*>(element) : nullptr;
}

Node* CMusicalCells3D::NodeOf(int id) const { return IsRealId(id) ? m_Model->FindNode(id) : nullptr; }

// Works from the cached face slots, so both edges must be up to date. The first match in edgeA's
// slot order wins, and kMedium, not -1, means none.
int CMusicalCells3D::CommonFace(int edgeA, int edgeB) const
{
    const CSEdge3DA* a = Edge3D(edgeA);
    const CSEdge3DA* b = Edge3D(edgeB);
    if (!a || !b || edgeA == edgeB) return kMedium;
    for (int f : a->m_FaceSlots)
        if (IsRealId(f) && std::find(std::begin(b->m_FaceSlots), std::end(b->m_FaceSlots), f) != std::end(b->m_FaceSlots)) return f;
    return kMedium;
}

void CMusicalCells3D::MoveEdgeEnd(CSEdge3DA& edge, int from, int to)
{
    if (!edge.HasNode(from)) return;
    edge.ReplaceNode(from, to);
    // Both the old and the new end node need UpdateNodeEdges afterwards.
    TouchEdge(edge.m_ID);
}

void CMusicalCells3D::InsertEdgeBetweenNeighbours(CSFace3DA& face, int first, int added, int second)
{
    // The cycle's length is used to tell whether the first insertion took effect.
    const std::size_t before = face.m_Edges.size();
    face.InsertEdgeBetween(first, added, second);
    // The face's own insertion takes the wrap of the cycle only as (last, first).
    if (face.m_Edges.size() == before) face.InsertEdgeBetween(second, added, first);
    TouchFace(face.m_ID);
}

int CMusicalCells3D::Refuse(const std::string& message)
{
    MessageLog::Instance()->Write(message);
    return kRefused;
}

// Sorting brings repeats together: 5, 2, 9, 5 becomes 2, 5, 5, 9 and returns 5. Markers are
// dropped first, since several sides may carry the same one.
int CMusicalCells3D::RepeatedCell(std::initializer_list<int> cells)
{
    std::vector<int> real;
    for (int c : cells)
        if (IsRealId(c)) real.push_back(c);
    std::sort(real.begin(), real.end());
    const auto twice = std::adjacent_find(real.begin(), real.end());
    return twice == real.end() ? -1 : *twice;
}

int CMusicalCells3D::SharedAcrossRoles(std::initializer_list<std::initializer_list<int>> roles)
{
    std::vector<std::pair<int, int>> seen;   // (id, role)
    int role = 0;
    for (const auto& views : roles) {
        for (int id : views)
            if (IsRealId(id)) seen.emplace_back(id, role);
        ++role;
    }
    std::sort(seen.begin(), seen.end());
    // Repeats within one role are allowed and vanish here, so equal neighbouring ids must come
    // from different roles. Roles {4, 4} and {7, 4} leave (4,0), (4,1), (7,1) and return 4.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i].first == seen[i - 1].first) return seen[i].first;
    return -1;
}
