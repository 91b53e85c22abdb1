#include "app/ModelEditCommands.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <limits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <cstddef>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "app/AskBeforeReplacing.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCBodyForce.h"
#include "engine/boundary/BCNodeDrag.h"
#include "engine/boundary/BCStress.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/DoublePromptDialog.h"
#include "app/ModelEditDialogs.h"
#include "app/ModelGeometryCheck.h"
#include "app/ModelTransform.h"
#include "app/NothingDone.h"
#include "app/OutputCellReferences.h"
#include "app/ProgressState.h"
#include "conversion/CWatershedToModel.h"
#include "conversion/EquilibraMeshes.h"
#include "foundation/DirUtil.h"
#include "conversion/PrepareForConversion.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Quad.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MergedNodeConditions.h"
#include "engine/model/Node.h"
#include "engine/model/WoundNames.h"
#include "images/Image.h"
#include "images/SmallImageDialogs.h"
#include "meshgen/CVoronoi2D.h"
#include "app/VoronoiDialogs.h"
#include "app/DialogHost.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

using namespace modeledit;

constexpr int kWoundInfo = 61;   // the output item of the wound measures
constexpr int kSetTonusAdjustmentFactors = 32926;
constexpr int kTransformVerticalEdges = 32929;

CMekonData* Model(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry ? entry->m_pModel.get() : nullptr;
}

bool HasModel(const CommandContext& context) { return Model(context) != nullptr; }

bool HasModelDocument(const CommandContext& context)
{
    return HasModel(context) && context.doc->m_isModelDocument != 0;
}

// The model changed: the document is marked, and redrawn when the menu's command redraws.
void Changed(CKorvoDoc& doc, bool redraw)
{
    doc.SetModifiedFlag();
    if (redraw) doc.UpdateAllViews();
}

void Warn(CKorvoDoc& doc, const std::string& text)
{
    doc.Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

// Runs `edit` on the model and marks the document; `redraw` as the menu command does.
template <typename Edit>
void Bind(CommandRegistry& registry, int id, bool modelDocumentOnly, bool redraw, Edit edit)
{
    registry.Bind(
        id,
        [redraw, edit](CommandContext& context) {
            edit(*Model(context));
            Changed(*context.doc, redraw);
        },
        modelDocumentOnly ? HasModelDocument : HasModel);
}

// As Bind, for an edit that has nothing to act on in some models: `refusal` says why (an
// empty answer lets the edit run); the model is then left as it is, unmarked, and the user is
// told.
template <typename Refusal, typename Edit>
void BindRefusing(CommandRegistry& registry, int id, bool modelDocumentOnly, bool redraw, Refusal refusal, Edit edit)
{
    registry.Bind(
        id,
        [redraw, refusal, edit](CommandContext& context) {
            CMekonData& model = *Model(context);
            if (const std::string why = refusal(model); !why.empty()) {
                Warn(*context.doc, why);
                return;
            }
            edit(model);
            Changed(*context.doc, redraw);
        },
        modelDocumentOnly ? HasModelDocument : HasModel);
}

bool AnySelectedElement(const CMekonData& model)
{
    return std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                       [](const auto& entry) { return entry.second->m_Selected; });
}

// Whether the model holds an element of class T or of a class derived from it (what the
// colourings look for).
template <typename T>
bool AnyOf(const CMekonData& model)
{
    return std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                       [](const auto& entry) { return dynamic_cast<const T*>(entry.second.get()) != nullptr; });
}

// The refusals of edits that would find nothing to act on: the command's name and why, or
// empty to let the edit run.
std::string NoCell2D(const CMekonData& model, const char* command)
{
    const bool any = std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                                 [](const auto& entry) { return IsOfType<Cell2D>(*entry.second); });
    return any ? std::string() : NothingDoneText(command, "the model has no Cell2D elements");
}

// What the edge edits need: edges of a plane model or of a sheet in space (Edge2D, Edge2DXYZ),
// whatever its cells are.
std::string NoPlaneEdge(const CMekonData& model, const char* command)
{
    const bool any = (model.m_Dimension == 1 || model.m_Dimension == 5) &&
                     std::any_of(model.m_Edges.begin(), model.m_Edges.end(), [](const auto& entry) {
                         return dynamic_cast<const CSEdge2DA*>(entry.second.get()) != nullptr;
                     });
    return any ? std::string()
               : NothingDoneText(command, "the model has no two-dimensional edges (Edge2D or Edge2DXYZ)");
}

std::string NoSelectedCell(const CMekonData& model, const char* command)
{
    const bool any = std::any_of(model.m_Elements.begin(), model.m_Elements.end(), [](const auto& entry) {
        return entry.second->m_Selected && (IsOfType<Cell2D>(*entry.second) || IsOfType<Cell>(*entry.second));
    });
    return any ? std::string() : NothingDoneText(command, "no cell is selected");
}

std::string NoSelectedEdge(const CMekonData& model, const char* command)
{
    const bool any = std::any_of(model.m_Edges.begin(), model.m_Edges.end(), [](const auto& entry) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(entry.second.get());
        return e && e->m_Selected;
    });
    return any ? std::string() : NothingDoneText(command, "no edge is selected");
}

std::string NoWoundEdge(const CMekonData& model, const char* command)
{
    const bool any = std::any_of(model.m_Edges.begin(), model.m_Edges.end(), [](const auto& entry) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(entry.second.get());
        return e && e->BordersWoundCell(true);
    });
    return any ? std::string() : NothingDoneText(command, "the model has no edge of a wound cell");
}

// A model without Quad elements has nothing to convert: it is left as it is, and the user is
// told so.
void ConvertQuadToCell2D(CommandContext& context)
{
    CMekonData& model = *Model(context);
    const bool quads = std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                                   [](const auto& entry) { return IsOfType<Quad>(*entry.second); });
    if (!quads) {
        Warn(*context.doc, "Convert Quad To Cell2D: the model has no Quad elements; nothing was converted.");
        return;
    }
    model.ConvertQuadsToCell2D();
    // The nodes learn their new edges, as a reload of the saved model gives them: the drawing's
    // border cells read them.
    model.FillMissingNodeEdgeLookup();
    Changed(*context.doc, false);
}

void CreateEdgeFromSelectedNodes(CommandContext& context)
{
    CMekonData& model = *Model(context);
    std::set<int> before;
    for (const auto& [id, element] : model.m_Elements) before.insert(id);
    std::set<std::string> conditions;
    for (const auto& [name, condition] : model.m_BoundaryConditions) conditions.insert(name);
    const std::set<int> named = ElementsNamedByOutputs(model);
    const int made = model.CreateEdgeForceFromSelectedNodes();
    if (made == -1) {
        Warn(*context.doc, "Create Edge From Selected Nodes: select at least three nodes; nothing was made.");
        return;
    }
    if (made != 1) {
        Warn(*context.doc, "Create Edge From Selected Nodes: " + model.LastError() + ".");
        return;
    }
    model.DeselectAllNodes();
    Changed(*context.doc, true);
    // The elements lying wholly on the condition's nodes gave way to it: said, with the edges
    // that carried them as trusses and carry none now.
    std::string name;
    for (const auto& [n, condition] : model.m_BoundaryConditions)
        if (!conditions.count(n)) name = n;
    std::string gone;
    int count = 0;
    for (int id : before)
        if (!model.FindElement(id)) gone += (count++ ? ", " : "") + std::to_string(id);
    const std::string outputs = DropOutputsOfDeletedElements(model, named);
    if (count > 0)
        Warn(*context.doc, korvo::Format("Create Edge From Selected Nodes: the edge force \"%s\" was made; the %d "
                                         "element%s lying wholly on its nodes gave way to it (%s), and the edges "
                                         "along them carry no truss now%s.",
                                         name.c_str(), count, count == 1 ? "" : "s", gone.c_str(),
                                         outputs.empty() ? "" : ("; " + outputs).c_str()));
}

// Each two-edge node goes, merged into its neighbour where its edge collapses; the conditions
// that held a merged node go with it, and the user is told which moved and which had to go.
void RemoveAllIntermediateNodes(CommandContext& context)
{
    static const char* const title = "Remove All Intermediate Nodes";
    CMekonData& model = *Model(context);
    if (const std::string why = NoPlaneEdge(model, title); !why.empty()) {
        Warn(*context.doc, why);
        return;
    }
    std::map<int, std::string> elementsBefore;
    for (const auto& [id, element] : model.m_Elements)
        elementsBefore.emplace(id, ElementTypeName(element->m_ElementType));
    const std::size_t nodesBefore = model.m_Nodes.size();
    MergedNodeConditions conditions;
    const int removed = model.RemoveIntermediateNodes(&conditions);
    if (removed == 0) {
        SayNothingDone(context.doc->Prompts(), title, "no edge ends at a node of fewer than three edges", "removed");
        return;
    }
    Changed(*context.doc, true);
    // The elements that went with the merged nodes (a wound's purse-string trusses) are named:
    // they are not seen to go in a drawing of cells.
    std::string gone;
    int count = 0;
    for (const auto& [id, type] : elementsBefore)
        if (!model.FindElement(id)) {
            if (count < 20) gone += korvo::Format("%s%s %d", count ? ", " : "", type.c_str(), id);
            ++count;
        }
    if (count > 20) gone += korvo::Format(" and %d more", count - 20);
    std::string text = korvo::Format("%s: %d edge%s exchanged or collapsed, %zu node%s fewer.", title, removed,
                                     removed == 1 ? "" : "s", nodesBefore - std::min(nodesBefore, model.m_Nodes.size()),
                                     nodesBefore - model.m_Nodes.size() == 1 ? "" : "s");
    if (count > 0)
        text += korvo::Format("\n%d element%s on merged nodes went with them: %s.", count, count == 1 ? "" : "s",
                              gone.c_str());
    if (!conditions.Empty()) text += "\n" + conditions.Text();
    if (count > 0 || !conditions.Empty())
        context.doc->Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
    else
        context.app->WriteOutput(text + "\n");
}

// A wound at every selected edge, each deselected once wounded. A model without the names the
// wound copies ("VI1", "ECCell1", "TR1") is wounded all the same, and the user is told which
// names its wound cells then name that the model does not hold. The document is changed only
// when a wound was made.
void ApplyWoundToSelectedEdges(CommandContext& context)
{
    CMekonData& model = *Model(context);
    std::vector<int> selected;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Selected) selected.push_back(id);
    int wounded = 0;
    for (int id : selected) {
        if (model.ApplyWoundToEdge(id) != 1) continue;
        static_cast<CSEdge2DA*>(model.FindEdge(id))->m_Selected = false;
        ++wounded;
    }
    if (wounded > 0) Changed(*context.doc, true);
    if (wounded == 0) Warn(*context.doc, "Apply Wound to Selected Edges: no edge is selected; no wound was made.");
    else if (const std::string lacking = LackingWoundNames(model); !lacking.empty())
        Warn(*context.doc, "Apply Wound to Selected Edges: the wound was made, but " + lacking + ".");
}

// A wound at every selected Cell2D; every selected element is deselected, wounded or not (a
// truss caught in the selection box must not stay selected for a following delete). A model
// without the names the wound copies is wounded all the same, and the user is told which names
// its wound cells then name that the model does not hold. With more than one wounded cell the
// run also reports the wound measures. The document is changed only when a wound was made.
void ApplyWoundToSelectedCell2Ds(CommandContext& context)
{
    CMekonData& model = *Model(context);
    std::vector<int> selected;
    for (const auto& [id, element] : model.m_Elements)
        if (element->m_Selected) selected.push_back(id);
    int wounded = 0;
    for (int id : selected) {
        if (model.ApplyWoundToCell2D(id) == 1) ++wounded;
        if (Element* element = model.FindElement(id)) element->m_Selected = false;
    }
    if (wounded > 1) {
        model.m_Controls.m_OutputTypes.push_back(kWoundInfo);
        model.m_Controls.m_OutputArguments.emplace_back();
    }
    if (wounded > 0) Changed(*context.doc, true);
    else if (!selected.empty()) context.doc->UpdateAllViews();   // the selection was cleared
    if (wounded == 0)
        Warn(*context.doc, "Apply Wound To Selected Cell2Ds: no Cell2D is selected; no wound was made.");
    else if (const std::string lacking = LackingWoundNames(model); !lacking.empty())
        Warn(*context.doc, "Apply Wound To Selected Cell2Ds: the wound was made, but " + lacking + ".");
}

void AddTrussElementsToEdges(CommandContext& context)
{
    CAddTrussDlg dialog;
    if (!context.app->Dialogs().RunAddTruss(dialog)) return;
    CMekonData* model = Model(context);
    if (!model) return;
    model->AddTrussesToEdges(dialog.m_bOnlySelectedEdges != 0, dialog.m_dTonusForce, dialog.m_dKKelvin,
                             dialog.m_dCKelvin, dialog.m_dKMaxwell, dialog.m_dCMaxwell, dialog.m_dPoisson);
    Changed(*context.doc, false);
}

// The materials of the trusses along the selected edges, shown together and changed together.
void SetSelectedEdgesTrussMatProps(CommandContext& context)
{
    CMekonData& model = *Model(context);
    // The look-up lists the selected edges first, then the trusses along them.
    std::size_t selectedEdges = 0;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Selected) ++selectedEdges;
    std::vector<int> ids;
    model.GetTrussesOfSelectedEdges(ids);
    const std::vector<int> trusses(ids.begin() + static_cast<std::ptrdiff_t>(std::min(selectedEdges, ids.size())), ids.end());
    std::vector<std::string> names;
    model.GetMaterialNames(trusses, names);
    if (names.empty()) {
        Warn(*context.doc, "Set Selected Edges Truss Mat. Props.: no truss lies along a selected edge.");
        return;
    }
    for (const std::string& name : names)
        if (const auto found = model.m_Materials.find(name);
            found == model.m_Materials.end() || !dynamic_cast<const TrussMaterial*>(found->second.get())) {
            Warn(*context.doc, "Set Selected Edges Truss Mat. Props.: the model has no truss material \"" + name +
                                   "\"; nothing was changed.");
            return;
        }
    CMekonData::TrussPropertySet common;
    model.GetCommonTrussProperties(names, common);
    CTrussMatPropDlg dialog(common);
    if (!context.app->Dialogs().RunTrussMatProp(dialog)) return;
    if (model.ApplyTrussProperties(names, dialog.Record()) < 0) {
        Warn(*context.doc, "Truss Material Properties: an increment would take a value beyond the range of numbers "
                           "a model file holds; nothing was changed.");
        return;
    }
    Changed(*context.doc, false);
}

// "Set Selected To ...": the chosen colour and cell type for every selected cell.
void SetSelectedTo(CommandContext& context)
{
    CSetSelectedToDlg dialog;
    if (!context.app->Dialogs().RunSetSelectedTo(dialog)) return;
    CMekonData* model = Model(context);
    if (!model) return;
    // With no cell selected nothing takes the values: the document keeps the changed mark it
    // had, and closing an unchanged model asks nothing.
    const bool anySelected = std::any_of(model->m_Elements.begin(), model->m_Elements.end(), [](const auto& e) {
        return e.second->m_Selected && (dynamic_cast<const Cell2D*>(e.second.get()) || dynamic_cast<const Cell*>(e.second.get()));
    });
    model->SetSelectedCellsTo(dialog.m_CellType, dialog.Red(), dialog.Green(), dialog.Blue());
    if (anySelected) {
        Changed(*context.doc, true);
    } else {
        context.doc->UpdateAllViews();
        Warn(*context.doc, NothingDoneText("Set Selected To", "no Cell2D or Cell is selected"));
    }
}

// The nodes' positions before an edit of the geometry, so that an edit the model file cannot
// hold is undone whole.
class NodePositions {
public:
    explicit NodePositions(const CMekonData& model)
    {
        for (const auto& [id, node] : model.m_Nodes) {
            Kept k{id, {}, {}};
            std::copy(std::begin(node->m_Current), std::end(node->m_Current), k.current.begin());
            std::copy(std::begin(node->m_Initial), std::end(node->m_Initial), k.initial.begin());
            m_kept.push_back(k);
        }
    }
    void Restore(CMekonData& model) const
    {
        for (const Kept& k : m_kept)
            if (Node* node = model.FindNode(k.id)) {
                std::copy(k.current.begin(), k.current.end(), node->m_Current);
                std::copy(k.initial.begin(), k.initial.end(), node->m_Initial);
            }
    }

private:
    struct Kept {
        int id;
        std::array<double, 8> current, initial;
    };
    std::vector<Kept> m_kept;
};

// After an edit of the geometry: true when the model file can hold the result; otherwise the
// nodes go back to `before` and the user is told why, naming the command.
bool KeepGeometryOrUndo(CKorvoDoc& doc, CMekonData& model, const NodePositions& before, const char* command)
{
    const std::string why = GeometryTheFileCannotHold(model);
    if (why.empty()) return true;
    before.Restore(model);
    Warn(doc, std::string(command) + ": " + why + "; nothing moved.");
    return false;
}

// Node and corner conditions, and the linear ties read from the file, name the x and y axes:
// "DX 0" holds a node along x whatever the model's shape. Turning the nodes alone leaves them
// holding the turned model along other directions than before (a patch held along two sides
// and turned a quarter turn was held so that its area could not change, and with every cell
// keeping its area its first step could not be solved). A turn by a whole number of quarter
// turns can take them along exactly; the names of those that cannot be turned are returned.
bool TurnsWithTheModel(const BoundaryCondition& bc)
{
    if (const auto* node = dynamic_cast<const BCNode*>(&bc)) {
        const BCNode::AxisEntry& x = node->m_Axes[0];
        const BCNode::AxisEntry& y = node->m_Axes[1];
        // Free on both axes, or held still on both: the same whichever way the model lies.
        const auto still = [](const BCNode::AxisEntry& e) {
            return e.m_Kind == BCNode::kFree || e.m_Kind == BCNode::kReturn ||
                   (e.m_Kind == BCNode::kDisplacement && e.m_Value == 0.0);
        };
        return x.m_Kind == y.m_Kind && still(x) && still(y);
    }
    if (const auto* function = dynamic_cast<const BCFunction*>(&bc)) return function->m_ElementConstraint;
    return true;
}

std::vector<std::string> ConditionsHeldAlongAxes(const CMekonData& model)
{
    std::vector<std::string> names;
    for (const auto& [name, bc] : model.m_BoundaryConditions)
        if (bc && !TurnsWithTheModel(*bc)) names.push_back(name);
    return names;
}

// Conditions of other kinds that hold a direction or a place of their own in x and y: a stress
// or a body force with components along x and y, a drag along x or y, a rigid circle's
// centre, periodic pairs along the axes, a load towards a horizontal line, an ellipsoid on the
// axes, a horizontal contact wall. Turned with the nodes alone, the model is held or loaded
// otherwise than before.
bool HoldsADirectionOrPlace(const std::string& name, const BoundaryCondition& bc)
{
    if (const auto* stress = dynamic_cast<const BCStress*>(&bc))
        return stress->m_StressX != 0.0 || stress->m_StressY != 0.0 || stress->m_ShearStress != 0.0;
    if (const auto* body = dynamic_cast<const BCBodyForce*>(&bc))
        return std::any_of(body->m_Force.begin(), body->m_Force.begin() + std::min<std::size_t>(body->m_Force.size(), 2),
                           [](double f) { return f != 0.0; });
    if (const auto* drag = dynamic_cast<const BCNodeDrag*>(&bc)) return drag->m_Direction == 0 || drag->m_Direction == 1;
    switch (bc.m_Type) {
    case BoundaryCondition::kRigidBoundary:
    case BoundaryCondition::kPeriodic:
    case BoundaryCondition::kCustom:
    case BoundaryCondition::kEllipsoid:
        return true;
    case BoundaryCondition::kEdgeN:
    case BoundaryCondition::kEdgeTN:
        return name == "ContactUpper" || name == "ContactLower";
    default:
        return false;
    }
}

// Of those, the stresses, body forces and drags follow a quarter turn as exactly as the node
// conditions do: their x and y parts change places.
bool QuarterTurnTakesAlong(const BoundaryCondition& bc)
{
    return dynamic_cast<const BCStress*>(&bc) || dynamic_cast<const BCBodyForce*>(&bc) ||
           dynamic_cast<const BCNodeDrag*>(&bc);
}

// The names of the conditions a turn leaves holding the model otherwise than before: on a
// quarter turn those it cannot take along, on any other turn also the node conditions and ties
// held along the axes and the stresses, body forces and drags.
std::vector<std::string> ConditionsTheTurnLeaves(const CMekonData& model, bool quarterTurn)
{
    std::vector<std::string> names;
    for (const auto& [name, bc] : model.m_BoundaryConditions)
        if (bc && HoldsADirectionOrPlace(name, *bc) && !(quarterTurn && QuarterTurnTakesAlong(*bc)))
            names.push_back(name);
    return names;
}

std::string NamesOf(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t k = 0; k < names.size() && k < 5; ++k) text += (k ? ", " : "") + names[k];
    if (names.size() > 5) text += korvo::Format(" and %zu more", names.size() - 5);
    return text;
}

// Turns the axis entries of node and corner conditions and the coefficients of the file's
// linear ties by `quarters` quarter turns counter-clockwise: a displacement, load or rate
// (a, b) along (x, y) becomes (-b, a) for one quarter turn.
void TurnConditionsByQuarterTurns(CMekonData& model, int quarters)
{
    quarters = ((quarters % 4) + 4) % 4;
    if (quarters == 0) return;
    const auto negated = [](BCNode::AxisEntry e) {
        if (e.m_Value != 0.0) e.m_Value = -e.m_Value;
        return e;
    };
    // A part turned to nothing is written as 0, not "-0".
    const auto minus = [](double v) { return v == 0.0 ? 0.0 : -v; };
    for (auto& [name, bc] : model.m_BoundaryConditions) {
        if (auto* stress = dynamic_cast<BCStress*>(bc.get())) {
            // The stress tensor turned by a quarter turn: xx and yy change places, the shear
            // changes sign (and so do the reference extents the x and y stresses scale by).
            if (quarters != 2) {
                std::swap(stress->m_StressX, stress->m_StressY);
                std::swap(stress->m_ReferenceDimensionX, stress->m_ReferenceDimensionY);
                std::swap(stress->m_HasReferenceDimensionX, stress->m_HasReferenceDimensionY);
                stress->m_ShearStress = minus(stress->m_ShearStress);
            }
        } else if (auto* body = dynamic_cast<BCBodyForce*>(bc.get()); body && body->m_Force.size() >= 2) {
            const double fx = body->m_Force[0], fy = body->m_Force[1];
            if (quarters == 1) body->m_Force[0] = minus(fy), body->m_Force[1] = fx;
            if (quarters == 2) body->m_Force[0] = minus(fx), body->m_Force[1] = minus(fy);
            if (quarters == 3) body->m_Force[0] = fy, body->m_Force[1] = minus(fx);
        } else if (auto* drag = dynamic_cast<BCNodeDrag*>(bc.get())) {
            // A drag resists motion along its axis either way: a quarter turn moves it to the other axis.
            if (quarters != 2 && (drag->m_Direction == 0 || drag->m_Direction == 1)) drag->m_Direction = 1 - drag->m_Direction;
        } else if (auto* node = dynamic_cast<BCNode*>(bc.get())) {
            const BCNode::AxisEntry x = node->m_Axes[0], y = node->m_Axes[1];
            if (quarters == 1) node->m_Axes[0] = negated(y), node->m_Axes[1] = x;
            if (quarters == 2) node->m_Axes[0] = negated(x), node->m_Axes[1] = negated(y);
            if (quarters == 3) node->m_Axes[0] = y, node->m_Axes[1] = negated(x);
            if (auto* corner = dynamic_cast<BCCorner*>(node); corner && quarters != 2)
                std::swap(corner->m_XReferenceNumber, corner->m_YReferenceNumber);
        } else if (auto* function = dynamic_cast<BCFunction*>(bc.get()); function && !function->m_ElementConstraint) {
            const double c = quarters == 2 ? -1.0 : 0.0, s = quarters == 1 ? 1.0 : quarters == 3 ? -1.0 : 0.0;
            function->TransformPoints(c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0);
            // A coefficient turned to nothing is written as 0, not "-0".
            for (auto* coefficients : {&function->m_CoeffX, &function->m_CoeffY, &function->m_CoeffZ})
                for (double& v : *coefficients)
                    if (v == 0.0) v = 0.0;
        }
    }
}

void TransformPatch(CommandContext& context)
{
    CTransformPatchDlg dialog;
    if (!context.app->Dialogs().RunTransformPatch(dialog)) return;
    CMekonData* model = Model(context);
    if (!model) return;
    if (model->m_Dimension != 1) {
        Warn(*context.doc, "Transform Patch: only a two-dimensional (XY) model can be transformed; nothing moved.");
        return;
    }
    const NodePositions before(*model);
    // The scale, turn and shift and the random shifting are choices of their own: the
    // reference node is the centre of the first only, so one the model lacks keeps the
    // transform from happening, never the shifting (and a transform that changes nothing
    // needs no centre at all).
    const bool transforms = dialog.m_XFactor != 1.0 || dialog.m_YFactor != 1.0 || dialog.m_Degrees != 0.0 ||
                            dialog.m_X != 0.0 || dialog.m_Y != 0.0;
    if (transforms && model->TransformNodesAboutNode(dialog.m_RefNode, dialog.m_Degrees, dialog.m_XFactor,
                                                     dialog.m_YFactor, dialog.m_X, dialog.m_Y) != 1) {
        if (!dialog.m_RandomShift) {
            Warn(*context.doc, korvo::Format("Transform Patch: the model has no node %d; nothing moved.", dialog.m_RefNode));
            return;
        }
        Warn(*context.doc, korvo::Format("Transform Patch: the model has no node %d; the scale, turn and shift were "
                                         "not applied, the nodes are shifted at random only.",
                                         dialog.m_RefNode));
    }
    if (!transforms && !dialog.m_RandomShift) {
        Warn(*context.doc, "Transform Patch: the factors are 1, the angle and the shift 0, and random shifting is not "
                           "ticked; nothing moved.");
        return;
    }
    if (dialog.m_RandomShift) model->JitterNodes(dialog.m_Magnitude);
    if (!KeepGeometryOrUndo(*context.doc, *model, before, "Transform Patch")) return;
    // The conditions that hold nodes along x or y turn with the model on a quarter turn; on
    // any other turn they cannot, and the user is told which keep their axes.
    const double quarters = dialog.m_Degrees / 90.0;
    const bool quarterTurn = std::nearbyint(quarters) == quarters && std::fabs(quarters) < 1e9;
    if (transforms && dialog.m_Degrees != 0.0) {
        std::string warning;
        if (quarterTurn) {
            TurnConditionsByQuarterTurns(*model, static_cast<int>(std::fmod(quarters, 4.0)));
        } else if (const std::vector<std::string> held = ConditionsHeldAlongAxes(*model); !held.empty()) {
            warning = korvo::Format("%zu of its conditions hold nodes along the x and y axes and keep those axes (%s)",
                                    held.size(), NamesOf(held).c_str());
        }
        // Other conditions with a direction or a place in x and y: named on any turn that
        // leaves them as they were.
        if (const std::vector<std::string> left = ConditionsTheTurnLeaves(*model, quarterTurn); !left.empty())
            warning += korvo::Format("%s%zu of its conditions hold a direction or a place of their own in x and y "
                                     "that the turn leaves as it was (%s)",
                                     warning.empty() ? "" : "; ", left.size(), NamesOf(left).c_str());
        if (!warning.empty()) {
            Changed(*context.doc, true);
            Warn(*context.doc,
                 korvo::Format("Transform Patch: the model turned by %g degrees, but %s: the turned model is held or "
                               "loaded otherwise than the model was.%s",
                               dialog.m_Degrees, warning.c_str(),
                               quarterTurn ? ""
                                           : " Only a turn by a multiple of 90 degrees turns node and corner "
                                             "conditions, ties, stresses, body forces and drags with it."));
            return;
        }
    }
    Changed(*context.doc, true);
}

// "SetTonusAdjustmentFactors": the ticked parts of the dialog applied to the current model.
void SetTonusAdjustmentFactors(CommandContext& context)
{
    CTonusAdjustRandomDlg dialog;
    if (!context.app->Dialogs().RunTonusAdjust(dialog)) return;
    CMekonData* model = Model(context);
    if (!model) return;
    // The tonus factors are kept by the two-dimensional edges: a foam's edges take none.
    const std::string noEdges = NoPlaneEdge(*model, "Set Tonus Adjustment Factors");
    const bool edgeParts = dialog.m_ApplyToTonus || dialog.m_ApplyOrientation || dialog.m_ApplySelected;
    if (!noEdges.empty() && edgeParts && !dialog.m_ApplyToViscosity) {
        Warn(*context.doc, noEdges);
        return;
    }
    int viscosityCells = 0;
    dialog.Apply(*model, &viscosityCells);
    Changed(*context.doc, true);
    if (dialog.m_ApplyToViscosity && viscosityCells == 0)
        Warn(*context.doc, "Set Tonus Adjustment Factors: the model has no Cell2D, so no cell took a viscosity factor "
                           "(cells of other kinds, such as a sheet's Cell2DXYZ, keep none).");
}

// "Transform Vertical Edges": the vertical edges of the current model to the new length.
void TransformVerticalEdges(CommandContext& context)
{
    CTransformEdgeDlg dialog;
    if (!context.app->Dialogs().RunTransformEdge(dialog)) return;
    CMekonData* model = Model(context);
    if (!model) return;
    const NodePositions before(*model);
    const int changed = model->TransformVerticalEdges(dialog.m_NewLength, dialog.m_Tolerance);
    if (changed > 0 && !KeepGeometryOrUndo(*context.doc, *model, before, "Transform Vertical Edges")) return;
    if (changed < 0) {
        Warn(*context.doc, "Transform Vertical Edges: only a two-dimensional (XY) model can be transformed; nothing moved.");
        return;
    }
    if (changed == 0)
        Warn(*context.doc, korvo::Format("Transform Vertical Edges: no edge lies within %g degrees of the vertical; nothing moved.",
                                         static_cast<double>(dialog.m_Tolerance)));
    else
        Changed(*context.doc, true);
}

bool HasDocument(const CommandContext& context) { return context.doc != nullptr; }

bool HasCurrentEntry(const CommandContext& context)
{
    return context.doc && context.doc->GetCurrentEntry() != nullptr;
}

bool HasCurrentImage(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry && entry->m_pImage;
}

// "Color By ...": the model document's cells take the colours; any document redraws, and an
// image document, whose cells are not coloured, is told why.
// A model with nothing the colouring reads (`refusal` says why, empty to colour) is left as it
// is and unmarked, and the user is told.
template <typename Refusal, typename Colour>
void BindColourBy(CommandRegistry& registry, int id, const char* title, Refusal refusal, Colour colour)
{
    registry.Bind(
        id,
        [refusal, colour, title](CommandContext& context) {
            if (HasModelDocument(context)) {
                if (const std::string why = refusal(*Model(context)); !why.empty()) {
                    SayNothingDone(context.doc->Prompts(), title, why, "coloured");
                    return;
                }
                colour(*Model(context));
                context.doc->SetModifiedFlag();
            } else {
                SayNothingDone(context.doc->Prompts(), title, "the document is an image, and only a model's cells take "
                                                          "colours", "coloured");
            }
            context.doc->UpdateAllViews();
        },
        HasDocument);
}

void StoreCellColours(CommandContext& context)
{
    auto& store = context.app->m_StoredCellColours;
    store.clear();
    for (const auto& [id, element] : Model(context)->m_Elements)
        store[id] = {static_cast<std::uint8_t>(element->m_Color[0] & 0xFF),
                     static_cast<std::uint8_t>(element->m_Color[1] & 0xFF),
                     static_cast<std::uint8_t>(element->m_Color[2] & 0xFF)};
    // Nothing drawn changes: the note says what was kept.
    context.app->WriteOutput(korvo::Format("Store Cell Colours: the colours of %zu elements are kept for \"Set Cell "
                                           "Colours From Store\".\n",
                                           store.size()));
}

// The stored colours go to the elements of the same ids; a store that names no element of the
// model, or gives them the colours they have, changes nothing and leaves the document unmarked.
void SetCellColoursFromStore(CommandContext& context)
{
    static const char* const title = "Set Cell Colours From Store";
    CMekonData& model = *Model(context);
    const auto& store = context.app->m_StoredCellColours;
    std::size_t found = 0, changed = 0;
    for (const auto& [id, colour] : store) {
        Element* element = model.FindElement(id);
        if (!element) continue;
        ++found;
        if (element->m_Color[0] != colour[0] || element->m_Color[1] != colour[1] || element->m_Color[2] != colour[2]) {
            element->SetColor(colour[0], colour[1], colour[2]);
            ++changed;
        }
    }
    if (store.empty()) {
        SayNothingDone(context.doc->Prompts(), title, "no colours are stored (\"Store Cell Colours\" keeps them)",
                       "coloured");
        return;
    }
    if (found == 0) {
        SayNothingDone(context.doc->Prompts(), title,
                       korvo::Format("none of the %zu stored colours belongs to an element of this model", store.size()),
                       "coloured");
        return;
    }
    if (changed > 0) Changed(*context.doc, false);
}

// The number prompt that offers the last number entered at any such prompt and keeps the
// one entered now (DoublePromptDialog); nullopt on Cancel.
std::optional<double> AskRememberedNumber(CommandContext& context, const std::string& text)
{
    DoublePromptDialog prompt(context.app->Profile());
    prompt.m_prompt = text;
    if (!prompt.DoModal(context.doc->Prompts())) return std::nullopt;
    return prompt.m_value;
}

// Thickness for the plane elements that have one (Tri, Quad, Cell, Cell2D, Cell2DXYZ); a
// model without any is told so rather than left as it was without a word.
void SetElementsThickness(CommandContext& context)
{
    const auto answer = AskRememberedNumber(context, "");
    CMekonData* model = Model(context);
    if (!answer || !model) return;
    if (model->SetElementThickness(*answer) == 0) {
        Warn(*context.doc, "Set Elements Thickness: the model has no Tri, Quad, Cell, Cell2D or Cell2DXYZ element; "
                           "no thickness was set.");
        return;
    }
    Changed(*context.doc, false);
}

void MergeWoundCells(CommandContext& context)
{
    CMekonData& model = *Model(context);
    std::vector<std::vector<int>> regions;
    if (model.GroupCellsOfType("Wound", regions) == 0) {
        // A sheet in space types its cells too: its wound is there, but the merge joins flat
        // cells only, and says that rather than that there is no wound.
        int sheet = 0;
        for (const auto& [id, element] : model.m_Elements)
            if (const auto* cell = AsType<Cell2DXYZ>(element.get()); cell && cell->m_CellType == "Wound") ++sheet;
        if (sheet > 0)
            Warn(*context.doc, korvo::Format("Merge Wound Cells: the %d \"Wound\" cell%s of the model %s Cell2DXYZ "
                                             "cells of a sheet in space, and the command merges flat Cell2D cells "
                                             "only; nothing was merged.",
                                             sheet, sheet == 1 ? "" : "s", sheet == 1 ? "is a" : "are"));
        else
            Warn(*context.doc, "Merge Wound Cells: the model has no cell of type \"Wound\"; nothing was merged.");
        return;
    }
    if (regions.size() > 1) {
        // One merged cell takes the place of one region: merging the first would delete the
        // wound cells of the others and leave holes where they were.
        std::string listed;
        for (std::size_t r = 0; r < regions.size(); ++r) {
            listed += std::string(r == 0 ? "" : ", ") + (regions[r].size() == 1 ? "one of cell " : "one of cells ");
            for (std::size_t k = 0; k < regions[r].size(); ++k)
                listed += (k == 0 ? "" : " ") + std::to_string(regions[r][k]);
        }
        Warn(*context.doc, korvo::Format("Merge Wound Cells: the \"Wound\" cells lie apart, in %zu regions that share "
                                         "no edge (%s), and one merged cell takes the place of one region only; "
                                         "nothing was merged.",
                                         regions.size(), listed.c_str()));
        return;
    }
    const std::set<int> wounds(regions.front().begin(), regions.front().end());
    MusicalCell2D operators(model);
    const int merged = operators.MergeWoundCells();
    if (merged == 999888777) {
        Warn(*context.doc, "Merge Wound Cells: the model has no cell of type \"Wound\"; nothing was merged.");
        return;
    }
    if (merged == -1) {
        Warn(*context.doc, "Merge Wound Cells: the wound cells do not enclose one region bounded by a single loop of "
                           "edges; nothing was merged.");
        return;
    }
    // The outputs that named a wound cell measure the cell it was merged into.
    const std::string outputs = RetargetCellOutputs(model, wounds, merged);
    Changed(*context.doc, true);
    if (!outputs.empty())
        context.doc->Prompts().Message(
            (wounds.size() == 1 ? korvo::Format("Merge Wound Cells: the wound cell %d was replaced by cell %d; ",
                                                *wounds.begin(), merged)
                                : korvo::Format("Merge Wound Cells: the %zu wound cells were merged into cell %d; ",
                                                wounds.size(), merged)) +
                outputs + ".",
            korvo::PromptButtons::Ok, korvo::PromptIcon::Information);
}

void OpenMekonFileToOverlay(CommandContext& context)
{
    CKorvoDoc& doc = *context.doc;
    CKorvoApp& app = *context.app;
    const auto chosen = doc.Prompts().OpenFile(
        "Open", app.GetCurrentDir(),
        "All Korvo Files (*.txt *.tif *.jpg);;Image Files (*.tif *.jpg);;TIFF Files (*.F *.tif);;JPEG Files (*.jpg);;"
        "Mekon Files (*.txt)");
    if (chosen) {
        auto overlay = std::make_unique<CMekonData>(chosen->string());
        if (overlay->LoadModel(false) == 0) {
            // The old overlay stays: a file that is not a model must not take its place.
            doc.Prompts().Message(korvo::Format("%s could not be loaded as a Mekon model: %s", chosen->string().c_str(),
                                                overlay->LastError().c_str()),
                                  korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        } else {
            app.m_GlobalSettings.m_bLoadOverlayModel = true;
            doc.m_settings.m_bShowOverlay = true;
            doc.m_strOverlayModelPath = chosen->string();
            doc.GetCurrentEntry()->m_pOverlayModel = std::move(overlay);
        }
    }
    doc.UpdateAllViews();
}

// The report of "Prepare For Conversion", whole however many ids changed.
std::string PrepareReport(const PrepareForConversionResult& result, std::optional<double> area)
{
    std::string text = result.m_bBorderAdded ? "1. Two pixel wide border was added to the image."
                                             : "1. Image already contains a proper border. No border added.";
    // A relabelling refused (the new labels do not fit in the image) changed no id: the report
    // names the ids found in separate regions as left as they were; the reason follows it.
    text = korvo::Format("%s\n\n%s", text.c_str(),
                         result.m_bRelabelRefused
                             ? "2. Following non-unique Cell ID's were found but not changed (see below):\n"
                             : "2. Following non-unique Cell ID's have been changed:\n");
    for (std::size_t k = 0; k < result.m_changedLabels.size(); ++k)
        text += korvo::Format(k == 0 ? "%d" : ", %d", result.m_changedLabels[k]);
    if (area) {
        // The area as the merge took it, whole; one past the int range (1e308) is shown at the
        // range's end rather than wrapped to a number of the other sign.
        const double whole = std::trunc(*area);
        const int shown = whole >= static_cast<double>(std::numeric_limits<int>::max())   ? std::numeric_limits<int>::max()
                          : whole <= static_cast<double>(std::numeric_limits<int>::min()) ? std::numeric_limits<int>::min()
                                                                                          : static_cast<int>(whole);
        text += korvo::Format("\n\n3. %d cells were merged (area less than %d).", result.m_nMergedCells, shown);
    }
    else
        text += "\n\n3. No cells were merged (no minimum area was given).";
    text += korvo::Format("\n\n4. %d Quad junctions were converted to triples.", result.m_nQuadJunctions);
    return text;
}

void PrepareForConversionCommand(CommandContext& context)
{
    CKorvoDoc& doc = *context.doc;
    CImageEntry& entry = *doc.GetCurrentEntry();
    const int type = entry.m_pImage->GetType();
    if (type != kImageMono8 && type != kImageMono16) {
        doc.Prompts().Message(kMonochromeOnlyMessage, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    // The minimum area is asked once the cell ids are unique and their file is written.
    PrepareForConversionResult result = RunPrepareForConversion(
        entry.m_pImage, entry.m_strPath, [&context] { return AskRememberedNumber(context, kMinimumAreaPrompt); });
    if (result.m_nStatus != 1) {
        std::string why;
        for (const std::string& m : result.m_messages) why += m;
        doc.Prompts().Message("Prepare For Conversion: " + why, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    // The prepared image takes the entry's place as a crop does: framed, it is larger, and the
    // view draws (and maps clicks on) it at its own size, not squeezed into the old one.
    entry.m_bImageChanged = true;
    doc.m_drawWidth = static_cast<int>(entry.m_pImage->GetWidth() * doc.m_settings.m_dZoomX);
    doc.m_drawHeight = static_cast<int>(entry.m_pImage->GetHeight() * doc.m_settings.m_dZoomY);
    doc.SetModifiedFlag();
    std::string report = PrepareReport(result, result.m_minimumArea);
    for (const std::string& m : result.m_messages) report += "\n\n" + m;
    doc.Prompts().Message(report, korvo::PromptButtons::Ok, korvo::PromptIcon::Information);
    doc.UpdateAllViews();
}

void ConvertWatershedToCell2DCommand(CommandContext& context)
{
    const auto length = AskRememberedNumber(context, "Enter Maximum Segment Length (pixels)");
    if (!length) return;
    // Held as a deformable rectangle, the model runs as it is written.
    context.doc->ConvertWatershedToCell2D(*length, true);
}

// A Voronoi tissue from the document's generator record takes the place of the current
// entry's model. A generation that fails leaves the old model as it was and says why.
int GenerateVoronoi2D(CKorvoDoc& doc)
{
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return 0;
    // With "Random Seed" each generation moves the record on to a new seed drawn from the
    // last one, so consecutive tissues differ and the sequence repeats from its start.
    Voronoi2DParameters& record = doc.m_voronoiParameters;
    if (record.IsRandomSeed()) record.SetSeed(CVoronoi2D::NextSeed(record.GetSeed()));
    auto model = std::make_unique<CMekonData>("Generate");
    CVoronoi2D generator(record, model.get(), false);
    int result = -1;
    // How long a tissue takes is not known from its settings (a crowded patch tries every
    // point Max Tries times): every generation runs on a worker under a progress window whose
    // Cancel leaves the entry's model as it was.
    {
        ProgressSession session(doc.App(), "Generate Voronoi2D");
        generator.SetProgress(&session.State());
        session.Run([&](korvo::Progress&) { result = generator.Generate(); });
        if (generator.WasCancelled()) return 0;
    }
    if (result != 1) {
        doc.Prompts().Message("Generate Voronoi2D: " + generator.LastError() + "\nThe model was not changed.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    // A circular patch, or one with a free side, gets no boundary condition: nothing holds it,
    // and its run stops at step 0. Said as the triangle mesh says it of its own.
    const bool unheld = model->m_BoundaryConditions.empty();
    CKorvoDoc::PutGeneratedModel(*entry, std::move(model));
    doc.m_isModelDocument = 1;
    UpdateModelTransform(doc);
    Changed(doc, true);
    if (unheld)
        doc.App().WriteOutput(
            "Generate Voronoi2D: the tissue holds no boundary condition (a circular patch, or one with a free side, "
            "gets none): nothing holds it in place, so a run stops at step 0 on a singular matrix. Add conditions that "
            "hold it (a node held in x and y, and a second node held across the line from the first) and the run "
            "goes.\n");
    // A tissue of fewer cells than asked for is made, and said.
    if (!generator.Shortfall().empty())
        doc.Prompts().Message("Generate Voronoi2D: " + generator.Shortfall() + ".", korvo::PromptButtons::Ok,
                              korvo::PromptIcon::Warning);
    return 1;
}

// "Voronoi Interface" on the document's generator record: each "Generate" (or Enter)
// replaces the current entry's model; the record keeps its edits also after "Cancel".
void GenerateVoronoi2DCommand(CommandContext& context)
{
    CKorvoDoc& doc = *context.doc;
    if (!doc.GetCurrentEntry()) return;
    C2DVoronoiPropertyDlg dialog(doc.m_voronoiParameters, [&doc] { return GenerateVoronoi2D(doc); });
    doc.App().Dialogs().RunVoronoi2D(dialog);
}

// The batch meshes of a folder of segmented images: every "_C6" TIFF beside the current
// image (the segment channel) gives the Cell2D model of the membrane channel in "Meshes".
void CreateEquilibraMeshesCommand(CommandContext& context)
{
    CKorvoDoc& doc = *context.doc;
    const auto nodes = doc.Prompts().AskId("Number Nodes Per Edge = ", 6);
    if (!nodes) return;
    const std::filesystem::path folder = std::filesystem::path(doc.GetCurrentEntry()->m_strPath).parent_path();
    std::vector<std::string> files;
    DirUtil().FindFiles(files, folder.string(), "_C6", "tif");
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        doc.Prompts().Message(korvo::Format("Create Equilibra Meshes: %s holds no segmented image (\"_C6\" TIFF); "
                                            "nothing was written.",
                                            folder.string().c_str()),
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return;
    }
    // The model beside an image is the one its image set opens with (and may have been edited
    // or run since): one that is there is replaced only when the user says so. Asked before
    // the meshing starts, which runs on a worker.
    // With fewer than 2 nodes per edge every image is refused, and nothing is written to ask about.
    std::vector<bool> besides(files.size(), true);
    std::string kept;
    // The copy in "Meshes" is where the inference reads its meshes, and where they are edited
    // and solved: those there are replaced only when the user says so (one question for the
    // folder), and No leaves their images unmeshed.
    std::vector<bool> meshed(files.size(), true);
    if (*nodes >= 2) {
        std::vector<std::string> inMeshes;
        for (const std::string& file : files) {
            const std::filesystem::path beside(EquilibraModelBeside(file, false));
            inMeshes.push_back((beside.parent_path() / "Meshes" / beside.filename()).string());
        }
        const std::vector<std::string> existing = ExistingPaths(inMeshes);
        if (!AskBeforeReplacing(doc.Prompts(), "Create Equilibra Meshes", existing,
                                "keeps them as they are and leaves their images unmeshed"))
            for (std::size_t k = 0; k < files.size(); ++k)
                if (std::find(existing.begin(), existing.end(), inMeshes[k]) != existing.end()) {
                    meshed[k] = false;
                    kept += "\n" + inMeshes[k];
                }
    }
    for (std::size_t k = 0; k < files.size() && *nodes >= 2; ++k) {
        if (!meshed[k]) continue;
        const std::string beside = EquilibraModelBeside(files[k], false);
        std::error_code ec;
        if (!std::filesystem::exists(beside, ec)) continue;
        const korvo::PromptAnswer answer = doc.Prompts().Message(
            korvo::Format("Create Equilibra Meshes: %s already exists beside its image (the model the set opens "
                          "with). Replace it with the new mesh?\n"
                          "Yes replaces it; No keeps it as it is (the new mesh is written in Meshes only).",
                          beside.c_str()),
            korvo::PromptButtons::YesNo, korvo::PromptIcon::Question, "Korvo");
        if (answer == korvo::PromptAnswer::Yes) continue;
        besides[k] = false;
        kept += "\n" + beside;
    }
    // The images are meshed one after the other on a worker under the progress window; a
    // Cancel stops before the next image.
    int written = 0, done = 0;
    const int total = static_cast<int>(files.size());
    std::string failures;
    std::vector<std::string> leftOut;
    ProgressSession session(*context.app, "Create Equilibra Meshes");
    session.State().SetRange(0, total, 1);
    session.State().SetText("Create Equilibra Meshes...");
    const int nodesPerEdge = static_cast<int>(*nodes);
    session.Run([&](korvo::Progress& progress) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            if (progress.Cancelled()) return;
            if (!meshed[k]) {
                session.State().SetPos(++done);
                continue;
            }
            std::string error;
            if (CreateEquilibraMeshes(files[k], nodesPerEdge, false, &error, besides[k], &leftOut) == kMeshesWritten)
                ++written;
            else failures += "\n" + error;
            ++done;
            session.State().SetPos(done);
        }
    });
    const bool cancelled = done < total;
    std::string report = korvo::Format("Create Equilibra Meshes: %d of %d segmented images meshed into %s.", written,
                                       total, (folder / "Meshes").string().c_str());
    if (cancelled) report += korvo::Format("\nCancelled: the %d images after these were left as they were.", total - done);
    if (!kept.empty()) report += "\nKept as they were (not replaced, as answered):" + kept;
    for (const std::string& cell : leftOut) report += "\n" + cell;
    if (!failures.empty()) report += "\nNot meshed:" + failures;
    doc.Prompts().Message(report, korvo::PromptButtons::Ok,
                          !failures.empty()  ? korvo::PromptIcon::Error
                          : leftOut.empty() ? korvo::PromptIcon::Information
                                            : korvo::PromptIcon::Warning);
}

}  // namespace

void BindModelEditCommands(CommandRegistry& registry)
{
    // With nothing selected the clean-up alone would run: nothing is deleted, and the user is
    // told. The output items that named a deleted element go with it, and are named.
    registry.Bind(
        kDeleteSelectedElements,
        [](CommandContext& context) {
            CMekonData& model = *Model(context);
            if (!AnySelectedElement(model)) {
                Warn(*context.doc, "Delete Selected Elements: no element is selected; nothing was deleted.");
                return;
            }
            const std::set<int> named = ElementsNamedByOutputs(model);
            std::vector<std::string> dropped;
            model.DeleteSelectedElements(&dropped);
            const std::string outputs = DropOutputsOfDeletedElements(model, named);
            const std::string along = DescribeDroppedWithElements(dropped);
            Changed(*context.doc, true);
            const std::string said = outputs + (outputs.empty() || along.empty() ? "" : "; ") + along;
            if (!said.empty())
                context.doc->Prompts().Message("Delete Selected Elements: " + said + ".", korvo::PromptButtons::Ok,
                                               korvo::PromptIcon::Information);
        },
        HasModel);
    registry.Bind(kCreateEdgeFromSelectedNodes, CreateEdgeFromSelectedNodes, HasModel);
    BindRefusing(
        registry, kConvertCellToCell2D, false, false,
        [](const CMekonData& m) {
            const bool cells = std::any_of(m.m_Elements.begin(), m.m_Elements.end(),
                                           [](const auto& entry) { return IsOfType<Cell>(*entry.second); });
            return cells ? std::string()
                         : std::string("Convert Cell To Cell2D: the model has no Cell elements; nothing was converted.");
        },
        [](CMekonData& m) {
            m.ConvertCellsToCell2D();
            m.FillMissingNodeEdgeLookup();
        });
    registry.Bind(kConvertQuadToCell2D, ConvertQuadToCell2D, HasModel);
    registry.Bind(kTransformPatch, TransformPatch, HasModel);
    registry.Bind(kApplyWoundToSelectedEdges, ApplyWoundToSelectedEdges, HasModelDocument);
    registry.Bind(kApplyWoundToSelectedCell2Ds, ApplyWoundToSelectedCell2Ds, HasModelDocument);
    registry.Bind(kAddTrussElementsToEdges, AddTrussElementsToEdges, HasModelDocument);
    // The wound-edge trusses are Maxwell trusses: K Maxwell 100, C Maxwell 1000.
    // Each of these edits finds nothing to act on in some models (no wound, no plane cell): it
    // then says so and leaves the document unmarked.
    // A model without a wound still gets the trusses' material, ready for the wound to come;
    // the user is told that no truss was made.
    registry.Bind(
        kAddTrussElementsToWoundEdges,
        [](CommandContext& context) {
            CMekonData& model = *Model(context);
            const bool noWound = !NoWoundEdge(model, "").empty();
            std::set<std::string> before;
            for (const auto& [name, material] : model.m_Materials) before.insert(name);
            model.AddTrussesToWoundEdges(0, 0, 0, 100, 1000, 0);
            Changed(*context.doc, false);
            if (!noWound) return;
            std::string added;
            for (const auto& [name, material] : model.m_Materials)
                if (!before.count(name)) added = name;
            Warn(*context.doc, "Add Truss Elements To Wound Edges: the model has no edge of a wound cell, so no truss "
                               "was made" +
                                   (added.empty() ? std::string(".")
                                                  : "; the trusses' material \"" + added +
                                                        "\" (K Maxwell 100, C Maxwell 1000) was added for a wound to "
                                                        "come."));
        },
        HasModelDocument);
    BindRefusing(
        registry, kDivideWoundEdges, true, false, [](const CMekonData& m) { return NoWoundEdge(m, "Divide Wound Edges"); },
        [](CMekonData& m) { m.DivideWoundEdges(); });
    BindRefusing(
        registry, kDivideAllEdges, true, false,
        [](const CMekonData& m) { return NoPlaneEdge(m, "Divide All Edges Cell2D"); },
        [](CMekonData& m) { m.DivideAllEdges(); });
    registry.Bind(kRemoveAllIntermediateNodes, RemoveAllIntermediateNodes, HasModel);
    // A selection is shown, not kept in the model file (a cell clicked leaves the document
    // unchanged too): the document is not marked changed.
    registry.Bind(
        kSelectMediumElements,
        [](CommandContext& context) {
            CMekonData& model = *Model(context);
            if (const std::string why = NoCell2D(model, "Select Medium Elements"); !why.empty()) {
                Warn(*context.doc, why);
                return;
            }
            model.SelectMediumElements();
            context.doc->UpdateAllViews();
        },
        HasModelDocument);
    Bind(registry, kAddRigidStringCircle, true, false, [](CMekonData& m) { m.AddRigidStringCircle(); });
    registry.Bind(kSetSelectedEdgesTrussMatProps, SetSelectedEdgesTrussMatProps, HasModelDocument);

    registry.Bind(kStoreCellColours, StoreCellColours, HasModelDocument);
    registry.Bind(kSetCellColoursFromStore, SetCellColoursFromStore, HasModelDocument);
    BindColourBy(
        registry, kColorByStrain, "Color By Strain",
        [](const CMekonData& m) {
            if (m.m_Dimension != 1) return std::string("the model is not a plane (XY) one, and strains are measured in x and y");
            return AnyOf<Quad>(m) ? std::string() : std::string("the model has no Quad element, and only Quads carry a strain");
        },
        [](CMekonData& m) { m.ColorByStrain(); });
    BindColourBy(
        registry, kColorByAge, "Color By Age",
        [](const CMekonData& m) { return m.m_Elements.empty() ? std::string("the model has no element") : std::string(); },
        [](CMekonData& m) { m.ColorElementsByAge(); });
    BindColourBy(
        registry, kColorByNumberOfSides, "Color By Number of Sides",
        [](const CMekonData& m) {
            return AnyOf<Cell2D>(m) ? std::string()
                                    : std::string("the model has no Cell2D cell, and only their sides are counted");
        },
        [](CMekonData& m) { m.ColorCellsBySideCount(); });
    // A model without elements has no colour to vary: said before the number is asked.
    registry.Bind(
        kRandomCellColourVariation,
        [](CommandContext& context) {
            if (Model(context)->m_Elements.empty()) {
                SayNothingDone(context.doc->Prompts(), "Random Cell Colour Variation", "the model has no element",
                               "coloured");
                return;
            }
            const auto answer = AskRememberedNumber(context, "");
            CMekonData* model = Model(context);
            if (!answer || !model) return;
            model->VaryElementColors(*answer);
            Changed(*context.doc, false);
        },
        HasModel);
    registry.Bind(kSetElementsThickness, SetElementsThickness, HasModel);
    // The marks are shown, not kept in the model file: the document is not marked changed.
    registry.Bind(
        kHighlightPeriodicNodes,
        [](CommandContext& context) {
            CMekonData& model = *Model(context);
            model.MarkPeriodicNodes();
            context.doc->UpdateAllViews();
            const bool any = std::any_of(model.m_Nodes.begin(), model.m_Nodes.end(),
                                         [](const auto& entry) { return entry.second->IsPeriodic(); });
            if (!any) SayNothingDone(context.doc->Prompts(), "Highlight Periodic Nodes", "the model has no periodic node", "marked");
        },
        HasModel);
    BindRefusing(
        registry, kSetSelectedToDarkType, false, true,
        [](const CMekonData& m) { return NoSelectedCell(m, "Set Selected To Dark Type"); },
        [](CMekonData& m) { m.SetSelectedCellsTo("Dark", 0, 102, 0); });
    registry.Bind(33047, SetSelectedTo, HasModel);
    BindRefusing(
        registry, kSetSelectedToLightType, false, true,
        [](const CMekonData& m) { return NoSelectedCell(m, "Set Selected To Light Type"); },
        [](CMekonData& m) { m.SetSelectedCellsTo("Light", 64, 229, 19); });
    // The side of the tissue an edge faces is its Desc, which the engine's apical and basal
    // rules read; the edge keeps both of its cells.
    BindRefusing(
        registry, kSetSelectedEdgesToApical, true, false,
        [](const CMekonData& m) { return NoSelectedEdge(m, "Set Selected Edges To Apical"); },
        [](CMekonData& m) { m.MarkSelectedEdgesApical(); });
    BindRefusing(
        registry, kSetSelectedEdgesToBasal, true, false,
        [](const CMekonData& m) { return NoSelectedEdge(m, "Set Selected Edges To Basal"); },
        [](CMekonData& m) { m.MarkSelectedEdgesBasal(); });
    registry.Bind(kMergeWoundCells, MergeWoundCells, HasModelDocument);
    registry.Bind(kOpenMekonFileToOverlay, OpenMekonFileToOverlay, HasCurrentEntry);
    registry.Bind(kPrepareForConversion, PrepareForConversionCommand,
                  [](const CommandContext& c) { return HasCurrentImage(c) && c.doc->m_isModelDocument == 0; });
    // A model document holds no label image to convert: greyed there.
    registry.Bind(kConvertWatershedToCell2D, ConvertWatershedToCell2DCommand,
                  [](const CommandContext& c) { return HasCurrentEntry(c) && c.doc->m_isModelDocument == 0; });
    registry.Bind(kCreateEquilibraMeshes, CreateEquilibraMeshesCommand, HasCurrentEntry);
    registry.Bind(KorvoCommandId::kGenerateVoronoi2D, GenerateVoronoi2DCommand, HasCurrentEntry);
    registry.Bind(kSetTonusAdjustmentFactors, SetTonusAdjustmentFactors, HasModel);
    registry.Bind(kTransformVerticalEdges, TransformVerticalEdges, HasModel);
}
