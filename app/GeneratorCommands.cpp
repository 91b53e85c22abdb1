#include "app/GeneratorCommands.h"

#include <memory>
#include <string>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/GeneratorDialogs.h"
#include "app/ModelGeometryCheck.h"
#include "app/ModelTransform.h"
#include "app/ProgressState.h"
#include "engine/model/CMekonData.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

bool HasEntry(const CommandContext& c) { return c.doc && c.doc->GetCurrentEntry(); }
bool HasDocument(const CommandContext& c) { return c.doc != nullptr; }

// The dialog's model takes the place of the current entry's. Settings that make no model are
// refused before anything changes, so the old model stays.
template <class Dialog>
bool GenerateInto(CKorvoDoc& doc, const Dialog& dialog)
{
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return false;
    const std::string why = dialog.Validate();
    if (!why.empty()) {
        doc.Prompts().Message(std::string(Dialog::kTitle) + ": " + why + "\nThe model was not changed.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return false;
    }
    auto model = std::make_unique<CMekonData>("Generate");
    if (dialog.IsLarge()) {
        // Made on a worker under a progress window, whose Cancel keeps the old model.
        ProgressSession session(doc.App(), Dialog::kTitle);
        bool made = false;
        session.Run([&](korvo::Progress& progress) { made = dialog.Generate(*model, &progress); });
        if (!made) return false;
    } else if (!dialog.Generate(*model, nullptr)) {
        // Without a progress window nothing cancels it; a model not made is still not shown.
        return false;
    }
    // Settings whose model the file cannot hold (coordinates beyond its bounds, edges of
    // length 0) are refused, so that no model is shown that could not be saved and opened.
    if (const std::string cannot = GeometryTheFileCannotHold(*model); !cannot.empty()) {
        doc.Prompts().Message(std::string(Dialog::kTitle) + ": these settings give a model the model file cannot hold: " +
                                  cannot + ".\nThe model was not changed.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return false;
    }
    CKorvoDoc::PutGeneratedModel(*entry, std::move(model));
    doc.m_isModelDocument = 1;
    UpdateModelTransform(doc);
    doc.SetModifiedFlag();
    doc.UpdateAllViews();
    return true;
}

void GenerateCircEpithelium(CommandContext& context)
{
    CCircEpitheliumDlg dialog(context.app->Profile());
    if (!context.app->Dialogs().RunCircEpithelium(dialog)) return;
    if (!GenerateInto(*context.doc, dialog)) return;
    if (const std::string warning = dialog.Warning(); !warning.empty())
        context.doc->Prompts().Message(std::string(CCircEpitheliumDlg::kTitle) + ": " + warning,
                                       korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
    // The settings of a model made are kept for the next time.
    if (!dialog.SaveToProfile(context.app->Profile()))
        context.doc->Prompts().Message(std::string(CCircEpitheliumDlg::kTitle) +
                                           ": the model was made, but its settings could not be kept in the profile: " +
                                           context.app->Profile().LastError(),
                                       korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

void GenerateQuadElements(CommandContext& context)
{
    CQuadElementsDlg dialog;
    if (context.app->Dialogs().RunQuadElements(dialog)) GenerateInto(*context.doc, dialog);
}

void GenerateTruss1D(CommandContext& context)
{
    CGen1DTrussDlg dialog;
    if (context.app->Dialogs().RunGen1DTruss(dialog)) GenerateInto(*context.doc, dialog);
}

void CircEpitheliumDisplay(CommandContext& context)
{
    CDrawMekon2DOptions& options = context.doc->m_modelOptions;
    CEpitheliumDisplayDlg dialog(options);
    if (!context.app->Dialogs().RunEpitheliumDisplay(dialog)) return;
    dialog.OnClickedOK(options);
    context.doc->UpdateAllViews();
}

}  // namespace

void BindGeneratorCommands(CommandRegistry& registry)
{
    using namespace KorvoCommandId;
    registry.Bind(kGenerateCircEpithelium, GenerateCircEpithelium, HasEntry);
    registry.Bind(kCircEpitheliumDisplay, CircEpitheliumDisplay, HasDocument);
    registry.Bind(kGenerateTruss1D, GenerateTruss1D, HasEntry);
    registry.Bind(kGenerateQuadElements, GenerateQuadElements, HasEntry);
}
