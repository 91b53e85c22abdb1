// Wounds made by hand in a Cell2D tissue, and the truss networks laid along its edges.

#include <set>
#include <string>
#include <vector>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/Element.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/Viscous.h"
#include "engine/boundary/BCNode.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/WoundNames.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"

namespace {

// Output items the wound commands ask the run for.
constexpr int kNodePos = 52, kPressure = 7, kCellInfo = 18, kAvgPressure = 13;
// AddTrussesToEdges reads this result of CreateTrussForEdge as no truss made. It is the same
// number as CSEdge::kUnset, held as a signed int so that it compares with an int without a cast.
constexpr int kNone = 999888777;

// The item code and its argument go into two parallel lists, and entry k of one belongs to entry k
// of the other. Push to both or to neither, or later items get the wrong arguments. A repeated
// request is simply appended again.
void AppendOutput(CMekonData& model, int item, const std::string& argument)
{
    model.m_Controls.m_OutputTypes.push_back(item);
    model.m_Controls.m_OutputArguments.push_back(argument);
}

void AppendOutput(CMekonData& model, int item, int id) { AppendOutput(model, item, korvo::Format("%d", id)); }

// The first two constants of a material, as AddMaterial takes them.
void FirstConstants(const SMaterial& material, double& first, double& second)
{
    first = second = 0.0;
    if (const auto* viscous = dynamic_cast<const Viscous*>(&material)) {
        first = viscous->m_Viscosity;
        second = viscous->m_PoissonRatio;
    } else if (const auto* elastic = dynamic_cast<const Elastic*>(&material)) {
        first = elastic->m_ElasticModulus;
        second = elastic->m_PoissonRatio;
    }
}

// "VI2", optionally "TR2", and "ECCell2", each made once from its source name.
void MakeWoundNames(CMekonData& model, bool truss)
{
    // A VI2 that is already there is kept, so a second wound does not undo changes made to it.
    // Without a VI1 to copy from, nothing is made here and LackingWoundNames tells of the gap.
    if (!model.m_Materials.count("VI2")) {
        if (auto vi1 = model.m_Materials.find("VI1"); vi1 != model.m_Materials.end()) {
            double first, second;
            FirstConstants(*vi1->second, first, second);
            model.AddMaterial(vi1->second->m_Type, "VI2", first, second);
        }
    }
    // TR1 is only looked for: TR2 takes none of its constants and starts from zeros.
    if (truss && !model.m_Materials.count("TR2") && model.m_Materials.count("TR1"))
        model.AddMaterial(0, "TR2", 0.0, 0.0);
    if (!model.m_ElementControls.count("ECCell2")) {
        const auto ec1 = model.m_ElementControls.find("ECCell1");
        const auto* from = ec1 == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(ec1->second.get());
        // Only the settings named below are taken over from ECCell1; anything else in ECCell2
        // stays as AddElementControl made it. A setting that wounds should share with the other
        // cells has to be added to this list.
        if (from && model.AddElementControl(3, "ECCell2")) {
            if (auto* to = dynamic_cast<ECCell*>(model.m_ElementControls["ECCell2"].get())) {
                to->m_PlaneState = from->m_PlaneState;
                to->m_PlaneValue = from->m_PlaneValue;
                to->m_MinLength = from->m_MinLength;
                to->m_NewLength = from->m_NewLength;
                to->m_EdgeProperties = from->m_EdgeProperties;
                to->m_CellTypeNames = from->m_CellTypeNames;
                // A wound closes: its area is not held.
                to->m_VolumeConstraint = false;
                to->m_VolumeConstraintValue = 0.0;
            }
        }
    }
}

// The names are set without a look whether the model holds them, so MakeWoundNames has to run as
// well. Where it had no source to copy from, the cell names entries that are not there. The type
// "Wound" is what BordersWoundCell counts.
void MakeWoundCell(Cell2D& cell)
{
    cell.m_CellType = "Wound";
    cell.m_ControlName = "ECCell2";
    cell.m_MaterialName = "VI2";
    cell.SetColor(64, 129, 19);
}

void SetTrussConstants(TrussMaterial& material, double tonus, double kelvinStiffness, double kelvinViscosity,
                       double maxwellStiffness, double maxwellViscosity, double poissonRatio)
{
    material.m_Tonus = tonus;
    material.m_ElasticModulus = kelvinStiffness;
    material.m_Viscosity = kelvinViscosity;
    material.m_MaxwellModulus = maxwellStiffness;
    material.m_MaxwellViscosity = maxwellViscosity;
    material.m_PoissonRatio = poissonRatio;
}

void AddTrussMaterial(CMekonData& model, const std::string& name, double tonus, double kelvinStiffness,
                      double kelvinViscosity, double maxwellStiffness, double maxwellViscosity, double poissonRatio)
{
    model.AddMaterial(0, name, 0.0, 0.0);
    if (auto* material = dynamic_cast<TrussMaterial*>(model.m_Materials[name].get()))
        SetTrussConstants(*material, tonus, kelvinStiffness, kelvinViscosity, maxwellStiffness, maxwellViscosity,
                          poissonRatio);
}

}  // namespace

// Gives an empty string when nothing is lacking, else a part of a sentence for a message. A name
// counts as lacking only when an element uses it and the model has no entry for it, so a model
// without wounds passes. With only VI2 lacking it ends: which the model does not hold (it has no
// "VI1" to make it from); define it before a run.
std::string LackingWoundNames(const CMekonData& model)
{
    struct Name {
        const char* kind;
        const char* name;
        const char* source;
        bool control;
    };
    static const Name kNames[] = {{"material", "VI2", "VI1", false},
                                  {"element control", "ECCell2", "ECCell1", true},
                                  {"truss material", "TR2", "TR1", false}};
    std::vector<std::string> lacking, sources;
    for (const Name& n : kNames) {
        const bool held = n.control ? model.m_ElementControls.count(n.name) > 0 : model.m_Materials.count(n.name) > 0;
        if (held) continue;
        bool named = false;
        for (const auto& [id, element] : model.m_Elements)
            if ((n.control ? element->m_ControlName : element->m_MaterialName) == n.name) {
                named = true;
                break;
            }
        if (!named) continue;
        lacking.push_back(korvo::Format("the %s \"%s\"", n.kind, n.name));
        sources.push_back(korvo::Format("\"%s\"", n.source));
    }
    if (lacking.empty()) return {};
    // Commas go between the items and the given word before the final one: three items with " and
    // " give "a, b and c", two give "a and b", one stands alone.
    const auto join = [](const std::vector<std::string>& items, const char* last) {
        std::string text;
        for (std::size_t k = 0; k < items.size(); ++k)
            text += (k == 0 ? "" : k + 1 == items.size() ? last : ", ") + items[k];
        return text;
    };
    return "the wound names " + join(lacking, " and ") + ", which the model does not hold (it has no " +
           join(sources, " or ") + " to make " + (lacking.size() == 1 ? "it" : "them") +
           " from); define " + (lacking.size() == 1 ? "it" : "them") + " before a run";
}

// Returns 1 when the wound was made, and -1 with m_LastError set when the id is no CSEdge2DA; the
// elements are then unchanged. The cells on both sides become wound cells, an associated truss
// changes to TR2, and fourteen output items are appended: six node positions, and pressure and
// cell info for four cells.
int CMekonData::ApplyWoundToEdge(int edgeId)
{
    auto* edge = dynamic_cast<CSEdge2DA*>(FindEdge(edgeId));
    if (!edge) {
        m_LastError = korvo::Format("No edge %d in the model; no wound was made.", edgeId);
        return -1;
    }
    const bool truss = edge->m_AssocTrussID != CSEdge::kUnset;
    MakeWoundNames(*this, true);
    for (int cellId : {edge->m_Cell1, edge->m_Cell2})
        if (auto* cell = dynamic_cast<Cell2D*>(FindElement(cellId))) MakeWoundCell(*cell);
    if (truss)
        if (Element* t = FindElement(static_cast<int>(edge->m_AssocTrussID))) t->m_MaterialName = "TR2";

    int cells[4], left, right, far[4];
    MusicalCell2D(*this).GetOrderedEdgeNeighbourhood(edgeId, cells, left, right, far);
    AppendOutput(*this, kNodePos, left);
    AppendOutput(*this, kNodePos, right);
    for (int node : far) AppendOutput(*this, kNodePos, node);
    for (int cell : cells) {
        AppendOutput(*this, kPressure, cell);
        AppendOutput(*this, kCellInfo, cell);
    }
    return 1;
}

int CMekonData::ApplyWoundToCell2D(int elementId)
{
    Element* element = FindElement(elementId);
    if (!element || !IsOfType<Cell2D>(element)) {
        m_LastError = korvo::Format("No Cell2D %d in the model; no wound was made.", elementId);
        return -1;
    }
    auto* cell = static_cast<Cell2D*>(element);
    // The node list is rebuilt from the edges first, because the front node is read from it below.
    cell->SetNodesFromEdges();
    MakeWoundNames(*this, false);
    MakeWoundCell(*cell);
    if (cell->m_NodeIDs.empty()) {
        AppendOutput(*this, kAvgPressure, std::string());
        return 1;
    }

    // Two nodes on opposite sides of the cell stand for its outline. Each brings three further
    // nodes and two further cells, which makes eight positions, five cells with pressure and info,
    // and one average: nineteen items.
    const int f = cell->m_NodeIDs.front();
    const int o = cell->GetOppositeNodeID(f);
    MusicalCell2D topology(*this);
    int a[3], c[2], b[3], d[2];
    topology.GetNodeStar(f, elementId, a[0], a[1], a[2], c[0], c[1]);
    topology.GetNodeStar(o, elementId, b[0], b[1], b[2], d[0], d[1]);
    for (int node : {f, a[0], a[1], a[2], o, b[0], b[1], b[2]}) AppendOutput(*this, kNodePos, node);
    for (int id : {elementId, c[0], c[1], d[0], d[1]}) {
        AppendOutput(*this, kPressure, id);
        AppendOutput(*this, kCellInfo, id);
    }
    AppendOutput(*this, kAvgPressure, std::string());
    return 1;
}

// Fills the first gap in the numbering: with TR1 and TR3 held it gives TR2. The name is not
// reserved, so a second call before AddMaterial gives the same one. It can hand out TR2, the name
// wounds use; MakeWoundNames then keeps that material as it is.
std::string CMekonData::GetFirstFreeTrussMaterialName() const
{
    for (int n = 1;; ++n) {
        std::string name = korvo::Format("TR%d", n);
        if (!m_Materials.count(name)) return name;
    }
}

void CMekonData::AddTrussesToEdges(bool selectedOnly, double tonus, double kelvinStiffness, double kelvinViscosity,
                                   double maxwellStiffness, double maxwellViscosity, double poissonRatio)
{
    // Trussed edges keep their cells: no neighbour exchange across them.
    for (const char* name : {"ECCell2", "ECCell1"}) {
        const auto control = m_ElementControls.find(name);
        if (control == m_ElementControls.end()) continue;
        // With a MinLength of 0, an edge of positive length is past the exchange length in
        // CheckNeighbourChange and is not exchanged unless it is folded. A control that works from
        // the global average length does not use this value there.
        if (auto* cellControl = dynamic_cast<ECCell*>(control->second.get())) cellControl->m_MinLength = 0.0;
    }
    // The name is chosen before the loop because each truss is made with it. The material itself
    // follows only when at least one truss came about, so no unused material is left in the model.
    const std::string material = GetFirstFreeTrussMaterialName();
    std::vector<int> edgeIds;
    for (const auto& [id, edge] : m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        if (!selectedOnly || (e && e->m_Selected)) edgeIds.push_back(id);
    }
    int made = 0;
    for (int id : edgeIds) {
        if (CreateTrussForEdge(id, material) == kNone) continue;
        ++made;
        const CSEdge* edge = FindEdge(id);
        for (unsigned node : {edge->m_Node1, edge->m_Node2})
            if (Node* n = FindNode(static_cast<int>(node))) n->SaveInitialState();
    }
    if (made > 0)
        AddTrussMaterial(*this, material, tonus, kelvinStiffness, kelvinViscosity, maxwellStiffness, maxwellViscosity,
                         poissonRatio);
}

// Lays trusses along the rim of the wounds only: BordersWoundCell(true) asks for exactly one wound
// cell, so an edge between two wound cells gets none. Unlike AddTrussesToEdges it saves the
// initial state of all nodes first, leaves the cell controls alone and adds the material even when
// no edge qualified.
void CMekonData::AddTrussesToWoundEdges(double tonus, double kelvinStiffness, double kelvinViscosity,
                                        double maxwellStiffness, double maxwellViscosity, double poissonRatio)
{
    for (auto& [id, node] : m_Nodes) node->SaveInitialState();
    const std::string material = GetFirstFreeTrussMaterialName();
    std::vector<int> edgeIds;
    for (const auto& [id, edge] : m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->BordersWoundCell(true))
            edgeIds.push_back(id);
    for (int id : edgeIds) CreateTrussForEdge(id, material);
    AddTrussMaterial(*this, material, tonus, kelvinStiffness, kelvinViscosity, maxwellStiffness, maxwellViscosity,
                     poissonRatio);
}

// Ties each node of the edges whose m_Desc is 10000003 by a truss of its own to one new node in
// the middle of the tissue, then holds that middle node in place.
void CMekonData::AddRigidStringCircle()
{
    // A set, because neighbouring edges share a node and a node is to get one truss only.
    std::set<int> apical;
    for (const auto& [id, edge] : m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Desc == 10000003) {
            apical.insert(static_cast<int>(e->m_Node1));
            apical.insert(static_cast<int>(e->m_Node2));
        }
    // The centre of the tissue as it stands now, not as it stood when the box was last taken.
    CalculateBoundingBox();
    const int centre = AddNodeXY((m_BoxMaxX + m_BoxMinX) / 2, (m_BoxMaxY + m_BoxMinY) / 2);
    for (int node : apical) {
        const int id = GetNextElementID();
        if (!AddElement(Truss::kTypeCode, id)) continue;
        Element* truss = FindElement(id);
        truss->SetColor(255, 255, 255);
        truss->m_MaterialName = "TRRigidCircle";
        truss->m_MaterialType = 0;
        truss->m_NodeIDs = {node, centre};
        truss->m_GrowthRate = 1.0;
        if (auto* t = dynamic_cast<Truss*>(truss)) t->m_CrossSection = 1.0;
        truss->m_Description = "RigidString";
    }
    AddMaterial(0, "TRRigidCircle", 0.0, 0.0);
    if (auto* material = dynamic_cast<TrussMaterial*>(m_Materials["TRRigidCircle"].get())) {
        material->m_Name = "TRRigidCircle";
        material->m_MaxLengthFraction = 1.0;
        material->m_MaxLengthStiffness = 50000.0;
        material->m_MinLengthFraction = 0.995;
    }
    // A name no condition holds yet: a second circle, or the user's own "FixedCenter1", keeps
    // its condition.
    std::string fixedName = "FixedCenter1";
    // With FixedCenter1 and FixedCenter2 held, k = 2 finds the second name taken and k = 3 ends
    // the loop on FixedCenter3.
    for (int k = 2; m_BoundaryConditions.count(fixedName) != 0; ++k) fixedName = "FixedCenter" + std::to_string(k);
    AddBoundaryCondition(BoundaryCondition::kNode, fixedName);
    const auto fixedAt = m_BoundaryConditions.find(fixedName);
    if (auto* fixed = fixedAt != m_BoundaryConditions.end() ? dynamic_cast<BCNode*>(fixedAt->second.get()) : nullptr) {
        fixed->m_NodeID = centre;
        for (int axis : {0, 1}) {
            fixed->m_Axes[axis].m_Kind = BCNode::kDisplacement;
            fixed->m_Axes[axis].m_Value = 0.0;
        }
    }
}

// The set drops repeats and sorts, so the names come out in alphabetical order and not in the
// order of the ids. Ids without an element are skipped, and what the caller had in the list is
// cleared.
void CMekonData::GetMaterialNames(const std::vector<int>& elementIds, std::vector<std::string>& names) const
{
    names.clear();
    std::set<std::string> found;
    for (int id : elementIds)
        if (const Element* element = FindElement(id)) found.insert(element->m_MaterialName);
    names.assign(found.begin(), found.end());
}
