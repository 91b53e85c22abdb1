// Whole-model rebuilds: copying a model (whole or its selection) and turning node-based Cell
// and Quad tissues into Cell2D tissues bounded by shared Edge2D edges.

#include <algorithm>
#include <cstdint>
#include <string>
#include <map>
#include <utility>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Viscous.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr int kECCellCode = 3;

// The two end nodes of a side in either order. Exact for any ids: the side table of a
// conversion never confuses two sides, however large the node ids grow.
std::pair<int, int> SideKey(int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

using SideTable = std::map<std::pair<int, int>, int>;   // side -> its edge

// The edge list of a converted cell: the edge of each side of its node list, in order.
std::vector<int> EdgesOfSides(const std::vector<int>& nodes, const SideTable& sides)
{
    std::vector<int> edges;
    const std::size_t n = nodes.size();
    edges.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto side = sides.find(SideKey(nodes[i], nodes[(i + 1) % n]));
        if (side != sides.end()) edges.push_back(side->second);
    }
    return edges;
}

// Ids of the elements of type T, ascending, taken before any of them is deleted.
template <class T>
std::vector<int> ElementIdsOfType(const CMekonData& model)
{
    std::vector<int> ids;
    for (const auto& [id, element] : model.m_Elements)
        if (IsOfType<T>(*element)) ids.push_back(id);
    return ids;
}

// A new Cell2D under the id of the element just deleted, with its outline's sides as its
// edges and the base values every converted cell keeps; the caller names its type, material
// and control.
Cell2D& MakeConvertedCell(CMekonData& model, int id, const Element& from, double initialArea, double thickness,
                          const SideTable& sides)
{
    model.AddElement(Cell2D::kTypeCode, id);
    auto& to = static_cast<Cell2D&>(*model.FindElement(id));
    to.m_GrowthRate = from.m_GrowthRate;
    to.m_InitialArea = initialArea;
    for (int k = 0; k < 3; ++k) to.m_Color[k] = from.m_Color[k];
    to.m_Age = from.m_Age;
    to.m_NodeIDs = from.m_NodeIDs;
    to.m_Thickness = thickness;
    to.m_Area = 0.0;
    to.m_Edges = EdgesOfSides(from.m_NodeIDs, sides);
    return to;
}

}  // namespace

int CMekonData::CopyModel(const CMekonData& source, bool selectedOnly)
{
    m_Version = source.m_Version;
    m_LeadingText = source.m_LeadingText;
    m_Dimension = source.m_Dimension;
    m_DofsPerNode = source.m_DofsPerNode;

    for (const auto& [id, from] : source.m_Elements) {
        if (selectedOnly && !from->m_Selected) continue;
        if (!AddElement(from->m_ElementType, id)) continue;
        Element* to = FindElement(id);
        if (IsOfType<Cell2D>(from))
            *static_cast<Cell2D*>(to) = *static_cast<const Cell2D*>(from.get());
        else
            static_cast<Element&>(*to) = static_cast<const Element&>(*from);
        to->m_pOwner = this;
    }

    for (const auto& [id, from] : source.m_Edges) {
        if (!CreateEdge(from->m_EdgeType, id)) continue;
        CSEdge* to = FindEdge(id);
        if (IsOfType<CSEdge2DA>(from)) {
            *static_cast<CSEdge2DA*>(to) = *static_cast<const CSEdge2DA*>(from.get());
        } else {
            to->m_ID = from->m_ID;
            to->m_Age = from->m_Age;
            for (int k = 0; k < 3; ++k) to->m_Color[k] = from->m_Color[k];
            to->m_EdgeType = from->m_EdgeType;
            to->m_Special1 = from->m_Special1;
            to->m_Special2 = from->m_Special2;
            to->m_Special3 = from->m_Special3;
        }
        to->m_pOwner = this;
    }

    for (const auto& [id, from] : source.m_Nodes) {
        if (!AddNodeWithID(id)) continue;
        Node* to = FindNode(id);
        *to = *from;
        to->m_pOwner = this;
        // The assignment carried the node index past the model's index bookkeeping.
        NodeIndexChanged(*to, Node::kUnsetIndex);
    }

    for (const auto& [name, from] : source.m_ElementControls) {
        if (!AddElementControl(from->m_Type, name)) continue;
        ElementControl* to = m_ElementControls[name].get();
        if (from->m_Type == kECCellCode) {
            *static_cast<ECCell*>(to) = *static_cast<const ECCell*>(from.get());
        } else {
            to->m_Type = from->m_Type;
            to->m_Name = from->m_Name;
            to->m_VolumeConstraint = from->m_VolumeConstraint;
            to->m_VolumeConstraintValue = from->m_VolumeConstraintValue;
        }
        to->m_pOwner = this;
    }

    if (selectedOnly) DeleteUnusedNodesAndEdges();
    return 1;
}

namespace {

// A node-based Cell finds its edge tonus in its control's table by material names (its own
// and its neighbour's), a Cell2D by cell types. The tables of the controls the converted cells
// use are moved over to the cell types: every material name of the table becomes the cell
// types of the cells of that material, with that material's rows. `uses` lists, per control
// name, the (material, cell type) of each converted cell.
void CarryTypeTablesOver(CMekonData& model,
                         const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& uses)
{
    for (const auto& [controlName, cells] : uses) {
        const auto found = model.m_ElementControls.find(controlName);
        if (found == model.m_ElementControls.end()) continue;
        const auto* named = dynamic_cast<const ECCell*>(found->second.get());
        const ECCell* owner = named ? named->TablesOwner() : nullptr;   // the control holding the tables
        const auto holder = owner ? model.m_ElementControls.find(owner->m_Name) : model.m_ElementControls.end();
        auto* control = holder != model.m_ElementControls.end() ? dynamic_cast<ECCell*>(holder->second.get()) : nullptr;
        if (!control || control->m_CellTypeNames.empty()) continue;
        std::map<std::string, std::vector<std::string>> typesOf;   // material -> cell types, in cell order
        for (const auto& [material, type] : cells) {
            auto& types = typesOf[material];
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
        }
        const std::vector<std::string>& old = control->m_CellTypeNames;
        std::vector<std::string> names;
        std::vector<int> source;
        std::vector<std::string> merged;
        bool renamed = false;
        auto add = [&](const std::string& name, int from) {
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                if (std::find(merged.begin(), merged.end(), name) == merged.end()) merged.push_back(name);
                return;
            }
            names.push_back(name);
            source.push_back(from);
        };
        for (int k = 0; k < static_cast<int>(old.size()); ++k) {
            const auto types = typesOf.find(old[static_cast<std::size_t>(k)]);
            if (types == typesOf.end()) {
                add(old[static_cast<std::size_t>(k)], k);
                continue;
            }
            for (const std::string& type : types->second) {
                renamed = renamed || type != old[static_cast<std::size_t>(k)];
                add(type, k);
            }
        }
        if (!renamed) continue;
        RetypeCellTypeTables(*control, std::move(names), source);
        // A "Normal" Cell2D on the tissue's border turns "Border2" and later "Border" as the run
        // goes (the cells' border rule); those types pull as the cells did before.
        AddBorderCellTypes(*control);
        std::string list;
        for (const std::string& name : control->m_CellTypeNames) list += (list.empty() ? "" : " ") + name;
        MessageLog::Instance()->Write("The cell control \"" + control->m_Name +
                                      "\" now lists its tables by the cell types of the converted cells: " + list + "\n");
        for (const std::string& name : merged)
            MessageLog::Instance()->Write("WARNING the converted cells of type \"" + name + "\" have more than one material in the cell control \"" +
                                          control->m_Name + "\": its table keeps the rows of the first\n");
    }
}

}  // namespace

void CMekonData::ConvertCellsToCell2D()
{
    const std::vector<int> cellIds = ElementIdsOfType<Cell>(*this);
    SideTable sides;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> uses;

    // Each side once: by the cell of smaller id, along that cell's node order.
    for (int cellId : cellIds) {
        const auto* cell = static_cast<const Cell*>(FindElement(cellId));
        const std::size_t n = cell->m_NodeIDs.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int a = cell->m_NodeIDs[i], b = cell->m_NodeIDs[(i + 1) % n];
            const int across = i < cell->m_Neighbours.size() ? cell->m_Neighbours[i] : Cell::kMedium;
            if (static_cast<std::uint32_t>(across) <= static_cast<std::uint32_t>(cellId)) continue;
            const int e = GetNextEdgeID();
            if (!AddEdge(CSEdge2DA::kTypeCode, e, a, b)) continue;
            auto* edge = static_cast<CSEdge2DA*>(FindEdge(e));
            edge->m_Cell1 = cellId;
            edge->m_Cell2 = across == Cell::kMedium ? CSEdge::kNoCell : across;
            edge->m_Orientation = 0;
            sides.emplace(SideKey(a, b), e);
        }
    }

    for (int cellId : cellIds) {
        const Cell cell = *static_cast<const Cell*>(FindElement(cellId));
        static_cast<Cell*>(FindElement(cellId))->DeleteCentroidNode();
        DeleteBoundaryCondition(cell.m_CentroidConditionName);
        for (int tri : cell.m_Tris) DeleteElement(tri);   // sub-triangles of a cell that has run
        DeleteElement(cellId);
        Cell2D& to = MakeConvertedCell(*this, cellId, cell, cell.m_InitialArea, cell.m_Thickness, sides);
        to.m_MaterialName = cell.m_MaterialName;
        to.m_ControlName = cell.m_ControlName;
        to.m_MaterialType = cell.m_MaterialType;
        to.m_ControlType = cell.m_ControlType;
        to.m_CellType = cell.m_CellType;
        to.SetNodesFromEdges();
        uses[cell.m_ControlName].emplace_back(cell.m_MaterialName, cell.m_CellType);
    }
    CarryTypeTablesOver(*this, uses);
}

void CMekonData::ConvertQuadsToCell2D()
{
    const std::vector<int> quadIds = ElementIdsOfType<Quad>(*this);
    // Without a quad there is nothing to convert, and the material and control below would
    // only be reset: the cells of a tissue generated with "VI1" and "ECCell1" would lose their
    // control's table, lengths and stress mode.
    if (quadIds.empty()) return;
    SideTable sides;

    // The quad of smallest id owns a side as cell1; the next one with it becomes cell2.
    for (int quadId : quadIds) {
        const Element* quad = FindElement(quadId);
        const std::size_t n = quad->m_NodeIDs.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int a = quad->m_NodeIDs[i], b = quad->m_NodeIDs[(i + 1) % n];
            const auto side = sides.find(SideKey(a, b));
            if (side != sides.end()) {
                static_cast<CSEdge2DA*>(FindEdge(side->second))->m_Cell2 = quadId;
                continue;
            }
            const int e = GetNextEdgeID();
            if (!AddEdge(CSEdge2DA::kTypeCode, e, a, b)) continue;
            auto* edge = static_cast<CSEdge2DA*>(FindEdge(e));
            edge->m_Cell1 = quadId;
            edge->m_Cell2 = CSEdge::kNoCell;
            edge->m_Orientation = 0;
            sides.emplace(SideKey(a, b), e);
        }
    }

    for (int quadId : quadIds) {
        const Quad quad = *static_cast<const Quad*>(FindElement(quadId));
        DeleteElement(quadId);
        Cell2D& to = MakeConvertedCell(*this, quadId, quad, quad.m_InitialArea, quad.m_Thickness, sides);
        to.m_ControlName = "ECCell1";
        to.m_MaterialName = "VI1";
        to.m_MaterialType = 3;
        to.m_ControlType = 3;
        to.m_CellType = "Normal";
        to.SetNodesFromEdges();
    }

    DeleteElementControl("ECQuad1");
    DeleteMaterial("EL1");
    AddMaterial(3, "VI1", 0.0, 0.0);
    if (auto* viscous = dynamic_cast<Viscous*>(m_Materials["VI1"].get())) {
        viscous->m_Name = "VI1";
        viscous->m_Viscosity = 1.0;
        viscous->m_PoissonRatio = 0.0;
    }
    // A control "ECCell1" of the model's own (cells beside the quads) keeps its settings and
    // table, which the converted "Normal" cells share; appending to it would shift its table.
    if (const auto present = m_ElementControls.find("ECCell1"); present != m_ElementControls.end()) {
        const auto* control = dynamic_cast<const ECCell*>(present->second.get());
        if (!control || std::find(control->m_CellTypeNames.begin(), control->m_CellTypeNames.end(), "Normal") ==
                            control->m_CellTypeNames.end())
            MessageLog::Instance()->Write("WARNING the cell control \"ECCell1\" of the converted quads was kept as it "
                                          "is; it lists no cell type \"Normal\", the type of the converted cells\n");
        return;
    }
    AddElementControl(kECCellCode, "ECCell1");
    if (auto* control = dynamic_cast<ECCell*>(m_ElementControls["ECCell1"].get())) {
        control->m_PlaneState = 0;
        control->m_PlaneValue = 0.0;
        control->m_MinLength = 0.0;
        control->m_NewLength = 0.0;
        for (int k = 0; k < 3; ++k) control->m_EdgeProperties.push_back(1.0);
        control->m_CellTypeNames.push_back("Normal");
        control->m_CellTypeNames.push_back("Medium");
        // The run turns converted cells on the block's border "Border2" and later "Border":
        // listed with the rows of "Normal", they pull as the cells did.
        AddBorderCellTypes(*control);
        control->m_VolumeConstraint = true;
        control->m_VolumeConstraintValue = -1.0;
    }
}
