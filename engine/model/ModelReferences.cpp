// The one list of the node ids the model's records name, and the one check that a model is
// whole: every id a record names names something the model holds. The model reader refuses a
// file by it, every edit of the workbench is held to it, and the model file writer keeps the
// nodes the list names.

#include "engine/model/ModelReferences.h"

#include <algorithm>
#include <limits>
#include <map>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Contact.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/CellPE3D.h"
#include "engine/elements3d/SolidElement.h"
#include "engine/elements3d/Tetra.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

// Takes the id as a long long so that the unsigned ids of edges arrive unchanged. The range is
// tested before the cast: 4294967294 would otherwise become -2 and be looked up as another id.
bool HasNode(const CMekonData& model, long long id)
{
    return id >= 0 && id <= std::numeric_limits<int>::max() && model.m_Nodes.count(static_cast<int>(id)) > 0;
}

// An edge record the model of this dimension reads as a whole edge: partial edges may leave
// their ends unset, and a record of another dimension is not read at all. The surface edges
// of an XYZ model are whole edges too.
bool WholeEdgeOfTheModel(const CMekonData& model, const std::unique_ptr<CSEdge>& edge)
{
    // The record's type and the model's dimension must agree: a CSEdge2DA counts only in dimension
    // 1, the two other types only in dimension 5. An edge that fails this has optional ends, and
    // its cells are not checked.
    return (IsOfType<CSEdge2DA>(edge) && model.m_Dimension == 1) ||
           ((IsOfType<CSEdge2DXYZ>(edge) || IsOfType<CSEdge3DA>(edge)) && model.m_Dimension == 5);
}

// An id a record leaves unset names no node: below 0 (an unsigned -1 included) or the
// "not set" id.
bool Unset(long long id) { return id < 0 || id == CSEdge::kUnset || id == std::numeric_limits<unsigned>::max(); }

}  // namespace

// Walks the records in a fixed order and hands the visitor each id found, whether or not the model
// holds such a node; testing that is left to the visitor. FindDanglingReferences reports within a
// kind in this order, so changing the walk changes the order of its messages.
void ForEachNodeReference(const CMekonData& model, const std::function<void(const NodeReference&)>& visit)
{
    using Kind = NodeReference::Kind;
    const auto named = [&visit](Kind kind, int record, long long node, bool required,
                                const std::string* condition = nullptr) {
        // An unset id is passed on only where the record must name a node. So a whole edge with an
        // unset end is visited, and can be reported as lacking its node, while a partial edge with
        // an unset end is skipped.
        if (!Unset(node) || required) visit({kind, record, condition, node, required});
    };
    for (const auto& [id, edge] : model.m_Edges) {
        const bool whole = WholeEdgeOfTheModel(model, edge);
        // Both ends are visited for every edge; only the required flag depends on the edge being
        // whole.
        named(Kind::EdgeEnd, id, edge->m_Node1, whole);
        named(Kind::EdgeEnd, id, edge->m_Node2, whole);
        if (const auto* partial = dynamic_cast<const CSEdgePartial2DA*>(edge.get()))
            named(Kind::EdgeMiddle, id, partial->m_MiddleNode, false);
        else if (const auto* partial3 = dynamic_cast<const CSEdgePartial3DA*>(edge.get()))
            named(Kind::EdgeMiddle, id, partial3->m_MiddleNodeID, false);
    }
    // The cells of partial faces take the ids of every face's "Edges" list as their nodes, and
    // a partial face pulls at the middle node of each of its edges, the node with the edge's id.
    const bool partialCells = std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                                          [](const auto& entry) { return IsOfType<CellPE3D>(*entry.second); });
    // One CellPE3D anywhere in the model is enough for the lists of all faces to be visited;
    // without one, only those of CSFace3DPE faces are. The ids are optional here, since the same
    // list also holds plain edge ids.
    for (const auto& [id, face] : model.m_Faces) {
        if (const auto* full = dynamic_cast<const CSFace3DA*>(face.get()))
            named(Kind::FaceCentre, id, full->m_CentrenodeID, false);
        if (partialCells || dynamic_cast<const CSFace3DPE*>(face.get()))
            for (int node : face->m_Edges) named(Kind::FaceListNode, id, node, false);
    }
    for (const auto& [id, element] : model.m_Elements) {
        // A Cell2D's node list is rebuilt from its edges; its edges are what it names.
        const bool required = dynamic_cast<const Cell2D*>(element.get()) == nullptr;
        for (int node : element->m_NodeIDs) named(Kind::ElementNode, id, node, required);
        if (const auto* cell = dynamic_cast<const Cell*>(element.get())) {
            named(Kind::CellCentroid, id, cell->m_CentroidNodeID, false);
            // The two pseudopod ids count only while the flag is set; values left in them
            // otherwise name nothing.
            if (cell->m_Pseudopod) {
                named(Kind::PseudopodNode, id, cell->m_PseudopodNode1, false);
                named(Kind::PseudopodNode, id, cell->m_PseudopodNode2, false);
            }
        } else if (const auto* cell3 = dynamic_cast<const Cell3D*>(element.get())) {
            // Required in dimension 5 alone, the one dimension in which FindDanglingReferences
            // reports centroids.
            named(Kind::CellCentroid, id, cell3->m_CentroidNode, model.m_Dimension == 5);
        } else if (const auto* partial = dynamic_cast<const CellPE3D*>(element.get())) {
            named(Kind::CellCentroid, id, partial->m_CentroidNode, false);
        }
    }
    for (const auto& [id, contact] : model.m_Contacts)
        for (int node : contact->m_NodeIDs) named(Kind::ContactNode, id, node, true);
    for (const auto& [id, protrusion] : model.m_Protrusions) {
        named(Kind::ProtrusionNode, id, protrusion->m_Node1, false);
        // The second node counts only for the edge kind; for another kind its value is not passed
        // on.
        if (protrusion->m_Kind == Protrusion::kEdge) named(Kind::ProtrusionNode, id, protrusion->m_Node2, false);
    }
    std::vector<int> nodes;
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        // One buffer serves both calls, so it is emptied before each: otherwise the named nodes
        // could be visited again as reference nodes. Conditions are told apart by name, hence the
        // record id of 0.
        nodes.clear();
        condition->AddNamedNodes(nodes);
        for (int node : nodes) named(Kind::ConditionNode, 0, node, true, &name);
        nodes.clear();
        condition->AddReferenceNodes(nodes);
        for (int node : nodes) named(Kind::ConditionReference, 0, node, true, &name);
    }
    // Buddies are optional, so one that is gone is not reported as dangling, but a visitor that
    // gathers the nodes in use still sees it.
    for (const auto& [id, node] : model.m_Nodes)
        for (int buddy : node->m_PeriodicBuddies) named(Kind::PeriodicBuddy, id, buddy, false);
}

// Returns "" when there is nothing to say: the id is not that of a CSEdge2DA, its link is unset,
// or the truss joins the edge's two nodes in either order. Otherwise it returns the end of a
// sentence, which the caller puts after the edge and the truss id.
std::string StrayTrussLink(const CMekonData& model, int edgeId)
{
    const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edgeId));
    if (!e || e->m_AssocTrussID == CSEdge::kUnset) return {};
    const unsigned trussId = e->m_AssocTrussID;
    // The link is unsigned while elements are looked up by int, so a value too large for an int
    // counts as no element instead of turning into a negative id.
    const Element* element = trussId <= static_cast<unsigned>(std::numeric_limits<int>::max())
                                 ? model.FindElement(static_cast<int>(trussId))
                                 : nullptr;
    const auto* truss = dynamic_cast<const Truss*>(element);
    // The cast gives null both for a missing element and for one of another type. Testing the
    // element first tells the two apart, and the next line can then read its type.
    if (!element) return "names no element";
    if (!truss) return korvo::Format("names %s %u, not a Truss", ElementTypeName(element->m_ElementType), trussId);
    const std::vector<int>& ends = truss->m_NodeIDs;
    // Edge nodes 3 and 4 match a truss listed as 3, 4 or as 4, 3. A truss that lists 3 and 5 goes
    // on to the message, and so does one without exactly two nodes.
    if (ends.size() == 2 &&
        ((static_cast<unsigned>(ends[0]) == e->m_Node1 && static_cast<unsigned>(ends[1]) == e->m_Node2) ||
         (static_cast<unsigned>(ends[0]) == e->m_Node2 && static_cast<unsigned>(ends[1]) == e->m_Node1)))
        return {};
    std::string nodes;
    // The separator depends on the place in the list: one node gives "3", two give "3 and 5",
    // three give "3, 5 and 8".
    for (std::size_t k = 0; k < ends.size(); ++k)
        nodes += (k == 0 ? "" : k + 1 == ends.size() ? " and " : ", ") + std::to_string(ends[k]);
    return korvo::Format("names Truss %u, which joins node%s %s, not the edge's nodes %u and %u", trussId,
                         ends.size() == 1 ? "" : "s", nodes.c_str(), e->m_Node1, e->m_Node2);
}

// Collects the required nodes that are lacking in one walk, then reports them by kind, with the
// checks of cells, edges, faces and truss links in between. The findings therefore come grouped by
// kind of record. A new kind of required reference needs its own report below, or it is collected
// and never told.
std::vector<DanglingReference> FindDanglingReferences(const CMekonData& model)
{
    using Kind = DanglingReference::Kind;
    using Named = NodeReference::Kind;
    std::vector<DanglingReference> found;
    const auto add = [&found](Kind kind, int id, std::string text, std::string condition = {}) {
        found.push_back({kind, id, std::move(condition), std::move(text)});
    };
    // The text starts with a space because it is joined to the record's name: "edge 4" and this
    // give "edge 4 names node 12, which the model does not have".
    const auto missing = [](const char* what, long long id) {
        return korvo::Format(" names %s %lld, which the model does not have", what, id);
    };
    // The nodes the model must hold and lacks, in the order of the list of references.
    std::vector<NodeReference> lacking;
    ForEachNodeReference(model, [&](const NodeReference& named) {
        // Optional ids that name no node are passed over: a lost middle node of a partial edge is
        // no finding here.
        if (named.required && !HasNode(model, named.node)) lacking.push_back(named);
    });
    const auto lacked = [&lacking](Named kind, const auto& say) {
        for (const NodeReference& named : lacking)
            if (named.kind == kind) say(named);
    };

    lacked(Named::EdgeEnd, [&](const NodeReference& named) {
        add(Kind::EdgeNode, named.record, "edge " + std::to_string(named.record) + missing("node", named.node));
    });
    // Edges without cells (a model of bare outlines) name the cells they will border; in a
    // model of cells, a side must be one of them or the outside.
    const bool cells = std::any_of(model.m_Elements.begin(), model.m_Elements.end(), [](const auto& entry) {
        return dynamic_cast<const Cell2D*>(entry.second.get()) != nullptr;
    });
    if (cells)
        for (const auto& [id, base] : model.m_Edges) {
            const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
            if (!edge || !WholeEdgeOfTheModel(model, base)) continue;
            // Each side is checked by itself, so an edge can give two findings. Values below 0 or
            // from kNoCell up are not cell ids and are not looked up.
            for (int cell : {edge->m_Cell1, edge->m_Cell2})
                if (cell >= 0 && cell < CSEdge::kNoCell && !model.FindElement(cell))
                    add(Kind::EdgeCell, id, "edge " + std::to_string(id) + missing("cell", cell));
        }
    // A Cell2D is held to its edges, not to its nodes, which the walk gives as optional. A node
    // missing under such a cell shows up through the end of a whole edge instead.
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        for (int edge : cell->m_Edges)
            if (!model.FindEdge(edge))
                add(Kind::CellEdge, id, std::string(ElementTypeName(element->m_ElementType)) + " " + std::to_string(id) +
                                            missing("edge", edge));
    }
    lacked(Named::ContactNode, [&](const NodeReference& named) {
        add(Kind::ContactNode, named.record, "contact " + std::to_string(named.record) + missing("node", named.node));
    });
    lacked(Named::ElementNode, [&](const NodeReference& named) {
        // The record is the id under which the walk met this element in the same, unchanged model,
        // so the lookup finds it again.
        const Element& element = *model.FindElement(named.record);
        const bool solid = IsOfType<Tetra>(&element) || dynamic_cast<const SolidElement*>(&element);
        add(solid ? Kind::SolidNode : Kind::ElementNode, named.record,
            korvo::Format("%s %d names node %u, which the model does not have", ElementTypeName(element.m_ElementType),
                          named.record, static_cast<unsigned>(named.node)));
    });
    if (model.m_Dimension == 5) {   // outside XYZ the record holds no faces
        // Keyed by cell so that the loop below can report a cell's centroid just before its faces.
        // One value per cell is enough, as the walk gives one centroid for each Cell3D.
        std::map<int, long long> centroidLacking;
        lacked(Named::CellCentroid, [&](const NodeReference& named) { centroidLacking[named.record] = named.node; });
        for (const auto& [id, element] : model.m_Elements) {
            const auto* cell = dynamic_cast<const Cell3D*>(element.get());
            if (!cell) continue;
            if (const auto centroid = centroidLacking.find(id); centroid != centroidLacking.end())
                add(Kind::Cell3DCentroid, id,
                    korvo::Format("Cell3D %d names node %lld as its centroid node (CentroidnodeID), which the model "
                                  "does not have",
                                  id, centroid->second));
            for (int face : cell->m_Faces)
                if (!model.FindFace(face))
                    add(Kind::Cell3DFace, id, korvo::Format("Cell3D %d names face %d, which the model does not have", id, face));
        }
    }
    // A reason comes back only for an edge that is a CSEdge2DA, and this is what allows the
    // static_cast in the message.
    for (const auto& [id, edge] : model.m_Edges)
        if (const std::string why = StrayTrussLink(model, id); !why.empty())
            add(Kind::TrussLink, id,
                korvo::Format("edge %d: its AssocTrussID %u %s", id, static_cast<const CSEdge2DA&>(*edge).m_AssocTrussID,
                              why.c_str()));
    for (const NodeReference& named : lacking) {
        const std::string& name = *named.condition;
        if (named.kind == Named::ConditionNode)
            add(Kind::ConditionNode, 0, "condition \"" + name + "\"" + missing("node", named.node), name);
        else if (named.kind == Named::ConditionReference)
            add(Kind::ConditionNode, 0,
                "condition \"" + name + "\" names node " + std::to_string(named.node) +
                    " as the node it measures from, which the model does not have",
                name);
    }
    return found;
}

// Joins the first `shown` texts, one to a line and with no line break at the end. With 12 findings
// and `shown` 10 it gives ten lines and then "(and 2 more)".
std::string DescribeDanglingReferences(const std::vector<DanglingReference>& found, std::size_t shown)
{
    std::string text;
    for (std::size_t k = 0; k < found.size() && k < shown; ++k) text += (k ? "\n" : "") + found[k].text;
    // The sizes are unsigned, so the subtraction is made only where more were found than shown; it
    // would wrap round to a huge number otherwise.
    if (found.size() > shown) text += korvo::Format("\n(and %zu more)", found.size() - shown);
    return text;
}
