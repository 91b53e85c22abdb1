#include "app/CIBFIDlg.h"

#include <filesystem>
#include <mutex>

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ModelTransform.h"
#include "app/NothingDone.h"
#include "app/ProgressState.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "images/CSmartNavigate.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

CIBFIDlg::CIBFIDlg(CKorvoApp& app, std::function<CKorvoDoc*()> activeDocument)
    : m_app(app), m_activeDocument(std::move(activeDocument))
{
    m_inference.m_output = [this](const std::string& text) { Say(text); };
    // The window's defaults: outside edges left out (and the ragged boundary cells pruned).
    m_inference.m_options.m_ExcludeOutsideEdges = true;
}

void CIBFIDlg::Say(const std::string& text) { AppendOutput(text); }

void CIBFIDlg::AppendOutput(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n') {
            shown += "\r\n";
            ++m_lineCount;
        } else {
            shown += c;
        }
    }
    if (m_output) m_output(shown);
}

void CIBFIDlg::ApplyDisplaySwitches(const CIBFIDlg& c, CDrawMekon2DOptions& o)
{
    o.m_ShowElements = c.m_ShowMesh != 0;
    o.m_drawVectorVectors = c.m_ShowTangentVectors != 0;
    o.m_drawFitCircles = c.m_ShowCircleFitArcs != 0;
    o.m_drawEdgeSpecial1 = c.m_ShowTensionsAsColors != 0;
    o.m_drawElementSpecial1 = c.m_ShowPressuresAsColors != 0;
    o.m_showElementEdgesOnly = c.m_ShowPressuresAsColors == 0;
    o.m_drawEdgeGroupVectors = o.m_drawSpecial2Vectors = c.m_ShowResidualVectors != 0;
    o.m_ShowNodes = c.m_ShowNodes != 0;
    o.m_ShowEdgeGroupText = c.m_ShowEdgeIDs != 0;
    o.m_ShowElementText = c.m_ShowCellIDs != 0;
    o.m_ShowAllNodes = true;
}

void CIBFIDlg::ApplyControls()
{
    EquilibraOptions& o = m_inference.m_options;
    o.m_TangentMethod = m_TangentMethod;
    o.m_SolveTensions = m_SolveTensions != 0;
    o.m_SolvePressures = m_SolvePressures != 0;
    o.m_ConditionNumbers = m_ConditionNumbers != 0;
    o.m_StandardErrors = m_StandardErrors != 0;
    o.m_Residuals = m_Residuals != 0;
    o.m_ExcludeTwoNodeEdges = m_ExcludeTwoNodeEdges != 0;
    o.m_SyntheticMesh = m_SyntheticMesh != 0;
    o.m_ExcludeOutsideEdges = m_ExcludeOutsideEdges != 0;
    o.m_MomentBalancing = m_MomentBalancing != 0;
    o.m_RaggedEdgeConstraints = m_RaggedEdgeConstraints != 0;
    o.m_RaggedEdgeMode = m_RaggedEdgeMode;
    o.m_RaggedEdgeGroupID = m_RaggedEdgeGroupID;
    m_inference.m_solveSelectedRegion = m_SolveRegion == 0;
    CKorvoDoc* doc = Doc();
    if (!doc) return;
    CDrawMekon2DOptions& d = doc->m_modelOptions;
    ApplyDisplaySwitches(*this, d);
    d.m_drawElementAsRaggedSubPatch = m_ExcludeOutsideEdges != 0;
    doc->m_settings.m_bShowImage = m_ShowSegmentedImage != 0;
    m_app.m_GlobalSettings.m_bShowRawImage = m_ShowRawImage != 0;
    double w = m_imageWidth, h = m_imageHeight;
    // A model opened as a document (a run's snapshot, "Load Synthetic") has no image to take
    // the legends' rectangles from: they are laid out on its drawing in device pixels, as a
    // rectangle of no width left the legend a card of overlapping numbers without its bar.
    const CImageEntry* entry = doc->GetCurrentEntry();
    if (!entry || !entry->m_pImage) {
        w = doc->m_drawWidth;
        h = doc->m_drawHeight;
        d.m_LegendInModelScale = false;
    }
    d.m_LegendLeft = static_cast<int>(0.1 * w);
    d.m_LegendRight = static_cast<int>(0.45 * w);
    d.m_LegendTop = d.m_ElLegendTop = static_cast<int>(0.03 * h);
    d.m_LegendBottom = d.m_ElLegendBottom = static_cast<int>(0.06 * h);
    d.m_ElLegendLeft = static_cast<int>(0.5 * w);
    d.m_ElLegendRight = static_cast<int>(0.85 * w);
    doc->UpdateAllViews();
}

void CIBFIDlg::PrepareDisplay()
{
    CKorvoDoc* doc = Doc();
    const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!doc) return;
    if (entry && entry->m_pImage) {
        m_imageWidth = entry->m_pImage->GetWidth();
        m_imageHeight = entry->m_pImage->GetHeight();
    }
    CDrawMekon2DOptions& d = doc->m_modelOptions;
    d.m_VectorScale = 1.0;
    d.m_showElementEdgesOnly = d.m_drawElementAsRaggedSubPatch = true;
    d.m_LegendInModelScale = true;
    d.m_ElementSpecialIndex = 1;   // pressures are kept in Special2
    d.m_ShowAllNodes = true;
    d.m_useAppliedSource = d.m_useAppliedError = d.m_AddSpecial2 = d.m_SubtractSpecial2 = false;
    d.m_useEdgeSpecialDeadZone = d.m_useElementSpecialDeadZone = false;
    doc->m_settings.m_nEditOperation = 0;
    if (m_app.Profile().GetInt("MekonSettings", "m_EquilibraInit", 0) != 0) return;
    // First use: the results are drawn as the inference's own defaults have them.
    d.m_showLegend = d.m_ElSpecialShowLegend = true;
    d.m_vecvecScaleFactor = 10.0;
    d.m_vectorLineThickness = 1;
    d.m_ElemSpecial1Min = -0.01;
    d.m_ElemSpecial1Max = 0.01;
    d.m_ElSpecialDeadMin = d.m_ElSpecialDeadMax = 0.0;
    d.m_circleLineThickness = 1;
    d.m_circleLineColour = d.m_ColorElementText = d.m_ColorEdgeText = 0x00FFFF;
    d.m_ElementTextSize = d.m_EdgeTextSize = 12;
    d.m_edgeSpecial1Min = 0.0;
    d.m_edgeSpecial1Max = 2.0;
    d.m_specialDeadMin = d.m_specialDeadMax = 1.0;
    d.m_EdgeSpecialPerLength = false;
    d.m_specialWaveMin1 = d.m_ElSpecialWaveMin1 = 430;
    d.m_specialWaveMax1 = d.m_ElspecialWaveMax1 = 640;
    d.m_specialWaveMin2 = d.m_ElspecialWaveMin2 = 600;
    d.m_specialWaveMax2 = d.m_ElspecialWaveMax2 = 640;
    d.m_Special1DeadColor = d.m_ElColorSpecialDead = 0xBFBFBF;
    d.m_ArrowHeadSize = 0;
    d.m_vecvecLineColour = 0x0000FF;
    d.m_vecvecLineThickness = 2;
    d.m_ArrowLineColour = 0xFFFFFF;
}

void CIBFIDlg::WindowOpened()
{
    GlobalSettings& g = m_app.m_GlobalSettings;
    g.m_bLoadRawImage = true;
    g.m_strRawImageFolder.clear();
    g.m_bLoadImageModel = true;
    g.m_strImageModelFolder = m_inference.m_currentMeshFolder;
}

void CIBFIDlg::UseCurrentMeshFolder()
{
    m_app.SetCurrentDir(m_inference.m_currentMeshFolder);
    m_app.m_GlobalSettings.m_strImageModelFolder = m_inference.m_currentMeshFolder;
}

void CIBFIDlg::TellMissingRawImage()
{
    CKorvoDoc* doc = Doc();
    const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!entry || !entry->m_pImage || entry->m_pDisplayImage[0]) return;
    const std::string& folder = m_app.m_GlobalSettings.m_strRawImageFolder;
    if (folder.empty())
        Say("Show Raw Image: no raw image folder is set (Load an image, or choose one in Advanced); the segmented "
            "image is shown\n");
    else
        Say("Show Raw Image: there is no raw image " + korvo::JoinPath(folder, entry->m_strName) +
            "; the segmented image is shown\n");
}

bool CIBFIDlg::Load(const std::string& path)
{
    // The raw image folder is the loaded file's before the load, which brings the raw image of
    // the same name from it; a failed load puts the old folder back.
    std::string& rawFolder = m_app.m_GlobalSettings.m_strRawImageFolder;
    const std::string workingDirectory = CImageInference::WorkingDirectoryOf(path), oldRawFolder = rawFolder;
    rawFolder = (std::filesystem::path(workingDirectory) / "RawImages").string();
    CKorvoDoc* doc = Doc();
    // The file takes the shown entry's place: work on it not saved is saved or let go first.
    if (doc && doc->GetCurrentEntry() && !doc->MayLeaveCurrentImage(path)) {
        rawFolder = oldRawFolder;
        return false;
    }
    if (doc) {
        // The old navigator goes with the shown entry: kept aside only to be put back when the
        // file cannot be read, so that a failed load leaves the document as it was.
        // Navigation is on for the load: the junctions of the replaced entry's model go with it.
        std::unique_ptr<CSmartNavigate> previous = std::move(doc->m_navigator);
        const bool wasNavigating = doc->m_navigationOn;
        std::vector<TripleJunction> candidates = doc->m_tripletCandidates;
        const int slots = doc->GetEntryCount();
        doc->m_navigationOn = true;
        doc->LoadNavigatedFile(path);
        if (doc->GetEntryCount() == slots) {
            doc->m_navigator = std::move(previous);
            doc->m_navigationOn = wasNavigating;
            doc->m_tripletCandidates = std::move(candidates);
            rawFolder = oldRawFolder;
            return false;
        }
        const CImageEntry* loaded = doc->GetCurrentEntry();
        if (doc->m_navigator && loaded) doc->m_navigator->InitFromFile(korvo::ToForwardSlashes(loaded->m_strPath));
        doc->m_navigationOn = doc->m_navigator != nullptr;
        UpdateModelTransform(*doc);
        doc->UpdateAllViews();
    } else if (!m_app.OpenFileWithNavigation(path)) {
        rawFolder = oldRawFolder;
        return false;
    }
    m_inference.m_workingDirectory = workingDirectory;
    m_inference.m_segmentationKind = CImageInference::kUndetected;
    PrepareDisplay();
    ApplyControls();
    m_inference.ChooseFreeMeshName();
    if (m_ShowRawImage) TellMissingRawImage();
    return true;
}

void CIBFIDlg::StartOnOpenImage(const std::string& imagePath)
{
    if (!m_inference.m_workingDirectory.empty()) return;
    // The window began on an image already open, without "Load": its folders are set here, and
    // the mesh name is a free one as after a Load, so that the first mesh made does not replace
    // a mesh set (and its results) of an earlier session.
    m_inference.m_workingDirectory = CImageInference::WorkingDirectoryOf(imagePath);
    m_inference.ChooseFreeMeshName();
}

int CIBFIDlg::Create()
{
    CKorvoDoc* doc = Doc();
    CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!entry || !entry->m_pImage) {
        m_app.Prompts().Warn("Create: open a segmented image first.");
        return -1;
    }
    if (const std::string refusal = m_inference.NodesPerEdgeRefusal(); !refusal.empty()) {
        m_app.Prompts().Warn(refusal);
        return -1;
    }
    StartOnOpenImage(entry->m_strPath);
    m_inference.DetectSegmentation(*entry->m_pImage);
    std::string error;
    if (m_inference.CreateMesh(*entry->m_pImage, entry->m_strPath, entry->m_pModel, true, error) != 1) {
        m_app.Prompts().Warn(error);
        return -1;
    }
    UseCurrentMeshFolder();
    if (m_imageWidth == 0) PrepareDisplay();
    ApplyControls();
    // The mesh is in its file: nothing of it is left to save.
    doc->UpdateAllViews();
    return 1;
}

namespace {

// Status lines of work on a worker thread, told on the window's thread afterwards.
struct HeldLines {
    std::mutex mutex;
    std::string text;
};

// Runs a batch of the inference under a progress window titled `title` (whose range is set
// to `range` first, unless it is negative and the batch sets it). The inference's status
// lines, written on the worker thread, are held and handed back in `lines` for the window's
// thread to show.
template <class Batch>
CImageInference::BatchReport RunHoldingLines(CKorvoApp& app, CImageInference& inference, const char* title, int range,
                                             std::string& lines, Batch batch)
{
    HeldLines held;
    const auto output = inference.m_output;
    inference.m_output = [&held](const std::string& text) {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.text += text;
    };
    CImageInference::BatchReport report;
    {
        ProgressSession session(app, title);
        if (range >= 0) session.State().SetRange(0, range, 1);
        session.Run([&](korvo::Progress&) { report = batch(session); });
    }
    inference.m_output = output;
    lines = std::move(held.text);
    return report;
}

// Warns of a batch that was cancelled or passed over some of its `items`.
void WarnOfBatch(CKorvoApp& app, const char* title, const char* items, const CImageInference::BatchReport& report)
{
    std::string told;
    if (report.cancelled) told += korvo::Format("%s was cancelled after %d meshes.\n", title, report.done);
    if (!report.skipped.empty()) {
        told += korvo::Format("%s skipped these %s:", title, items);
        for (const std::string& s : report.skipped) told += "\n" + s;
    }
    if (!told.empty()) app.Prompts().Warn(told);
}

}  // namespace

int CIBFIDlg::CreateAll()
{
    CKorvoDoc* doc = Doc();
    CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!doc || !entry) {
        SayNothingDone(m_app.Prompts(), "Create All", "no image is open (open the segmented images first)", "made");
        return -1;
    }
    if (const std::string refusal = m_inference.NodesPerEdgeRefusal(); !refusal.empty()) {
        m_app.Prompts().Warn(refusal);
        return -1;
    }
    std::vector<std::string> files;
    if (doc->m_navigationOn && doc->m_navigator) doc->m_navigator->ListAllNames(files);
    if (files.empty())
        for (int k = 0; k < doc->GetEntryCount(); ++k)
            if (const CImageEntry* e = doc->GetEntry(k)) files.push_back(e->m_strPath);
    StartOnOpenImage(entry->m_strPath);
    std::string lines;
    const CImageInference::BatchReport report = RunHoldingLines(
        m_app, m_inference, "Create All", static_cast<int>(files.size()), lines, [&](ProgressSession& session) {
            return m_inference.CreateAll(files, [&session](int done, int) {
                session.State().SetPos(done);
                return !session.State().Cancelled();
            });
        });
    Say(lines);
    std::string error;
    if (auto mesh = CImageInference::LoadMesh(m_inference.m_currentMeshFolder, entry->m_strName, error)) {
        entry->m_pModel = std::move(mesh);
        entry->m_pModel->m_HistoryRow = false;
    }
    UseCurrentMeshFolder();
    WarnOfBatch(m_app, "Create All", "images", report);
    // A window begun on an open image, without "Load", prepares its display here as "Create"
    // does: the results were drawn in one colour and without a legend.
    if (m_imageWidth == 0) PrepareDisplay();
    ApplyControls();
    return report.done;
}

void CIBFIDlg::ReadDisplayFrom(const CDrawMekon2DOptions& o)
{
    m_ShowTensionsAsColors = o.m_drawEdgeSpecial1;
    m_ShowCircleFitArcs = o.m_drawFitCircles;
    m_ShowPressuresAsColors = o.m_drawElementSpecial1;
    m_ShowMesh = o.m_ShowElements;
    m_ShowResidualVectors = o.m_drawSpecial2Vectors;
    m_ShowTangentVectors = o.m_drawVectorVectors;
    m_ShowNodes = o.m_ShowNodes;
    m_ShowEdgeIDs = o.m_ShowEdgeGroupText;
    m_ShowCellIDs = o.m_ShowElementText;
    if (CKorvoDoc* doc = Doc()) doc->m_modelOptions.m_showElementEdgesOnly = !o.m_drawElementSpecial1;
}

void CIBFIDlg::Step(int kind)
{
    const char* title = kind == CKorvoApp::kPrevImage ? "Previous" : "Next";
    CKorvoDoc* doc = Doc();
    if (!doc) {
        SayNothingDone(m_app.Prompts(), title, "no image is open to step from");
        return;
    }
    // A step that leaves the image shown as it was, with no question asked on the way (an
    // image or model with changes not saved asks first) and no work on the image holding it,
    // found no image on that side: the last of a set, or a document of one image.
    const CImageEntry* entry = doc->GetCurrentEntry();
    const std::string shown = entry ? entry->m_strPath : std::string();
    const bool held = doc->IsModified() || (entry && entry->m_bImageChanged) || doc->ImageWorkRunning() ||
                      !doc->UnsavedImageWork(doc->m_currentIndex).empty();
    m_app.NavigateDocument(kind, doc);
    const CImageEntry* now = doc->GetCurrentEntry();
    if (!held && (now ? now->m_strPath : std::string()) == shown)
        SayNothingDone(m_app.Prompts(), title,
                       korvo::Format("%s has no image %s it", doc->GetTitle().c_str(),
                                     kind == CKorvoApp::kPrevImage ? "before" : "after"));
    // "Show Raw Image" stays ticked from image to image: an image without one says so.
    if (m_ShowRawImage) TellMissingRawImage();
}

void CIBFIDlg::ShowResults()
{
    m_ShowTensionsAsColors = m_SolveTensions;
    m_ShowPressuresAsColors = m_SolvePressures;
    m_ShowTangentVectors = m_ShowCircleFitArcs = 0;
    ApplyControls();
}

int CIBFIDlg::Solve() { return SolveCurrent(false); }

int CIBFIDlg::CalculateAndDisplay() { return SolveCurrent(true); }

int CIBFIDlg::SolveCurrent(bool fitsOnly)
{
    CKorvoDoc* doc = Doc();
    CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!entry || !entry->m_pModel || entry->m_pModel->m_Nodes.empty()) {
        m_app.Prompts().Message(kFirstCreateMesh);
        return -1;
    }
    if (fitsOnly) Say("Calculating Tangent Vectors and Circle Fits...\n");
    if (m_imageWidth == 0) PrepareDisplay();
    ApplyControls();
    if (fitsOnly) m_inference.m_options.m_SolveTensions = false;
    CMekonData& model = *entry->m_pModel;
    if (m_inference.m_solveSelectedRegion) {
        // The cells whose centroid lies in the selection rectangle (model y runs upwards).
        const DocRect& r = doc->m_selectRect;
        for (auto& [id, element] : model.m_Elements)
            if (auto* cell = dynamic_cast<Cell2D*>(element.get())) {
                const Vector2 c = cell->GetCentroid();
                if (c.x >= r.left && c.x <= r.right && c.y >= -r.bottom && c.y <= -r.top) cell->m_Selected = !cell->m_Selected;
            }
    }
    std::string error;
    const int solved = m_inference.SolveModel(model, error);
    m_inference.m_options.m_SolveTensions = m_SolveTensions != 0;
    if (solved != 1) {
        m_app.Prompts().Warn((fitsOnly ? "Calculate && Display: " : "Solve: ") + error);
        doc->UpdateAllViews();
        return -1;
    }
    if (fitsOnly) {
        m_ShowTangentVectors = m_ShowCircleFitArcs = 1;
        ApplyControls();
    } else {
        ShowResults();
    }
    return 1;
}

int CIBFIDlg::SolveAll()
{
    if (m_imageWidth == 0) PrepareDisplay();
    ApplyControls();
    std::string lines;
    const CImageInference::BatchReport report =
        RunHoldingLines(m_app, m_inference, "Solve All", -1, lines, [&](ProgressSession& session) {
            return m_inference.SolveAll([&session](int done, int total) {
                session.State().SetRange(0, total, 1);
                session.State().SetPos(done);
                return !session.State().Cancelled();
            });
        });
    Say(lines);
    // The current image's model shows what was saved for it.
    if (CKorvoDoc* doc = Doc())
        if (CImageEntry* entry = doc->GetCurrentEntry(); entry && !m_inference.m_currentMeshFolder.empty()) {
            std::string error;
            if (auto mesh = CImageInference::LoadMesh(m_inference.m_currentMeshFolder, entry->m_strName, error))
                entry->m_pModel = std::move(mesh);
        }
    WarnOfBatch(m_app, "Solve All", "files", report);
    // An empty mesh folder only updates the display: the user is told there was nothing to solve.
    if (report.done == 0 && report.skipped.empty() && !report.cancelled)
        SayNothingDone(m_app.Prompts(), "Solve All",
                                    m_inference.m_currentMeshFolder.empty()
                                        ? std::string("no mesh folder is chosen (Create a mesh or choose a mesh set first)")
                                        : "the mesh folder " + m_inference.m_currentMeshFolder +
                                              " holds no mesh file (.txt)",
                                    "solved");
    ShowResults();
    return report.done;
}

bool CIBFIDlg::SelectMeshSet(const std::string& name)
{
    m_inference.m_meshName = name;
    m_inference.m_currentMeshFolder = m_inference.MeshFolder();
    UseCurrentMeshFolder();
    CKorvoDoc* doc = Doc();
    CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!entry) return false;
    std::string error;
    auto mesh = CImageInference::LoadMesh(m_inference.m_currentMeshFolder, entry->m_strName, error);
    const bool read = mesh != nullptr;
    // A mesh that cannot be read leaves an empty model, so no old mesh passes for this set's.
    entry->m_pModel = read ? std::move(mesh) : std::make_unique<CMekonData>();
    doc->UpdateAllViews();
    if (!read) m_app.Prompts().Warn(error);
    return read;
}
