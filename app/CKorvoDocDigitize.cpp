// The document's commands on the digitisation (the digitised mesh) of the current image:
// its file, marks in every image, points and edges, the structured grid and the triplets
// placed on the junctions of the current model.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/NothingDone.h"
#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "app/DigitizeCommands.h"
#include "app/DoublePromptDialog.h"
#include "app/DoublePromptFancyDlg.h"
#include "app/ModelTransform.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

constexpr const char* kDataSection = "Data";

// The current entry's mesh, talking through the document's prompts; null without one.
objectdata* CurrentMesh(CKorvoDoc& doc) {
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return nullptr;
    entry->m_ObjectData.m_prompts = &doc.Prompts();
    return &entry->m_ObjectData;
}

bool HasContent(const objectdata& mesh) { return !mesh.m_points.empty() || !mesh.m_polygons.empty(); }

bool FileThere(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Why an empty digitisation is not saved over its file, or "" when it may be: the file holds
// points this mesh was never given (automatic loading off, a file that could not be read).
std::string EmptySaveRefused(const CImageEntry& entry, const std::string& path) {
    if (HasContent(entry.m_ObjectData) || !FileThere(path) || entry.m_ObjectData.HoldsFile(path)) return {};
    return path + " holds a digitisation that was never loaded into " + entry.m_strName +
           "; the empty digitisation shown is not saved over it";
}

// Saves the entry's digitisation to its file; an empty one (the user deleted every point) is
// written as such when the file held this digitisation, and left unwritten when there is no
// file. False, with the reason in `why`, when it is not saved.
//
// A model document's entry keeps no digitisation path (the commands that name files after an
// image's digitisation refuse it), but the triplets placed on its junctions are saved where an
// image's would be, under the model's name (`modelFile`). The model never reads that file, so
// one already there is not replaced without asking.
bool SaveEntryObjectData(CImageEntry& entry, std::string& why, const std::string& modelFile = {},
                         bool* nothing = nullptr) {
    if (nothing) *nothing = false;
    const std::string path = korvo::ToForwardSlashes(entry.m_strObjectDataPath);
    if (path.empty()) {
        if (!HasContent(entry.m_ObjectData)) {
            if (nothing) *nothing = true;
            return true;
        }
        if (modelFile.empty()) {
            why = entry.m_strName + " has no digitisation file to save to";
            return false;
        }
        const std::string target = korvo::ToForwardSlashes(modelFile);
        std::error_code ec;   // a failed write below names the file
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
        if (FileThere(target) && !entry.m_ObjectData.HoldsFile(target))
            entry.m_ObjectData.MarkUnreadFile(target,
                                              " was not read when the model opened (a model's digitisation file is "
                                              "read only by \"Load Object Data\" or \"ReLoad Object Data\").",
                                              "Digitisation file not read");
        return entry.m_ObjectData.WriteObjectData(target, objectdata::EmptyMesh::Write) == 1;
    }
    why = EmptySaveRefused(entry, path);
    if (!why.empty()) return false;
    if (!HasContent(entry.m_ObjectData) && !FileThere(path)) {   // nothing on disk, nothing in hand
        if (nothing) *nothing = true;
        return true;
    }
    // A failed write has said so itself ("Cannot open output file: ...").
    return entry.m_ObjectData.WriteObjectData(path, objectdata::EmptyMesh::Write) == 1;
}

}  // namespace

bool CKorvoDoc::OnSaveObjectData() {
    CImageEntry* entry = GetCurrentEntry();
    if (!CurrentMesh(*this)) return false;
    std::string why;
    if (SaveEntryObjectData(*entry, why, ModelDigitisationFile(*entry))) return true;
    if (!why.empty()) Prompts().Warn("Not saved: " + why + ".\n");
    return false;
}

bool CKorvoDoc::SaveDigitisationOf(int index) {
    CImageEntry* entry = GetEntry(index);
    if (!entry) return false;
    entry->m_ObjectData.m_prompts = &Prompts();
    std::string why;
    if (SaveEntryObjectData(*entry, why, ModelDigitisationFile(*entry))) return true;
    if (!why.empty()) Prompts().Warn("Not saved: " + why + ".\n");
    return false;
}

void SaveObjectDataCommand(CKorvoDoc& doc) {
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return;
    // The user asked for a save and expects a file: an empty digitisation without a file of
    // its own is not written, and that is told.
    const bool nothing = !HasContent(entry->m_ObjectData) &&
                         (entry->m_strObjectDataPath.empty() || !FileThere(korvo::ToForwardSlashes(entry->m_strObjectDataPath)));
    if (nothing) {
        SayNothingDone(doc.Prompts(), "Save ObjectData",
                       "the digitisation of " + entry->m_strName + " holds no point and has no file yet", "written");
        return;
    }
    doc.OnSaveObjectData();
}

void CKorvoDoc::OnSaveAllObjectData() {
    std::string refused;
    int empty = 0, entries = 0;
    for (const auto& entry : m_entries) {
        if (!entry) continue;
        ++entries;
        entry->m_ObjectData.m_prompts = &Prompts();
        std::string why;
        bool nothing = false;
        if (!SaveEntryObjectData(*entry, why, ModelDigitisationFile(*entry), &nothing) && !why.empty())
            refused += "\n" + why;
        if (nothing) ++empty;
    }
    if (!refused.empty()) Prompts().Warn("Not saved:" + refused + ".\n");
    else if (empty == entries)
        SayNothingDone(Prompts(), "Save ALL ObjectData",
                              entries == 1 ? "the document's digitisation holds no point and has no file yet"
                                           : korvo::Format("none of the %d digitisations holds a point or has a file yet",
                                                           entries),
                              "written");
}

bool CKorvoDoc::SaveObjectDataBeforeStep() {
    CImageEntry* entry = GetCurrentEntry();
    if (!CurrentMesh(*this)) return true;
    // An empty mesh that was never read (automatic loading off) is not written over the file
    // that automatic loading did not read; nothing of it is lost.
    std::string why;
    return SaveEntryObjectData(*entry, why, ModelDigitisationFile(*entry)) || !why.empty();
}

bool CKorvoDoc::OnLoadObjectData() {
    CImageEntry* entry = GetCurrentEntry();
    if (!CurrentMesh(*this)) return false;
    const auto path = Prompts().OpenFile("Load Object Data", korvo::PathFolder(entry->m_strObjectDataPath),
                                         "Object Files (*.O)");
    if (!path) return false;
    // The chosen file names the digitisation only once it has been read: a damaged file keeps
    // the mesh in hand and its own file, so that a later save cannot write this mesh over the
    // damaged one.
    objectdata& mesh = entry->m_ObjectData;
    const objectdata before = mesh;
    if (mesh.ReadObjectData(path->string()) != 1) {
        if (mesh.LastReadError().empty()) {
            mesh = before;
            Prompts().Error("Cannot read " + path->string() + "\n");
        }
        UpdateAllViews();
        return false;
    }
    entry->m_strObjectDataPath = path->string();
    UpdateAllViews();
    return true;
}

bool CKorvoDoc::OnReloadObjectData() {
    CImageEntry* entry = GetCurrentEntry();
    if (!CurrentMesh(*this)) return false;
    // A model document's digitisation has no file of its entry: it is saved as the model's own
    // "<model name>.O", so that is the file to go back to.
    std::string path = korvo::ToForwardSlashes(entry->m_strObjectDataPath);
    if (path.empty()) path = korvo::ToForwardSlashes(ModelDigitisationFile(*entry));
    if (path.empty()) {
        Prompts().Warn("Cannot reload: " + entry->m_strName +
                       " has no digitisation file; the digitisation is left as it is.\n");
        return false;
    }
    objectdata& mesh = entry->m_ObjectData;
    const objectdata before = mesh;
    const bool read = mesh.ReadObjectData(path) == 1;
    if (!read && mesh.LastReadError().empty()) {
        // No file to go back to: the work in hand stays.
        mesh = before;
        Prompts().Warn("Cannot reload: " + path + " cannot be opened; the digitisation is left as it is.\n");
    }
    UpdateAllViews();
    return read;
}

void CKorvoDoc::SetHomeView(const std::vector<int>& ids, int index) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]) m_entries[i]->m_ObjectData.SetPointsHome(ids, static_cast<int>(i) == index);
}

void CKorvoDoc::OnMarkPoorTracking() {
    DoublePromptDialog dialog(m_app.Profile());
    if (!dialog.DoModal(Prompts())) return;
    MarkPoorTracking(dialog.m_value);
}

void CKorvoDoc::MarkPoorTracking(double value) {
    for (const auto& entry : m_entries)
        if (entry) entry->m_ObjectData.SelectPointsBelowValue(value);
}

void CKorvoDoc::OnMarkMiscValue() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    const int count = mesh->GetMiscValueCount();
    if (count <= 0) {
        Prompts().Message("No Misc data Values");
        return;
    }
    m_miscFlag = 1;
    DoublePromptFancyDlg dialog(count, m_miscIndex);
    dialog.m_value = m_miscValue;
    dialog.m_which = 0;   // "Minimum"
    if (!dialog.DoModal(Prompts())) return;
    m_miscValue = dialog.m_value;
    m_miscFlag = dialog.m_which == 0 ? 1 : 0;
    m_miscIndex = dialog.m_index;
    for (const auto& entry : m_entries)
        if (entry) entry->m_ObjectData.SelectPointsByMiscValue(m_miscValue, m_miscFlag == 1, m_miscIndex);
}

void CKorvoDoc::OnAddPoint() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    const korvo::Profile& profile = m_app.Profile();
    {
        // The last click, in image units at the zoom: in a model document where the
        // digitisation is drawn, through the model's transform.
        const DigitisationPlacedAsDrawn drawn(*this, *mesh);
        mesh->AddPoint(profile.GetInt(kDataSection, "PointX", 0), profile.GetInt(kDataSection, "PointY", 0));
    }
    UpdateAllViews();
}

void CKorvoDoc::OnDeletePoint() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    if (!mesh->PointExists(mesh->m_highlightedPoint)) {
        SayNothingDone(Prompts(), "Delete Point",
                              "no point is highlighted (move the mouse onto a point, Select Points, so that it is "
                              "highlighted)",
                              "deleted");
        return;
    }
    mesh->DeleteHighlightedPoint();
    UpdateAllViews();
}

void CKorvoDoc::OnDeleteEdge() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    if (mesh->m_edges.count(mesh->m_highlightedEdge) == 0) {
        SayNothingDone(Prompts(), "Delete Edge",
                              "no edge is highlighted (move the mouse onto an edge, Select Edges, so that it is "
                              "highlighted)",
                              "deleted");
        return;
    }
    mesh->DeleteHighlightedEdge();
    UpdateAllViews();
}

void CKorvoDoc::OnDivideEdge(int n) {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    if (mesh->m_edges.count(mesh->m_highlightedEdge) == 0) {
        Prompts().Message("No edge to divide: move the mouse onto an edge (Select Edges) so that it is highlighted.\n");
        return;
    }
    mesh->DivideHighlightedEdge(n);
    UpdateAllViews();
}

void CKorvoDoc::OnSetPolygonReferenceAreas() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    if (mesh->m_polygons.empty()) {
        SayNothingDone(Prompts(), "Set Polygon Reference Areas",
                              "the digitisation of " + GetCurrentEntry()->m_strName + " holds no polygon");
        return;
    }
    mesh->SetPolygonReferenceAreas();
    // Nothing drawn changes: the note says the areas were taken.
    m_app.WriteOutput(korvo::Format("Set Polygon Reference Areas: the reference area of %zu polygons is now their "
                                    "present area.\n",
                                    mesh->m_polygons.size()));
}

void CKorvoDoc::OnDistanceBetweenSelectedPoints() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    std::vector<int> selected;
    mesh->GetSelectedPoints(selected);
    if (selected.size() < 2) {
        m_app.WriteOutput("Distance: select two points first (" + std::to_string(selected.size()) + " selected).\n");
        return;
    }
    double distance = 0.0;
    mesh->DistanceBetweenSelectedPoints(&distance);
    m_app.WriteOutput(korvo::Format("Distance = %f\n", distance));
}

void CKorvoDoc::OnGrid() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    CGridCreateDlg dialog;
    dialog.m_left = static_cast<unsigned>(std::max(0, m_selectRect.left));
    dialog.m_top = static_cast<unsigned>(std::max(0, m_selectRect.top));
    dialog.m_right = static_cast<unsigned>(std::max(0, m_selectRect.right));
    dialog.m_bottom = static_cast<unsigned>(std::max(0, m_selectRect.bottom));
    if (!m_app.Dialogs().RunGridCreate(dialog)) return;
    if (const std::string problem = dialog.Validate(); !problem.empty()) {
        Prompts().Warn(problem);
        return;
    }
    int made = 0;
    {
        // The band's rectangle, in image units at the zoom: in a model document where the
        // digitisation is drawn, through the model's transform.
        const DigitisationPlacedAsDrawn drawn(*this, *mesh);
        made = mesh->CreateStructureGrid(static_cast<int>(dialog.m_xBays), static_cast<int>(dialog.m_yBays),
                                         static_cast<int>(dialog.m_left), static_cast<int>(dialog.m_top),
                                         static_cast<int>(dialog.m_right), static_cast<int>(dialog.m_bottom));
    }
    if (made != 1) {
        Prompts().Warn("A grid needs at least one bay across and one down; nothing was added.\n");
        return;
    }
    OnSaveObjectData();
    UpdateAllViews();
}

namespace {

// "Insert Last Triplet" and "Try Insert Last Triplet Again": the saved triplet on the nearest
// junction without one (after the nearest when `skipNearest`). The mesh is left as it was
// when the triplet cannot be placed.
bool PlaceLastTriplet(CKorvoDoc& doc, bool skipNearest) {
    objectdata* mesh = CurrentMesh(doc);
    if (!mesh) return false;
    const char* command = skipNearest ? "Try Insert Last Triplet Again" : "Insert Last Triplet";
    const korvo::Profile& profile = doc.App().Profile();
    if (!profile.HasKey(kDataSection, "Triplet0ID")) {
        doc.Prompts().Message(std::string(command) +
                              ": no triplet has been saved yet. A triplet is saved when you step to the next "
                              "row or column (I, M) with a triplet selected.\n");
        return false;
    }
    // The junctions of the current model as it is now (it may have been edited since it was
    // loaded); without a model, the document's list stands.
    if (CMekonData* model = doc.GetCurrentEntry()->m_pModel.get())
        model->BuildTripleJunctions(doc.m_tripletCandidates, doc.App().m_GlobalSettings.m_nEdgeFitParameter);
    const std::vector<TripleJunction>& junctions = doc.m_tripletCandidates;
    if (junctions.empty()) {
        doc.Prompts().Message(std::string(command) +
                              ": the current image has no model junctions to place the triplet on (load the "
                              "image's model first).\n");
        return false;
    }
    const int centre = profile.GetInt(kDataSection, "Triplet0ID", 0);
    const double x = profile.GetInt(kDataSection, "Triplet0X", 0);
    const double y = profile.GetInt(kDataSection, "Triplet0Y", 0);

    const objectdata before = *mesh;
    mesh->InsertLastTriplet();
    std::vector<int> excluded;
    double distance = 0.0;
    if (skipNearest) {
        const int nearest = FindNearestJunction(x, y, distance, junctions, excluded);
        if (nearest >= 0) excluded.push_back(nearest);
    }
    while (excluded.size() < junctions.size()) {
        const int k = FindNearestJunction(x, y, distance, junctions, excluded);
        if (k < 0) break;
        const TripleJunction& junction = junctions[static_cast<size_t>(k)];
        if (!mesh->TripletExists(junction)) {
            mesh->AlignTripletToJunction(junction, centre);
            doc.UpdateAllViews();
            return true;
        }
        excluded.push_back(k);
    }
    *mesh = before;
    doc.Prompts().Message(std::string(command) + ": every junction " +
                          (skipNearest ? "after the nearest " : "") +
                          "already has a triplet; nothing was added.\n");
    return false;
}

}  // namespace

bool CKorvoDoc::OnInsertLastTriplet() { return PlaceLastTriplet(*this, false); }

bool CKorvoDoc::OnTryInsertLastTripletAgain() { return PlaceLastTriplet(*this, true); }

void CKorvoDoc::OnRotateTriplet() {
    objectdata* mesh = CurrentMesh(*this);
    if (!mesh) return;
    const korvo::Profile& profile = m_app.Profile();
    if (!profile.HasKey(kDataSection, "Triplet0ID")) {
        Prompts().Message("Rotate Triplet: no triplet has been saved yet.\n");
        return;
    }
    mesh->RotateTriplet(profile.GetInt(kDataSection, "Triplet0ID", 0));
    UpdateAllViews();
}
