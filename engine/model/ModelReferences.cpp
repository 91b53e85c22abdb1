// The one check that a model is whole: every id a record names names something the model
// holds. The model reader refuses a file by it, and every edit of the workbench is held to it.

#include "engine/model/ModelReferences.h"

#include <algorithm>
#include <limits>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Contact.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/SolidElement.h"
#include "engine/elements3d/Tetra.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

bool HasNode(const CMekonData& model, long long id)
{
    return id >= 0 && id <= std::numeric_limits<int>::max() && model.m_Nodes.count(static_cast<int>(id)) > 0;
}

// An edge record the model of this dimension reads as a whole edge: partial edges may leave
// their ends unset, and a record of another dimension is not read at all. The surface edges
// of an XYZ model are whole edges too.
bool WholeEdgeOfTheModel(const CMekonData& model, const std::unique_ptr<CSEdge>& edge)
{
    return (IsOfType<CSEdge2DA>(edge) && model.m_Dimension == 1) ||
           ((IsOfType<CSEdge2DXYZ>(edge) || IsOfType<CSEdge3DA>(edge)) && model.m_Dimension == 5);
}

}  // namespace

std::string StrayTrussLink(const CMekonData& model, int edgeId)
{
    const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edgeId));
    if (!e || e->m_AssocTrussID == CSEdge::kUnset) return {};
    const unsigned trussId = e->m_AssocTrussID;
    const Element* element = trussId <= static_cast<unsigned>(std::numeric_limits<int>::max())
                                 ? model.FindElement(static_cast<int>(trussId))
                                 : nullptr;
    const auto* truss = dynamic_cast<const Truss*>(element);
    if (!element) return "names no element";
    if (!truss) return korvo::Format("names %s %u, not a Truss", ElementTypeName(element->m_ElementType), trussId);
    const std::vector<int>& ends = truss->m_NodeIDs;
    if (ends.size() == 2 &&
        ((static_cast<unsigned>(ends[0]) == e->m_Node1 && static_cast<unsigned>(ends[1]) == e->m_Node2) ||
         (static_cast<unsigned>(ends[0]) == e->m_Node2 && static_cast<unsigned>(ends[1]) == e->m_Node1)))
        return {};
    std::string nodes;
    for (std::size_t k = 0; k < ends.size(); ++k)
        nodes += (k == 0 ? "" : k + 1 == ends.size() ? " and " : ", ") + std::to_string(ends[k]);
    return korvo::Format("names Truss %u, which joins node%s %s, not the edge's nodes %u and %u", trussId,
                         ends.size() == 1 ? "" : "s", nodes.c_str(), e->m_Node1, e->m_Node2);
}

std::vector<DanglingReference> FindDanglingReferences(const CMekonData& model)
{
    using Kind = DanglingReference::Kind;
    std::vector<DanglingReference> found;
    const auto add = [&found](Kind kind, int id, std::string text, std::string condition = {}) {
        found.push_back({kind, id, std::move(condition), std::move(text)});
    };
    const auto missing = [](const char* what, long long id) {
        return korvo::Format(" names %s %lld, which the model does not have", what, id);
    };

    for (const auto& [id, edge] : model.m_Edges) {
        if (!WholeEdgeOfTheModel(model, edge)) continue;
        for (unsigned node : {edge->m_Node1, edge->m_Node2})
            if (!HasNode(model, node)) add(Kind::EdgeNode, id, "edge " + std::to_string(id) + missing("node", node));
    }
    // Edges without cells (a model of bare outlines) name the cells they will border; in a
    // model of cells, a side must be one of them or the outside.
    const bool cells = std::any_of(model.m_Elements.begin(), model.m_Elements.end(), [](const auto& entry) {
        return dynamic_cast<const Cell2D*>(entry.second.get()) != nullptr;
    });
    if (cells)
        for (const auto& [id, base] : model.m_Edges) {
            const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
            if (!edge || !WholeEdgeOfTheModel(model, base)) continue;
            for (int cell : {edge->m_Cell1, edge->m_Cell2})
                if (cell >= 0 && cell < CSEdge::kNoCell && !model.FindElement(cell))
                    add(Kind::EdgeCell, id, "edge " + std::to_string(id) + missing("cell", cell));
        }
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        for (int edge : cell->m_Edges)
            if (!model.FindEdge(edge))
                add(Kind::CellEdge, id, std::string(ElementTypeName(element->m_ElementType)) + " " + std::to_string(id) +
                                            missing("edge", edge));
    }
    for (const auto& [id, contact] : model.m_Contacts)
        for (int node : contact->m_NodeIDs)
            if (!HasNode(model, node)) add(Kind::ContactNode, id, "contact " + std::to_string(id) + missing("node", node));
    for (const auto& [id, element] : model.m_Elements) {
        const bool solid = IsOfType<Tetra>(element) || dynamic_cast<const SolidElement*>(element.get());
        const bool cell2d = dynamic_cast<const Cell2D*>(element.get()) != nullptr;
        // A Cell2D's node list is rebuilt from its edges; its edges are what it names.
        if (cell2d) continue;
        for (int node : element->m_NodeIDs)
            if (!HasNode(model, node))
                add(solid ? Kind::SolidNode : Kind::ElementNode, id,
                    korvo::Format("%s %d names node %u, which the model does not have",
                                  ElementTypeName(element->m_ElementType), id, static_cast<unsigned>(node)));
    }
    if (model.m_Dimension == 5)   // outside XYZ the record holds no faces
        for (const auto& [id, element] : model.m_Elements) {
            const auto* cell = dynamic_cast<const Cell3D*>(element.get());
            if (!cell) continue;
            if (!HasNode(model, cell->m_CentroidNode))
                add(Kind::Cell3DCentroid, id,
                    korvo::Format("Cell3D %d names node %d as its centroid node (CentroidnodeID), which the model "
                                  "does not have",
                                  id, cell->m_CentroidNode));
            for (int face : cell->m_Faces)
                if (!model.FindFace(face))
                    add(Kind::Cell3DFace, id, korvo::Format("Cell3D %d names face %d, which the model does not have", id, face));
        }
    for (const auto& [id, edge] : model.m_Edges)
        if (const std::string why = StrayTrussLink(model, id); !why.empty())
            add(Kind::TrussLink, id,
                korvo::Format("edge %d: its AssocTrussID %u %s", id, static_cast<const CSEdge2DA&>(*edge).m_AssocTrussID,
                              why.c_str()));
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        std::vector<int> named;
        condition->AddNamedNodes(named);
        for (int node : named)
            if (!HasNode(model, node))
                add(Kind::ConditionNode, 0, "condition \"" + name + "\"" + missing("node", node), name);
        std::vector<int> references;
        condition->AddReferenceNodes(references);
        for (int node : references)
            if (!HasNode(model, node))
                add(Kind::ConditionNode, 0,
                    "condition \"" + name + "\" names node " + std::to_string(node) +
                        " as the node it measures from, which the model does not have",
                    name);
    }
    return found;
}

std::string DescribeDanglingReferences(const std::vector<DanglingReference>& found, std::size_t shown)
{
    std::string text;
    for (std::size_t k = 0; k < found.size() && k < shown; ++k) text += (k ? "\n" : "") + found[k].text;
    if (found.size() > shown) text += korvo::Format("\n(and %zu more)", found.size() - shown);
    return text;
}
