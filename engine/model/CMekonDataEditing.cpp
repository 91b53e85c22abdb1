// Editing the model's topology: deleting nodes, edges and faces with the references that
// point at them, removing what no element uses, cutting an edge in two, and the trusses
// that run along edges.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/Contact.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/EdgeSplit.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/CSFace3DA.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/CellPE3D.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/StripLineRelabel.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

namespace {

constexpr int kNone = CMekonData::kNotFound;

// Node pair with the smaller id first: the key under which a truss joins two nodes.
std::pair<int, int> NodePair(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

std::pair<int, int> NodePair(const CSEdge& e)
{
    return NodePair(static_cast<int>(e.m_Node1), static_cast<int>(e.m_Node2));
}

bool IsBoundary(const CSEdge2DA& e) { return e.m_Cell1 >= CSEdge::kNoCell || e.m_Cell2 >= CSEdge::kNoCell; }

}  // namespace

// --- Deleting nodes, edges and faces ---

void CMekonData::DeleteNode(int id)
{
    if (const Node* node = FindNode(id)) NodeLeaving(*node);
    m_Nodes.erase(id);
}

void CMekonData::DeleteNodeAndBuddyLinks(int id)
{
    Node* node = FindNode(id);
    if (!node) return;
    for (int buddyId : node->m_PeriodicBuddies)
        if (Node* buddy = FindNode(buddyId)) buddy->RemovePeriodicBuddy(id);
    DeleteNode(id);
}

void CMekonData::DeleteEdge(int id)
{
    auto it = m_Edges.find(id);
    if (it == m_Edges.end()) return;
    // Both 2D edge kinds (Edge2D and the surface Edge2DXYZ) sit in their end nodes' edge slots.
    if (IsOfType<CSEdge2DA>(*it->second) || IsOfType<CSEdge2DXYZ>(*it->second)) {
        auto& e = static_cast<CSEdge2DA&>(*it->second);
        for (unsigned nodeId : {e.m_Node1, e.m_Node2})
            if (Node* node = FindNode(static_cast<int>(nodeId))) node->RemoveEdge(id);
        e.DeleteAssociatedTruss();
    }
    m_Edges.erase(it);
}

void CMekonData::DeleteEdgeAndBuddyLinks(int id)
{
    CSEdge* edge = FindEdge(id);
    if (!edge) return;
    if (IsOfType<CSEdge3DA>(edge)) {
        for (int buddyId : static_cast<CSEdge3DA*>(edge)->m_Periodic)
            if (CSEdge* buddy = FindEdge(buddyId); buddy && IsOfType<CSEdge3DA>(buddy))
                static_cast<CSEdge3DA*>(buddy)->RemovePeriodicBuddy(id);
    } else if (auto* e = dynamic_cast<CSEdge2DA*>(edge); e && e->m_Periodic >= 0) {
        if (auto* partner = dynamic_cast<CSEdge2DA*>(FindEdge(e->m_Periodic))) partner->UnlinkPeriodicBuddy(id);
    }
    DeleteEdge(id);
}

void CMekonData::DeleteFace(int id) { m_Faces.erase(id); }

namespace {

// A 3-D cell reaches its corners through its faces and their edges, and its face centres and
// centroid by id: none of them need be in its node list (that is built when a run starts).
void KeepFaceNodes(const CMekonData& model, const std::vector<int>& faces, std::unordered_set<int>& used)
{
    for (int faceId : faces) {
        const CSFace* face = model.FindFace(faceId);
        if (!face) continue;
        if (const auto* full = dynamic_cast<const CSFace3DA*>(face); full && full->m_CentrenodeID >= 0)
            used.insert(full->m_CentrenodeID);
        for (int edgeId : face->m_Edges)
            if (const CSEdge* edge = model.FindEdge(edgeId)) {
                used.insert(static_cast<int>(edge->m_Node1));
                used.insert(static_cast<int>(edge->m_Node2));
            }
    }
}

}  // namespace

std::set<int> CMekonData::NodesElementsUse()
{
    std::set<int> used;
    std::unordered_set<int> faceNodes;
    for (const auto& [id, element] : m_Elements) {
        if (const auto* cell = dynamic_cast<const Cell3D*>(element.get())) {
            KeepFaceNodes(*this, cell->m_Faces, faceNodes);
            if (cell->m_CentroidNode >= 0) used.insert(cell->m_CentroidNode);
        } else if (const auto* cell = dynamic_cast<const CellPE3D*>(element.get())) {
            // A partial-face cell spans the nodes its faces list (see CellPE3D::CollectNodeIds).
            for (const auto& [faceId, face] : m_Faces) used.insert(face->m_Edges.begin(), face->m_Edges.end());
            used.insert(cell->m_CentroidNode);
        } else if (auto* cell = dynamic_cast<Cell2D*>(element.get())) {
            cell->SetNodesFromEdges();
        } else if (const auto* cell = dynamic_cast<const Cell*>(element.get()); cell && cell->m_CentroidNodeID >= 0) {
            // A node-based cell's centroid node is not in its node list, and its record names it.
            used.insert(cell->m_CentroidNodeID);
        }
        used.insert(element->m_NodeIDs.begin(), element->m_NodeIDs.end());
    }
    used.insert(faceNodes.begin(), faceNodes.end());
    return used;
}

void CMekonData::DeleteUnusedNodesAndEdges() { DeleteUnusedNodesAndEdges(nullptr, nullptr); }

void CMekonData::DeleteUnusedNodesAndEdges(const std::set<int>* usedBefore, std::vector<std::string>* dropped)
{
    // The edges first: an edge no cell lists goes with the truss it carries, and the nodes of
    // that truss are no longer used by it. Counted before, they stayed behind naming nothing.
    std::unordered_set<int> usedEdges;
    for (auto& [id, element] : m_Elements)
        if (const auto* cell = dynamic_cast<const Cell2D*>(element.get()))
            usedEdges.insert(cell->m_Edges.begin(), cell->m_Edges.end());
    // A model without cells that list edges keeps all its edges.
    if (!usedEdges.empty()) {
        std::vector<int> unused;
        for (const auto& [id, edge] : m_Edges)
            if (!usedEdges.count(id)) unused.push_back(id);
        for (int id : unused) DeleteEdge(id);
    }
    std::set<int> usedNodes = NodesElementsUse();
    // The edges kept keep their end nodes (a foam's faces are lists of edges): an edge naming
    // a deleted node would make the saved model unreadable.
    for (const auto& [id, edge] : m_Edges) {
        usedNodes.insert(static_cast<int>(edge->m_Node1));
        usedNodes.insert(static_cast<int>(edge->m_Node2));
    }
    if (usedBefore) DropWhatHeldOnlyGoneNodes(*usedBefore, usedNodes, dropped);
    // A node a condition holds stays with its condition (a foam is held by the centroid node
    // of its first cell): the condition would otherwise hold nothing. So do the nodes of a
    // contact and those a protrusion pulls.
    for (const auto& [name, condition] : m_BoundaryConditions) {
        std::vector<int> named;
        condition->AddNamedNodes(named);
        condition->AddReferenceNodes(named);   // and a node it measures from
        usedNodes.insert(named.begin(), named.end());
    }
    for (const auto& [id, contact] : m_Contacts) usedNodes.insert(contact->m_NodeIDs.begin(), contact->m_NodeIDs.end());
    for (const auto& [id, protrusion] : m_Protrusions) {
        usedNodes.insert(protrusion->m_Node1);
        if (protrusion->m_Kind == Protrusion::kEdge) usedNodes.insert(protrusion->m_Node2);
    }
    for (auto it = m_Nodes.begin(); it != m_Nodes.end();) {
        if (usedNodes.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second) NodeLeaving(*it->second);
        it = m_Nodes.erase(it);
    }
}

void CMekonData::DropWhatHeldOnlyGoneNodes(const std::set<int>& usedBefore, const std::set<int>& usedNow,
                                          std::vector<std::string>* dropped)
{
    const auto gone = [&](int node) { return usedBefore.count(node) > 0 && usedNow.count(node) == 0; };
    const auto said = [&](const std::string& what) {
        if (dropped) dropped->push_back(what);
    };
    // A condition that holds nothing but such nodes goes; one that holds other nodes as well
    // stays, with all of them.
    std::vector<std::string> conditions;
    for (const auto& [name, condition] : m_BoundaryConditions) {
        std::vector<int> named;
        condition->AddNamedNodes(named);
        if (!named.empty() && std::all_of(named.begin(), named.end(), gone)) conditions.push_back(name);
    }
    for (const std::string& name : conditions) {
        said(korvo::Format("condition \"%s\" (%s)", name.c_str(),
                           BoundaryCondition::TypeWord(m_BoundaryConditions.at(name)->m_Type)));
        DeleteBoundaryCondition(name);
    }
    // A contact is a side of the elements: one of its nodes gone, it is no side of anything.
    std::vector<int> contacts;
    for (const auto& [id, contact] : m_Contacts)
        if (std::any_of(contact->m_NodeIDs.begin(), contact->m_NodeIDs.end(), gone)) contacts.push_back(id);
    for (int id : contacts) {
        said(korvo::Format("contact %d", id));
        m_Contacts.erase(id);
    }
    // A protrusion of a cell that went, or pulling a node that went, pulls nothing.
    std::vector<int> protrusions;
    for (const auto& [id, protrusion] : m_Protrusions)
        if (!FindElement(protrusion->m_CellID) || gone(protrusion->m_Node1) ||
            (protrusion->m_Kind == Protrusion::kEdge && gone(protrusion->m_Node2)))
            protrusions.push_back(id);
    for (int id : protrusions) {
        said(korvo::Format("protrusion %d", id));
        m_Protrusions.erase(id);
    }
}

int SplitEdgeLeavingSlots(CMekonData& model, int edgeId, const std::optional<Vector3>& point)
{
    CSEdge* found = model.FindEdge(edgeId);
    if (!found) return CMekonData::kNotFound;
    auto* e = dynamic_cast<CSEdge2DA*>(found);
    const int newType = model.m_Dimension == 1 ? 0 : model.m_Dimension == 5 ? 1 : -1;
    if (!e || newType < 0) {
        MessageLog::Instance()->Write(korvo::Format(
            "SplitEdge: edge %d is not split (a two-dimensional edge in the XY or XYZ mode is needed)\n", edgeId));
        return CMekonData::kNotFound;
    }
    const int a = static_cast<int>(e->m_Node1), b = static_cast<int>(e->m_Node2);
    Node* nodeA = model.FindNode(a);
    Node* nodeB = model.FindNode(b);
    if (!nodeA || !nodeB) {
        MessageLog::Instance()->Write(
            korvo::Format("SplitEdge: edge %d is not split, its end node %d is missing\n", edgeId, nodeA ? b : a));
        return CMekonData::kNotFound;
    }
    // The new edge first, so that nothing changes when this build has no edge class for it.
    const int newEdgeId = model.GetNextEdgeID();
    auto* e2 = dynamic_cast<CSEdge2DA*>(model.NewEdge(newType, newEdgeId));
    if (!e2) {
        model.m_Edges.erase(newEdgeId);
        MessageLog::Instance()->Write(
            korvo::Format("SplitEdge: edge %d is not split, this build has no edge of type %d\n", edgeId, newType));
        return CMekonData::kNotFound;
    }
    int n = 0;
    if (model.m_Dimension == 1) {
        const Vector2 at = point ? Vector2(point->x, point->y) : (nodeA->GetXY() + nodeB->GetXY()) * 0.5;
        n = model.AddNode(at.x, at.y);
    } else {
        n = model.AddNodeAt(point ? *point : (nodeA->GetXYZ() + nodeB->GetXYZ()) * 0.5);
    }
    Node* nodeN = model.FindNode(n);

    e2->m_Node1 = static_cast<unsigned>(a);
    e2->m_Node2 = static_cast<unsigned>(n);
    e2->m_Age = 0.0;
    e2->m_Cell1 = e->m_Cell1;
    e2->m_Cell2 = e->m_Cell2;
    e2->m_Orientation = e->m_Orientation;
    e2->m_TonusAdjustFactor = e->m_TonusAdjustFactor;
    e2->m_Special1 = e->m_Special1;
    e2->m_GroupID = e->m_GroupID;
    e->ReplaceNode(a, n);   // e now runs N -> B

    // The cell that runs A -> B (the first with Orientation 0) meets the new edge A -> N
    // before e; the other cell runs B -> A and meets it after e.
    const bool firstRunsForward = e->m_Orientation == 0;
    const int cells[2] = {e->m_Cell1, e->m_Cell2};
    for (int i = 0; i < 2; ++i) {
        if (cells[i] < 0 || cells[i] >= CSEdge::kNoCell) continue;
        auto* cell = dynamic_cast<Cell2D*>(model.FindElement(cells[i]));
        if (!cell) continue;
        // A list may run against the cell's walk (clockwise while its edges name it as the
        // cell on their left): the new edge goes beside the list neighbour that still ends at A.
        cell->InsertEdgeBesideNode(edgeId, a, newEdgeId, (i == 0) == firstRunsForward);
        // The node list follows the edge list: the new node is one of the cell's corners now.
        cell->SetNodesFromEdges();
    }

    nodeN->m_ConstraintNumber = std::min(nodeA->m_ConstraintNumber, nodeB->m_ConstraintNumber);
    return newEdgeId;
}

int CMekonData::SplitEdge(int edgeId, const std::optional<Vector3>& point)
{
    const int made = SplitEdgeLeavingSlots(*this, edgeId, point);
    // The slots of every node follow from the edges: a whole rebuild also mends slots that
    // came stale from a file, which a change at A, N and B alone would carry into the save
    // (and a full stale slot at A would refuse the new edge with a false message).
    if (made != kNone) RebuildNodeEdgeLookup();
    return made;
}

// --- Trusses along edges ---

bool CMekonData::FindTrussBetweenNodes(int a, int b, int& trussId) const
{
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<Truss>(element) && static_cast<const Truss*>(element.get())->ConnectsNodes(a, b)) {
            trussId = id;
            return true;
        }
    return false;
}

namespace {

bool HasEnd(const Element& e, int nodeId)
{
    return (e.m_NodeIDs.size() > 0 && e.m_NodeIDs[0] == nodeId) || (e.m_NodeIDs.size() > 1 && e.m_NodeIDs[1] == nodeId);
}

}  // namespace

bool CMekonData::IsInterfaceTrussNode(int nodeId) const { return FindInterfaceTrussOfNode(nodeId) != -1; }

bool CMekonData::IsBornInterfaceTrussNode(int nodeId) const
{
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<InterfaceTruss>(element) && HasEnd(*element, nodeId) &&
            static_cast<const InterfaceTruss*>(element.get())->m_Birth != -1.0)
            return true;
    return false;
}

int CMekonData::FindInterfaceTrussOfNode(int nodeId) const
{
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<InterfaceTruss>(element) && HasEnd(*element, nodeId)) return id;
    return -1;
}

namespace {

// A new Truss under the next element id joining the edge's end nodes in order; nullptr when
// the element could not be added.
Truss* AddTrussAlong(CMekonData& model, const CSEdge& edge, const std::string& materialName)
{
    const int id = model.GetNextElementID();
    if (!model.AddElement(Truss::kTypeCode, id)) return nullptr;
    auto* truss = static_cast<Truss*>(model.FindElement(id));
    truss->m_MaterialName = materialName;
    truss->m_MaterialType = MaterialTypeFromName(materialName);
    truss->m_CrossSection = 1.0;
    truss->m_GrowthRate = 1.0;
    truss->m_NodeIDs = {static_cast<int>(edge.m_Node1), static_cast<int>(edge.m_Node2)};
    return truss;
}

// The pairs of nodes that a Truss joins, gathered once so that a pass over all edges costs
// a look-up per edge rather than a walk over all elements.
std::map<std::pair<int, int>, int> TrussesByNodePair(const CMekonData& model)
{
    std::map<std::pair<int, int>, int> pairs;   // first truss in id order
    for (const auto& [id, element] : model.m_Elements)
        if (IsOfType<Truss>(element) && element->m_NodeIDs.size() >= 2)
            pairs.emplace(NodePair(element->m_NodeIDs[0], element->m_NodeIDs[1]), id);
    return pairs;
}

void CreateEdgeTrusses(CMekonData& model, bool boundary)
{
    auto joined = TrussesByNodePair(model);
    for (auto& [id, edge] : model.m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e || e->m_TrussMark != 0 || IsBoundary(*e) != boundary) continue;
        if (boundary) e->m_TrussMark = 1;
        const auto pair = NodePair(*e);
        if (joined.count(pair)) continue;
        if (Truss* t = AddTrussAlong(model, *e, boundary ? "TRSide" : "TRInt")) joined.emplace(pair, t->m_ID);
    }
}

}  // namespace

int CMekonData::CreateTrussForEdge(int edgeId, const std::string& materialName)
{
    CSEdge* edge = FindEdge(edgeId);
    if (!edge) return kNone;
    Truss* truss = AddTrussAlong(*this, *edge, materialName);
    if (!truss) return kNone;
    truss->m_MaterialType = 0;
    if (auto* e = dynamic_cast<CSEdge2DA*>(edge)) e->m_AssocTrussID = static_cast<unsigned>(truss->m_ID);
    return truss->m_ID;
}

void CMekonData::CreateSideTrusses() { CreateEdgeTrusses(*this, true); }

void CMekonData::CreateInteriorTrusses() { CreateEdgeTrusses(*this, false); }

void CMekonData::ClassifyEdgeTrusses()
{
    const auto joined = TrussesByNodePair(*this);
    std::map<int, int> interfaceOfNode;   // node -> first interface truss in id order
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<InterfaceTruss>(element))
            for (std::size_t i = 0; i < 2 && i < element->m_NodeIDs.size(); ++i)
                interfaceOfNode.emplace(element->m_NodeIDs[i], id);
    for (auto& [id, edge] : m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e) continue;
        auto truss = joined.find(NodePair(*e));
        if (truss == joined.end()) continue;
        auto i1 = interfaceOfNode.find(static_cast<int>(e->m_Node1));
        auto i2 = interfaceOfNode.find(static_cast<int>(e->m_Node2));
        if (i1 == interfaceOfNode.end() || i2 == interfaceOfNode.end()) continue;
        const int s1 = static_cast<const InterfaceTruss*>(FindElement(i1->second))->m_State;
        const int s2 = static_cast<const InterfaceTruss*>(FindElement(i2->second))->m_State;
        Element* t = FindElement(truss->second);
        auto tetheredOrBonded = [](int s) { return s == InterfaceTruss::kTether || s == InterfaceTruss::kBond; };
        if (s1 == InterfaceTruss::kFree && s2 == InterfaceTruss::kFree) {
            t->m_MaterialName = "TRSide";
            e->m_TrussMark = 1;
        } else if (tetheredOrBonded(s1) && tetheredOrBonded(s2)) {
            t->m_MaterialName = "TRTop";
            e->m_TrussMark = 2;
        }
    }
}

namespace {

// The level of the strip's top (MAX) or bottom (MIN) plate: the y of the first node of the
// last such Face3D plate in name order; 0.0 without one.
double PlateLevel(const CMekonData& model, int extremeMode)
{
    double level = 0.0;
    for (const auto& [name, bc] : model.m_BoundaryConditions)
        if (const auto* face = dynamic_cast<const BCFace3D*>(bc.get()); face && face->GetExtremeMode() == extremeMode)
            level = face->GetFirstNodeY();
    return level;
}

// Marks the unmarked boundary edges that `along` accepts and gives each a truss of this
// material unless a truss joins its nodes already.
template <typename Along>
void CreateBorderTrusses(CMekonData& model, int mark, const std::string& materialName, Along along)
{
    auto joined = TrussesByNodePair(model);
    for (auto& [id, edge] : model.m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e || e->m_TrussMark != 0 || !IsBoundary(*e)) continue;
        const Node* a = model.FindNode(static_cast<int>(e->m_Node1));
        const Node* b = model.FindNode(static_cast<int>(e->m_Node2));
        if (!a || !b || !along(*a, *b)) continue;
        e->m_TrussMark = mark;
        const auto pair = NodePair(*e);
        if (joined.count(pair)) continue;
        if (Truss* t = AddTrussAlong(model, *e, materialName)) {
            t->m_MaterialType = 0;
            joined.emplace(pair, t->m_ID);
        }
    }
}

}  // namespace

void CMekonData::CreateTopTrusses()
{
    const double level = PlateLevel(*this, 1) - 0.00001;
    // The ends of born interface trusses, gathered once rather than a walk over all elements
    // per edge.
    std::unordered_set<int> born;
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<InterfaceTruss>(element) && static_cast<const InterfaceTruss*>(element.get())->m_Birth != -1.0)
            for (std::size_t i = 0; i < 2 && i < element->m_NodeIDs.size(); ++i) born.insert(element->m_NodeIDs[i]);
    CreateBorderTrusses(*this, 2, "TRTop", [&](const Node& a, const Node& b) {
        return (a.m_Current[1] >= level && b.m_Current[1] >= level) || (born.count(a.m_ID) && born.count(b.m_ID));
    });
    ClassifyEdgeTrusses();
}

void CMekonData::CreateBottomTrusses()
{
    const double level = PlateLevel(*this, 2) + 0.00001;
    CreateBorderTrusses(*this, 3, "TRBot",
                        [&](const Node& a, const Node& b) { return a.m_Current[1] <= level && b.m_Current[1] <= level; });
}

void StripLineRelabel::Relabel(int edgeId)
{
    CMekonData& model = m_Model;
    auto wholeModel = [&]() {
        model.RemoveEdgeTrusses(edgeId);
        model.CreateTopTrusses();
        model.CreateBottomTrusses();
        model.CreateSideTrusses();
    };
    if (!m_Primed) {
        wholeModel();
        m_Primed = true;
        m_Alone = true;
        for (const auto& [id, element] : model.m_Elements) {
            if (IsOfType<InterfaceTruss>(element)) m_Alone = false;
            if (IsOfType<Truss>(element) && element->m_NodeIDs.size() >= 2)
                m_Trusses[NodePair(element->m_NodeIDs[0], element->m_NodeIDs[1])].push_back(id);
        }
        m_TopLevel = PlateLevel(model, 1) - 0.00001;
        m_BottomLevel = PlateLevel(model, 2) + 0.00001;
        return;
    }
    if (!m_Alone) {
        wholeModel();
        return;
    }
    auto* e = dynamic_cast<CSEdge2DA*>(model.FindEdge(edgeId));
    if (!e) return;
    std::vector<int>& joined = m_Trusses[NodePair(*e)];
    if (!joined.empty()) {
        const int trussId = joined.front();
        joined.erase(joined.begin());
        e->m_TrussMark = 0;
        if (e->m_AssocTrussID == static_cast<unsigned>(trussId)) e->m_AssocTrussID = CSEdge::kUnset;
        model.DeleteElement(trussId);
    }
    if (e->m_TrussMark != 0 || !IsBoundary(*e)) return;
    const Node* a = model.FindNode(static_cast<int>(e->m_Node1));
    const Node* b = model.FindNode(static_cast<int>(e->m_Node2));
    const char* material = "TRSide";
    e->m_TrussMark = 1;
    if (a && b && a->m_Current[1] >= m_TopLevel && b->m_Current[1] >= m_TopLevel) {
        material = "TRTop";
        e->m_TrussMark = 2;
    } else if (a && b && a->m_Current[1] <= m_BottomLevel && b->m_Current[1] <= m_BottomLevel) {
        material = "TRBot";
        e->m_TrussMark = 3;
    }
    if (!joined.empty()) return;
    if (Truss* t = AddTrussAlong(model, *e, material)) {
        if (e->m_TrussMark != 1) t->m_MaterialType = 0;
        joined.push_back(t->m_ID);
    }
}

void CMekonData::RemoveNodeFromFaceConditions(int nodeId)
{
    if (FindNode(nodeId)) return;
    for (auto& [name, bc] : m_BoundaryConditions)
        if (auto* face = dynamic_cast<BCFace3D*>(bc.get())) face->RemoveNode(nodeId);
}

bool CMekonData::IsFaceConditionNode(int nodeId) const
{
    for (const auto& [name, bc] : m_BoundaryConditions)
        if (const auto* face = dynamic_cast<const BCFace3D*>(bc.get()); face && face->HasNode(nodeId)) return true;
    return false;
}

void CMekonData::AttachTrussToEdge(int edgeId, const std::string& materialName)
{
    auto* e = dynamic_cast<CSEdge2DA*>(FindEdge(edgeId));
    if (!e) return;
    if (e->m_AssocTrussID != CSEdge::kUnset) {
        const Element* current = FindElement(static_cast<int>(e->m_AssocTrussID));
        if (current && IsOfType<Truss>(current) &&
            static_cast<const Truss*>(current)->ConnectsNodes(static_cast<int>(e->m_Node1), static_cast<int>(e->m_Node2)))
            return;
        e->DeleteAssociatedTruss();
    }
    if (Truss* truss = AddTrussAlong(*this, *e, materialName)) {
        truss->m_MaterialType = 0;
        e->m_AssocTrussID = static_cast<unsigned>(truss->m_ID);
    }
}

void CMekonData::RemoveEdgeBridgeTrusses()
{
    // Every truss by its pair of nodes, in id order, gathered once: an edge takes the first
    // truss left on its nodes (as FindTrussBetweenNodes would find it) without a walk over all
    // elements per edge.
    std::map<std::pair<int, int>, std::vector<int>> joined;
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<Truss>(element) && element->m_NodeIDs.size() >= 2)
            joined[NodePair(element->m_NodeIDs[0], element->m_NodeIDs[1])].push_back(id);
    std::map<std::pair<int, int>, std::size_t> taken;
    for (auto& [id, edge] : m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e) continue;
        const auto pair = NodePair(*e);
        const auto trusses = joined.find(pair);
        if (trusses == joined.end()) continue;
        std::size_t& next = taken[pair];
        if (next >= trusses->second.size()) continue;
        const int trussId = trusses->second[next++];
        e->m_TrussMark = 0;
        if (e->m_AssocTrussID == static_cast<unsigned>(trussId)) e->m_AssocTrussID = CSEdge::kUnset;
        DeleteElement(trussId);
    }
}

void CMekonData::RemoveEdgeTrusses(int edgeId)
{
    auto* e = dynamic_cast<CSEdge2DA*>(FindEdge(edgeId));
    int trussId = 0;
    if (!e || !FindTrussBetweenNodes(static_cast<int>(e->m_Node1), static_cast<int>(e->m_Node2), trussId)) return;
    e->m_TrussMark = 0;
    // An edge whose associated truss this was must not keep its id.
    if (e->m_AssocTrussID == static_cast<unsigned>(trussId)) e->m_AssocTrussID = CSEdge::kUnset;
    DeleteElement(trussId);
}
