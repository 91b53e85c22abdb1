#include "app/DigitizeCommands.h"

#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"

namespace {

struct DigitizeCommand {
    int id;
    void (*handler)(CKorvoDoc&);
    bool needsCurrentImage;   // "Save ALL ObjectData" and "Mark Poor Tracking" act on every entry
};

constexpr DigitizeCommand kCommands[] = {
    {32775, [](CKorvoDoc& d) { SaveObjectDataCommand(d); }, true},           // "Save ObjectData"
    {32824, [](CKorvoDoc& d) { d.OnSaveAllObjectData(); }, false},          // "Save ALL ObjectData"
    {32786, [](CKorvoDoc& d) { d.OnLoadObjectData(); }, true},              // "Load Object Data"
    {32794, [](CKorvoDoc& d) { d.OnReloadObjectData(); }, true},            // "ReLoad Object Data"
    {32822, [](CKorvoDoc& d) { d.OnMarkPoorTracking(); }, false},           // "Mark Poor Tracking"
    {32826, [](CKorvoDoc& d) { d.OnMarkMiscValue(); }, true},               // "Mark Misc Value"
    {32877, [](CKorvoDoc& d) { d.OnDistanceBetweenSelectedPoints(); }, true},
    {32943, [](CKorvoDoc& d) { d.OnAddPoint(); }, true},                    // "Add Point"
    {32944, [](CKorvoDoc& d) { d.OnDeletePoint(); }, true},                 // "Delete Point"
    {32945, [](CKorvoDoc& d) { d.OnDeleteEdge(); }, true},                  // "Delete Edge"
    {32942, [](CKorvoDoc& d) { d.OnDivideEdge(1); }, true},                 // "Divide Edge"
    {32941, [](CKorvoDoc& d) { d.OnDivideEdge(2); }, true},                 // "Divide Edge X2"
    {32952, [](CKorvoDoc& d) { d.OnDivideEdge(3); }, true},                 // "Divide Edge X3"
    {32953, [](CKorvoDoc& d) { d.OnDivideEdge(4); }, true},                 // "Divide Edge X4"
    {32969, [](CKorvoDoc& d) { d.OnSetPolygonReferenceAreas(); }, true},
    {32863, [](CKorvoDoc& d) { d.OnGrid(); }, true},                        // "Grid"
    {33034, [](CKorvoDoc& d) { d.OnInsertLastTriplet(); }, true},           // "Insert Last Triplet"
    {33052, [](CKorvoDoc& d) { d.OnTryInsertLastTripletAgain(); }, true},   // "Try Insert Last Triplet Again"
    {33056, [](CKorvoDoc& d) { d.OnRotateTriplet(); }, true},               // "Rotate Triplet"
};

bool HasCurrentImage(const CommandContext& context) { return context.doc && context.doc->GetCurrentEntry(); }
bool HasDocument(const CommandContext& context) { return context.doc != nullptr; }

}  // namespace

void BindDigitizeCommands(CommandRegistry& registry) {
    for (const DigitizeCommand& c : kCommands) {
        const auto handler = c.handler;
        bool (*enabled)(const CommandContext&) = c.needsCurrentImage ? HasCurrentImage : HasDocument;
        registry.Bind(c.id, [handler](CommandContext& context) { handler(*context.doc); }, enabled);
    }
}
