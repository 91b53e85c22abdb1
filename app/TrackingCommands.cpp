#include "app/TrackingCommands.h"

#include <memory>
#include <utility>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/NothingDone.h"
#include "app/ProgressState.h"
#include "app/TrackingDialogs.h"
#include "digitizing/CEdgeDetect.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

bool HasDocument(const CommandContext& c) { return c.doc != nullptr; }

// The dialog on fresh parameters; false on Cancel.
bool AskParameters(CKorvoDoc& doc, const std::string& sourceName, const std::string& destName, CSearchParam& params,
                   TrackOptions& options) {
    CTrackParamDlg dialog;
    dialog.Load(doc.App().Profile());
    dialog.m_SourceName = sourceName;
    dialog.m_DestName = destName;
    if (!doc.App().Dialogs().RunTrackParam(dialog)) return false;
    // A form checks the values before it closes; a host that does not is refused here.
    if (const std::string why = dialog.Validate(); !why.empty()) {
        doc.Prompts().Message(why, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, CTrackParamDlg::kTitle);
        return false;
    }
    dialog.Apply(params);
    dialog.Save(doc.App().Profile());
    options = dialog.Options();
    return true;
}

// Tracks the ids through each pair in turn under one progress window, each call with a
// fresh copy of the parameters; stops at a cancel or at a call that cannot run.
void RunPairs(CKorvoDoc& doc, const std::vector<std::pair<CImageEntry*, CImageEntry*>>& pairs,
              const std::vector<int>& ids, const CSearchParam& params, const TrackOptions& options, int steps) {
    CKorvoApp& app = doc.App();
    ProgressSession session(app, "Progress");
    session.State().SetRange(0, steps, 1);
    session.State().SetText("Tracking...");
    for (const auto& [source, target] : pairs) {
        const int result = doc.TrackPoints(ids, source, target, params, options, &session);
        if (result != 1) break;
    }
    app.UpdateAllDocuments();
}

void TrackSelected(CommandContext& c) {
    CKorvoDoc& doc = *c.doc;
    if (!doc.HasCurrentIndex() || !doc.GetCurrentEntry()) return;
    std::string path, objectPath;
    CKorvoDoc* other = doc.FindOtherDocument(path, objectPath);
    if (!other) return;
    std::vector<int> ids;
    doc.GetCurrentEntry()->m_ObjectData.GetSelectedPoints(ids);
    if (ids.empty()) {
        doc.Prompts().Message("No Points Selected");
        return;
    }
    CImageEntry* source = doc.GetCurrentEntry();
    CImageEntry* target = other->GetCurrentEntry();
    CSearchParam params;
    TrackOptions options;
    if (!AskParameters(doc, source->m_strName, target->m_strName, params, options)) return;
    RunPairs(doc, {{source, target}}, ids, params, options, static_cast<int>(ids.size()));
}

void TimeTrackSelected(CommandContext& c) {
    CKorvoDoc& doc = *c.doc;
    if (!doc.HasCurrentIndex() || !doc.GetCurrentEntry()) return;
    std::string path, objectPath;
    CKorvoDoc* other = doc.FindOtherDocument(path, objectPath);
    if (!other) return;
    const int i = other->m_currentIndex, n = other->GetEntryCount();
    std::vector<int> ids;
    doc.GetCurrentEntry()->m_ObjectData.GetSelectedPoints(ids);
    CImageEntry* first = doc.GetCurrentEntry();
    CSearchParam params;
    TrackOptions options;
    if (!AskParameters(doc, first->m_strName, other->GetCurrentEntry()->m_strName, params, options)) return;
    std::vector<std::pair<CImageEntry*, CImageEntry*>> pairs = {{first, other->GetEntry(i)}};
    for (int j = i + 1; j < n; ++j) {
        CImageEntry* from = options.relativeToFirst ? first : other->GetEntry(j - 1);
        CImageEntry* to = other->GetEntry(j);
        if (from && to) pairs.emplace_back(from, to);   // null slots of navigation are passed over
    }
    RunPairs(doc, pairs, ids, params, options, static_cast<int>(ids.size()) * n);
}

void TrackAllToNeighbour(CommandContext& c, bool next) {
    CKorvoDoc& doc = *c.doc;
    if (!doc.HasCurrentIndex() || !doc.GetCurrentEntry()) return;
    CImageEntry* source = doc.GetCurrentEntry();
    std::vector<int> ids;
    source->m_ObjectData.GetAllPoints(ids);
    const char* missing = next ? "Next Image does not Exist" : "Prev Image does not Exist";
    std::unique_ptr<CImageEntry> temporary;
    CImageEntry* target = nullptr;
    if (doc.m_navigationOn && doc.m_navigator) {
        std::string name;
        const int found = next ? doc.m_navigator->PeekNext(name) : doc.m_navigator->PeekPrevious(name);
        if (found == -1 || name.empty()) {
            doc.Prompts().Message(missing);
            return;
        }
        temporary = std::make_unique<CImageEntry>();
        if (doc.LoadImageSet(name, temporary.get()) != 1) return;
        target = temporary.get();
    } else {
        const int index = doc.m_currentIndex + (next ? 1 : -1);
        if (doc.GetEntryCount() < 2 || index < 0 || index >= doc.GetEntryCount() || !doc.GetEntry(index)) {
            doc.Prompts().Message(missing);
            return;
        }
        target = doc.GetEntry(index);
    }
    CSearchParam params;
    TrackOptions options;
    if (!AskParameters(doc, source->m_strName, target->m_strName, params, options)) return;
    RunPairs(doc, {{source, target}}, ids, params, options, static_cast<int>(ids.size()));
    // A temporary entry's results live on in the digitisation file its call wrote.
}

void GenerateEdgesFromPoints(CommandContext& c) {
    CImageEntry* entry = c.doc->GetCurrentEntry();
    const char* title = "Generate Edges From Points";
    if (!entry) return;
    // The edges follow the bright strips of the image between the digitised points: a model
    // without an image, or a digitisation without points, gives none.
    if (!entry->m_pImage) {
        SayNothingDone(c.doc->Prompts(), title, entry->m_strName + " has no image to follow the edges in", "added");
        return;
    }
    if (entry->m_ObjectData.m_points.empty()) {
        SayNothingDone(c.doc->Prompts(), title, "the digitisation holds no point", "added");
        return;
    }
    CEdgeDetect edges;
    const int added = edges.GenerateEdgesFromPoints(&entry->m_ObjectData, entry->m_pImage.get(), 2, 50);
    // The edges live in the digitisation, which knows itself what its file does not hold: a
    // save of it leaves nothing unsaved (the document's own flag is for its image and model).
    if (added == 0)
        SayNothingDone(c.doc->Prompts(), title, "every point is joined already to the point its brightest strip within 50 pixels leads to",
                                     "added");
    c.doc->UpdateAllViews();
}

}  // namespace

void BindTrackingCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    registry.Bind(kTrackSelected, TrackSelected, HasDocument);
    registry.Bind(kTimeTrackSelected, TimeTrackSelected, HasDocument);
    registry.Bind(kTrackAllToNext, [](CommandContext& c) { TrackAllToNeighbour(c, true); }, HasDocument);
    registry.Bind(kTrackAllToPrev, [](CommandContext& c) { TrackAllToNeighbour(c, false); }, HasDocument);
    registry.Bind(kGenerateEdgesFromPoints, GenerateEdgesFromPoints, HasDocument);
}
