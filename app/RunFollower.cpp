#include "app/RunFollower.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "digitizing/CImageEntry.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "images/CSmartNavVantascope.h"
#include "platform/PathUtil.h"

bool RunFollower::Start(CKorvoApp& app, CKorvoDoc* active, const std::string& modelPath)
{
    m_app = &app;
    m_modelPath = korvo::ToForwardSlashes(korvo::AbsolutePath(modelPath));
    m_shown.clear();
    m_doc = nullptr;
    const CImageEntry* entry = active ? active->GetCurrentEntry() : nullptr;
    // A window with changes not saved (its model, or the layers and digitisation of the file
    // shown) keeps them: the run (of the file as saved) is shown in
    // a window of its own rather than loaded over them.
    if (entry && !active->IsModified() && active->UnsavedImageWork(active->m_currentIndex).empty() &&
        korvo::ToForwardSlashes(korvo::AbsolutePath(entry->m_strPath)) == m_modelPath) {
        m_doc = active;
        // Stepping through the run's snapshots afterwards needs the navigator on its files.
        if (m_doc->m_navigator) m_doc->m_navigator->InitFromFile(m_modelPath);
        m_doc->m_navigationOn = m_doc->m_navigator != nullptr;
    } else {
        // A window of the model with changes keeps them; the run gets a window of its own.
        m_doc = app.OpenFileWithNavigation(m_modelPath, false);
    }
    if (!m_doc) return false;
    const CImageEntry* shown = m_doc->GetCurrentEntry();
    m_initialConfiguration = shown && shown->m_pModel && shown->m_pModel->m_InitialConfiguration;
    m_snapshotDecimals = shown && shown->m_pModel ? SnapshotDecimals(shown->m_pModel->m_Controls) : 4;
    m_lastShown = std::chrono::steady_clock::now();
    return true;
}

CKorvoDoc* RunFollower::Document() const
{
    if (!m_app || !m_doc) return nullptr;
    const std::vector<CKorvoDoc*>& open = m_app->Documents();
    return std::find(open.begin(), open.end(), m_doc) != open.end() ? m_doc : nullptr;
}

std::string RunFollower::SnapshotPath(double time) const
{
    return korvo::ToForwardSlashes(SnapshotFileName(m_modelPath, time, m_initialConfiguration, m_snapshotDecimals));
}

bool RunFollower::Show(const std::string& path)
{
    CKorvoDoc* doc = Document();
    std::error_code ec;
    if (!doc || path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    // Changes made in the window during the run are the user's: no snapshot replaces them.
    if (doc->IsModified() || !doc->UnsavedImageWork(doc->m_currentIndex).empty()) return false;
    // A model that writes over its own file each step is shown anew; another snapshot once.
    if (path == m_shown && !m_initialConfiguration) return false;
    doc->LoadNavigatedFile(path);
    const CImageEntry* entry = doc->GetCurrentEntry();
    if (!entry || korvo::ToForwardSlashes(entry->m_strPath) != path) return false;   // told by the load
    m_shown = path;
    m_lastShown = std::chrono::steady_clock::now();
    // The navigator learns of the new files and stands on the one shown, so that the view's
    // steps go on from there.
    if (auto* list = dynamic_cast<CSmartNavVantascope*>(doc->m_navigator.get())) {
        list->RefreshList();
        std::vector<std::string> names;
        list->ListAllNames(names);
        const std::string name = korvo::PathFileName(path);
        for (std::size_t k = 0; k < names.size(); ++k)
            if (korvo::PathFileName(names[k]) == name) list->SetFrameIndex(static_cast<int>(k));
    }
    doc->UpdateAllViews();
    return true;
}

bool RunFollower::OnStep(double time)
{
    if (std::chrono::steady_clock::now() - m_lastShown < kInterval) return false;
    return Show(SnapshotPath(time));
}

bool RunFollower::OnFinished(double time, const std::string& stoppedState)
{
    if (!stoppedState.empty() && Show(korvo::ToForwardSlashes(korvo::AbsolutePath(stoppedState)))) return true;
    if (Show(SnapshotPath(time))) return true;
    return korvo::ToForwardSlashes(m_shown) == SnapshotPath(time);
}
