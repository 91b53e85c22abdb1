#pragma once

#include <optional>
#include <string>
#include <vector>

#include "images/CSmartNavigate.h"

// One view of a multi-view set: a direction given by two whole-degree angles, T around the
// specimen (0..359) and P (90 is the pole), with the views reached from it.
struct NavView {
    int t = 0;
    int p = 0;
    int left = 0;    // index of the view reached by Left (next lower T in the same P row)
    int right = 0;   // ... by Right (next higher T)
    int up = 0;      // ... by Up (next higher P)
    int down = 0;    // ... by Down (next lower P)
    std::string pText;   // P padded to 3 digits
    std::string tText;   // T padded to 3 digits
};

// The parts of a file name of the multi-view scheme
// base + "_T" + ttt + "_P" + ppp + suffix + "." + frame + "." + extension,
// e.g. "Emb_T045_P030ab.0012.tif".
struct VantascopeName {
    std::string base;       // "Emb"
    int t = 0;              // 45
    int p = 0;              // 30
    std::string suffix;     // "ab"
    std::string extension;  // "tif"
};

// The navigator of every document outside multi-channel mode. Two modes:
//  - folder mode, for the files of a multi-view rig: root/ffff/base_Tttt_Ppppsuffix.ffff.ext,
//    one numbered frame folder (4 digits) per time point. Next and Previous move in time around
//    a ring (wrapping at the ends of the range) and keep the view; Up, Down, Left and Right
//    move between views and keep the time point.
//  - list mode, for any other file: the files of its folder that share its base name and
//    extension, stepped through as a ring; the view operations are refused.
class CSmartNavVantascope : public CSmartNavigate {
public:
    static constexpr int kFrameDigits = 4;
    static constexpr int kAngleDigits = 3;

    // Splits a file name (no folder) of the scheme: the first "_T" followed by three digits,
    // "_P" and three digits, then the suffix up to the next "."; the name must hold that ".".
    // nullopt for any other name.
    static std::optional<VantascopeName> ParseName(const std::string& fileName);
    // The base name the list mode uses for a file name that is not of the scheme:
    // "img-007.tif" -> "img", "a.b.tif" -> "a", "scan.tif" -> "scan", "img001.tif" -> "img001".
    static std::string ListBaseName(const std::string& fileName);

    // kNavDone, or kNavNotPossible (nothing changes) when already set up.
    int InitFromFile(const std::string& path) override;
    // Switches to list mode over every file below the folder with the extension; kNavDone.
    int InitFromFolder(const std::string& folder, const std::string& extension) override;
    // Lists the file's folder again (list mode); kNavNotPossible before set-up.
    int RefreshList();

    int Next(int count, std::string& name) override;
    int Previous(int count, std::string& name) override;
    int Up(std::string& name) override;
    int Down(std::string& name) override;
    int Left(std::string& name) override;
    int Right(std::string& name) override;
    // List mode: the current entry. Folder mode: the current view in the current frame.
    int GetCurrentName(std::string& name) override;

    void MarkRangeEnd() override;
    void MarkRangeStart() override;

    int GetViewCount() const override { return 0; }
    int GetFrameCount() const override { return static_cast<int>(m_fileList.size()); }
    int GetViewIndex() const override { return 0; }
    int GetFrameIndex() const override { return m_listIndex; }
    void SetViewIndex(int) override {}
    void SetFrameIndex(int index) override;

    int PeekNext(std::string& name) override;
    int PeekPrevious(std::string& name) override;

    // List mode: the whole file list; folder mode: the current view in every frame folder.
    // The range marks are ignored.
    int ListAllNames(std::vector<std::string>& list) override;

    int GetViewKey() const override { return 0; }
    int GetFrameKey() const override { return 0; }

    std::string BuildName(int view, int frame) const override;

    std::unique_ptr<CSmartNavigate> SaveState() const override { return std::make_unique<CSmartNavVantascope>(*this); }
    void RestoreState(const CSmartNavigate& saved) override {
        if (const auto* same = dynamic_cast<const CSmartNavVantascope*>(&saved)) *this = *same;
    }

    bool CanStepNext(int count) override;
    bool CanStepPrevious(int count) override;

    bool IsListMode() const { return m_bListMode; }
    const std::string& GetRootFolder() const { return m_rootFolder; }
    const std::string& GetBaseName() const { return m_baseName; }
    const std::string& GetExtension() const { return m_extension; }
    const std::string& GetSuffix() const { return m_suffix; }
    const std::vector<NavView>& GetViews() const { return m_views; }
    const std::vector<NavFrameFolder>& GetFrames() const { return m_frames; }
    // Folder mode: the current view and frame indices.
    int GetCurrentView() const { return m_viewIndex; }
    int GetCurrentFrame() const { return m_frameIndex; }

private:
    void ListFolderFiles();
    void ReadViews(const std::string& frameFolder);
    void LinkViews();
    bool FolderReady() const { return !m_frames.empty() && !m_views.empty(); }
    int FolderStep(int view, std::string& name);
    // Folder mode: to the view that `neighbour` of the current view names.
    int ViewStep(int NavView::*neighbour, std::string& name);
    int ListEntry(std::string& name) const;

    bool m_bListMode = true;
    std::string m_rootFolder;
    std::string m_baseName;
    std::string m_extension;
    std::string m_suffix;
    int m_viewIndex = 0;
    int m_frameIndex = 0;
    int m_listIndex = 0;
    bool m_bInitialised = false;
    int m_rangeEnd = -1;
    int m_rangeStart = 0;
    // List mode: the user marked the range, so a refresh of the list keeps the marks.
    bool m_bStartMarked = false;
    bool m_bEndMarked = false;
    std::vector<NavView> m_views;
    std::vector<NavFrameFolder> m_frames;
    std::vector<std::string> m_fileList;
    // How the list was made, so that a refresh lists it the same way: the opened file's
    // folder by base name and extension, or (after InitFromFolder) a whole tree by extension.
    bool m_bTreeList = false;
    // List mode: the watershed's label images ("<image>W.tif" beside "<image>") are left out,
    // unless the file opened is one.
    bool m_bSkipLabelImages = true;
    std::string m_treeFolder;
    std::string m_treeExtension;
};
