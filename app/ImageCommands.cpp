// The ImageProcessing commands of the document and the application's image commands, bound
// into the command table.

#include "app/ImageCommands.h"

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DocumentCommandTable.h"

namespace {

// Menu order.
constexpr DocumentCommandRow kImageCommands[] = {
    {KorvoCommandId::kEntropy, "Entropy", &CKorvoDoc::OnEntropy},
    {KorvoCommandId::kBalance, "Balance", &CKorvoDoc::OnBalance},
    {KorvoCommandId::kFilter, "Filter", &CKorvoDoc::OnFilter},
    {32902, "Sharpen", &CKorvoDoc::OnSharpen},
    {32903, "Blur", &CKorvoDoc::OnBlur},
    {32904, "Unsharp Mask", &CKorvoDoc::OnUnsharpMask},
    {32905, "Median", &CKorvoDoc::OnMedian},
    {33023, "Median Special", &CKorvoDoc::OnMedianSpecial},
    {32906, "Sobel Horizontal", &CKorvoDoc::OnSobelHorizontal},
    {32907, "Sobel Vertical", &CKorvoDoc::OnSobelVertical},
    {32898, "Rotate", &CKorvoDoc::OnRotate},
    {KorvoCommandId::kCrop, "Crop", &CKorvoDoc::OnCrop},
    {KorvoCommandId::kPad, "Pad", &CKorvoDoc::OnPad},
    {KorvoCommandId::kUnwrapFromCylinder, "Unwrap From Cylinder", &CKorvoDoc::OnUnwrapFromCylinder},
    {KorvoCommandId::kFabric, "Fabric", &CKorvoDoc::OnFabric},
    {KorvoCommandId::kHistogramAdjust, "Histogram Adjust", &CKorvoDoc::OnHistogramAdjust},
    {32884, "Image Difference", &CKorvoDoc::OnImageDifference},
};

}  // namespace

// Registers the whole table under one shared condition, so a row added to kImageCommands needs no
// further code here. The condition tests the document before asking it for an image, because a
// context can come without one.
void AddImageCommands(CommandRegistry& registry) {
    AddDocumentCommands(registry, kImageCommands,
                        [](const CommandContext& context) { return context.doc && context.doc->HasCurrentImage(); });
}

// These two commands act on the application and not on a document, so they need no open image;
// Bind attaches a handler and a condition to each id.
void BindApplicationImageCommands(CommandRegistry& registry) {
    // Both handlers use context.app without testing it and rely on this condition to rule out
    // null. It captures nothing, so one lambda serves both bindings.
    const auto hasApp = [](const CommandContext& context) { return context.app != nullptr; };
    registry.Bind(KorvoCommandId::kImagePreProcessing,
                  [](CommandContext& context) { context.app->OnImagePreProcessing(); }, hasApp);
    registry.Bind(KorvoCommandId::kBatchProcessImages,
                  [](CommandContext& context) { context.app->OnBatchProcessImages(); }, hasApp);
}
