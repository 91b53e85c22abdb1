#include <string>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/ImageCommands.h"
#include "app/MeshToolCommands.h"
#include "app/KorvoCommandTable.h"
#include "app/DigitizeCommands.h"
#include "app/AllImagesCommands.h"
#include "app/AviSummaries.h"
#include "app/FileSets.h"
#include "app/GeneratorCommands.h"
#include "app/SliceCommands.h"
#include "app/TrackingCommands.h"
#include "app/LayerCommands.h"
#include "app/ModelEditCommands.h"
#include "app/ModelToolCommands.h"
#include "app/SeriesCommands.h"
#include "app/ViewCommands.h"
#include "platform/Prompts.h"

namespace {

KorvoCommand Command(int id, std::string text, CommandOwner owner, std::string accelerator = {}) {
    KorvoCommand command;
    command.id = id;
    command.menuText = std::move(text);
    command.owner = owner;
    command.accelerator = std::move(accelerator);
    return command;
}

bool HasApp(const CommandContext& context) { return context.app != nullptr; }

// File Open: with a document active, the chosen file is loaded into it as a further entry;
// without one, it opens as a new document with navigation.
void FileOpen(CommandContext& context) {
    CKorvoApp& app = *context.app;
    if (context.doc) {
        const auto path = app.Prompts().OpenFile("Open", app.GetCurrentDir(),
                                                 "MacTIFF Files (*.F);;JPEG Files (*.jpg);;All Files (*)");
        if (path) context.doc->LoadImageFile(path->string());
        return;
    }
    const auto path = app.Prompts().OpenFile("Open", app.GetCurrentDir(), CKorvoApp::OpenFilter());
    if (path) app.OpenFileWithNavigation(path->string());
}

void AddApplicationCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    const CommandOwner app = CommandOwner::Application;

    KorvoCommand openNew = Command(kOpenNewFiles, "Open New Files", app);
    openNew.handler = [](CommandContext& c) { c.app->OpenNewFiles(); };
    openNew.enabled = HasApp;
    registry.Add(openNew);

    KorvoCommand fileOpen = Command(kFileOpen, "&Open...", app, "Ctrl+O");
    fileOpen.handler = FileOpen;
    fileOpen.enabled = HasApp;
    registry.Add(fileOpen);

    registry.Add(Command(kOpenFileSet, "Open File Set", app, "Ctrl+F"));
    registry.Add(Command(32859, "Open Time Set From MultiView", app));

    KorvoCommand multiChannel = Command(kOpenMultiChannelFiles, "Open Multi Channel Files", app);
    multiChannel.handler = [](CommandContext& c) { c.app->OpenMultiChannelFiles(); };
    multiChannel.enabled = HasApp;
    registry.Add(multiChannel);

    KorvoCommand recursive = Command(kOpenAllRecursive, "Open All Recursive", app);
    recursive.handler = [](CommandContext& c) { c.app->OpenAllRecursive(); };
    recursive.enabled = HasApp;
    registry.Add(recursive);

    // Import Multi Channel Files runs its dialog: the window layer binds it.
    registry.Add(Command(kImportMultiChannelFiles, "Import Multi Channel Files", app));
    registry.Add(Command(32890, "Batch Process Images", app));
    registry.Add(Command(32875, "Auto Compute Strain Rates", app));
    registry.Add(Command(32873, "Create AVI Summaries", app));
    registry.Add(Command(32874, "AVI Settings", app));
    registry.Add(Command(32871, "Image PreProcessing", app));
    registry.Add(Command(32777, "ObjectData", app));
    registry.Add(Command(32852, "LayerData", app));
    registry.Add(Command(32804, "FeatureGrids", app));
    registry.Add(Command(32801, "Load Feature Grid", app));
    registry.Add(Command(32802, "Save Feature Grid", app));
    registry.Add(Command(32807, "Add Feature Line", app));
    registry.Add(Command(32818, "Add Feature Button", app));

    KorvoCommand linked = Command(kViewsLinked, "Views Linked", app);
    linked.handler = [](CommandContext& c) { c.app->m_bViewsLinked = !c.app->m_bViewsLinked; };
    linked.enabled = HasApp;
    linked.checked = [](const CommandContext& c) { return c.app && c.app->m_bViewsLinked; };
    registry.Add(linked);

    KorvoCommand relative = Command(kByRelativePosition, "       By Relative Position", app);
    relative.handler = [](CommandContext& c) {
        c.app->m_bLinkByRelativePosition = !c.app->m_bLinkByRelativePosition;
    };
    // Greyed while the views are not linked, keeping its value.
    relative.enabled = [](const CommandContext& c) { return c.app && c.app->m_bViewsLinked; };
    relative.checked = [](const CommandContext& c) { return c.app && c.app->m_bLinkByRelativePosition; };
    registry.Add(relative);

    // The Equilibra menu: both open the image-based inference window (bound by the window layer).
    registry.Add(Command(33045, "Generate", app));
    registry.Add(Command(33044, "Skeleton", app));
    registry.Add(Command(kAbout, "&About Korvo...", app));
    registry.Add(Command(kPrintSetup, "P&rint Setup...", app));
}

void AddFrameCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    const CommandOwner frame = CommandOwner::Frame;
    registry.Add(Command(kToolbar, "&Toolbar", frame));
    registry.Add(Command(kFeatureGridToolbar, "Feature Grid", frame));
    registry.Add(Command(kSlideShowToolbar, "Slide Show", frame));
    registry.Add(Command(kZoomToolbar, "Zoom", frame));
    registry.Add(Command(kOutputWindow, "OutputWindow", frame));
    registry.Add(Command(kTripleVectorWindow, "Triplet Table", frame, "Alt+T"));
}

bool HasDocument(const CommandContext& context) { return context.doc != nullptr; }

// The display switches of the View menu: each toggles one flag of the document's settings,
// shows it as a check mark and redraws.
void BindDisplayCommands(CommandRegistry& registry) {
    struct Flag {
        int id;
        bool Settings::*flag;
    };
    static const Flag flags[] = {
        {32771, &Settings::m_bShowPoints},        {32772, &Settings::m_bShowPointLabels},
        {32773, &Settings::m_bShowLines},         {32774, &Settings::m_bShowPolygonLabels},
        {32791, &Settings::m_bShowImage},         {32800, &Settings::m_bShowFeaturePoints},
        {32808, &Settings::m_bShowFeatureLines},  {32819, &Settings::m_bShowFeatureButtons},
        {32827, &Settings::m_bShowPointValues},   {32858, &Settings::m_bShowSelectionRect},
        {32901, &Settings::m_bShowStoredRects},   {KorvoCommandId::kShowMekonData, &Settings::m_bShowMekonData},
    };
    for (const Flag& f : flags) {
        bool Settings::*flag = f.flag;
        registry.Bind(
            f.id,
            [flag](CommandContext& c) {
                c.doc->m_settings.*flag = !(c.doc->m_settings.*flag);
                c.doc->UpdateAllViews();
            },
            HasDocument, [flag](const CommandContext& c) { return c.doc && c.doc->m_settings.*flag; });
    }
    // The zoom edit operation: the next rubber band in the view zooms to it, then the
    // operation in use before comes back.
    registry.Bind(KorvoCommandId::kZoomRubberband, [](CommandContext& c) {
        Settings& s = c.doc->m_settings;
        s.m_nPreviousEditMode = s.m_nEditOperation;
        s.m_nEditOperation = 8;
    }, HasDocument);
}

// The document's Save commands and the view's slideshow and generator commands: the window
// layer binds those it has built, the rest stay greyed.
void AddViewCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    const CommandOwner doc = CommandOwner::Document;
    registry.Add(Command(kSave, "&Save", doc, "Ctrl+S"));
    registry.Add(Command(kSaveAs, "Save &As...", doc));
    registry.Add(Command(kPrint, "&Print...", doc, "Ctrl+P"));
    // The zoom box of the zoom toolbar: a command without a menu item, which the window layer
    // binds to the box's text.
    registry.Add(Command(kZoomCombo, "", doc));
    registry.Add(Command(kPlay, "Play", doc));
    registry.Add(Command(kStop, "Stop", doc));
    registry.Add(Command(kFaster, "Faster", doc));
    registry.Add(Command(kSlower, "Slower", doc));
    // Generates from the document's generator record (bound with the model edits).
    registry.Add(Command(kGenerateVoronoi2D, "Generate Voronoi2D", doc));
    // The Sorting menu: opens the cell-sorting window once (bound by the window layer).
    registry.Add(Command(kSortingGenerate, "Generate", doc));
}

}  // namespace

void RegisterKorvoCommands(CommandRegistry& registry) {
    AddApplicationCommands(registry);
    AddFrameCommands(registry);
    for (const KorvoCommandRow& row : DocumentCommandRows())
        registry.Add(Command(row.id, row.menuText, CommandOwner::Document, row.accelerator));
    AddImageCommands(registry);
    BindApplicationImageCommands(registry);
    BindDisplayCommands(registry);
    AddViewCommands(registry);
    AddLayerCommands(registry);
    BindFeatureGridCommands(registry);
    BindModelToolCommands(registry);
    BindModelEditCommands(registry);
    BindViewModeCommands(registry);
    BindDigitizeCommands(registry);
    BindTrackingCommands(registry);
    BindAllImagesCommands(registry);
    BindFileSetCommands(registry);
    BindAviCommands(registry);
    BindGeneratorCommands(registry);
    BindSliceCommands(registry);
    AddMeshToolCommands(registry);
    BindSeriesCommands(registry);
    // Rows that stay greyed say what they wait for.
    const std::pair<int, const char*> waiting[] = {
        // The engine-model commands that open dialogs of later work.
        {32935, "waits for the issue \"Model tool dialogs\": its modeless Transform Overlay window is not built yet"},
    };
    for (const auto& [id, tip] : waiting)
        if (const KorvoCommand* command = registry.Find(id); command && !command->IsBuilt()) registry.SetTip(id, tip);
}
