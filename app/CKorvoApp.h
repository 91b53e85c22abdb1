#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "digitizing/GlobalSettings.h"
#include "digitizing/FGrid.h"
#include "images/AviSettings.h"
#include "platform/imaging/Parallel.h"

class CAviFrameOverlay;
class CBatchFileConversionDlg;
class CKorvoDoc;
class PeltraJobs;
class DialogHost;
class Image;
class ZTri;
class ProgressState;
class ProgressView;

// What a batch conversion did: files written, and the files left alone with the reason.
struct BatchConversionReport {
    int m_nConverted = 0;
    bool m_bStopped = false;                     // the progress callback asked to stop
    std::vector<std::string> m_skippedExisting;  // targets that exist, left as they are
    std::vector<std::string> m_unreadable;       // sources that could not be read (with why)
    std::vector<std::string> m_failedWrites;     // targets that could not be written (with why)
    std::vector<std::string> m_withoutSettings;  // sources converted with a warning: settings unreadable, rows filled with 0
    std::vector<std::string> m_preProcessingSkipped;  // sources converted without a pre-processing step (with which)
    // True when a file was left unread or unwritten for a fault (not one left as asked).
    bool AnyFailed() const { return !m_unreadable.empty() || !m_failedWrites.empty(); }
    // One line per file left alone or converted without its settings, and a closing count,
    // for the output window.
    std::string Summary() const;
};

namespace korvo {
class Profile;
class Prompts;
}

// The application's state shared by all documents, without any window: the global settings,
// the movie settings, the feature grid, the stored cell colours, the linked-views switches,
// the two folders the file pickers start in, and the registry of open documents (in the
// order they were opened). The window layer keeps one and hands it to every document.
//
// Documents register themselves when they are made and leave when they are destroyed;
// documents opened through OpenDocumentFile are also owned here until CloseDocument. No
// document may outlive its application.
class CKorvoApp {
public:
    // Navigation kinds of NavigateDocument and StepLinkedViews.
    static constexpr int kPrevImage = 0;
    static constexpr int kNextImage = 1;
    static constexpr int kNextRow = 2;      // next P value ("up")
    static constexpr int kPrevRow = 3;      // previous P value ("down")
    static constexpr int kPrevColumn = 4;   // previous T value ("left")
    static constexpr int kNextColumn = 5;   // next T value ("right")

    // profile: the application profile (borrowed). prompts: where messages and pickers go
    // (borrowed); null means the application's prompts (korvo::AppPrompts()).
    explicit CKorvoApp(korvo::Profile& profile, korvo::Prompts* prompts = nullptr);
    virtual ~CKorvoApp();
    // The files the documents show (images, models), each with what it is to the user.
    std::vector<std::pair<std::string, std::string>> OpenFiles() const;
    CKorvoApp(const CKorvoApp&) = delete;
    CKorvoApp& operator=(const CKorvoApp&) = delete;

    GlobalSettings m_GlobalSettings;
    AviSettings m_AviSettings;
    FGrid m_FeatureGrid;
    // The feature-grid file the grid was last read from or written to whole ("" for none): an
    // emptied grid is saved over that file, never over one it was not read from.
    std::string m_featureGridFile;
    // The feature-grid file last read only in part ("" for none): saving over it drops the
    // part not read, so the save asks first.
    std::string m_featureGridPartFile;
    std::map<int, std::array<std::uint8_t, 3>> m_StoredCellColours;   // element id -> red, green, blue
    bool m_bViewsLinked = false;              // "Views Linked"
    bool m_bLinkByRelativePosition = false;   // "By Relative Position"
    int m_nCurrentFeatureLine = -1;
    int m_nCurrentFeatureButton = -1;

    // --- Feature grid ---
    // The feature-grid file of the first open document's current image, from its digitisation
    // path: the folder, the file name up to its first "_T", the file name's part from its first
    // '.' up to its last '.', and ".fgd" (/a/ObjectData/emb_T000_P013.0005.O gives
    // /a/ObjectData/emb.0005.fgd). "" when no document with a current image is open.
    std::string GetFeatureGridFileName() const;
    static std::string FeatureGridFileName(const std::string& objectDataPath);
    // "Save Feature Grid"; false after a message when it cannot be written. An empty grid is
    // written only over the file it was read from (every point deleted); otherwise nothing is
    // written and the user is told.
    bool OnSaveFeatureGrid();
    // "Load Feature Grid": the file read into a grid holding only the current buttons, which
    // replaces the feature grid only when read whole; otherwise the grid stays and a message
    // says why.
    bool OnLoadFeatureGrid();
    // The feature-grid toolbar: toggles the adding mode; switched on, a new line (button set)
    // with the defaults is appended and becomes the current one.
    void OnAddFeatureLine();
    void OnAddFeatureButton();
    // "ObjectData", "LayerData" and "FeatureGrids" settings dialogs.
    void OnObjectDataSettings();
    void OnLayerDataSettings();
    void OnFeatureGridSettings();

    // Start-up: "Settings"/"ObjectDir", when not empty, becomes the digitisation short name;
    // the "ImageSettings" pre-processing options are read.
    void LoadStartupSettings();

    korvo::Profile& Profile() const { return m_profile; }
    // The folder of the running program file, ending with "/"; false when it cannot be known.
    // The outside mesh tools are looked for there first.
    static bool GetExecutableDir(std::string& folder);
    korvo::Prompts& Prompts() const;
    void SetPrompts(korvo::Prompts* prompts) { m_prompts = prompts; }

    // --- Folders ---
    // Stores the folder as "Settings"/"CurrentDir" and makes it the process's current folder
    // (a folder that cannot be entered leaves the current folder as it is).
    void SetCurrentDir(const std::string& folder);
    // "Settings"/"CurrentDir", "" when absent: where the open-file pickers start.
    std::string GetCurrentDir() const;
    void SetObjectDir(const std::string& folder);
    std::string GetObjectDir() const;

    // --- Documents ---
    // Open documents in the order they were opened.
    const std::vector<CKorvoDoc*>& Documents() const { return m_documents; }
    bool IsAnyDocumentOpen() const { return !m_documents.empty(); }
    // Opens the file as a new document owned here (the document's OnOpenDocument: first
    // entry, navigator, navigation on); null, with nothing left open, when the file cannot be
    // opened. The document-opened hook runs for every new document. A relative name is
    // taken against the current folder, once, before anything changes that folder.
    CKorvoDoc* OpenDocumentFile(const std::string& path);
    // Opens the file with navigation started at it. A file an open document already shows is
    // not opened a second time (a save from either copy would replace what the other saved):
    // that document is brought forward and returned, unless `bringForwardOpen` is false.
    CKorvoDoc* OpenFileWithNavigation(const std::string& path, bool bringForwardOpen = true);
    // The open document whose current image or model is that file (the same file on disk,
    // whatever name it is reached by); null when none.
    CKorvoDoc* DocumentShowing(const std::string& path) const;
    // Destroys a document opened here; a document owned elsewhere only leaves the registry
    // when its owner destroys it. False when the document is not owned here.
    bool CloseDocument(CKorvoDoc* doc);
    // Every open document redraws.
    void UpdateAllDocuments();
    // Runs after OpenDocumentFile made a document (the main frame gives it a window).
    std::function<void(CKorvoDoc&)> m_onDocumentOpened;
    // Runs when an open asks for a file a document already shows (the main frame makes that
    // document's window the active one).
    std::function<void(CKorvoDoc&)> m_onBringForward;
    // Runs when any document starts being destroyed, while it is still whole (the main
    // frame closes its window and the tool windows that show it).
    std::function<void(CKorvoDoc&)> m_onDocumentClosing;

    // Called by the document itself.
    void RegisterDocument(CKorvoDoc* doc);
    void DocumentClosing(CKorvoDoc* doc);
    void UnregisterDocument(CKorvoDoc* doc);

    // --- Open commands (through the prompts) ---
    // "Open New Files": every chosen file becomes its own document with navigation on.
    // Returns the number of documents opened.
    int OpenNewFiles();
    // "Open Multi Channel Files": one file; multi-channel mode goes on first.
    CKorvoDoc* OpenMultiChannelFiles();
    // "Open All Recursive": the first file below a chosen folder with the default extension,
    // depth first, opened with navigation over every such file of the tree.
    CKorvoDoc* OpenAllRecursive();
    // The filter of the open-file pickers.
    static const char* OpenFilter();

    // --- Stepping ---
    // The document's step of that kind (0 to 5; any other kind steps nothing), then the
    // channel-control hook. Does not redraw.
    void NavigateDocument(int kind, CKorvoDoc* doc);
    // The stepping entry point of the user interface: the document alone, or with views
    // linked every open document by the same step or to the same relative place.
    void StepLinkedViews(int kind, CKorvoDoc* doc);
    // The index a document of `count` images moves to when a linked document of
    // `sourceCount` images is at `sourceIndex`: trunc((sourceIndex + 1) / sourceCount *
    // count - 1); -1 when there is nothing to move.
    static int RelativeIndex(int sourceIndex, int sourceCount, int count);
    // Told of every navigation (the image channel control follows the current image).
    std::function<void(int kind)> m_notifyChannelControl;

    // --- Images ---
    // Runs the switched-on pre-processing steps of the settings in use on an image, in place
    // (the object may be replaced). A step the settings ask for with values that cannot work
    // is skipped, and the user is told so once per session.
    void ApplyImageSettings(std::unique_ptr<Image>& image);
    // Tells the user, once per session, of pre-processing steps skipped because their
    // settings cannot work (ApplyImageProcSettings' list); nothing for an empty list.
    void TellSkippedPreProcessing(const std::vector<std::string>& skipped);
    // The status bar's note while pre-processing applies to every image loaded: "" when no
    // step is on, else "Pre-processing on: " and the steps (PreProcessingSummary).
    std::string PreProcessingStatus() const;

    // Runs image work that may take long (a filter, a rotation of a large image). The work
    // reports to `control` through the imaging kit (korvo::imaging::ScopedWorkControl is set
    // for it) and must leave the image as it was when the control is cancelled. With
    // m_runImageWork (the window layer: a worker thread, a progress bar with Cancel, the
    // windows repainting) it runs there, else on the calling thread. True when it finished,
    // false when cancelled. Exceptions of the work reach the caller.
    bool RunImageWork(const std::string& title, const std::function<void()>& work);
    std::function<bool(const std::string& title, const std::function<void()>& work,
                       korvo::imaging::WorkControl& control)>
        m_runImageWork;
    // "Image PreProcessing": the settings dialog; true when its values went into use.
    bool OnImagePreProcessing();
    // "Batch Process Images": the conversion dialog, then the conversion of its files.
    void OnBatchProcessImages();
    // Converts the files of the dialog's lists one after the other. `progress` (may be
    // empty) is told before each file and may return false to stop.
    BatchConversionReport BatchConvert(const CBatchFileConversionDlg& options,
                                       const std::function<bool(int done, int total)>& progress = {});

    // The progress window of long work (ProgressSession): the window layer makes one over a
    // state; without it the work runs with no window. Tests may prepare each new state.
    std::function<std::unique_ptr<ProgressView>(const std::string& title, ProgressState& state)> m_makeProgressView;
    std::function<void(ProgressState&)> m_prepareProgress;
    // The system's beep at the end of a tracking call (the window layer sets it).
    std::function<void()> m_beep;
    // The painter of movie captions and digitisations (the drawing layer makes one); without
    // it movies are written without them, saying so in the output window.
    std::function<std::unique_ptr<CAviFrameOverlay>()> m_makeAviOverlay;
    // The progress of the batch conversion the window layer shows (may be empty).
    std::function<bool(int done, int total)> m_batchProgress;
    // The progress of other work over many files, under a title saying what is done (may be
    // empty); false when the user cancelled. Called with done = total at the end.
    std::function<bool(const std::string& what, int done, int total)> m_workProgress;
    // Where the commands' dialogs run (borrowed); null means none can be shown.
    DialogHost& Dialogs() const;
    void SetDialogs(DialogHost* dialogs) { m_dialogs = dialogs; }
    // Text for the output window; without one, it goes to the prompts as a message.
    void WriteOutput(const std::string& text);
    std::function<void(const std::string&)> m_writeOutput;
    // Shows a zoom ("150%") in the main frame's zoom box.
    std::function<void(const std::string&)> m_showZoomText;
    // Hands values to the fabric window: 1 delivered, -1 when the window is not open (the
    // values are then written to the output window).
    std::function<int(float, float, float, float, double, double)> m_showFabricValues;
    int ShowFabricValues(float kappa, float alpha, float area, float diameter, double e, double f);
    // Files a copy of a triplet in the triplet table (the main frame's
    // AddTripletToTripleVectorDlg): 1 delivered, -1 when no table can take it. Empty: no table.
    std::function<int(const ZTri&)> m_addTripletToTable;
    int AddTripletToTable(const ZTri& triplet) { return m_addTripletToTable ? m_addTripletToTable(triplet) : -1; }

    // --- Mesh tool ---
    // The jobs of the outside mesh tool (made on first use); the window layer sets its post
    // hook so that a job's end reaches the window's thread.
    PeltraJobs& MeshToolJobs();

private:
    korvo::Profile& m_profile;
    korvo::Prompts* m_prompts;
    std::vector<CKorvoDoc*> m_documents;
    std::vector<std::unique_ptr<CKorvoDoc>> m_ownedDocuments;
    DialogHost* m_dialogs = nullptr;
    bool m_bPreProcessingToldSkipped = false;
    std::unique_ptr<PeltraJobs> m_meshToolJobs;
};

// The folder of an image's digitisation (or layer) files. With `useImagePath` the short name
// inside the image's folder. Otherwise `folder`: an absolute folder as it is; an empty or
// relative one is taken in the image's folder, never in whichever folder is current (every
// open moves that, and a save would land beside another document's files).
std::string ImageDataFolder(const std::string& imagePath, bool useImagePath, const std::string& shortName,
                            const std::string& folder);
