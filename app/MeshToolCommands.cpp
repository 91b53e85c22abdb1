// The jobs of the outside mesh tool Peltra on the current image's 3-D model.

#include "app/MeshToolCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/NothingDone.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DocumentCommandTable.h"
#include "batch/PeltraIO.h"
#include "batch/PeltraJobs.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

PeltraJobs& CKorvoApp::MeshToolJobs() {
    if (!m_meshToolJobs) {
        m_meshToolJobs = std::make_unique<PeltraJobs>();
        m_meshToolJobs->m_beep = [this] {
            if (m_beep) m_beep();
        };
        m_meshToolJobs->m_message = [this](const std::string& text) { Prompts().Error(text); };
    }
    return *m_meshToolJobs;
}

namespace {

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string CKorvoDoc::Get3DFileName(const std::string& objectDataPath) {
    const std::size_t cut = LastSeparator(objectDataPath);
    const std::string folder = cut == std::string::npos ? std::string() : objectDataPath.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? objectDataPath : objectDataPath.substr(cut + 1);
    // Every time point of a series (emb_T001.O, emb_T002.O) shares one model.
    const std::string prefix = name.substr(0, name.find("_T"));
    const std::size_t firstDot = name.find('.'), lastDot = name.rfind('.');
    const std::string middle =
        firstDot == std::string::npos || firstDot == lastDot ? std::string() : name.substr(firstDot, lastDot - firstDot);
    return folder + prefix + middle + ".3D";
}

std::string CKorvoDoc::GetFolderOfPath(const std::string& path) {
    const std::size_t cut = LastSeparator(path);
    if (cut == std::string::npos) return {};
    std::string folder = path.substr(0, cut);
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\') && folder.size() > 1) folder.pop_back();
    return folder.empty() ? std::string("/") : folder;
}

namespace {

// A file's size and time of last change ("" when it is no file): how a job tells the files the
// tool changed.
std::string Stamp(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::string();
    const auto time = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
    return std::to_string(time) + " " + std::to_string(std::filesystem::file_size(path, ec));
}

// The stamps of the document's digitisation files before a job.
std::map<std::string, std::string> DigitisationStamps(const CKorvoDoc& doc) {
    std::map<std::string, std::string> before;
    for (int k = 0; k < doc.GetEntryCount(); ++k)
        if (const CImageEntry* entry = doc.GetEntry(k)) before[entry->m_strObjectDataPath] = Stamp(entry->m_strObjectDataPath);
    return before;
}

// For a job whose tool may write the digitisation files and whose outputs are not read back:
// the files it changed are not what the document holds, so a later save of the digitisation
// in hand (the one before "." or "," too) asks before writing over one of them, as for a file
// it was never read from. Returns the files named for the user ("" none); only while the
// document is open.
std::function<std::string()> GuardChangedDigitisations(CKorvoApp& app, CKorvoDoc* doc) {
    return [&app, doc, before = DigitisationStamps(*doc)]() -> std::string {
        const auto& open = app.Documents();
        if (std::find(open.begin(), open.end(), doc) == open.end()) return {};
        std::string changed;
        for (int k = 0; k < doc->GetEntryCount(); ++k) {
            CImageEntry* entry = doc->GetEntry(k);
            if (!entry) continue;
            const auto was = before.find(entry->m_strObjectDataPath);
            const std::string now = Stamp(entry->m_strObjectDataPath);
            if (was == before.end() || now.empty() || was->second == now) continue;
            entry->m_ObjectData.MarkUnreadFile(entry->m_strObjectDataPath,
                                               " was changed by the mesh tool and not read again, so the digitisation "
                                               "shown is not what the file holds now.",
                                               "Digitisation file changed by the mesh tool");
            changed += "\n" + entry->m_strObjectDataPath;
        }
        if (changed.empty()) return {};
        return "The mesh tool changed these digitisation files; saving the digitisation shown over one of them asks "
               "first:" +
               changed;
    };
}

// What every job shares: the model and result names of the current image, the control file
// in a folder of the job's own, and the start.
struct JobStart {
    CKorvoDoc& doc;
    const CImageEntry* entry = nullptr;
    std::string model, base;
    std::shared_ptr<PeltraJobs::Job> job;

    std::string title;

    JobStart(CKorvoDoc& d, const char* what)
        : doc(d), entry(d.HasCurrentIndex() ? d.GetCurrentEntry() : nullptr), title(what) {
        if (!entry) return;
        // The 3-D model is named after the image's digitisation: an entry without one (a model
        // document) would hand the tool ".3D" and have it write hidden files wherever it runs.
        if (entry->m_strObjectDataPath.empty()) {
            doc.Prompts().Error(title + ": " + entry->m_strPath +
                                " is not an image: the 3-D model the mesh tool works on is named after an image's "
                                "digitisation. Open the image series. The mesh tool was not started.");
            entry = nullptr;
            return;
        }
        model = CKorvoDoc::Get3DFileName(entry->m_strObjectDataPath);
        base = model.substr(0, model.size() - 2);   // keeps the dot
    }
    bool Ready() const { return entry != nullptr; }

    // The control file's path in a new private folder; "" (after a message) when none.
    std::string Control(const std::string& name) {
        job = std::make_shared<PeltraJobs::Job>();
        job->privateFolder = PeltraJobs::MakePrivateFolder();
        if (job->privateFolder.empty()) {
            doc.Prompts().Error("No folder for the mesh tool's control file can be made in the temporary folder.");
            return {};
        }
        job->controlPath = job->privateFolder + "/" + name;
        return job->controlPath;
    }

    // The feature grid file the job hands the tool: the one named after the current image of
    // the first document. "" (after saying why) when that document has no image digitisation
    // (a model document), which would hand the tool an empty name.
    std::string FeatureGrid() {
        const std::string grid = doc.App().GetFeatureGridFileName();
        if (grid.empty())
            doc.Prompts().Error(title + ": the feature grid file is named after the current image of the first open "
                                        "document, and that document shows no image. The mesh tool was not started.");
        return grid;
    }

    // Starts the tool when the control file was written; else says why and cleans up.
    void Start(int written, const PeltraIO& io, PeltraJobs::Kind kind) {
        if (written != 1) {
            std::error_code ec;
            std::filesystem::remove_all(job->privateFolder, ec);
            doc.Prompts().Error(io.LastError() + "\nThe mesh tool was not started.");
            return;
        }
        CKorvoApp& app = doc.App();
        PeltraJobs& jobs = app.MeshToolJobs();
        const char* path = std::getenv("PATH");
        std::string programFolder;
        jobs.m_places.programFolder = CKorvoApp::GetExecutableDir(programFolder) ? programFolder : std::string();
        jobs.m_places.searchPath = path ? path : "";
        jobs.m_places.toolPath = app.Profile().GetString("Peltra", "Tool", "");
        jobs.m_places.viewerPath = app.Profile().GetString("Peltra", "Viewer", "");
        job->kind = kind;
        job->title = title;
        jobs.Start(job);
    }
};

}  // namespace

void CKorvoDoc::OnRemoveCloseNodes() {
    JobStart start(*this, "Remove Close Nodes");
    if (!start.Ready()) return;
    const std::string control = start.Control("tryPost.txt");
    if (control.empty()) return;
    PeltraIO io;
    start.Start(io.WriteRemoveCloseNodesFile(control, start.model, 12.0, start.base + "LessNodes.off",
                                             start.base + "LessNodes.3D"),
                io, PeltraJobs::Kind::Run);
}

void CKorvoDoc::OnTrianglesFromPoints() {
    JobStart start(*this, "Triangles From Points");
    if (!start.Ready()) return;
    const std::string control = start.Control("tryPost.txt");
    if (control.empty()) return;
    PeltraIO io;
    start.Start(io.WriteGenerateMeshFile(control, start.model, start.base + "WithTri.off", start.base + "WithTri.3D"), io,
                PeltraJobs::Kind::Run);
}

void CKorvoDoc::OnExportFeatureGridsToVRML() {
    JobStart start(*this, "Export FeatureGrids to VRML");
    if (!start.Ready()) return;
    const std::string grid = start.FeatureGrid();
    if (grid.empty()) return;
    const std::string control = start.Control("tryPost.txt");
    if (control.empty()) return;
    PeltraIO io;
    const std::string vrml = start.base + "FGrid.wrl";
    start.job->viewerInput = vrml;
    start.Start(io.WriteVRMLFile(control, start.model, grid, vrml), io, PeltraJobs::Kind::RunAndView);
}

void CKorvoDoc::OnInterpolateFeatureGrids() {
    JobStart start(*this, "Interpolate Feature Grids");
    if (!start.Ready()) return;
    const std::string grid = start.FeatureGrid();
    if (grid.empty()) return;
    const std::string control = start.Control("tryPost.txt");
    if (control.empty()) return;
    PeltraIO io;
    start.Start(io.WriteInterpolateFeatureGridFile(control, start.model, grid), io, PeltraJobs::Kind::Run);
}

void CKorvoDoc::OnRefineSelectedEdges() {
    JobStart start(*this, "Refine Selected Edges");
    if (!start.Ready()) return;
    std::vector<int> first, second;
    start.entry->m_ObjectData.GetSelectedEdges(first, second);
    if (first.empty()) {
        SayNothingDone(Prompts(), "Refine Selected Edges", "no edge is selected", "refined");
        return;
    }
    const std::string control = start.Control("tryRefineEdges.txt");
    if (control.empty()) return;
    PeltraIO io;
    // The tool rewrites the digitisations: they are read again on the window's thread, and
    // only while this document is still open. Only the files the tool wrote are read again:
    // a digitisation whose file it left as it was keeps what is in hand, so changes not yet
    // saved (points added to another image, say) are not replaced by the older file.
    const std::map<std::string, std::string> before = DigitisationStamps(*this);
    CKorvoApp& app = m_app;
    CKorvoDoc* self = this;
    start.job->reload = [&app, self, before] {
        const auto& open = app.Documents();
        if (std::find(open.begin(), open.end(), self) == open.end()) return;
        for (int k = 0; k < self->GetEntryCount(); ++k) {
            CImageEntry* entry = self->GetEntry(k);
            if (!entry) continue;
            // A file the tool did not leave, or left as it was, keeps the digitisation in hand.
            const std::string now = Stamp(entry->m_strObjectDataPath);
            const auto was = before.find(entry->m_strObjectDataPath);
            if (now.empty() || (was != before.end() && was->second == now)) continue;
            entry->m_ObjectData.ReadObjectData(entry->m_strObjectDataPath);
        }
        self->UpdateAllViews();
    };
    // A tool that failed or was stopped may have written the files in part: they are not read
    // again, and the files it changed are guarded.
    start.job->notTaken = GuardChangedDigitisations(app, self);
    start.Start(io.WriteRefineEdgesFile(control, start.model, GetFolderOfPath(start.entry->m_strPath),
                                        GetFolderOfPath(start.entry->m_strObjectDataPath), first, second),
                io, PeltraJobs::Kind::RunAndReload);
}

void CKorvoDoc::OnReconstructSelectedPoints() {
    JobStart start(*this, "Reconstruct Selected Points");
    if (!start.Ready()) return;
    std::vector<int> ids;
    start.entry->m_ObjectData.GetSelectedPoints(ids);
    if (ids.empty()) {
        SayNothingDone(Prompts(), "Reconstruct Selected Points", "no point is selected", "reconstructed");
        return;
    }
    std::sort(ids.begin(), ids.end());
    const std::string control = start.Control("tryRexPoints.txt");
    if (control.empty()) return;
    // The tool is handed the digitisation folder, and what it writes there is not read back:
    // the files it changed are guarded.
    start.job->notTaken = GuardChangedDigitisations(m_app, this);
    PeltraIO io;
    start.Start(io.WriteReconstructPointsFile(control, start.model, start.base + "new.off",
                                              GetFolderOfPath(start.entry->m_strPath),
                                              GetFolderOfPath(start.entry->m_strObjectDataPath), ids),
                io, PeltraJobs::Kind::Run);
}

namespace {

constexpr DocumentCommandRow kMeshToolCommands[] = {
    {32798, "Remove Close Nodes", &CKorvoDoc::OnRemoveCloseNodes},
    {32799, "Triangles From Points", &CKorvoDoc::OnTrianglesFromPoints},
    {32809, "Export FeatureGrids to VRML", &CKorvoDoc::OnExportFeatureGridsToVRML},
    {32810, "Interpolate Feature Grids", &CKorvoDoc::OnInterpolateFeatureGrids},
    {32821, "Refine Selected Edges", &CKorvoDoc::OnRefineSelectedEdges},
    {32825, "Reconstruct Selected Points", &CKorvoDoc::OnReconstructSelectedPoints},
};

bool HasImage(const CommandContext& context) { return context.doc && context.doc->HasCurrentImage(); }
bool HasEntry(const CommandContext& context) {
    return context.doc && context.doc->HasCurrentIndex() && context.doc->GetCurrentEntry();
}
bool HasLaterEntry(const CommandContext& context) {
    return HasEntry(context) && context.doc->m_currentIndex + 1 < context.doc->GetEntryCount();
}

struct MeasureCommand {
    int id;
    const char* menuText;
    void (*run)(CKorvoDoc&);
    bool (*enabled)(const CommandContext&);
};

const MeasureCommand kMeasureCommands[] = {
    {32900, "Fabric Special", [](CKorvoDoc& d) { d.OnFabricSpecial(); }, HasImage},
    {32911, "Fabric Through Time", [](CKorvoDoc& d) { d.OnFabricThroughTime(); }, HasEntry},
    {32878, "Compute Strains Selected Points", [](CKorvoDoc& d) { d.OnComputeStrainsSelectedPoints(); }, HasLaterEntry},
    {32910, "Compute Displacements Selected Points", [](CKorvoDoc& d) { d.OnComputeDisplacementsSelectedPoints(); },
     HasLaterEntry},
    {32883, "Image Properties", [](CKorvoDoc& d) { d.OnImageProperties(); }, HasImage},
    {32879, "Batch Processing", [](CKorvoDoc& d) { d.OnBatchProcessing(); }, HasEntry},
    {33022, "Traction To Image (All Files)", [](CKorvoDoc& d) { d.OnTractionToImage(); },
     [](const CommandContext& context) { return context.doc != nullptr; }},
};

}  // namespace

void AddMeshToolCommands(CommandRegistry& registry) {
    AddDocumentCommands(registry, kMeshToolCommands, HasEntry);
    for (const MeasureCommand& c : kMeasureCommands) {
        KorvoCommand command;
        command.id = c.id;
        command.menuText = c.menuText;
        command.owner = CommandOwner::Document;
        const auto run = c.run;
        command.handler = [run](CommandContext& context) {
            run(*context.doc);
            context.doc->UpdateAllViews();
        };
        command.enabled = c.enabled;
        registry.Add(command);
    }
}
