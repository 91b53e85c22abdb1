/*
 * Collects triplets (a centre point with three arms, one record per z-slice), fits tensions to
 * them and carries the results to tables, CSV files, digitisations and engine models.
 * m_tripletMap, keyed by centre id and then z-stack, holds the data, and the triplet table shows
 * it as text that the commands parse back to find the records. One path runs from Calculate
 * through Summarize and Export to Solve, which reads the exported CSV and appends relative
 * tensions to it. The other starts with Import, which also builds the interface records and point
 * labels that OnSolveEquilibra needs to form junctions before it solves and writes back to the
 * slices. Long work goes through RunLong, and its results are applied after it returns or after
 * its last check for a Cancel.
 */
#include "app/CTripleVectorDlg.h"

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/NothingDone.h"
#include "app/ProgressState.h"
#include "app/ReportListRules.h"
#include "conversion/CSliceTo3DModel.h"
#include "digitizing/TextFiles.h"
#include "digitizing/objectdata.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CMekonData.h"
#include "foundation/EngineUtil.h"
#include "foundation/MatrixLib.h"
#include "images/CSmartNavMultiChan.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Progress.h"
#include "platform/Prompts.h"
#include "platform/ReplaceFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Triplets";
constexpr const char* kSpacingSection = "Triplets\\Spacing";
// Cell ids from this value up mean outside the tissue. CellPairKey folds them to 0 and
// SplitCellPairKey turns a 0 back into this value, so the two must go on using the same constant.
constexpr int kOutside = 10000001;
const char* const kMultipleIds = "Multiple Triplet IDs Selected\nSelect All Rows of Only 1 Triplet\n";

std::string Dbl(double v) { return ReportListRules::FormatDouble(v, -1); }

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    // getline yields no field after a final separator, so the empty one is added by hand: "a,b,"
    // gives three fields. An empty line gives none, which ReadRatioTable reads as a row without
    // values.
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

// The file's text plus the lines, written whole through a temporary file.
bool AppendLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    // A table that is there but cannot be read (too large to hold, say) is not written over with
    // the new lines alone.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !korvo::ReadWholeFile(path, text)) return false;
    // The newline is added here, so callers pass bare lines. An entry that itself starts with a
    // newline, like the "Solving System" one of OnSolve, puts an empty line before its text.
    for (const std::string& line : lines) text += line + "\n";
    return korvo::WriteFileAtomically(path, text);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Equal text matches without asking the file system, so a file that is not there can still
    // match itself. Otherwise the disk decides, and an error there counts as different. Empty
    // paths match nothing, which keeps an entry without a digitisation path from being taken for a
    // slice's file.
    return !a.empty() && !b.empty() && (a == b || fs::equivalent(a, b, ec));
}

}  // namespace

// --- ReportTable ---

int ReportTable::AppendRow() {
    // rows and selected run in parallel, index for index. Whatever adds or removes a row has to do
    // the same to both, or SelectedRows would report the marks of other rows.
    rows.emplace_back(static_cast<std::size_t>(columns));
    selected.push_back(false);
    return RowCount() - 1;
}

void ReportTable::DeleteAll() {
    rows.clear();
    selected.clear();
}

void ReportTable::DeleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    rows.erase(rows.begin() + row);
    selected.erase(selected.begin() + row);
}

void ReportTable::SetCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= columns) return;
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
}

std::string ReportTable::Cell(int row, int column) const {
    // A cell outside the table reads as empty text, which atoi and atof turn into 0, so the
    // callers that parse cells need no range check of their own.
    if (row < 0 || row >= RowCount() || column < 0 || column >= columns) return {};
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

std::vector<int> ReportTable::SelectedRows() const {
    // The rows come out in ascending order. OnCalculate takes the front one as the topmost
    // selected row, and OnDelete walks the list backwards.
    std::vector<int> out;
    for (int r = 0; r < RowCount(); ++r)
        if (selected[static_cast<std::size_t>(r)]) out.push_back(r);
    return out;
}

void ReportTable::Select(int row, bool on) {
    if (row >= 0 && row < RowCount()) selected[static_cast<std::size_t>(row)] = on;
}

// --- Construction and names ---

CTripleVectorDlg::CTripleVectorDlg(korvo::Profile& profile, korvo::Prompts& prompts,
                                   std::function<CKorvoDoc*()> activeDocument)
    : m_profile(profile), m_prompts(prompts), m_activeDocument(std::move(activeDocument)) {
    m_tablePath = m_profile.GetString(kSection, "Path", "");
    // The keys belong to the image prefix, so the spacings loaded are those of the image that is
    // current at this moment. The document callback has to be in place before this call, as
    // ImagePrefix goes through it.
    ReadSpacingKeys();
}

void CTripleVectorDlg::ReadSpacingKeys() {
    const std::string prefix = ImagePrefix();
    // The spacings default to 0, which stands for "not entered yet" and is refused by both
    // calculations. The scale factor defaults to 10, so arms can be scaled before one was ever
    // stored.
    m_xySpacing = static_cast<float>(std::atof(m_profile.GetString(kSpacingSection, prefix + "_XY", "0.0").c_str()));
    m_zSpacing = std::atof(m_profile.GetString(kSpacingSection, prefix + "_Z", "0.0").c_str());
    m_scaleFactor = std::atof(m_profile.GetString(kSpacingSection, prefix + "_ScaleFactor", "10.0").c_str());
}

void CTripleVectorDlg::WriteSpacingKeys(bool withScale) {
    const std::string prefix = ImagePrefix();
    m_profile.WriteString(kSpacingSection, prefix + "_XY", korvo::Format("%f", static_cast<double>(m_xySpacing)));
    m_profile.WriteString(kSpacingSection, prefix + "_Z", korvo::Format("%f", m_zSpacing));
    if (withScale) m_profile.WriteString(kSpacingSection, prefix + "_ScaleFactor", korvo::Format("%f", m_scaleFactor));
}

std::string CTripleVectorDlg::CellTypeName(int code) {
    static const char* const names[] = {"Ect", "Mes", "Liq", "EVL", "Med"};
    return code >= 0 && code < 5 ? names[code] : "?";
}

int CTripleVectorDlg::InterfaceColumn(int a, int b) {
    // Sorting the pair first makes the order of the two cells irrelevant: (2, 0) becomes (0, 2)
    // and gives column 7. The numbers are columns of the summary table, where 0 to 3 hold id,
    // time, z and weight, so a change here has to go along with OnSummarize and the column offsets
    // in ReadRatioTable.
    if (a > b) std::swap(a, b);
    // Codes: 0 Ect, 1 Mes, 2 Liq, 3 EVL, 4 Med.
    if (a == 0 && b == 0) return 4;
    if (a == 1 && b == 1) return 5;
    if (a == 0 && b == 1) return 6;
    if (a == 0 && b == 2) return 7;
    if (a == 1 && b == 2) return 8;
    if (a == 0 && b == 3) return 9;
    if (a == 1 && b == 3) return 10;
    if (a == 0 && b == 4) return 11;
    if (a == 1 && b == 4) return 12;
    if (a == 2 && b == 3) return 13;
    if (a == 3 && b == 4) return 14;
    return 15;
}

std::string CTripleVectorDlg::ImagePrefix() const {
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!entry) return {};
    const std::string& name = entry->m_strName;
    // The prefix is the name up to the first "_Z", so the slices of one stack share their spacing
    // keys: "emb_Z03_T1" and "emb_Z04_T1" both give "emb". A name without "_Z", or no open image,
    // gives an empty prefix.
    const std::size_t z = name.find("_Z");
    return z == std::string::npos ? std::string() : name.substr(0, z);
}

void CTripleVectorDlg::Say(const std::string& text) {
    m_lastMessage = text;
    m_prompts.Message(text);
}

void CTripleVectorDlg::SayNothingDone(const std::string& command, const std::string& why, const std::string& done) {
    m_lastMessage = NothingDoneText(command, why, done);
    m_prompts.Warn(m_lastMessage);
}

void CTripleVectorDlg::SayFailure(const std::string& text) {
    m_lastMessage = text;
    m_prompts.Error(text);
}

// --- Table ---

void CTripleVectorDlg::FillRow(int row, const ZTri& t) {
    // Columns 0 to 5 are written here. Columns 6 to 8 belong to the fitted tensions and stay as
    // they are until a calculation fills them. The id in column 0 and the z-stack in column 2 are
    // the keys by which the calculations find the record again.
    m_tripletTable.SetCell(row, 0, std::to_string(static_cast<unsigned>(t.centre)));
    m_tripletTable.SetCell(row, 1, std::to_string(t.time));
    m_tripletTable.SetCell(row, 2, std::to_string(t.zStack));
    m_tripletTable.SetCell(row, 3, CellTypeName(t.c12));
    m_tripletTable.SetCell(row, 4, CellTypeName(t.c13));
    m_tripletTable.SetCell(row, 5, CellTypeName(t.c23));
}

void CTripleVectorDlg::AddTriplet(ZTri t) {
    auto& slices = m_tripletMap[t.centre];
    // A slice sent a second time replaces its stored triplet but gets no second row. Its existing
    // row is not rewritten here; OnImport refills the whole table afterwards, which brings the
    // text up to date.
    const bool known = slices.count(t.zStack) != 0;
    slices[t.zStack] = t;
    if (!known) FillRow(m_tripletTable.AppendRow(), t);
}

void CTripleVectorDlg::RefillTripletTable() {
    // Rebuilding follows the order of the maps, by id and then by z-stack. The new rows are
    // unselected and their tension columns are empty, so the fitted values have to be calculated
    // again to be shown.
    m_tripletTable.DeleteAll();
    for (const auto& [id, slices] : m_tripletMap)
        for (const auto& [z, t] : slices) FillRow(m_tripletTable.AppendRow(), t);
}

void CTripleVectorDlg::FitTriplet(int id) {
    auto found = m_tripletMap.find(id);
    if (found == m_tripletMap.end()) return;
    // The ratio expresses the distance between slices in image pixels: a z spacing of 1.0 with an
    // xy spacing of 0.25 gives 4. The division needs a non-zero xy spacing, which OnCalculate has
    // checked before it gets here. The fit changes the stored slices in place.
    CSliceTo3DModel().FitEdgeSpline3D(found->second, m_zSpacing / m_xySpacing, m_useBSpline);
}

bool CTripleVectorDlg::OnCalculate() {
    // Triplets placed on model junctions from now on take the end-fit tangents.
    if (CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr) doc->App().m_GlobalSettings.m_nTripletDirectionSet = 2;
    if (m_tripletTable.RowCount() < 3) {
        SayNothingDone("Calculate",
                       korvo::Format("the triplet table holds %d row(s), and a triplet is fitted across at least three "
                                     "(send triplets from the slices, or Import)",
                                     m_tripletTable.RowCount()),
                       "calculated");
        return false;
    }
    // A zero spacing would scale the slices' z to infinity and fit nothing sensible.
    if (m_zSpacing == 0.0 || m_xySpacing == 0.0f) {
        Say("Enter Spacing!");
        return false;
    }
    // One triplet is fitted per call: that of the topmost selected row, or of row 0 when nothing
    // is selected. Further selected rows have no influence on the choice.
    const std::vector<int> selected = m_tripletTable.SelectedRows();
    const int first = selected.empty() ? 0 : selected.front();
    const int id = std::atoi(m_tripletTable.Cell(first, 0).c_str());
    auto found = m_tripletMap.find(id);
    if (found == m_tripletMap.end() || found->second.empty()) return false;
    FitTriplet(id);
    // The values go into the triplet's own rows, found by id and z-stack.
    for (int r = 0; r < m_tripletTable.RowCount(); ++r) {
        if (std::atoi(m_tripletTable.Cell(r, 0).c_str()) != id) continue;
        const auto z = found->second.find(std::atoi(m_tripletTable.Cell(r, 2).c_str()));
        if (z == found->second.end()) continue;
        // vectors[4] holds the three tensions of the slice, and they go into columns 6, 7 and 8 in
        // that order. OnSummarize reads the same columns as its three values, so the order must
        // stay the same in both places.
        for (int k = 0; k < 3; ++k) m_tripletTable.SetCell(r, 6 + k, Dbl(z->second.vectors[4][k]));
    }
    WriteSpacingKeys(false);
    // The boxes take the values of the triplet's lowest z-stack, since the inner map is sorted by
    // it. OnUpdateOData writes what the boxes hold, so they have to show the triplet just fitted.
    const ZTri& firstEntry = found->second.begin()->second;
    m_cellType12 = firstEntry.c12;
    m_cellType13 = firstEntry.c13;
    m_cellType23 = firstEntry.c23;
    m_weightFactor = firstEntry.weight;
    m_commentText = firstEntry.comment;
    return true;
}

bool CTripleVectorDlg::RunLong(CKorvoDoc* doc, const std::string& title,
                               const std::function<void(korvo::Progress&)>& work) {
    // Without a document, or when inline running is set, the work runs directly in this call.
    // Otherwise it runs under a progress session. The result tells only whether a Cancel was asked
    // for; a failure inside the work has to be carried out through variables it captured, as
    // OnSolveEquilibra does with its failure text.
    if (m_runInline || !doc) {
        korvo::ScriptedProgress progress;
        work(progress);
        return !progress.Cancelled();
    }
    ProgressSession session(doc->App(), title);
    session.State().SetText(title + "...");
    session.Run(work);
    return !session.State().Cancelled();
}

bool CTripleVectorDlg::CalculateAll() {
    if (m_zSpacing == 0.0 || m_xySpacing == 0.0f) {
        Say("Enter Spacing!");
        return false;
    }
    // The fits are made on a copy: a Cancel leaves the table as it was.
    auto fitted = m_tripletMap;
    const double zScale = m_zSpacing / m_xySpacing;
    const bool bSpline = m_useBSpline;
    const int total = static_cast<int>(fitted.size());
    const bool done = RunLong(m_activeDocument ? m_activeDocument() : nullptr, "CalcAll", [&](korvo::Progress& progress) {
        progress.SetRange(0, total, 1);
        CSliceTo3DModel fitter;
        for (auto& [id, slices] : fitted) {
            // The Cancel is looked at between two triplets, so a fit that has begun is finished
            // first.
            if (progress.Cancelled()) return;
            fitter.FitEdgeSpline3D(slices, zScale, bSpline);
            progress.Step();
        }
    });
    if (!done) {
        m_lastMessage = "CalcAll cancelled: the table is unchanged.";
        return false;
    }
    m_tripletMap = std::move(fitted);
    if (!m_tripletMap.empty()) {
        // The weight and comment boxes end up with those of the highest triplet id, taken from its
        // lowest z-stack. The cell type boxes keep what they held.
        const ZTri& last = m_tripletMap.rbegin()->second.begin()->second;
        m_weightFactor = last.weight;
        m_commentText = last.comment;
    }
    for (int r = 0; r < m_tripletTable.RowCount(); ++r) {
        // Rows are matched to records by the id and z-stack in their text and not by position. A
        // row whose record is no longer in the map is skipped and keeps its old values.
        const auto id = m_tripletMap.find(std::atoi(m_tripletTable.Cell(r, 0).c_str()));
        if (id == m_tripletMap.end()) continue;
        const auto z = id->second.find(std::atoi(m_tripletTable.Cell(r, 2).c_str()));
        if (z == id->second.end()) continue;
        for (int k = 0; k < 3; ++k) m_tripletTable.SetCell(r, 6 + k, Dbl(z->second.vectors[4][k]));
    }
    // Here the scale factor is stored along with the spacings, while OnCalculate stores the
    // spacings alone.
    WriteSpacingKeys(true);
    return true;
}

bool CTripleVectorDlg::OnSummarize() {
    const std::vector<int> rows = m_tripletTable.SelectedRows();
    if (rows.empty()) {
        SayNothingDone("Summarize", "no row of the triplet table is selected", "added");
        return false;
    }
    double t1 = 0, t2 = 0, t3 = 0, z = 0;
    int firstId = 0, time = 0;
    // The box values are the starting point, so a selected row whose triplet is not in the map is
    // still summarised, with the types, weight and comment that the boxes show.
    int c12 = m_cellType12, c13 = m_cellType13, c23 = m_cellType23;
    double weight = m_weightFactor;
    std::string comment = m_commentText;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        t1 += std::atof(m_tripletTable.Cell(r, 6).c_str());
        t2 += std::atof(m_tripletTable.Cell(r, 7).c_str());
        t3 += std::atof(m_tripletTable.Cell(r, 8).c_str());
        z += std::atof(m_tripletTable.Cell(r, 2).c_str());
        const int id = std::atoi(m_tripletTable.Cell(r, 0).c_str());
        // The time is overwritten on each pass, so the summary carries that of the last selected
        // row, while the tensions and z are summed to be averaged.
        time = std::atoi(m_tripletTable.Cell(r, 1).c_str());
        const auto found = m_tripletMap.find(id);
        const ZTri* first = found != m_tripletMap.end() && !found->second.empty() ? &found->second.begin()->second : nullptr;
        if (i == 0) {
            firstId = id;
            if (first) {
                c12 = first->c12, c13 = first->c13, c23 = first->c23;
                weight = first->weight;
                comment = first->comment;
            }
            // Shown at once, also when a later row is refused: the boxes then hold the first
            // row's triplet, and "Update OData" writes that, not what the boxes held before.
            m_cellType12 = c12, m_cellType13 = c13, m_cellType23 = c23;
            m_weightFactor = weight;
            m_commentText = comment;
            continue;
        }
        // Types are compared before ids, so selecting two triplets of different cell types gives
        // the message about types, and two of equal types the one about ids. Both returns come
        // before a summary row is added.
        if (first && (first->c12 != c12 || first->c13 != c13 || first->c23 != c23)) {
            Say("Cell Types Do Not Match For Selected Rows\nFix and Try Again\n");
            return false;
        }
        if (id != firstId) {
            Say(kMultipleIds);
            return false;
        }
    }
    const double n = static_cast<double>(rows.size());
    t1 /= n, t2 /= n, t3 /= n, z /= n;
    // When two of the three type codes agree and the third differs, two of the values belong to
    // the same kind of interface and would land in the same column. They are averaged first, so
    // both writes below put the same number there. With c12 and c13 at 0 and c23 at 1, t1 goes to
    // column 4, while t2 = 1.2 and t3 = 1.0 both become 1.1 in column 6.
    if (c13 == c12 && c13 != c23) {
        t2 = t3 = (t2 + t3) / 2.0;
    } else if (c12 == c23 && c13 != c23) {
        t1 = t3 = (t1 + t3) / 2.0;
    } else if (c13 == c23 && c13 != c12) {
        t1 = t2 = (t1 + t2) / 2.0;
    }
    const int row = m_summaryTable.AppendRow();
    m_summaryTable.SetCell(row, 0, std::to_string(static_cast<unsigned>(firstId)));
    m_summaryTable.SetCell(row, 1, std::to_string(time));
    m_summaryTable.SetCell(row, 2, Dbl(z));
    m_summaryTable.SetCell(row, 3, Dbl(m_weightFactor));
    m_summaryTable.SetCell(row, 15, m_commentText);
    // Each value is filed under the pair of types it lies between: t1 for c12 and c13, t2 for c12
    // and c23, t3 for c13 and c23. The averaging above depends on exactly this assignment.
    m_summaryTable.SetCell(row, InterfaceColumn(c13, c12), Dbl(t1));
    m_summaryTable.SetCell(row, InterfaceColumn(c23, c12), Dbl(t2));
    m_summaryTable.SetCell(row, InterfaceColumn(c13, c23), Dbl(t3));
    return true;
}

void CTripleVectorDlg::OnDelete() {
    const std::vector<int> rows = m_summaryTable.SelectedRows();
    if (rows.empty()) {
        SayNothingDone("Delete", "no row of the summary table is selected", "deleted");
        return;
    }
    // Deleting from the bottom keeps the remaining indices valid. With rows 1 and 3 selected,
    // removing 1 first would shift row 3 to 2 and the wrong row would go.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) m_summaryTable.DeleteRow(*r);
}

void CTripleVectorDlg::OnClear() {
    if (m_tripletMap.empty() && m_tripletTable.RowCount() == 0 && m_interfaces.empty()) {
        SayNothingDone("Clear", "the triplet table is empty already", "cleared");
        return;
    }
    m_tripletMap.clear();
    m_tripletTable.DeleteAll();
    // The summary table is not part of this: rows already summarised stay until they are deleted
    // there.
    m_interfaces.clear();
}

bool CTripleVectorDlg::SliceImages(CKorvoDoc& doc, std::vector<std::string>& images, int& time, std::vector<int>* zKeys) {
    images.clear();
    if (zKeys) zKeys->clear();
    time = 0;
    // The command needs a navigator with z-slices. With another kind, or with none, the cast gives
    // null and the callers report that there is no stack.
    auto* nav = dynamic_cast<CSmartNavMultiChan*>(doc.m_navigator.get());
    if (!nav) return false;
    const int frame = nav->GetFrameIndex();
    // The frame index is a position, while the key is the number used in the file's name. The keys
    // of time and z are what the triplets store, because OnUpdateOData later passes them to
    // BuildNameOfKeys to find the file again.
    time = nav->FrameKey(frame);
    for (int j = 0; j < nav->GetViewCount(); ++j) {
        // One name per view of the current frame. images and zKeys grow together, so zKeys[j]
        // belongs to images[j], and OnImport relies on that.
        images.push_back(nav->BuildName(j, frame));
        if (zKeys) zKeys->push_back(nav->SliceKey(j));
    }
    return !images.empty();
}

namespace {

// A loaded mesh that held its file unchanged when the command rewrote that file is read again:
// it then holds the file as written, and counts as saved. False when it held work of its own
// (or the file was not written, or cannot be read): the caller makes the same change in it,
// which a later save keeps.
bool ReloadSavedMesh(objectdata& loaded, const std::string& file, bool written) {
    if (!written || loaded.HasUnsavedChanges() || !loaded.HoldsFile(file)) return false;
    korvo::ScriptedPrompts quiet;
    korvo::Prompts* prompts = loaded.m_prompts;
    // The mesh borrows the local prompts for the read, so a reload shows no message box. Its own
    // prompts have to be put back before returning, since the local object ends with this function
    // and the mesh lives on.
    loaded.m_prompts = &quiet;
    const bool read = loaded.ReadObjectData(file) == 1;
    loaded.m_prompts = prompts;
    return read;
}

}  // namespace

bool CTripleVectorDlg::OnUpdateOData() {
    const std::vector<int> rows = m_tripletTable.SelectedRows();
    if (rows.empty()) {
        Say("No Triplets Selected");
        return false;
    }
    std::set<int> ids;
    // The set reduces the selected rows to distinct ids. Several slices of one triplet are fine,
    // but with two ids the single set of box values would be written to both triplets.
    for (int r : rows) ids.insert(std::atoi(m_tripletTable.Cell(r, 0).c_str()));
    if (ids.size() >= 2) {
        Say(kMultipleIds);
        return false;
    }
    const int id = *ids.begin();
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    auto* nav = doc ? dynamic_cast<CSmartNavMultiChan*>(doc->m_navigator.get()) : nullptr;
    // The same change serves the mesh read from disk and the copies loaded in the document, so the
    // two cannot drift apart. It touches the triplets with this centre id and nothing else in the
    // mesh.
    auto change = [&](objectdata& mesh) {
        for (ZTri& t : mesh.m_triplets)
            if (t.centre == id) {
                t.c12 = m_cellType12, t.c13 = m_cellType13, t.c23 = m_cellType23;
                t.weight = m_weightFactor;
                t.comment = m_commentText;
            }
    };
    std::string problems;
    for (int r : rows) {
        m_tripletTable.SetCell(r, 3, CellTypeName(m_cellType12));
        m_tripletTable.SetCell(r, 4, CellTypeName(m_cellType13));
        m_tripletTable.SetCell(r, 5, CellTypeName(m_cellType23));
        // Without a stack there is no file to find for the row, so the change is confined to the
        // table and the stored triplets, and the message at the end says so.
        if (!nav) continue;
        // The row's z and time are the numbers of its file's name (see SliceImages).
        const int z = static_cast<int>(std::atof(m_tripletTable.Cell(r, 2).c_str()));
        const int time = std::atoi(m_tripletTable.Cell(r, 1).c_str());
        const std::string image = nav->BuildNameOfKeys(z, time);
        const std::string file = image.empty() ? std::string() : doc->GetObjectDataFileName(image);
        objectdata mesh;
        // Its problems are reported once, with the others, at the end.
        korvo::ScriptedPrompts quiet;
        mesh.m_prompts = &quiet;
        // A digitisation that cannot be read is never replaced by an empty or partial one.
        if (file.empty() || mesh.ReadObjectData(file) != 1) {
            problems += "\n" + (file.empty() ? korvo::Format("z-stack %d, time %d: no such image", z, time)
                                             : file + (mesh.LastReadError().empty() ? ": cannot be read"
                                                                                      : ": " + mesh.LastReadError()));
            continue;
        }
        // A partial read is recognised by the wording of the reader's message, here and in
        // OnSolveEquilibra. If that text is changed in the reader, both checks stop matching, and
        // a damaged file would be rewritten without the part that could not be read.
        if (!quiet.Messages().empty() && quiet.Messages().back().find(" was read in part:") != std::string::npos) {
            problems += "\n" + quiet.Messages().back();
            continue;
        }
        change(mesh);
        const bool written = mesh.WriteObjectData(file) == 1;
        if (!written) problems += "\n" + file + ": cannot be written";
        // More than one open entry may refer to the same digitisation, so the whole list is gone
        // through. A file skipped above does not reach this loop, and the loaded meshes for it
        // stay as they were too.
        for (auto& entry : doc->m_entries)
            if (entry && SamePath(entry->m_strObjectDataPath, file) && !ReloadSavedMesh(entry->m_ObjectData, file, written))
                change(entry->m_ObjectData);
    }
    // In memory the whole triplet changes, whichever of its rows were selected. Calculate and
    // Summarize take types, weight and comment from the lowest slice, which may not be among the
    // selected rows.
    for (auto& [z, t] : m_tripletMap[id]) {
        t.c12 = m_cellType12, t.c13 = m_cellType13, t.c23 = m_cellType23;
        t.weight = m_weightFactor;
        t.comment = m_commentText;
    }
    if (!nav) problems += "\nNo open image stack with z-slices: only the table was changed.";
    if (!problems.empty()) Say("Update OData: these digitisations were left as they were:" + problems);
    if (doc) doc->UpdateAllViews();
    return problems.empty();
}

bool CTripleVectorDlg::OnImport() {
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    std::vector<std::string> images;
    std::vector<int> zKeys;
    int time = 0;
    if (!doc || !SliceImages(*doc, images, time, &zKeys)) {
        Say("Import: the active image set has no z-slices (open an image of a z-stack); nothing was imported.");
        return false;
    }
    // Reading and merging are kept apart. The long part fills these two lists, one slot per slice,
    // and touches neither the table nor the records, so a Cancel can return without anything to
    // undo.
    std::vector<std::unique_ptr<objectdata>> meshes(images.size());
    std::vector<std::string> problems(images.size());
    korvo::ScriptedPrompts quiet;
    const bool done = RunLong(doc, "Import", [&](korvo::Progress& progress) {
        progress.SetRange(0, static_cast<int>(images.size()), 1);
        for (std::size_t j = 0; j < images.size(); ++j) {
            if (progress.Cancelled()) return;
            const std::string file = doc->GetObjectDataFileName(images[j]);
            auto mesh = std::make_unique<objectdata>();
            // No message box from the worker: what goes wrong is collected and reported after.
            mesh->m_prompts = &quiet;
            // All slices share one message list, so its length before the read tells which
            // messages are new. Without it, a clean slice would be reported with the message of an
            // earlier one.
            const std::size_t told = quiet.Messages().size();
            // A mesh is kept only after a successful read, and an empty slot marks a slice to pass
            // over in the merge. A failed read that gives neither an error text nor a message is
            // passed over without being named.
            if (mesh->ReadObjectData(file) == 1) meshes[j] = std::move(mesh);
            else if (!mesh->LastReadError().empty()) problems[j] = mesh->LastReadError();
            // A file read in part, or with words read as numbers, is named with what it told.
            if (problems[j].empty() && quiet.Messages().size() > told) problems[j] = quiet.Messages().back();
            progress.Step();
        }
    });
    if (!done) {
        m_lastMessage = "Import cancelled: the table is unchanged.";
        return false;
    }
    TripletServices services;
    services.profile = &m_profile;
    // Triplets saved from a mesh are delivered through this callback into AddTriplet, with the z
    // and time keys of the slice they came from.
    services.sendToTable = [this](const ZTri& t) {
        AddTriplet(t);
        return 1;
    };
    std::string report;
    for (std::size_t j = 0; j < meshes.size(); ++j) {
        if (!problems[j].empty()) report += "\n" + problems[j];
        if (!meshes[j]) continue;
        objectdata& mesh = *meshes[j];
        // The read is over, so the mesh goes back to the dialog's own prompts.
        mesh.m_prompts = &m_prompts;
        if (!mesh.m_triplets.empty()) {
            mesh.m_tripletServices = &services;
            mesh.SaveLastTriplet(zKeys[j], time);
            // services is a local of this call, so the pointer to it is taken out of the mesh as
            // soon as the triplets are saved.
            mesh.m_tripletServices = nullptr;
        }
        // Slices without triplets contribute too: their edges and labelled points can carry an
        // interface on from one slice to another.
        AddInterfaceRecords(mesh);
    }
    // Linking waits until all slices are merged, because records that share a point may come from
    // different slices.
    LinkInterfaceRecords();
    RefillTripletTable();
    if (!report.empty()) Say("Import: these digitisations could not be read and were passed over:" + report);
    return true;
}

void CTripleVectorDlg::OnBrowse() {
    const auto chosen = m_prompts.SaveFile("Summary table", m_tablePath, "CSV Files (*.csv);;All Files (*)");
    if (chosen) {
        m_tablePath = chosen->string();
        // A name typed without an extension gets ".csv". After a cancelled choice the old path
        // stays, and it is stored again below unchanged.
        if (fs::path(m_tablePath).extension().empty()) m_tablePath += ".csv";
    }
    m_profile.WriteString(kSection, "Path", m_tablePath);
}

// --- Files ---

std::string CTripleVectorDlg::FormatSummaryLine(int row) const {
    if (row < 0 || row >= m_summaryTable.RowCount()) return {};
    std::string line = ImagePrefix();
    // The image prefix becomes field 0, so table column c ends up in field c + 1: the weight of
    // column 3 is field 4, and the first interface column, 4, is field 5. ReadRatioTable counts on
    // these positions.
    for (int c = 0; c < 16; ++c) line += "," + m_summaryTable.Cell(row, c);
    return line;
}

bool CTripleVectorDlg::OnExport() {
    m_profile.WriteString(kSection, "Path", m_tablePath);
    if (m_tablePath.empty()) {
        Say("Export: choose the summary file first (Browse).");
        return false;
    }
    // The header is repeated with every export. ReadRatioTable uses it to find where measurements
    // start again after the results of a solve.
    std::vector<std::string> lines{kExportHeader};
    for (int r = 0; r < m_summaryTable.RowCount(); ++r) lines.push_back(FormatSummaryLine(r));
    if (!AppendLines(m_tablePath, lines)) {
        Say("Export: " + m_tablePath + " cannot be written; it is left as it was.");
        return false;
    }
    return true;
}

bool CTripleVectorDlg::OnExport3DVectors() {
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    if (!entry) {
        Say("Export 3D Vectors: no image is open.");
        return false;
    }
    if (m_tripletMap.empty()) {
        SayNothingDone("Export 3D Vectors", "the triplet table holds no triplet", "written");
        return false;
    }
    const double F = m_scaleFactor, xy = m_xySpacing, zs = m_zSpacing;
    // The folder lies beside the one that holds the image: for "/data/exp/C1/a.tif" it is
    // "/data/exp/3DVectors". An error in creating it is not looked at here, since it shows up as
    // files that cannot be written.
    const fs::path folder = fs::path(entry->m_strPath).parent_path().parent_path() / "3DVectors";
    std::error_code ec;
    fs::create_directory(folder, ec);
    std::string failed;
    // The factors stay 1 unless scaling by tension is on, so every arm is then drawn by the scale
    // factor alone.
    double a[3] = {1.0, 1.0, 1.0};
    for (const auto& [id, slices] : m_tripletMap) {
        std::string vertices = "Index,Time,Vertices X,Vertices Y,Vertices Z,Normal X,Normal Y,Normal Z\n";
        std::string triangles = "Triangle 1,Triangle 2,Triangle 3\n";
        int k = 0;
        for (const auto& [z, t] : slices) {
            // Each slice takes six vertices: u to u + 2 are the centre written three times, and u
            // + 3 to u + 5 are the three arm tips. The second slice therefore starts at 6.
            const int u = 6 * k;
            const Vector3& P = t.vectors[0];
            const Vector3 c(xy * P.x, xy * P.y, xy * P.z + zs);
            if (m_scaleByTension)
                for (int i = 0; i < 3; ++i) a[i] = t.vectors[4][i];
            Vector3 tip[3], N[3];
            const Vector3 up(0.0, 0.0, zs);
            for (int i = 0; i < 3; ++i) {
                tip[i] = c + t.vectors[static_cast<std::size_t>(5 + i)] * (a[i] * F);
                // The cross product with the z axis gives a normal that is perpendicular to the
                // arm and lies in the image plane. It is not brought to unit length.
                N[i] = up.Cross(tip[i] - c);
            }
            auto line = [&](int index, const Vector3& p, const Vector3& n) {
                vertices += korvo::Format("%d,%d,%f,%f,%f,%f,%f,%f\n", index, t.time, p.x, p.y, p.z, n.x, n.y, n.z);
            };
            // The centre is repeated once per arm because a vertex carries a single normal and
            // each of the three sheets meeting there needs its own.
            for (int i = 0; i < 3; ++i) line(u + i, c, N[i]);
            for (int i = 0; i < 3; ++i) line(u + 3 + i, tip[i], N[i]);
            if (k > 0) {
                const int v = u;
                // Two triangles per arm join this slice to the one before, and over all slices
                // they form one sheet per arm. For the second slice, v is 6, and arm 0 gives 0,3,6
                // and 3,9,6: old centre, old tip, new centre, then old tip, new tip, new centre.
                // The first slice has nothing to join, so it adds no triangles.
                for (int i = 0; i < 3; ++i) {
                    triangles += korvo::Format("%d,%d,%d\n", v - 6 + i, v - 3 + i, v + i);
                    triangles += korvo::Format("%d,%d,%d\n", v - 3 + i, v + 3 + i, v + i);
                }
            }
            ++k;
        }
        const fs::path vpath = folder / korvo::Format("%d_Vertices.csv", id);
        const fs::path tpath = folder / korvo::Format("%d_Triangles.csv", id);
        // A failed write is noted and the remaining triplets are still exported, so the message at
        // the end can name all the files concerned.
        if (!korvo::WriteFileAtomically(vpath.string(), vertices)) failed += "\n" + vpath.string();
        if (!korvo::WriteFileAtomically(tpath.string(), triangles)) failed += "\n" + tpath.string();
    }
    if (!failed.empty()) {
        Say("Export 3D Vectors: these files could not be written:" + failed);
        return false;
    }
    return true;
}

namespace {

// A field of the summary table as a number: "" when it is one (an empty field is 0), else
// why not. Spaces around the number are allowed; the number must be finite.
std::string ReadTableNumber(const std::string& field, double& value) {
    value = 0.0;
    std::size_t begin = field.find_first_not_of(" \t");
    // An empty or blank field is a valid 0, since the export leaves a cell empty where there is no
    // value of that type.
    if (begin == std::string::npos) return {};
    std::size_t end = field.find_last_not_of(" \t") + 1;
    const char* first = field.c_str() + begin;
    char* stop = nullptr;
    value = std::strtod(first, &stop);
    // The whole field has to be used up, apart from the blanks around it: " 2.5 " passes, while
    // "2.5x" stops at the x and is refused. value then still holds the leading number, and the
    // caller decides what to do with it.
    if (stop != field.c_str() + end) return "\"" + field + "\" is not a number";
    if (!std::isfinite(value)) return "\"" + field + "\" is not a finite number";
    return {};
}

}  // namespace

int CTripleVectorDlg::ReadRatioTable(const std::string& path, std::vector<std::vector<double>>& rows,
                                     std::vector<double>& weights, int& skip, std::string* error,
                                     std::vector<std::string>* warnings) {
    // A named pipe would hold the window until some writer came.
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "summary file"); !refused.empty()) {
        if (error) *error = "the summary file " + refused;
        return -2;
    }
    std::ifstream in(path, std::ios::binary);
    // The results are 1 for a table that was read, -1 for a file that cannot be opened, and -2 for
    // one that is refused, with the reason in error. OnSolve words its message by them.
    if (!in) return -1;
    auto refuse = [&](int lineNumber, const std::string& why) {
        if (error) *error = korvo::Format("%s, line %d: ", path.c_str(), lineNumber) + why;
        // The rows gathered so far are dropped, so a refused file does not leave part of a table
        // with the caller.
        rows.clear();
        weights.clear();
        return -2;
    };
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string header = line;
    const std::vector<std::string> headerFields = Split(line, ',');
    // skip is the number of fields before the first interface value. The fifth header field
    // decides: with "Weight" there the values start at field 5, without it at field 4. The caller
    // also uses it to line up the result rows it appends.
    skip = headerFields.size() >= 5 && headerFields[4] == "Weight" ? 5 : 4;
    // Each "Export" appends a header and its rows; each solve appends its results, from a
    // "Solving System" line to the next header. Every exported row is read, none of the
    // results: they are not measurements.
    bool inResults = false;
    bool lastWasEmpty = false;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "Solving System") {
            // The empty line that leads into the results belongs to them.
            if (!inResults && lastWasEmpty && !rows.empty()) {
                // The empty line written before "Solving System" has by now been stored as a row
                // of zeros. It is taken out again, and its weight with it, so that it does not
                // come back as an extra row in the next results.
                rows.pop_back();
                weights.pop_back();
            }
            inResults = true;
            continue;
        }
        const std::vector<std::string> fields = Split(line, ',');
        // A header counts either as a repeat of the first line or by its first two fields, so a
        // block with another layout is still recognised. It is then compared with the first:
        // values shifted by one column would otherwise be added to the wrong interface types.
        if ((!header.empty() && line == header) || (fields.size() >= 2 && fields[0] == "Test" && fields[1] == "Triplet")) {
            const int again = fields.size() >= 5 && fields[4] == "Weight" ? 5 : 4;
            if (again != skip)
                return refuse(lineNumber, "this header has " + std::string(again == 5 ? "a" : "no") +
                                              " \"Weight\" column and the first has " +
                                              (skip == 5 ? "one" : "none") + "; the blocks cannot be read as one table");
            inResults = false;
            lastWasEmpty = false;
            continue;
        }
        if (inResults) continue;
        lastWasEmpty = line.empty();
        // Fields missing at the end of a short line stay 0, which means no value of that type.
        std::vector<double> row(11, 0.0);
        double weight = 1.0;
        const auto warn = [&](const std::string& what) {
            if (warnings) warnings->push_back(korvo::Format("%s, line %d: ", path.c_str(), lineNumber) + what);
        };
        if (skip == 5 && fields.size() >= 5) {
            // The solve does not use the weights: one that is no number is read as the leading
            // number it starts with (0 when none) and named, and the file is still solved. A
            // negative weight is read as it stands ("Weight Factor" writes any number given).
            if (std::string why = ReadTableNumber(fields[4], weight); !why.empty()) {
                weight = std::atof(fields[4].c_str());
                if (!std::isfinite(weight)) weight = 0.0;   // "nan", "inf": no number to keep
                warn("the weight " + why + korvo::Format(": read as %g (the solve does not use it)", weight));
            }
        }
        // At most 11 values are taken, one per interface type, so with a weight column these are
        // fields 5 to 15. A comment in field 16 is not read.
        for (std::size_t i = 0; i < 11 && static_cast<std::size_t>(skip) + i < fields.size(); ++i) {
            const std::string& field = fields[static_cast<std::size_t>(skip) + i];
            const int column = skip + 1 + static_cast<int>(i);
            if (std::string why = ReadTableNumber(field, row[i]); !why.empty()) {
                // A value that is no number is read as the leading number it starts with; with
                // none it is 0, the row has no value of that type. One that is no finite number
                // would make every ratio of its row, and so every tension, no number.
                row[i] = std::atof(field.c_str());
                if (!std::isfinite(row[i]))
                    return refuse(lineNumber, korvo::Format("the value of column %d ", column) + why +
                                                  " (it would make every ratio of its row no number)");
                warn(korvo::Format("the value of column %d ", column) + why +
                     (row[i] == 0.0 ? std::string(": read as 0, no value of that type")
                                    : korvo::Format(": read as %g", row[i])));
            }
        }
        weights.push_back(weight);
        rows.push_back(row);
    }
    return 1;
}

bool CTripleVectorDlg::OnSolve() {
    std::vector<std::vector<double>> rows;
    std::vector<double> weights;
    int s = 4;
    std::string why;
    std::vector<std::string> warnings;
    // An empty path is treated like a file that cannot be opened, without trying to read it.
    const int read = m_tablePath.empty() ? -1 : ReadRatioTable(m_tablePath, rows, weights, s, &why, &warnings);
    if (read != 1) {
        SayFailure(read == -2 ? "Solve: " + why + "; nothing was solved."
                       : "Solve: the summary file \"" + m_tablePath + "\" cannot be read; nothing was solved.");
        return false;
    }
    std::vector<int> counts;
    std::map<int, int> compact;   // position -> compact index
    std::vector<int> position;    // compact index -> position
    // A zero means no value, so the count tells how many interface types the row measured and with
    // that whether it holds any ratio at all.
    for (const auto& row : rows) {
        int count = 0;
        for (int c = 0; c < 11; ++c)
            if (row[static_cast<std::size_t>(c)] != 0.0) ++count;
        counts.push_back(count);
    }
    for (int c = 0; c < 11; ++c)
        for (const auto& row : rows)
            if (row[static_cast<std::size_t>(c)] != 0.0) {
                // Types without a value in any row get no unknown, as they would add an empty row
                // and column to the system. With values in columns 0, 3 and 7, position is {0, 3,
                // 7}, and compact maps 7 to 2. The break keeps a column from being entered twice.
                compact[c] = static_cast<int>(position.size());
                position.push_back(c);
                break;
            }
    const int k = static_cast<int>(position.size());
    if (k == 0) {
        SayFailure("Solve: " + m_tablePath + " holds no interface values; nothing was solved.");
        return false;
    }
    Matrix N(k, k), b(k, 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A ratio takes at least two values, and a triplet has three interfaces. Rows outside that
        // range add nothing to the system, though their columns still have an unknown.
        if (counts[r] < 2 || counts[r] > 3) continue;
        std::vector<int> at;
        for (int c = 0; c < 11; ++c)
            if (rows[r][static_cast<std::size_t>(c)] != 0.0) at.push_back(c);
        // These are the normal equations of a least-squares fit to the logarithms of the ratios.
        // Each ordered pair asks for y(p) - y(q) = ln(xq / xp), which makes y the negative
        // logarithm of the tension. A row with 2 at p and 1 at q asks for -0.693, and so for a
        // tension at p twice that at q. Taking both orders of a pair keeps N symmetric.
        for (int p : at)
            for (int q : at) {
                if (p == q) continue;
                const int ip = compact[p], iq = compact[q];
                N(ip, ip) += 1.0;
                N(ip, iq) -= 1.0;
                b(ip, 0) += std::log(rows[r][static_cast<std::size_t>(q)] / rows[r][static_cast<std::size_t>(p)]);
            }
    }
    std::vector<double> rel(11, 0.0);
    try {
        // Ratios leave the common scale open: adding a constant to all of y changes no equation,
        // and each row of N sums to zero. N is therefore singular and has no plain inverse; the
        // pseudoinverse picks the smallest of the possible solutions.
        const Matrix y = pseudoinverse(N) * b;
        if (y.cols() != 1) MatrixLibError::Raise(2, "Vector(Matrix)");
        y.print();
        // Tensions are given relative to the first type that has values, which removes the open
        // scale and makes that type exactly 1. Types without values keep 0 in rel.
        const double t0 = 1.0 / std::exp(y(0, 0));
        for (int i = 0; i < k; ++i) {
            const double ti = 1.0 / std::exp(y(i, 0));
            rel[static_cast<std::size_t>(position[static_cast<std::size_t>(i)])] = ti / t0;
        }
    } catch (const MatrixLibError& e) {
        SayFailure("Solve: the ratio system cannot be solved (" + e.routine() + ": " + e.message() + "); nothing was written.");
        return false;
    }
    // The check comes before anything is appended, so a fit that went wrong leaves the summary
    // file as it is. The logarithm of a negative ratio, for one, would arrive here as no number.
    for (double r : rel)
        if (!std::isfinite(r)) {
            SayFailure("Solve: the ratio system gives no finite tensions (a value of the table is negative or too large); "
                "nothing was written.");
            return false;
        }
    // Rescale every row with at least two values to the fitted tensions.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (counts[r] < 2) continue;
        std::vector<int> at;
        for (int c = 0; c < 11; ++c)
            if (rows[r][static_cast<std::size_t>(c)] != 0.0) at.push_back(c);
        auto pair = [&](int a, int b2) {
            const double xa = rows[r][static_cast<std::size_t>(a)], xb = rows[r][static_cast<std::size_t>(b2)];
            // This is the factor that brings two measured values closest to the fitted level: the
            // inverse of their mean size in units of the fitted tensions. With fitted 1 and 0.5
            // and measured 4 and 2, both are 4 units, the factor is 0.25, and the row becomes 1
            // and 0.5.
            return 2.0 / (xa / rel[static_cast<std::size_t>(a)] + xb / rel[static_cast<std::size_t>(b2)]);
        };
        double f = 1.0;
        if (at.size() == 2) f = pair(at[0], at[1]);
        else if (at.size() == 3) f = (pair(at[0], at[1]) + pair(at[0], at[2]) + pair(at[1], at[2])) / 3.0;
        const double r0 = rel[static_cast<std::size_t>(position[0])];
        for (int c : at) rows[r][static_cast<std::size_t>(c)] = f * rows[r][static_cast<std::size_t>(c)] / r0;
    }
    std::vector<std::string> value(16), stdev(16);
    value[0] = "Value";
    stdev[0] = "Stdev";
    const EngineUtil util;
    for (int i = 0; i < k; ++i) {
        const int c = position[static_cast<std::size_t>(i)];
        std::vector<double> present;
        // The spread is taken after the rescaling, so it shows how far the rows disagree about the
        // ratios and not that they were measured at different levels. Zeros are left out, as they
        // stand for missing values.
        for (const auto& row : rows)
            if (row[static_cast<std::size_t>(c)] != 0.0) present.push_back(row[static_cast<std::size_t>(c)]);
        double mean = 0.0, sd = 0.0;
        util.MeanStdDev(present, mean, sd);
        const std::size_t field = static_cast<std::size_t>(s + c);
        if (field < 16) {
            // The line shows the fitted tension relative to the first type, not the mean of the
            // rows, which is computed alongside the spread but not written.
            value[field] = korvo::Format("%.2f", rel[static_cast<std::size_t>(c)] / rel[static_cast<std::size_t>(position[0])]);
            stdev[field] = korvo::Format("%.2f", sd);
        }
    }
    auto joined = [](const std::vector<std::string>& fields) {
        std::string line;
        for (const std::string& f : fields) line += f + ",";
        return line;
    };
    // The marker line is what ReadRatioTable looks for to skip results, so a file can be solved
    // again after more exports. Its text and the empty line before it must match what is tested
    // there.
    std::vector<std::string> lines{"\nSolving System", joined(value), joined(stdev), ""};
    for (const auto& row : rows) {
        // The leading commas leave the first s fields empty, so the rescaled values stand under
        // the same headers as the measured ones. A zero is written as an empty field, which reads
        // back as no value.
        std::string line(static_cast<std::size_t>(s), ',');
        for (double v : row) line += v == 0.0 ? std::string(",") : korvo::Format("%f,", v);
        lines.push_back(line);
    }
    if (!AppendLines(m_tablePath, lines)) {
        SayFailure("Solve: " + m_tablePath + " cannot be written; it is left as it was.");
        return false;
    }
    if (!warnings.empty()) {
        std::string told = "Solve: solved, but these fields of the summary file hold no number:";
        // At most ten fields are named, and the rest are given as a number, which keeps the
        // message box to a readable size.
        for (std::size_t k = 0; k < warnings.size() && k < 10; ++k) told += "\n" + warnings[k];
        if (warnings.size() > 10) told += korvo::Format("\nand %zu more", warnings.size() - 10);
        m_lastMessage = told;
        m_prompts.Warn(told);
    }
    return true;
}

// --- Interface records ---

int CTripleVectorDlg::NextRecordKey() const { return m_interfaces.empty() ? 10 : m_interfaces.rbegin()->first + 1; }

int CTripleVectorDlg::FindRecordByPoints(int a, int b) const {
    for (const auto& [key, r] : m_interfaces)
        if ((r.node1 == a && r.node2 == b) || (r.node1 == b && r.node2 == a)) return key;
    return 0;
}

bool CTripleVectorDlg::FindRecordOfPoint(int point, int* key) const {
    for (const auto& [k, r] : m_interfaces)
        if (r.node1 == point || r.node2 == point) {
            const auto link = m_interfaceLinks.find(k);
            // The linked record is handed out in place of the point's own, so arm points that are
            // joined through other slices lead to a shared record. One link is followed, not a
            // chain. When no record has the point, key is left untouched and the caller has to set
            // it.
            if (key) *key = link != m_interfaceLinks.end() ? link->second : k;
            return true;
        }
    return false;
}

void CTripleVectorDlg::AddInterfaceRecords(const objectdata& mesh) {
    for (const auto& [id, edge] : mesh.m_edges) {
        // An edge id that is already recorded keeps its first record, so for an edge present in
        // several slices the first slice read decides its label and length.
        if (m_interfaces.count(id)) continue;
        const ZPoint* p1 = mesh.FindPoint(edge.first);
        const ZPoint* p2 = mesh.FindPoint(edge.second);
        InterfaceRecord r;
        r.id = id;
        r.node1 = edge.first;
        r.node2 = edge.second;
        // A digitised edge stands for the interface its labelled end points name: both ends
        // with one label, or one labelled end and one plain point; otherwise no known pair of
        // cells (0), which keeps a junction using it out of the solve.
        r.uniqueId = 0;
        if (p1 && p2) {
            const int h1 = p1->home, h2 = p2->home;
            // A home of 1 marks a plain point. Labels 1002 and 1002 give 1002, 1002 and 1 also
            // give 1002, while 1002 and 2003, or 1 and 1, leave 0.
            if (h1 == h2 && h1 != 1) r.uniqueId = h1;
            else if (h1 != 1 && h2 == 1) r.uniqueId = h1;
            else if (h2 != 1 && h1 == 1) r.uniqueId = h2;
            r.direction = Vector3(static_cast<double>(p2->x) - p1->x, static_cast<double>(p2->y) - p1->y, 0.0);
            r.length = r.direction.Length();
        }
        m_interfaces[id] = r;
    }
    // The points of each label in ascending id order, and the point pairs that have a record:
    // the same walk as over every pair of points, without its square cost on large meshes.
    std::map<int, std::vector<int>> byLabel;
    for (const auto& [id, p] : mesh.m_points)
        if (p.home != 1) byLabel[p.home].push_back(id);
    std::set<std::pair<int, int>> joined;
    for (const auto& [key, r] : m_interfaces) joined.emplace(std::min(r.node1, r.node2), std::max(r.node1, r.node2));
    for (const auto& [id, p] : mesh.m_points) {
        const int h = p.home;
        if (h == 1) continue;
        // emplace keeps a label that is already there, so the first slice that labels a point
        // decides. BuildJunctions reads this map for arm points that no record mentions.
        m_pointLabels.emplace(id, h);
        const std::vector<int>& group = byLabel[h];
        // Starting above the point's own id visits each pair once: a group of 11, 21 and 35 gives
        // 11-21, 11-35 and 21-35.
        for (auto q = std::upper_bound(group.begin(), group.end(), id); q != group.end(); ++q) {
            // The set already holds the pairs of all earlier records with the smaller id first, so
            // a pair joined by a digitised edge or by an earlier slice gets no second record. The
            // insertion marks the new pair at the same time.
            if (!joined.emplace(id, *q).second) continue;
            InterfaceRecord r;
            // The key is one above the highest in use, so it cannot replace an existing record.
            // The record has to be stored before the next key is asked for, or two would receive
            // the same one.
            r.id = NextRecordKey();
            r.node1 = id;
            r.node2 = *q;
            r.uniqueId = h;
            m_interfaces[r.id] = r;
        }
    }
}

void CTripleVectorDlg::LinkInterfaceRecords() {
    // Every record points to the lowest-keyed other record with which it shares a point that
    // is not a triplet centre (an existing link stays).
    std::map<int, std::vector<int>> recordsOfPoint;
    for (const auto& [key, r] : m_interfaces)
        for (int node : {r.node1, r.node2})
            if (node % 10 != 0) recordsOfPoint[node].push_back(key);
    for (const auto& [ka, a] : m_interfaces)
        for (int node : {a.node1, a.node2}) {
            if (node % 10 == 0) continue;
            for (int kb : recordsOfPoint[node])
                if (kb != ka) m_interfaceLinks.emplace(kb, ka);
        }
}

void CTripleVectorDlg::WriteJunctionTensions(objectdata& mesh, const std::map<int, InterfaceRecord>& solved) const {
    for (const auto& [centre, junction] : m_junctions)
        for (std::size_t k = 0; k < junction.interfaces.size() && k < 3; ++k) {
            // The lookup works by cell-pair key, so the junctions must have had their record keys
            // replaced first, as OnSolveEquilibra does before solving. Before that step, the
            // numbers in interfaces mean something else.
            const auto s = solved.find(junction.interfaces[k]);
            if (s == solved.end()) continue;
            // A tension the junctions leave free is written as unset (-1), which the arms
            // and the drawing pass over.
            const double tension = s->second.determined ? s->second.tension : -1.0;
            // k is both the arm's place in the junction and the component of vectors[4], which
            // keeps each tension with its own arm when ScaleArmsByTension reads it.
            for (ZTri& t : mesh.m_triplets)
                if (t.centre == centre) t.vectors[4][static_cast<int>(k)] = tension;
        }
}

int CTripleVectorDlg::ScaleArmsByTension(objectdata& mesh, double scale) {
    int kept = 0;
    for (const ZTri& t : mesh.m_triplets) {
        const ZPoint* c = mesh.FindPoint(t.centre);
        if (!c) continue;
        const int arms[3] = {t.arm1, t.arm2, t.arm3};
        for (int k = 0; k < 3; ++k) {
            const double T = t.vectors[4][k];
            ZPoint* a = mesh.FindPoint(arms[k]);
            // Written as a negation, the test also passes over a tension that is no number. The -1
            // for an unset tension and values up to 0.1 leave the arm point where it is.
            if (!a || !(T > 0.1)) continue;
            Vector3 d(static_cast<double>(a->x) - c->x, static_cast<double>(a->y) - c->y, 0.0);
            d.Normalize();
            // The arm keeps its direction and takes its length from the tension: 1.2 with a scale
            // of 10 puts the point 12 pixels from the centre. The old length has no influence, so
            // applying the same tension again gives the same point, apart from rounding.
            const double x = c->x + d.x * T * scale, y = c->y + d.y * T * scale;
            // A point beyond single precision would be written as "inf", which no reader takes
            // back: the arm keeps its point.
            if (!(std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX)) {
                // The negated comparison also catches a position that is no number. The arm is
                // counted so that the caller can report it.
                ++kept;
                continue;
            }
            a->x = static_cast<float>(x);
            a->y = static_cast<float>(y);
            a->value = T;
        }
    }
    return kept;
}

std::string CTripleVectorDlg::SliceModelPath(const std::string& imagePath) {
    const std::string name = korvo::PathFileName(imagePath);
    // The search covers the file name alone, so a folder containing "_C1" is not touched.
    // "/d/emb_C1_Z02.tif" gives "/d/emb_C2_Z02.txt". A name lacking either part gives an empty
    // path, which the caller takes as no model for this slice.
    const std::size_t c1 = name.find("_C1"), tif = name.find(".tif");
    if (c1 == std::string::npos || tif == std::string::npos) return {};
    std::string model = name;
    model.replace(c1, 3, "_C2");
    model.replace(model.find(".tif"), 4, ".txt");
    return imagePath.substr(0, imagePath.size() - name.size()) + model;
}

int CTripleVectorDlg::CellPairKey(int a, int b) {
    // The smaller id goes into the thousands, so the order of the cells does not matter: 12 and 5
    // both ways give 5012. Outside counts as 0, so cell 12 at the border gives 12. The scheme
    // holds for cell ids below 1000.
    if (a >= kOutside) a = 0;
    if (b >= kOutside) b = 0;
    return std::min(a, b) * 1000 + std::max(a, b);
}

void CTripleVectorDlg::SplitCellPairKey(int key, int& first, int& second) {
    // The larger id comes back first: 5012 gives 12 and 5. A key below 1000 has no second cell, so
    // 12 gives 12 and outside.
    first = key % 1000;
    second = key / 1000;
    if (second == 0) second = kOutside;
}

int CTripleVectorDlg::BuildJunctions(const objectdata* currentMesh, std::string* refusal) {
    m_junctions.clear();
    m_tripletsConsidered = 0;
    m_tripletsOfOtherCells = 0;
    for (const auto& [id, slices] : m_tripletMap) {
        if (m_selectedOnly) {
            // The selection is read from the current image's mesh by the centre's id, so a triplet
            // that is absent from this slice counts as not selected.
            const ZPoint* p = currentMesh ? currentMesh->FindPoint(id) : nullptr;
            if (!p || !p->selected) continue;
        }
        // Counted after the selection test, so the caller can tell "nothing was selected" from
        // "triplets were looked at but none could be used".
        ++m_tripletsConsidered;
        const int n = static_cast<int>(slices.size());
        // The arms are taken from the middle third of the slices, rounded. Nine slices give lo 3
        // and hi 6, so slices 3, 4 and 5. With two slices both bounds round to 1, and hi is raised
        // so that at least one slice is used.
        const int lo = static_cast<int>(std::floor(n * 0.3333333432674408 + 0.5));
        int hi = static_cast<int>(std::floor(n * 0.6666666865348816 + 0.5));
        if (hi == lo) hi = lo + 1;
        Vector3 sums[3];
        int keys[3] = {0, 0, 0};
        int w = 0;
        bool first = true;
        for (const auto& [z, t] : slices) {
            if (w >= lo && w < hi) {
                // The arm directions of the middle slices are added up and brought to unit length
                // further down, which gives their mean direction.
                for (int k = 0; k < 3; ++k) sums[k] += t.vectors[static_cast<std::size_t>(5 + k)];
                // Arm points are named by id, which is the same in each slice, so looking up their
                // records once per triplet is enough.
                if (first) {
                    for (int k = 0; k < 3; ++k) {
                        const int point = id + k + 1;
                        if (FindRecordOfPoint(point, &keys[k])) continue;
                        InterfaceRecord r;
                        r.id = NextRecordKey();
                        r.node1 = id;
                        r.node2 = point;
                        // An arm point without a label gets 0 here. SplitCellPairKey reads 0 as
                        // touching the outside, and the junction is dropped below.
                        r.uniqueId = m_pointLabels[point];
                        m_interfaces[r.id] = r;
                        keys[k] = r.id;
                    }
                    first = false;
                }
            }
            ++w;
        }
        JunctionRecord junction;
        junction.centre = id;
        bool dropped = false;
        std::vector<int> cells;
        for (int k = 0; k < 3; ++k) {
            sums[k].Normalize();
            int c1 = 0, c2 = 0;
            const int label = m_interfaces[keys[k]].uniqueId;
            // A key of a cell id of 1000 or above no longer splits into its two cells.
            if (label < 0 || label >= 1000000 || (label / 1000 > label % 1000)) {
                if (refusal)
                    *refusal = korvo::Format("arm point %d of triplet %d carries the interface key %d, which holds a "
                                             "cell id of 1000 or above",
                                             id + k + 1, id, label);
                // Clearing the list keeps junctions built before the refusal from being solved.
                // The -1 is distinct from 0, which means that no triplet was usable.
                m_junctions.clear();
                return -1;
            }
            SplitCellPairKey(label, c1, c2);
            // One arm on the outside is enough to drop the whole junction.
            if (c2 == kOutside) dropped = true;
            cells.push_back(c1);
            cells.push_back(c2);
            junction.interfaces.push_back(keys[k]);
            junction.directions.push_back(sums[k]);
        }
        // The cell filter is applied to junctions that are otherwise usable, so
        // m_tripletsOfOtherCells counts those lost to the filter alone. The caller words its
        // message by that.
        if (!dropped && m_solveOnlyCell && std::find(cells.begin(), cells.end(), m_onlyCellId) == cells.end()) {
            dropped = true;
            ++m_tripletsOfOtherCells;
        }
        if (!dropped) m_junctions[id] = junction;
    }
    return static_cast<int>(m_junctions.size());
}

int CTripleVectorDlg::WriteModelTensions(CMekonData& model, const std::map<int, InterfaceRecord>& solved,
                                         std::string* refusal) {
    // All edges are checked before the reset below, so a refused model is returned unchanged.
    for (auto& [eid, edge] : model.m_Edges) {
        auto* e2 = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e2) continue;
        const auto bigCell = [](int id) { return id >= 1000 && id < kOutside; };
        if (bigCell(e2->m_Cell1) || bigCell(e2->m_Cell2)) {
            if (refusal)
                *refusal = korvo::Format("edge %d lies between cells %d and %d; cell ids of 1000 and above cannot be "
                                         "told apart in interface keys",
                                         eid, e2->m_Cell1, e2->m_Cell2);
            return -1;
        }
    }
    model.ResetSpecialValues(false);
    int set = 0;
    for (auto& [eid, edge] : model.m_Edges) {
        auto* e2 = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e2) continue;
        // solved has to be keyed by cell pair, and the key is built from the edge's two cells in
        // the same way as the labels, whatever their order.
        const auto found = solved.find(CellPairKey(e2->m_Cell1, e2->m_Cell2));
        // A tension the junctions leave free keeps the reset's 0: no inferred tension.
        if (found == solved.end() || !found->second.determined) continue;
        // Tensions beyond 10000 are failed fits; the drawing would be swamped by them.
        e2->m_Special1 = found->second.tension > 10000 ? 0.0 : found->second.tension;
        ++set;
    }
    return set;
}

bool CTripleVectorDlg::OnSolveEquilibra() {
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    const CImageEntry* current = doc ? doc->GetCurrentEntry() : nullptr;
    std::vector<std::string> images;
    int time = 0;
    if (!current || !SliceImages(*doc, images, time)) {
        Say("Solve Equilibra: the active image set has no z-slices (open an image of a z-stack); nothing was solved.");
        return false;
    }
    // Cell-pair keys hold cell ids below 1000 only; a larger id would merge interfaces.
    auto bigCell = [](int id) { return id >= 1000 && id < kOutside; };
    if (m_excludeFace && (bigCell(m_faceCell1) || bigCell(m_faceCell2))) {
        Say(korvo::Format("Solve Equilibra: cell ids of 1000 and above (%d, %d) cannot be told apart in interface keys; "
                          "nothing was solved.",
                          m_faceCell1, m_faceCell2));
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string refused;
    // The junctions are rebuilt on each solve, since the loop further down replaces the record
    // keys inside them and they cannot be used twice.
    if (BuildJunctions(&current->m_ObjectData, &refused) < 0) {
        Say("Solve Equilibra: " + refused + "; nothing was solved.");
        return false;
    }
    // The three tests for an empty list go from the most specific reason to the general one. In
    // another order the last message would hide that an option had left nothing to solve.
    if (m_junctions.empty() && m_selectedOnly && m_tripletsConsidered == 0 && !m_tripletMap.empty()) {
        Say("Solve Equilibra: \"Selected Only\" is set and no triplet's centre point is selected in the current "
            "image; nothing was solved.");
        return false;
    }
    if (m_junctions.empty() && m_tripletsOfOtherCells > 0) {
        Say(korvo::Format("Solve Equilibra: \"Solve Only Cell\" is set and no junction touches cell %d (no triplet "
                          "with three labelled arms inside the tissue has it among its cells); nothing was solved.",
                          m_onlyCellId));
        return false;
    }
    if (m_junctions.empty()) {
        Say("Solve Equilibra: no triplet has three labelled arms inside the tissue (in the middle of its slices); "
            "nothing was solved.");
        return false;
    }
    std::map<int, InterfaceRecord> solved;
    for (auto& [id, junction] : m_junctions)
        for (int& key : junction.interfaces) {
            const InterfaceRecord& r = m_interfaces[key];
            key = r.uniqueId;
            if (solved.count(key)) continue;
            InterfaceRecord s;
            s.id = s.uniqueId = key;
            s.node1 = r.node1;
            s.node2 = r.node2;
            solved[key] = s;
        }
    EquilibraOptions options;
    options.m_ConditionNumbers = options.m_StandardErrors = options.m_Residuals = true;
    options.m_RaggedEdgeConstraints = m_raggedConstraints;
    options.m_RaggedEdgeMode = m_excludeFace ? 2 : 0;
    // Built like the labels, so the two face cells may be given in either order.
    options.m_RaggedEdgeGroupID = CellPairKey(m_faceCell1, m_faceCell2);
    const fs::path resultFile = fs::path(current->m_strPath).parent_path() / "Equilibra_Output.csv";
    // The result is written beside it first and put in place with the write-back, so a
    // Cancel before the write-back leaves every file as it was.
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(resultFile.string());
    if (!replacement) {
        Say("Solve Equilibra: " + replacement.error + "; no file was changed.");
        return false;
    }
    const std::string pending = replacement.temporary;
    options.m_OutputFileName = pending;

    // Holds the changed mesh and model of a slice in memory until all slices are prepared. Nothing
    // is written to them on disk before that, which is what makes a late refusal or a Cancel
    // possible.
    struct Slice {
        std::string file, model;
        std::unique_ptr<objectdata> mesh;
        std::unique_ptr<CMekonData> engineModel;
        bool written = false;   // the digitisation file holds the solve
    };
    std::vector<Slice> slices(images.size());
    std::string failure, problems, refusal, undetermined;
    int unscaled = 0;   // arm points left where they were: scaled beyond single precision
    double solveSeconds = 0.0, writeSeconds = 0.0;
    const double buildSeconds = Seconds(started);
    korvo::ScriptedPrompts quiet;
    const bool done = RunLong(doc, "Solve Equilibra", [&](korvo::Progress& progress) {
        // One step for the solve and one for each slice.
        progress.SetRange(0, static_cast<int>(images.size()) + 1, 1);
        const auto solveStart = std::chrono::steady_clock::now();
        // A failed solve leaves its text in failure and ends the work here, before any slice is
        // read. The text is reported after RunLong returns.
        if (InferForces3D(m_junctions, solved, options, &failure, &undetermined) != 1) return;
        solveSeconds = Seconds(solveStart);
        progress.Step();
        const auto writeStart = std::chrono::steady_clock::now();
        for (std::size_t j = 0; j < images.size(); ++j) {
            if (progress.Cancelled()) return;
            Slice& s = slices[j];
            s.file = doc->GetObjectDataFileName(images[j]);
            auto mesh = std::make_unique<objectdata>();
            // No message box from the worker: what goes wrong is collected and reported after.
            mesh->m_prompts = &quiet;
            const std::size_t told = quiet.Messages().size();
            const bool read = mesh->ReadObjectData(s.file) == 1;
            // A file read in part is named and kept as it is: what it holds past its damage
            // would be lost under the tensions written.
            if (read && quiet.Messages().size() > told && quiet.Messages().back().find(" was read in part:") != std::string::npos) {
                problems += "\n" + quiet.Messages().back();
            } else if (read) {
                // The tensions go in before the scaling, because ScaleArmsByTension takes its
                // lengths from the values stored in the triplets.
                WriteJunctionTensions(*mesh, solved);
                unscaled += ScaleArmsByTension(*mesh, m_scaleFactor);
                s.mesh = std::move(mesh);
            } else {
                problems += "\n" + s.file + (mesh->LastReadError().empty() ? ": cannot be read" : ": " + mesh->LastReadError());
            }
            s.model = SliceModelPath(images[j]);
            std::error_code ec;
            if (!s.model.empty() && fs::exists(s.model, ec)) {
                auto model = std::make_unique<CMekonData>(s.model);
                if (model->LoadModel(false) == 0) {
                    problems += "\n" + s.model + ": " + model->LastError();
                } else {
                    // The save writes the model only: no row of its history table.
                    model->m_HistoryRow = false;
                    std::string refused;
                    if (WriteModelTensions(*model, solved, &refused) < 0) {
                        // A cell id that is too large in one model ends the whole run, even if
                        // earlier slices are ready. As the writing starts after this loop, their
                        // files are still untouched.
                        refusal = s.model + ": " + refused;
                        return;
                    }
                    s.engineModel = std::move(model);
                }
            }
            progress.Step();
        }
        if (progress.Cancelled()) return;
        // From here on the files change: no Cancel is taken.
        for (Slice& s : slices) {
            if (s.mesh) {
                s.written = s.mesh->WriteObjectData(s.file) == 1;
                if (!s.written) problems += "\n" + s.file + ": cannot be written";
            }
            // Read back before it replaces the slice's model: one the reader would refuse is
            // named with the reason and its file left as it was.
            std::string error;
            if (s.engineModel && WriteLoadableModelFile(*s.engineModel, s.model, false, &error) != 1)
                problems += "\n" + s.model + ": " + error;
        }
        std::error_code ec;
        // The finished result takes its place last, once the slices have been dealt with.
        if (!korvo::FinishFileReplacement(replacement, ec)) problems += "\n" + resultFile.string() + ": " + ec.message();
        writeSeconds = Seconds(writeStart);
    });
    std::error_code ec;
    // Removes the temporary result after a Cancel, a refusal or a failed solve. The error code is
    // not looked at, because after a successful replacement there may be nothing left to remove.
    fs::remove(pending, ec);
    m_solveSeconds = buildSeconds + solveSeconds;
    m_writeBackSeconds = writeSeconds;
    // Failure and refusal are reported before the Cancel test, since RunLong returns true for both
    // as long as no Cancel was asked for.
    if (!failure.empty()) {
        Say("Solve Equilibra: " + failure + "; no file was changed.");
        return false;
    }
    if (!refusal.empty()) {
        Say("Solve Equilibra: " + refusal + "; no file was changed.");
        return false;
    }
    if (!done) {
        m_lastMessage = "Solve Equilibra cancelled: no file was changed.";
        return false;
    }
    m_lastResultFile = resultFile.string();
    // Meshes loaded in the document get the same change, so a later save keeps it.
    for (auto& entry : doc->m_entries) {
        if (!entry) continue;
        // A loaded mesh that cannot simply be reloaded gets the change directly, in the same order
        // as the file's copy. Slices without a mesh were not read in full, and their loaded copies
        // are left alone as well.
        for (const Slice& s : slices)
            if (s.mesh && SamePath(entry->m_strObjectDataPath, s.file) &&
                !ReloadSavedMesh(entry->m_ObjectData, s.file, s.written)) {
                WriteJunctionTensions(entry->m_ObjectData, solved);
                ScaleArmsByTension(entry->m_ObjectData, m_scaleFactor);
            }
    }
    doc->UpdateAllViews();
    // Tensions the junctions leave free are in the result file, marked; the arms and model
    // edges of those interfaces are left unset.
    std::string free =
        undetermined.empty() ? std::string() : "\n" + undetermined + " Their arms and model edges are left unset.";
    if (unscaled > 0)
        free += korvo::Format("\n%d arm points were left where they were: their tension times the Scale Factor (%g) "
                              "lies beyond single precision.",
                              unscaled, m_scaleFactor);
    // The call returns false here although the solve succeeded and its result path is already
    // stored, so a caller should not take false to mean that nothing was written.
    if (!problems.empty()) {
        Say("Solve Equilibra: solved into " + m_lastResultFile + ", but these files were left as they were:" + problems +
            free);
        return false;
    }
    if (!free.empty()) Say("Solve Equilibra: solved into " + m_lastResultFile + "." + free);
    return true;
}
