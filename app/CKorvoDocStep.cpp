// Stepping a document through its image set: the navigator's neighbouring file in
// navigation mode, the entry list or the T-by-P grid of a file set in list mode.

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/SaveAs.h"
#include "digitizing/CImageEntry.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace {

// Distance of two T values on a circle of 360.
int CircularDistance(int t1, int t2) {
    const int d = std::abs(t1 - t2);
    return d <= 180 ? d : 360 - d;
}

int IndexOf(const std::vector<int>& values, int value) {
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

}  // namespace

void CKorvoDoc::MakeCurrent(int index) {
    m_currentIndex = index;
    if (const CImageEntry* entry = GetCurrentEntry()) SetTitle(entry->m_strName);
}

void CKorvoDoc::Step(int kind) {
    m_stepRefused = false;
    if (kind < CKorvoApp::kPrevImage || kind > CKorvoApp::kNextColumn) return;
    // Work on the current image runs on another thread (a slideshow or a linked view may tick
    // meanwhile): the entries stay as they are until it ends.
    if (m_imageWorkRunning) return;
    if (m_navigationOn && m_navigator) {
        NavigationStep(kind);
        return;
    }
    switch (kind) {
        case CKorvoApp::kPrevImage: ListStep(-1); break;
        case CKorvoApp::kNextImage: ListStep(+1); break;
        case CKorvoApp::kNextRow: RowStep(+1); break;
        case CKorvoApp::kPrevRow: RowStep(-1); break;
        case CKorvoApp::kPrevColumn: ColumnStep(-1, CKorvoApp::kPrevImage); break;
        case CKorvoApp::kNextColumn: ColumnStep(+1, CKorvoApp::kNextImage); break;
    }
}

void CKorvoDoc::StepPrevImage() { Step(CKorvoApp::kPrevImage); }
void CKorvoDoc::StepNextImage() { Step(CKorvoApp::kNextImage); }
void CKorvoDoc::StepNextRow() { Step(CKorvoApp::kNextRow); }
void CKorvoDoc::StepPrevRow() { Step(CKorvoApp::kPrevRow); }
void CKorvoDoc::StepPrevColumn() { Step(CKorvoApp::kPrevColumn); }
void CKorvoDoc::StepNextColumn() { Step(CKorvoApp::kNextColumn); }

void CKorvoDoc::NavigationStep(int kind) {
    // Where the set stands now, all of it: a multi-view set's frame ring and view are not its
    // frame and view indices.
    const std::unique_ptr<CSmartNavigate> shown = m_navigator->SaveState();
    std::string target;
    int result = CSmartNavigate::kNavNotPossible;
    switch (kind) {
        case CKorvoApp::kPrevImage: result = m_navigator->Previous(m_navigationStep, target); break;
        case CKorvoApp::kNextImage: result = m_navigator->Next(m_navigationStep, target); break;
        case CKorvoApp::kNextRow: result = m_navigator->Up(target); break;
        case CKorvoApp::kPrevRow: result = m_navigator->Down(target); break;
        case CKorvoApp::kPrevColumn: result = m_navigator->Left(target); break;
        case CKorvoApp::kNextColumn: result = m_navigator->Right(target); break;
    }
    if (result != CSmartNavigate::kNavDone) return;
    if (!MayLeaveChangedModel(target)) {
        m_stepRefused = true;
        // The navigator stands on the file shown again, so that the next step starts from it.
        m_navigator->RestoreState(*shown);
        return;
    }
    StepOntoNavigatedFile(target);
}

std::vector<std::string> CKorvoDoc::UnsavedImageWork(int index) const {
    std::vector<std::string> work;
    const CImageEntry* entry = GetEntry(index);
    if (!entry) return work;
    if (LayersUnsaved(index)) {
        const std::size_t count = index < static_cast<int>(m_layerMaps.size()) ? m_layerMaps[index].size() : 0;
        work.push_back(count == 0 ? std::string("its layers (all deleted)")
                                  : korvo::Format("its layers (%zu)", count));
    }
    if (entry->m_ObjectData.HasUnsavedChanges()) work.push_back("its digitisation");
    return work;
}

std::string CKorvoDoc::UnsavedWorkSummary() const {
    std::string summary;
    for (int index = 0; index < GetEntryCount(); ++index) {
        const std::vector<std::string> work = UnsavedImageWork(index);
        if (work.empty()) continue;
        std::string kinds;
        for (const std::string& kind : work) kinds += (kinds.empty() ? "" : ", ") + kind;
        summary += "\n" + GetEntry(index)->m_strName + ": " + kinds;
    }
    return summary;
}

bool CKorvoDoc::MayLeaveImageWork(const std::string& target) {
    const std::vector<std::string> work = UnsavedImageWork(m_currentIndex);
    if (work.empty()) return true;
    CImageEntry* entry = GetCurrentEntry();
    std::string kinds;
    for (std::size_t k = 0; k < work.size(); ++k)
        kinds += (k == 0 ? "" : k + 1 == work.size() ? " and " : ", ") + work[k];
    // Layers, seeds and digitised points live in their own files: leaving the image drops what
    // was not saved to them, so the user says whether it is saved first.
    const korvo::PromptAnswer answer = Prompts().Message(
        korvo::Format("%s has work that is not saved: %s. Save it before going to %s?\n"
                      "Yes saves it to the image's files, No lets it go, Cancel stays on this image.",
                      entry->m_strName.c_str(), kinds.c_str(), korvo::PathFileName(target).c_str()),
        korvo::PromptButtons::YesNoCancel, korvo::PromptIcon::Question, "Korvo");
    if (answer == korvo::PromptAnswer::No) return true;
    if (answer != korvo::PromptAnswer::Yes) return false;
    // A save that fails, or is refused, has said why: the image stays, with its work.
    if (LayersUnsaved(m_currentIndex) && !WriteLayersOf(m_currentIndex)) return false;
    if (entry->m_ObjectData.HasUnsavedChanges() && !SaveDigitisationOf(m_currentIndex)) return false;
    return true;
}

bool CKorvoDoc::MayDropEntries(const std::vector<int>& indices, const std::string& what) {
    std::string lines;
    std::vector<int> holding;
    for (int index : indices) {
        const std::vector<std::string> work = UnsavedImageWork(index);
        if (work.empty()) continue;
        holding.push_back(index);
        std::string kinds;
        for (const std::string& kind : work) kinds += (kinds.empty() ? "" : ", ") + kind;
        lines += "\n" + GetEntry(index)->m_strName + ": " + kinds;
    }
    if (holding.empty()) return true;
    const korvo::PromptAnswer answer = Prompts().Message(
        what + " drops work that is not saved in the images' files:" + lines +
            "\nSave it first?\nYes saves it, No lets it go, Cancel keeps every image.",
        korvo::PromptButtons::YesNoCancel, korvo::PromptIcon::Question, "Korvo");
    if (answer == korvo::PromptAnswer::No) return true;
    if (answer != korvo::PromptAnswer::Yes) return false;
    for (int index : holding) {
        if (LayersUnsaved(index) && !WriteLayersOf(index)) return false;
        if (GetEntry(index)->m_ObjectData.HasUnsavedChanges() && !SaveDigitisationOf(index)) return false;
    }
    return true;
}

bool CKorvoDoc::MayLeaveChangedModel(const std::string& target) {
    if (!MayLeaveImageWork(target)) return false;
    CImageEntry* entry = GetCurrentEntry();
    if (m_isModelDocument == 0 && entry && entry->m_pImage && entry->m_bImageChanged) {
        // The step drops the image as a filter left it: it is saved under a name the user
        // chooses (never over its file without the picker asking), let go, or the step is
        // not made.
        const korvo::PromptAnswer answer = Prompts().Message(
            korvo::Format("The image %s was changed (a filter, a crop or a balance) and the change is not saved. "
                          "Save it before going to %s?\n"
                          "Yes saves it under a name you choose, No lets the change go, Cancel stays on this image.",
                          GetTitle().c_str(), korvo::PathFileName(target).c_str()),
            korvo::PromptButtons::YesNoCancel, korvo::PromptIcon::Question, "Korvo");
        if (answer == korvo::PromptAnswer::No) return true;
        if (answer != korvo::PromptAnswer::Yes) return false;
        // A name not chosen, or a file not written (told by the save), keeps the image shown.
        if (!RunSaveAs(*this, m_app.m_GlobalSettings, Prompts(), SaveAsHooks{})) return false;
        entry->m_bImageChanged = false;
        return true;
    }
    if (!IsModified() || m_isModelDocument == 0 || !entry || !entry->m_pModel) return true;
    // A model generated on an image is shown in place of the image: the entry's file is the
    // image, which a save there would replace with the model. It is saved under a name the
    // user chooses instead, as a changed image is.
    if (!IsModelFile(entry->m_strPath)) {
        const korvo::PromptAnswer answer = Prompts().Message(
            korvo::Format("The model shown on %s has changes that are not saved (it has no file of its own). Save it "
                          "before going to %s?\n"
                          "Yes saves it under a name you choose, No lets it go, Cancel stays on this file.",
                          GetTitle().c_str(), korvo::PathFileName(target).c_str()),
            korvo::PromptButtons::YesNoCancel, korvo::PromptIcon::Question, "Korvo");
        if (answer == korvo::PromptAnswer::No) return true;
        if (answer != korvo::PromptAnswer::Yes) return false;
        return RunSaveAs(*this, m_app.m_GlobalSettings, Prompts(), SaveAsHooks{});
    }
    // The step drops the model shown, with the user's edits: as when its window closes, they
    // are saved, let go, or the step is not made.
    const korvo::PromptAnswer answer = Prompts().Message(
        korvo::Format("%s has changes that are not saved. Save them before going to %s?\n"
                      "Yes saves them to %s, No lets them go, Cancel stays on this file.",
                      GetTitle().c_str(), korvo::PathFileName(target).c_str(), entry->m_strPath.c_str()),
        korvo::PromptButtons::YesNoCancel, korvo::PromptIcon::Question, "Korvo");
    if (answer == korvo::PromptAnswer::No) return true;
    if (answer != korvo::PromptAnswer::Yes) return false;
    // Written as "Save" writes a model: read back before it replaces the file, so a model the
    // reader would refuse is not written and the file stays as it was (and so does the step).
    std::string error;
    if (WriteLoadableModelFile(*entry->m_pModel, entry->m_strPath, false, &error) != 1) {
        Prompts().Message("Save: " + (error.empty() ? "the model could not be written to " + entry->m_strPath : error) +
                              "\nThe file is kept as it was; the changes are still shown.",
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CKorvoDoc::DropAllButLastEntry() {
    const int last = GetEntryCount() - 1;
    MakeCurrent(last);
    // One live entry: the one before the new last is dropped with its layers, its slot stays.
    if (last >= 1) {
        m_entries[static_cast<std::size_t>(last - 1)].reset();
        if (last - 1 < static_cast<int>(m_layerMaps.size())) m_layerMaps[static_cast<std::size_t>(last - 1)].clear();
        // What was changed went with the entry: the file shown now is as it lies on disk.
        SetModifiedFlag(false);
    }
}

bool CKorvoDoc::LoadNavigatedFile(const std::string& path) {
    if (LoadImageFile(path) != 1) return false;
    DropAllButLastEntry();
    return true;
}

bool CKorvoDoc::StepOntoNavigatedFile(const std::string& path) {
    // The navigator stands on the file now: the step lands there whether it can be read or
    // not (it has said why not), so that the next step goes on past it rather than stopping
    // at it again.
    struct Landing {
        std::string& path;
        const std::string before;
        ~Landing() { path = before; }
    } landing{m_landingPath, m_landingPath};
    m_landingPath = korvo::AbsolutePath(path);
    const int appended = AppendEntryOf(path, true);
    if (appended == 0) return false;
    DropAllButLastEntry();
    return appended == 1;
}

void CKorvoDoc::ListStep(int delta) {
    const int count = GetEntryCount();
    if (count < 2) return;
    MakeCurrent(((m_currentIndex + delta) % count + count) % count);
}

void CKorvoDoc::ColumnStep(int delta, int plainKind) {
    if (GetEntryCount() < 2) return;
    if (m_singleImageSet) ListStep(plainKind == CKorvoApp::kPrevImage ? -1 : +1);
    const int columns = static_cast<int>(m_fileSetGrid.ColNo());
    if (columns < 2 || static_cast<int>(m_tValues.size()) != columns) return;
    const CImageEntry* entry = GetCurrentEntry();
    if (!entry) return;
    const int row = IndexOf(m_pValues, entry->m_nPValue);
    int column = IndexOf(m_tValues, entry->m_nTValue);
    if (row < 0 || column < 0 || row >= static_cast<int>(m_fileSetGrid.RowNo())) return;
    // The pole has one view: stepping around it keeps the current entry.
    if (entry->m_nPValue != 90) {
        const int start = column;
        do {
            column = ((column + delta) % columns + columns) % columns;
        } while (column != start && m_fileSetGrid(row, column) == -1);
    }
    if (m_fileSetGrid(row, column) >= 0) MakeCurrent(m_fileSetGrid(row, column));
}

void CKorvoDoc::RowStep(int delta) {
    if (GetEntryCount() < 2) return;
    const int columns = static_cast<int>(m_fileSetGrid.ColNo());
    const int rows = static_cast<int>(m_fileSetGrid.RowNo());
    if (columns < 2 || static_cast<int>(m_tValues.size()) != columns || static_cast<int>(m_pValues.size()) != rows)
        return;
    const CImageEntry* entry = GetCurrentEntry();
    if (!entry) return;
    const int row = IndexOf(m_pValues, entry->m_nPValue);
    const int column = IndexOf(m_tValues, entry->m_nTValue);
    if (row < 0 || column < 0) return;
    const int target = row + delta;
    if (target < 0 || target >= rows) return;
    if (m_fileSetGrid(target, column) != -1) {
        MakeCurrent(m_fileSetGrid(target, column));
        return;
    }
    // The nearest filled cell of the target row by T on the circle; forward wins a tie.
    int forward = -1, backward = -1;
    for (int i = 1; i < columns && forward < 0; ++i) {
        const int c = (column + i) % columns;
        if (m_fileSetGrid(target, c) != -1) forward = c;
    }
    for (int i = 1; i < columns && backward < 0; ++i) {
        const int c = ((column - i) % columns + columns) % columns;
        if (m_fileSetGrid(target, c) != -1) backward = c;
    }
    if (forward < 0) return;
    const int t = entry->m_nTValue;
    const int chosen = CircularDistance(m_tValues[static_cast<std::size_t>(backward)], t) <
                               CircularDistance(m_tValues[static_cast<std::size_t>(forward)], t)
                           ? backward
                           : forward;
    MakeCurrent(m_fileSetGrid(target, chosen));
}

int CKorvoDoc::GetDistinctTimeKeys(std::vector<int>& keys) const {
    std::set<int> distinct;
    for (const auto& entry : m_entries)
        if (entry) distinct.insert(entry->m_nTValue);
    keys.insert(keys.end(), distinct.begin(), distinct.end());
    return static_cast<int>(distinct.size());
}

int CKorvoDoc::GetDistinctViewKeys(std::vector<int>& keys) const {
    std::set<int> distinct;
    for (const auto& entry : m_entries)
        if (entry) distinct.insert(entry->m_nPValue);
    keys.insert(keys.end(), distinct.begin(), distinct.end());
    return static_cast<int>(distinct.size());
}

void CKorvoDoc::BuildFileSetGrid() {
    m_tValues.clear();
    m_pValues.clear();
    GetDistinctTimeKeys(m_tValues);
    GetDistinctViewKeys(m_pValues);
    if (m_tValues.size() <= 1 && m_pValues.size() <= 1) m_singleImageSet = true;
    m_fileSetGrid = matrixT<int>(m_pValues.size(), m_tValues.size(), -1);
    for (int i = 0; i < GetEntryCount(); ++i) {
        const CImageEntry* entry = GetEntry(i);
        if (!entry) continue;
        const int row = IndexOf(m_pValues, entry->m_nPValue);
        const int column = IndexOf(m_tValues, entry->m_nTValue);
        m_fileSetGrid(static_cast<std::size_t>(row), static_cast<std::size_t>(column)) = i;
    }
}

void CKorvoDoc::SetCurrentImage(int index) {
    if (m_imageWorkRunning || GetEntryCount() < 2) return;
    if (index < 0) index += GetEntryCount();   // -1 is the last entry
    // An index still outside the list would leave the document without a current image.
    if (!GetEntry(index)) return;
    MakeCurrent(index);
}

bool CKorvoDoc::HasNextImage() {
    if (!m_navigationOn || !m_navigator) return true;
    return m_navigator->CanStepNext(m_navigationStep);
}

bool CKorvoDoc::HasPrevImage() {
    if (!m_navigationOn || !m_navigator) return true;
    return m_navigator->CanStepPrevious(m_navigationStep);
}

int CKorvoDoc::GetImageCount() const {
    if (m_navigationOn && m_navigator) return m_navigator->GetFrameCount();
    return GetEntryCount();
}

int CKorvoDoc::GetImagePosition() const {
    if (m_navigationOn && m_navigator) return m_navigator->GetFrameIndex();
    return m_currentIndex;
}

void CKorvoDoc::MoveToImage(int index) {
    m_stepRefused = false;
    if (m_imageWorkRunning) return;
    if (!(m_navigationOn && m_navigator)) {
        SetCurrentImage(index);
        return;
    }
    if (GetImageCount() < 2 || index < 0 || index >= GetImageCount() || index == GetImagePosition()) return;
    const std::unique_ptr<CSmartNavigate> shown = m_navigator->SaveState();
    m_navigator->SetFrameIndex(index);
    std::string target;
    if (m_navigator->GetCurrentName(target) != CSmartNavigate::kNavDone) {
        m_navigator->RestoreState(*shown);
        return;
    }
    if (!MayLeaveChangedModel(target)) {
        m_stepRefused = true;
        m_navigator->RestoreState(*shown);
        return;
    }
    StepOntoNavigatedFile(target);
}
