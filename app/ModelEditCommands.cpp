#include "app/ModelEditCommands.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelEditDialogs.h"
#include "engine/elements/Element.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "images/SmallImageDialogs.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

using namespace modeledit;

constexpr int kWoundInfo = 61;   // the output item of the wound measures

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

void CreateEdgeFromSelectedNodes(CommandContext& context)
{
    CMekonData& model = *Model(context);
    if (model.CreateEdgeForceFromSelectedNodes() != 1) {
        Warn(*context.doc, "Create Edge From Selected Nodes: select at least three nodes; nothing was made.");
        return;
    }
    model.DeselectAllNodes();
    Changed(*context.doc, true);
}

// A wound at every selected edge, each deselected once wounded. An edge whose wound the model
// refuses (it lacks the names the wound copies) stays selected, and the user is told why.
void ApplyWoundToSelectedEdges(CommandContext& context)
{
    CMekonData& model = *Model(context);
    std::vector<int> selected;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Selected) selected.push_back(id);
    std::string refusal;
    for (int id : selected) {
        const int result = model.ApplyWoundToEdge(id);
        if (result == 1) static_cast<CSEdge2DA*>(model.FindEdge(id))->m_Selected = false;
        else if (result == 0 && refusal.empty()) refusal = model.LastError();
    }
    Changed(*context.doc, true);
    if (!refusal.empty()) Warn(*context.doc, refusal);
}

// A wound at every selected Cell2D, each deselected; with more than one wounded cell the run
// also reports the wound measures.
void ApplyWoundToSelectedCell2Ds(CommandContext& context)
{
    CMekonData& model = *Model(context);
    std::vector<int> selected;
    for (const auto& [id, element] : model.m_Elements)
        if (element->m_Selected) selected.push_back(id);
    int wounded = 0;
    std::string refusal;
    for (int id : selected) {
        const int result = model.ApplyWoundToCell2D(id);
        if (result == 1) {
            model.FindElement(id)->m_Selected = false;
            ++wounded;
        } else if (result == 0 && refusal.empty()) {
            refusal = model.LastError();
        }
    }
    if (wounded > 1) {
        model.m_Controls.m_OutputTypes.push_back(kWoundInfo);
        model.m_Controls.m_OutputArguments.emplace_back();
    }
    Changed(*context.doc, true);
    if (!refusal.empty()) Warn(*context.doc, refusal);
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
    model.ApplyTrussProperties(names, dialog.Record());
    Changed(*context.doc, false);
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
    if (model->TransformNodesAboutNode(dialog.m_RefNode, dialog.m_Degrees, dialog.m_XFactor, dialog.m_YFactor,
                                       dialog.m_X, dialog.m_Y) != 1) {
        Warn(*context.doc, korvo::Format("Transform Patch: the model has no node %d; nothing moved.", dialog.m_RefNode));
        return;
    }
    if (dialog.m_RandomShift) model->JitterNodes(dialog.m_Magnitude);
    Changed(*context.doc, true);
}

}  // namespace

void BindModelEditCommands(CommandRegistry& registry)
{
    Bind(registry, kDeleteSelectedElements, false, true, [](CMekonData& m) { m.DeleteSelectedElements(); });
    registry.Bind(kCreateEdgeFromSelectedNodes, CreateEdgeFromSelectedNodes, HasModel);
    Bind(registry, kConvertCellToCell2D, false, false, [](CMekonData& m) { m.ConvertCellsToCell2D(); });
    Bind(registry, kConvertQuadToCell2D, false, false, [](CMekonData& m) { m.ConvertQuadsToCell2D(); });
    registry.Bind(kTransformPatch, TransformPatch, HasModel);
    registry.Bind(kApplyWoundToSelectedEdges, ApplyWoundToSelectedEdges, HasModelDocument);
    registry.Bind(kApplyWoundToSelectedCell2Ds, ApplyWoundToSelectedCell2Ds, HasModelDocument);
    registry.Bind(kAddTrussElementsToEdges, AddTrussElementsToEdges, HasModelDocument);
    // The wound-edge trusses are Maxwell trusses: K Maxwell 100, C Maxwell 1000.
    Bind(registry, kAddTrussElementsToWoundEdges, true, false,
         [](CMekonData& m) { m.AddTrussesToWoundEdges(0, 0, 0, 100, 1000, 0); });
    Bind(registry, kDivideWoundEdges, true, false, [](CMekonData& m) { m.DivideWoundEdges(); });
    Bind(registry, kDivideAllEdges, true, false, [](CMekonData& m) { m.DivideAllEdges(); });
    Bind(registry, kRemoveAllIntermediateNodes, false, true, [](CMekonData& m) { m.RemoveIntermediateNodes(); });
    Bind(registry, kSelectMediumElements, true, true, [](CMekonData& m) { m.SelectMediumElements(); });
    Bind(registry, kAddRigidStringCircle, true, false, [](CMekonData& m) { m.AddRigidStringCircle(); });
    registry.Bind(kSetSelectedEdgesTrussMatProps, SetSelectedEdgesTrussMatProps, HasModelDocument);
}
