// The application's feature-grid commands and the digitising settings dialogs.

#include <filesystem>
#include <system_error>

#include "digitizing/CImageEntry.h"
#include "app/AskBeforeReplacing.h"
#include "app/CKorvoApp.h"
#include "app/NothingDone.h"
#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "digitizing/LayerDialogs.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

std::string CKorvoApp::FeatureGridFileName(const std::string& objectDataPath) {
    if (objectDataPath.empty()) return {};
    // Only the file name is cut, so a folder holding "_T" or '.' never sends the file elsewhere.
    const std::string name = korvo::PathFileName(objectDataPath);
    const std::string folderPart = objectDataPath.substr(0, objectDataPath.size() - name.size());
    const std::size_t t = name.find("_T");
    std::string result = folderPart + (t == std::string::npos ? name : name.substr(0, t));
    const std::size_t first = name.find('.'), last = name.rfind('.');
    if (first != std::string::npos) result += name.substr(first, last - first);
    return result + ".fgd";
}

std::string CKorvoApp::GetFeatureGridFileName() const {
    if (m_documents.empty()) return {};
    const CImageEntry* entry = m_documents.front()->GetCurrentEntry();
    return entry ? FeatureGridFileName(entry->m_strObjectDataPath) : std::string();
}

namespace {

// The feature grid file lies beside the digitisation of the first document's current image:
// without one there is no file to name.
constexpr const char* kNoGridFile =
    ": no image is open, and the feature grid file is named after the current image of the first document; "
    "open an image first.";

}  // namespace

bool CKorvoApp::OnSaveFeatureGrid() {
    const std::string path = GetFeatureGridFileName();
    if (path.empty()) {
        Prompts().Error(std::string("Save Feature Grid") + kNoGridFile + " Nothing was written.");
        return false;
    }
    const FGrid& grid = m_FeatureGrid;
    // An empty grid is not written over a file it was never read from (one never loaded would
    // be lost), and without a file it would write nothing of use. A grid read from the file and
    // then emptied is saved as such: the points deleted stay deleted.
    if (grid.m_points.empty() && grid.m_lines.empty() && grid.m_buttons.empty() &&
        !(!m_featureGridFile.empty() && objectdata::SameFile(m_featureGridFile, path))) {
        std::error_code ec;
        SayNothingDone(Prompts(), "Save Feature Grid",
                       std::string("the feature grid holds no point, line or button set") +
                           (std::filesystem::exists(path, ec) ? " (" + path + " is kept as it was)" : ""),
                       "written");
        return false;
    }
    // The file was read only up to its damage: writing over it drops every record after that,
    // which the user may still want to mend by hand.
    if (!m_featureGridPartFile.empty() && objectdata::SameFile(m_featureGridPartFile, path) &&
        Prompts().Message("The feature grid was read from " + path +
                              " only up to its damage; saving writes over the file and drops the records not read.\n"
                              "Save the feature grid over it?",
                          korvo::PromptButtons::YesNo, korvo::PromptIcon::Question,
                          "Save Feature Grid") != korvo::PromptAnswer::Yes) {
        SayNothingDone(Prompts(), "Save Feature Grid", "the file " + path + " is kept as it was", "written");
        return false;
    }
    // A grid file this grid was not read from holds points, lines and button sets the grid does
    // not (a line added before "Load Feature Grid"): it is replaced only when the user says so.
    std::error_code ec;
    const bool readFrom = (!m_featureGridFile.empty() && objectdata::SameFile(m_featureGridFile, path)) ||
                          (!m_featureGridPartFile.empty() && objectdata::SameFile(m_featureGridPartFile, path));
    // An empty file holds nothing to lose; a name the write refuses (it leads to an open
    // document's image) is refused below without a question.
    if (!readFrom && std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 &&
        korvo::OpenFileRefusal(path).empty() &&
        !AskBeforeReplacing(Prompts(), "Save Feature Grid", {path},
                            "keeps it and writes nothing (\"Load Feature Grid\" reads it into the grid)")) {
        WriteOutput("Save Feature Grid: " + path + " is kept as it was; nothing was written\n");
        return false;
    }
    if (m_FeatureGrid.WriteFile(path) != 1) return false;
    m_featureGridFile = path;
    m_featureGridPartFile.clear();
    WriteOutput(korvo::Format("Save Feature Grid: %zu points, %zu lines and %zu button sets written to %s\n",
                              grid.m_points.size(), grid.m_lines.size(), grid.m_buttons.size(), path.c_str()));
    return true;
}

bool CKorvoApp::OnLoadFeatureGrid() {
    const std::string path = GetFeatureGridFileName();
    if (path.empty()) {
        Prompts().Error(std::string("Load Feature Grid") + kNoGridFile + " The feature grid is unchanged.");
        return false;
    }
    // The file replaces the grid, points, lines and button sets alike: button sets kept from
    // memory were added to the file's on every load, and each save wrote another copy of them.
    // Read into an empty grid, so that a file of which nothing can be read leaves the grid
    // in memory as it was.
    FGrid read;
    if (!read.ReadFile(path)) {
        // An unopenable file has said so already.
        if (read.LastError().rfind("Cannot open input file", 0) == 0) return false;
        // A file damaged part way (a misspelt section head, a value that is no number) gives
        // what was read before the damage, as the layer files do: refusing it whole would keep
        // the user from the points the file holds. A file of which nothing was read leaves the
        // grid as it is.
        const bool readSome = !read.m_points.empty() || !read.m_lines.empty() || !read.m_buttons.empty();
        if (!readSome) {
            Prompts().Error("Cannot read the feature grid file " + read.LastError() + "\nThe feature grid is unchanged.");
            return false;
        }
        m_FeatureGrid = std::move(read);
        m_featureGridPartFile = path;
        Prompts().Warn("Cannot read all of the feature grid file " + m_FeatureGrid.LastError() +
                       "\nOnly what comes before it was loaded; saving the feature grid would drop the rest from the file.");
        if (IsAnyDocumentOpen()) UpdateAllDocuments();
        return false;
    }
    m_FeatureGrid = std::move(read);
    m_featureGridFile = path;
    m_featureGridPartFile.clear();
    if (!m_FeatureGrid.Warnings().empty()) {
        std::string told = "The feature grid file was loaded; some ids of its lines and button sets name no point:";
        for (const std::string& warning : m_FeatureGrid.Warnings()) told += "\n" + warning;
        Prompts().Warn(told);
    }
    if (IsAnyDocumentOpen()) UpdateAllDocuments();
    return true;
}

void CKorvoApp::OnAddFeatureLine() {
    m_GlobalSettings.m_bAddingFeatureLine = !m_GlobalSettings.m_bAddingFeatureLine;
    if (!m_GlobalSettings.m_bAddingFeatureLine) return;
    m_FeatureGrid.m_lines.emplace_back();
    m_nCurrentFeatureLine = static_cast<int>(m_FeatureGrid.m_lines.size()) - 1;
}

void CKorvoApp::OnAddFeatureButton() {
    m_GlobalSettings.m_bAddingFeatureButton = !m_GlobalSettings.m_bAddingFeatureButton;
    if (!m_GlobalSettings.m_bAddingFeatureButton) return;
    m_FeatureGrid.m_buttons.emplace_back();
    m_nCurrentFeatureButton = static_cast<int>(m_FeatureGrid.m_buttons.size()) - 1;
}

void CKorvoApp::OnObjectDataSettings() {
    ObjectDataSettingsDlg dialog(m_GlobalSettings);
    if (!Dialogs().RunObjectDataSettings(dialog) || !dialog.Validate().empty()) return;
    dialog.Apply(m_GlobalSettings);
    if (dialog.m_setAsDefault) SetObjectDir(dialog.m_shortName);
}

void CKorvoApp::OnLayerDataSettings() {
    LayerDataSettingsDlg dialog(m_GlobalSettings);
    if (!Dialogs().RunLayerDataSettings(dialog) || !dialog.Validate().empty()) return;
    dialog.Apply(m_GlobalSettings);
}

void CKorvoApp::OnFeatureGridSettings() {
    FeatureSettingsDlg dialog(m_FeatureGrid.m_lines, m_FeatureGrid.m_buttons);
    if (!Dialogs().RunFeatureSettings(dialog)) return;
    dialog.Store();
    UpdateAllDocuments();
}
