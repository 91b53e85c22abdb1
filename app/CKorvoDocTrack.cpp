/*
 * Tracks points from one image entry into another in three stages that share one TrackCall: a
 * check that may refuse, the tracking itself, and a finish whose result is returned. What was left
 * out or not found is told only after the finish, and only when its result is 1.
 */
#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/PointTracking.h"
#include "app/ProgressState.h"
#include "platform/Prompts.h"

int CKorvoDoc::TrackPoints(const std::vector<int>& ids, CImageEntry* source, CImageEntry* target,
                           const CSearchParam& params, const TrackOptions& options, ProgressSession* session) {
    TrackCall call;
    call.source = source;
    call.target = target;
    call.ids = ids;
    call.params = params;
    call.options = options;
    // An empty string lets the call go on; any text is the reason for refusing, and the caller
    // gets 0.
    if (const std::string why = PrepareTrackCall(call); !why.empty()) {
        const std::string name = target ? target->m_strName : std::string("the target image");
        Prompts().Message("Tracking into " + name + " refused: " + why + ".", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Warning);
        return 0;
    }
    // The lambda holds call by reference, so Run must be done with it before the finish reads it.
    if (session)
        session->Run([&call](korvo::Progress& progress) { RunTrackCall(call, &progress); });
    else
        RunTrackCall(call, nullptr);
    const int result = FinishTrackCall(call);
    // This is only noted in the output: the result, the warning and the sound below do not depend
    // on it.
    if (result == 1 && (call.polygonsLeftOut > 0 || call.multiEdgesLeftOut > 0))
        m_app.WriteOutput(target->m_strName + ": " + std::to_string(call.polygonsLeftOut) + " polygon(s) and " +
                          std::to_string(call.multiEdgesLeftOut) +
                          " multi-edge(s) of the source were not copied: they name points that were not tracked");
    if (result == 1 && !call.untracked.empty()) {
        // A point nothing was found for is written at its search centre with the value -1;
        // a success sound would tell of a tracking that did not happen.
        std::string ids;
        // Ids 3, 7 and 12 give "3, 7, 12".
        for (int id : call.untracked) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        Prompts().Message("Tracking into " + target->m_strName + ": " + std::to_string(call.untracked.size()) +
                              " point(s) were not tracked (" + ids +
                              "): their template or search region lies outside the image, or the image under it "
                              "is flat, so no position could be compared. They were written at their search centre with the "
                              "value -1.",
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        // The result is still 1 here; returning early only skips the sound.
        return result;
    }
    if (result == 1 && m_app.m_beep) m_app.m_beep();
    return result;
}
