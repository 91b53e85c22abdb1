#include "app/ModelToolCommands.h"

#include "app/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/CDrawMekon2DOptions.h"
#include "app/CKorvoApp.h"
#include "engine/model/CMekonData.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelDisplayDialogs.h"
#include "app/XYFaceToCell2D.h"
#include "platform/Prompts.h"

namespace {

constexpr int kConvertCell2DToCell3D = 32922;
constexpr int kLoadBatchProcessingFile = 32895;
constexpr int kConvertXYFaceToCell2D = 32990;
constexpr int kGetCellElementStats = 32885;
constexpr int kDisplayVectorsSettings = 32889;
constexpr int kMekonDisplay = 32880;
constexpr int kGetSelectedCellElementStats = 32921;

bool HasModel(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry && entry->m_pModel;
}

bool HasModelDocument(const CommandContext& context)
{
    return HasModel(context) && context.doc->m_isModelDocument != 0;
}

bool HasDocument(const CommandContext& context) { return context.doc != nullptr; }

// Every pair of coordinate and face files in a folder into Cell2D model files; the open
// document is not touched.
void ConvertXYFaceToCell2D(CommandContext& context)
{
    CConvertXYFace2CellDlg dialog;
    if (!context.app->Dialogs().RunConvertXYFace(dialog)) return;
    const auto& progress = context.app->m_workProgress;
    const XYFaceConversion result = ConvertXYFaceFiles(dialog, [&](int done, int total) {
        return !progress || progress("Convert XY + Face Files to Cell2D", done, total);
    });
    const bool clean = result.failures.empty() && !result.cancelled && result.pairs > 0;
    context.doc->Prompts().Message(XYFaceReport(dialog, result), korvo::PromptButtons::Ok,
                                   clean ? korvo::PromptIcon::Information : korvo::PromptIcon::Warning);
}

// "Display Vectors Settings" on the document's model drawing options; every update redraws
// all open documents.
void DisplayVectorsSettings(CommandContext& context)
{
    CKorvoApp* app = context.app;
    CMekonDispVectorsDlg dialog(&context.doc->m_modelOptions);
    dialog.m_refresh = [app] { app->UpdateAllDocuments(); };
    if (app->Dialogs().RunMekonVectors(dialog)) dialog.Update();
}

// "Mekon Display" on the document's model drawing options; OK applies them (and writes the
// profile) and redraws the document.
void MekonDisplay(CommandContext& context)
{
    CKorvoApp* app = context.app;
    CKorvoDoc* doc = context.doc;
    CMekonDisplayDlg dialog(&doc->m_modelOptions);
    CMekonDisplayDlg::Hooks& h = dialog.m_hooks;
    h.profile = &app->Profile();
    h.currentModel = [doc]() -> CMekonData* {
        CImageEntry* entry = doc->GetCurrentEntry();
        return entry ? entry->m_pModel.get() : nullptr;
    };
    h.currentModelFile = [doc]() -> std::string {
        CImageEntry* entry = doc->GetCurrentEntry();
        return entry && entry->m_pModel ? entry->m_pModel->m_FileName : std::string();
    };
    h.documentModels = [doc] {
        std::vector<CMekonData*> models;
        if (CImageEntry* current = doc->GetCurrentEntry(); current && current->m_pModel)
            models.push_back(current->m_pModel.get());
        for (int i = 0; i < doc->GetEntryCount(); ++i)
            if (CImageEntry* entry = doc->GetEntry(i); entry && entry != doc->GetCurrentEntry() && entry->m_pModel)
                models.push_back(entry->m_pModel.get());
        return models;
    };
    h.redrawDocument = [doc] { doc->UpdateAllViews(); };
    h.redrawAll = [app] { app->UpdateAllDocuments(); };
    h.applyToAll = [app](const CDrawMekon2DOptions& options) {
        for (CKorvoDoc* other : app->Documents()) {
            other->m_modelOptions = options;
            other->UpdateAllViews();
        }
    };
    if (!app->Dialogs().RunMekonDisplay(dialog)) return;
    dialog.ApplySettings(h.profile);
    doc->UpdateAllViews();
}

}  // namespace

void BindModelToolCommands(CommandRegistry& registry)
{
    registry.Bind(kConvertCell2DToCell3D, [](CommandContext& context) { context.doc->OnConvertCell2DToCell3D(); },
                  HasModel);
    registry.Bind(kLoadBatchProcessingFile, [](CommandContext& context) { context.doc->OnLoadBatchProcessingFile(); },
                  HasModel);
    registry.Bind(kConvertXYFaceToCell2D, ConvertXYFaceToCell2D, HasDocument);
    registry.Bind(kDisplayVectorsSettings, DisplayVectorsSettings, HasDocument);
    registry.Bind(kMekonDisplay, MekonDisplay, HasDocument);
    registry.Bind(kGetCellElementStats, [](CommandContext& context) { context.doc->ReportCellElementStats(false); },
                  HasModelDocument);
    registry.Bind(kGetSelectedCellElementStats,
                  [](CommandContext& context) { context.doc->ReportCellElementStats(true); }, HasModelDocument);
}
