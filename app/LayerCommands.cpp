#include "app/LayerCommands.h"

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"

namespace {

struct LayerCommand {
    int id;
    const char* menuText;
    void (*handler)(CKorvoDoc&);
    // Whether the command has something to act on (given a document with a current image).
    bool (*hasWork)(const CKorvoDoc&) = [](const CKorvoDoc&) { return true; };
};

// The commands that act on a layer of the current image (or of any image) have nothing to do
// without one: greyed, as the layer they would pick does not exist.
bool HasLayer(const CKorvoDoc& d) { return d.HasLayer(); }
bool HasAnyLayer(const CKorvoDoc& d) { return d.HasAnyLayer(); }

// Menu order of the "&Layers" menu.
constexpr LayerCommand kLayerCommands[] = {
    {KorvoCommandId::kDeleteLayer, "Delete Layer", [](CKorvoDoc& d) { d.OnDeleteLayer(); }, HasLayer},
    {KorvoCommandId::kLayerDisplaySettings, "Display Settings", [](CKorvoDoc& d) { d.OnLayerDisplaySettings(); }, HasLayer},
    {KorvoCommandId::kDivideSegments, "Divide Segments", [](CKorvoDoc& d) { d.OnDivideSegments(); }, HasLayer},
    {KorvoCommandId::kSaveLayerData, "Save LayerData", [](CKorvoDoc& d) { d.OnSaveLayerData(); }},
    {KorvoCommandId::kLoadLayerData, "Load LayerData", [](CKorvoDoc& d) { d.OnLoadLayerData(); }},
    {KorvoCommandId::kImportLayerData, "Import LayerData", [](CKorvoDoc& d) { d.OnImportLayerData(); }},
    {32850, "Save ALL LayerData", [](CKorvoDoc& d) { d.OnSaveAllLayerData(); }, HasAnyLayer},
    {32888, "Surface Tension Shapes", [](CKorvoDoc& d) { d.OnSurfaceTensionShapes(); }, HasLayer},
    {33017, "Combine Layer Into Image", [](CKorvoDoc& d) { d.OnCombineLayerIntoImage(); }, HasLayer},
};

// Other document commands of the digitising settings, already in the table.
constexpr LayerCommand kBoundCommands[] = {
    {KorvoCommandId::kDisplay, "Display", [](CKorvoDoc& d) { d.OnDisplaySettings(); }},
};

}  // namespace

void AddLayerCommands(CommandRegistry& registry) {
    for (const LayerCommand& c : kLayerCommands) {
        KorvoCommand command;
        command.id = c.id;
        command.menuText = c.menuText;
        command.owner = CommandOwner::Document;
        if (c.id == 33017) command.accelerator = "Ctrl+V";
        const auto handler = c.handler;
        command.handler = [handler](CommandContext& context) { handler(*context.doc); };
        const auto hasWork = c.hasWork;
        command.enabled = [hasWork](const CommandContext& context) {
            return context.doc && context.doc->GetCurrentEntry() && hasWork(*context.doc);
        };
        registry.Add(command);
    }
    // "Close Curve" opens and closes the active layer's curve while a layer is edited; the
    // document gives the text the item should show ("     Open Curve" for a closed curve).
    KorvoCommand closeCurve;
    closeCurve.id = 32838;
    closeCurve.menuText = "     Close Curve";
    closeCurve.owner = CommandOwner::Document;
    closeCurve.handler = [](CommandContext& context) { context.doc->OnCloseCurve(); };
    closeCurve.enabled = [](const CommandContext& context) { return context.doc && context.doc->CloseCurveEnabled(); };
    closeCurve.text = [](const CommandContext& context) {
        return context.doc ? context.doc->CloseCurveText() : std::optional<std::string>();
    };
    registry.Add(closeCurve);
    for (const LayerCommand& c : kBoundCommands) {
        const auto handler = c.handler;
        registry.Bind(
            c.id, [handler](CommandContext& context) { handler(*context.doc); },
            [](const CommandContext& context) { return context.doc != nullptr; });
    }
}

void BindFeatureGridCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    const auto hasApp = [](const CommandContext& c) { return c.app != nullptr; };
    registry.Bind(kObjectDataSettings, [](CommandContext& c) { c.app->OnObjectDataSettings(); }, hasApp);
    registry.Bind(kLayerDataSettings, [](CommandContext& c) { c.app->OnLayerDataSettings(); }, hasApp);
    registry.Bind(kFeatureGrids, [](CommandContext& c) { c.app->OnFeatureGridSettings(); }, hasApp);
    registry.Bind(kLoadFeatureGrid, [](CommandContext& c) { c.app->OnLoadFeatureGrid(); }, hasApp);
    registry.Bind(kSaveFeatureGrid, [](CommandContext& c) { c.app->OnSaveFeatureGrid(); }, hasApp);
    registry.Bind(
        kAddFeatureLine, [](CommandContext& c) { c.app->OnAddFeatureLine(); }, hasApp,
        [](const CommandContext& c) { return c.app && c.app->m_GlobalSettings.m_bAddingFeatureLine; });
    registry.Bind(
        kAddFeatureButton, [](CommandContext& c) { c.app->OnAddFeatureButton(); }, hasApp,
        [](const CommandContext& c) { return c.app && c.app->m_GlobalSettings.m_bAddingFeatureButton; });
}
