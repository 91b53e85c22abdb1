#include "app/SliceCommands.h"

#include "digitizing/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "conversion/CMiddleNodeAlgs.h"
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
    CMiddleNodeAlgs algs;
    if (algs.CreateCellPE2DModel(model) != 1)
        context.doc->Prompts().Message(algs.LastMessage(), korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
}

}  // namespace

void BindSliceCommands(CommandRegistry& registry)
{
    registry.Bind(KorvoCommandId::kCreateCellPE2DModel, CreateCellPE2DModel,
                  [](const CommandContext& c) { return CurrentModel(c) != nullptr; });
}
