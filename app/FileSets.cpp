#include "app/FileSets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/DirTree.h"
#include "foundation/DirUtil.h"
#include "images/SmallImageDialogs.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

void ThinFileList(std::vector<std::string>& files, int every, std::int64_t firstCount) {
    if (every <= 1) return;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (i % static_cast<std::size_t>(every) == 0 || static_cast<std::int64_t>(i) < firstCount)
            kept.push_back(std::move(files[i]));
    files = std::move(kept);
}

std::int64_t GetFileCreationTime(const std::string& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return 0;
    const statx_timestamp& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void SortFilesByDate(std::vector<std::string>& files, int every, std::int64_t firstCount) {
    std::vector<std::pair<std::int64_t, std::string>> dated;
    dated.reserve(files.size());
    for (std::string& f : files) dated.emplace_back(GetFileCreationTime(f), std::move(f));
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    files.clear();
    for (auto& [time, f] : dated) files.push_back(std::move(f));
    ThinFileList(files, every, firstCount);
}

void ListViewFilesOverTime(std::vector<std::string>& files, const std::string& firstFolder,
                           const std::string& lastFolder, const std::string& prefix, std::vector<std::string>* skipped) {
    // A folder typed with a closing separator is the same folder: its parent holds the range.
    auto bare = [](std::string folder) {
        while (folder.size() > 1 && korvo::IsPathSeparator(folder.back())) folder.pop_back();
        return folder;
    };
    const std::string first = bare(firstFolder), last = bare(lastFolder);
    const DirUtil dir;
    std::vector<std::string> folders;
    dir.ListPathsBetween(folders, korvo::PathFolder(first), first, last);
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        const std::string match = dir.FindFirstMatch(folder, prefix);
        if (match.empty()) {
            if (skipped) skipped->push_back(folder);
            continue;
        }
        files.push_back(match);
    }
}

namespace {

// A file another window shows already is not opened a second time: two documents of one file
// let a save from either replace what the other saved. Such files are left out of the set,
// named in the output window; when none is left, the window showing the first is brought
// forward and returned (nullptr otherwise, and when no file was left out).
CKorvoDoc* LeaveOutFilesShown(CKorvoApp& app, std::vector<std::string>& files, const std::string& title) {
    CKorvoDoc* first = nullptr;
    std::vector<std::string> kept, shown;
    for (const std::string& file : files) {
        if (CKorvoDoc* open = app.DocumentShowing(korvo::AbsolutePath(file))) {
            if (!first) first = open;
            shown.push_back(file);
        } else {
            kept.push_back(file);
        }
    }
    if (shown.empty()) return nullptr;
    std::string text = title + ": " + std::to_string(shown.size()) + (shown.size() == 1 ? " file is" : " files are") +
                       " open in a window already and " + (shown.size() == 1 ? "is" : "are") + " left out of the set:";
    for (const std::string& file : shown) text += " " + file;
    app.WriteOutput(text + "\n");
    files = std::move(kept);
    if (!files.empty()) return nullptr;
    if (app.m_onBringForward) app.m_onBringForward(*first);
    return first;
}

}  // namespace

CKorvoDoc* OpenFileSet(CKorvoApp& app, std::vector<std::string> files, const CMyFileDialog& choices) {
    GlobalSettings& g = app.m_GlobalSettings;
    g.m_bCentreModel = choices.m_bCentreModel != 0;
    // "Include Every First" takes any unsigned number: past 2^31 it must not wrap negative.
    const int every = static_cast<int>(choices.m_nOpenEvery);
    const std::int64_t first = choices.m_nIncludeEveryFirst;
    if (choices.m_bSortByDate) SortFilesByDate(files, every, first);
    else ThinFileList(files, every, first);
    if (CKorvoDoc* open = LeaveOutFilesShown(app, files, "Open File Set")) {
        g.m_bCentreModel = false;
        return open;
    }
    CKorvoDoc* doc = nullptr;
    for (const std::string& file : files) {
        // A file that cannot be read was told by the load; the set goes on without it.
        if (!doc) doc = app.OpenDocumentFile(file);
        else doc->LoadImageFile(file);
    }
    if (doc) {
        doc->BuildFileSetGrid();
        doc->m_navigationOn = false;
        doc->UpdateAllViews();
    }
    g.m_bCentreModel = false;
    return doc;
}

namespace {

// Whether the last folder of a range comes before its first in their parent's listing: the
// range then runs from the first to the end of the listing.
bool RangeReversed(const std::string& firstFolder, const std::string& lastFolder) {
    auto bare = [](std::string folder) {
        while (folder.size() > 1 && korvo::IsPathSeparator(folder.back())) folder.pop_back();
        return folder;
    };
    const std::string first = bare(firstFolder), last = bare(lastFolder);
    if (last.empty() || first == last || korvo::PathFolder(first) != korvo::PathFolder(last)) return false;
    std::vector<std::string> between;
    DirUtil().ListPathsBetween(between, korvo::PathFolder(last), last, first);
    return !between.empty() && between.front() == last && between.back() == first;
}

// The document whose list of images is `files`, in that order (a set opened from its files,
// whichever of them it shows now); nullptr when none is.
CKorvoDoc* DocumentOfSet(CKorvoApp& app, const std::vector<std::string>& files) {
    for (CKorvoDoc* doc : app.Documents()) {
        if (!doc || doc->m_navigationOn) continue;
        std::vector<const CImageEntry*> entries;
        for (const auto& entry : doc->m_entries)
            if (entry) entries.push_back(entry.get());
        if (entries.size() != files.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < files.size(); ++i)
            same = !entries[i]->m_strPath.empty() && korvo::SameFile(entries[i]->m_strPath, korvo::AbsolutePath(files[i]));
        if (same) return doc;
    }
    return nullptr;
}

}  // namespace

CKorvoDoc* OpenTimeSet(CKorvoApp& app, const std::string& firstFolder, const std::string& lastFolder,
                       const std::string& view, int every) {
    std::vector<std::string> files, skipped;
    if (RangeReversed(firstFolder, lastFolder))
        app.Prompts().Message("The last time folder " + lastFolder + " comes before the first, " + firstFolder +
                                  ": the set runs from the first to the last folder beside it.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
    ListViewFilesOverTime(files, firstFolder, lastFolder, view, &skipped);
    for (const std::string& folder : skipped)
        app.WriteOutput("The time folder " + folder + " holds no " + view + " file; it is left out\n");
    ThinFileList(files, every, 1);
    if (files.empty()) {
        app.Prompts().Message("No time folder from " + firstFolder + " to " + lastFolder + " holds a file beginning with \"" +
                                  view + "\": nothing was opened",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
        return nullptr;
    }
    // The set open already (wherever its window has stepped to) is brought forward: a second
    // document of the same files would let a save from either replace what the other saved.
    if (CKorvoDoc* open = DocumentOfSet(app, files)) {
        app.WriteOutput("Open Time Set From MultiView: this set is open in a window already; that window is brought "
                        "forward\n");
        if (app.m_onBringForward) app.m_onBringForward(*open);
        return open;
    }
    CKorvoDoc* doc = nullptr;
    for (const std::string& file : files) {
        if (!doc) doc = app.OpenDocumentFile(file);
        else doc->LoadImageFile(file);
    }
    app.m_GlobalSettings.m_strTimeSetFirstFolder = firstFolder;
    app.m_GlobalSettings.m_strTimeSetLastFolder = lastFolder;
    if (doc) {
        doc->BuildFileSetGrid();
        doc->m_navigationOn = false;
        doc->UpdateAllViews();
    }
    return doc;
}

void BindFileSetCommands(CommandRegistry& registry) {
    registry.Bind(
        32859,
        [](CommandContext& c) {
            CKorvoApp& app = *c.app;
            FileTreeDlg dialog;
            dialog.m_firstFolder = app.m_GlobalSettings.m_strTimeSetFirstFolder;
            dialog.m_lastFolder = app.m_GlobalSettings.m_strTimeSetLastFolder;
            dialog.m_selection = app.m_GlobalSettings.m_strTimeSetView;
            dialog.m_every = std::max(1, app.m_GlobalSettings.m_nTimeSetEvery);
            dialog.m_startPath = app.GetCurrentDir();
            if (!app.Dialogs().RunFileTree(dialog) || !dialog.Validate().empty()) return;
            // What was confirmed is offered again next time, also when nothing could be opened
            // with it (the user then corrects it rather than typing it all again).
            app.m_GlobalSettings.m_strTimeSetFirstFolder = dialog.m_firstFolder;
            app.m_GlobalSettings.m_strTimeSetLastFolder = dialog.m_lastFolder;
            app.m_GlobalSettings.m_strTimeSetView = dialog.m_selection;
            app.m_GlobalSettings.m_nTimeSetEvery = dialog.m_every;
            OpenTimeSet(app, dialog.m_firstFolder, dialog.m_lastFolder, dialog.m_selection, dialog.m_every);
        },
        [](const CommandContext& c) { return c.app != nullptr; });
    registry.Bind(
        KorvoCommandId::kOpenFileSet,
        [](CommandContext& c) {
            CKorvoApp& app = *c.app;
            CMyFileDialog choices;
            std::vector<std::string> files;
            const bool ok = app.Dialogs().RunOpenFileSet(choices, app.GetCurrentDir(), files);
            if (!ok || files.empty()) {
                app.m_GlobalSettings.m_bCentreModel = false;
                return;
            }
            OpenFileSet(app, std::move(files), choices);
        },
        [](const CommandContext& c) { return c.app != nullptr; });
}
