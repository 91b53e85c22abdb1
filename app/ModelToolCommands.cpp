#include "app/ModelToolCommands.h"

#include "app/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"

namespace {

constexpr int kConvertCell2DToCell3D = 32922;
constexpr int kLoadBatchProcessingFile = 32895;

bool HasModel(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry && entry->m_pModel;
}

}  // namespace

void BindModelToolCommands(CommandRegistry& registry)
{
    registry.Bind(kConvertCell2DToCell3D, [](CommandContext& context) { context.doc->OnConvertCell2DToCell3D(); },
                  HasModel);
    registry.Bind(kLoadBatchProcessingFile, [](CommandContext& context) { context.doc->OnLoadBatchProcessingFile(); },
                  HasModel);
}
