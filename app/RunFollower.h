#pragma once

#include <chrono>
#include <string>

class CKorvoApp;
class CKorvoDoc;

// A model file run from the Mekon menu, shown as it goes: a document shows the model (the
// active one when its current image is that file, else the file opened with navigation), steps
// on to each snapshot the run writes, no more often than the interval lets the window keep up
// with, and ends on the last state the run wrote. The document can be closed meanwhile; the
// follower then shows nothing more.
class RunFollower {
public:
    // The shortest time between two snapshots shown while the run goes on.
    static constexpr std::chrono::milliseconds kInterval{250};

    // Shows the model file; false (nothing to follow) when it cannot be opened, the opening
    // having told why.
    bool Start(CKorvoApp& app, CKorvoDoc* active, const std::string& modelPath);
    // After a step of the run reached `time`: its snapshot is shown when the run wrote one and
    // the last shown is older than the interval. True when it was shown.
    bool OnStep(double time);
    // The run ended at `time` (its stopped state written to `stoppedState` when it was stopped,
    // "" otherwise): the last state written is shown. True when a snapshot was shown.
    bool OnFinished(double time, const std::string& stoppedState);

    // The document that follows the run, null when none (or it was closed).
    CKorvoDoc* Document() const;
    // The snapshot a step of the model at `time` writes.
    std::string SnapshotPath(double time) const;

private:
    bool Show(const std::string& path);

    CKorvoApp* m_app = nullptr;
    CKorvoDoc* m_doc = nullptr;   // not owned: looked up among the open documents before use
    std::string m_modelPath;
    bool m_initialConfiguration = false;
    int m_snapshotDecimals = 4;   // of the run's snapshot names (more for very short steps)
    std::string m_shown;
    std::chrono::steady_clock::time_point m_lastShown{};
};
