#include "app/SliceCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/AskBeforeReplacing.h"
#include "app/NothingDone.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "conversion/CMiddleNodeAlgs.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "platform/Prompts.h"

namespace {

CMekonData* CurrentModel(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry ? entry->m_pModel.get() : nullptr;
}

// The current image's model becomes a CellPE2D model written beside it; the document keeps
// its model and opens no window.
void CreateCellPE2DModel(CommandContext& context)
{
    CMekonData* model = CurrentModel(context);
    // Its partial edges are made from the edges of plane cells: a model without any would be
    // written as an empty CellPE2D model.
    if (model && !std::any_of(model->m_Elements.begin(), model->m_Elements.end(),
                              [](const auto& e) { return IsOfType<Cell2D>(e.second.get()); })) {
        SayNothingDone(context.doc->Prompts(), "Create CellPE2D Model", "the model has no Cell2D elements", "written");
        return;
    }
    CMiddleNodeAlgs algs;
    korvo::Prompts& prompts = context.doc->Prompts();
    // The name is the model's up to its first "." and its time: a re-run after an edit, or
    // another model of the same stem and time (a slice of a stack), would land on an earlier
    // result, which is replaced only when the user says so.
    const auto mayReplace = [&prompts](const std::vector<std::string>& files) {
        return OutputsKeptApart(prompts, "Create CellPE2D Model", files) &&
               AskBeforeReplacing(prompts, "Create CellPE2D Model", ExistingPaths(files), "keeps what is there and writes nothing");
    };
    const int made =
        algs.CreateCellPE2DModel(model, model ? CKorvoDoc::ModelOutputFile(*context.doc->GetCurrentEntry()) : "", mayReplace);
    if (made == 2) {
        prompts.Inform(algs.LastMessage());
        return;
    }
    if (made != 1) {
        prompts.Message(algs.LastMessage(), korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    // The document shows nothing new: the file written is where the user finds the result.
    // Cells the scan lines missed are written empty: said as a warning, not as a success.
    const std::string written =
        "Create CellPE2D Model: written to " + algs.WrittenFile() + "; the document's model is unchanged.";
    if (algs.Shortfall().empty()) context.doc->Prompts().Inform(written);
    else
        context.doc->Prompts().Message(written + " But " + algs.Shortfall() + ".", korvo::PromptButtons::Ok,
                                       korvo::PromptIcon::Warning);
}

}  // namespace

void BindSliceCommands(CommandRegistry& registry)
{
    registry.Bind(KorvoCommandId::kCreateCellPE2DModel, CreateCellPE2DModel,
                  [](const CommandContext& c) { return CurrentModel(c) != nullptr; });
}
