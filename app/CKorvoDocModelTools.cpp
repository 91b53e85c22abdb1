// The document's model tool commands.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/OutputCellReferences.h"
#include "app/CellElementStats.h"
#include "app/Convert2DTo3DDlg.h"
#include "batch/CBatchMekon.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

// Gives an absolute model file name back with forward slashes, whatever its extension. Otherwise
// the name comes from the entry's image path, made absolute, with what follows the last dot
// replaced: "/data/cells.tif" gives "/data/cells.txt". The result is empty when the entry has
// neither, so callers must allow for an empty name.
std::string CKorvoDoc::ModelOutputFile(const CImageEntry& entry)
{
    // A model read from a file, or converted and named after its snapshots, carries its
    // folder; a generated one ("Generate") none.
    if (entry.m_pModel && !entry.m_pModel->m_FileName.empty()) {
        const std::string own = korvo::ToForwardSlashes(entry.m_pModel->m_FileName);
        if (std::filesystem::path(own).is_absolute()) return own;
    }
    return entry.m_strPath.empty() ? std::string() : korvo::PathBeforeLastDot(korvo::AbsolutePath(entry.m_strPath)) + ".txt";
}

// Returns the snapshot file already on disk under the name this model would take from its image,
// or an empty string when there is none. The name is built from the model's active time, initial
// configuration and snapshot decimals, so the answer can change as the model's time moves on.
std::string CKorvoDoc::ImageNamedSnapshotClash(const CImageEntry& entry)
{
    if (!entry.m_pModel) return {};
    const CMekonData& model = *entry.m_pModel;
    const std::string placed = ModelOutputFile(entry);
    // Equality means ModelOutputFile chose the model's own name; only a name derived from the
    // image path goes on to the check on disk.
    if (placed.empty() || placed == korvo::ToForwardSlashes(model.m_FileName)) return {};
    const std::string snapshot =
        SnapshotFileName(placed, model.m_Controls.m_ActiveTime, model.m_InitialConfiguration,
                         SnapshotDecimals(model.m_Controls));
    // With the error code, a path that cannot be queried counts as no clash instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(snapshot, ec) ? snapshot : std::string();
}

// Cuts at the first dot, so the numbered files of one series share a single target:
// "/data/cells.0010.txt" and "/data/cells.0020.txt" both give "/data/cells_3D.txt". A name without
// a dot gets the suffix at its end.
std::string CKorvoDoc::Extruded3DPath(const std::string& modelFile)
{
    // The first '.' of the file name, not of a folder above it.
    const std::size_t slash = modelFile.find_last_of("/\\");
    // Searching from here passes over a dot in a folder name: "/run.1/cells.txt" becomes
    // "/run.1/cells_3D.txt", not "/run_3D.txt".
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = modelFile.find('.', start);
    return (dot == std::string::npos ? modelFile : modelFile.substr(0, dot)) + "_3D.txt";
}

// Extrudes the current entry's model in place, then writes it to the path from Extruded3DPath.
// Everything that can be cancelled is asked before the extrusion, because nothing here restores
// the two-dimensional model afterwards.
void CKorvoDoc::OnConvertCell2DToCell3D()
{
    if (!m_isModelDocument) return;
    Convert2DTo3DDlg dialog;
    if (!dialog.DoModal(Prompts())) return;
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pModel) return;
    CMekonData& model = *entry->m_pModel;
    // An extruded model written before (and perhaps edited since) is replaced only when the
    // user says so, and before anything is extruded.
    const std::string target = Extruded3DPath(ModelOutputFile(*entry));
    std::error_code exists;
    // The question is put only when the target exists, and any answer other than Yes leaves both
    // the file and the model as they were.
    if (std::filesystem::exists(target, exists) &&
        Prompts().Message(target + " exists already. Replace it with the model extruded now?",
                          korvo::PromptButtons::YesNo, korvo::PromptIcon::Question,
                          "Convert Cell2D to Cell3D (Extrude)") != korvo::PromptAnswer::Yes) {
        Prompts().Inform("Convert Cell2D to Cell3D (Extrude): nothing was extruded; " + target + " is kept as it was.");
        return;
    }
    std::string refusal;
    if (!model.ExtrudeToCell3D(dialog.m_Thickness, &refusal)) {
        Prompts().Message("The model is not extruded: " + refusal + ".", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Warning);
        return;
    }
    // The views are refreshed before the write, so they follow the changed model even when the
    // write fails and the command returns early.
    UpdateAllViews();
    std::string error;
    if (WriteLoadableModelFile(model, target, false, &error) != 1) {
        Prompts().Message("The extruded model could not be written to " + target + ": " + error,
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    // The document shows the extruded model; the file is where the user finds it again.
    const std::string written = "Convert Cell2D to Cell3D (Extrude): the extruded model was written to " + target + ".";
    // The new control lists its default cell types: cells of other types take no tension from
    // its table and are counted under no column of the tables by cell type, which is said.
    std::set<std::string> unlisted;
    // A lookup with find adds no empty control to the map. If the control is missing or of another
    // type, cell3D is null, no types are collected and the plain message is shown.
    const auto control = model.m_ElementControls.find("EC_Cell3D1");
    const auto* cell3D = control == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell3D*>(control->second.get());
    if (cell3D)
        for (const auto& [id, element] : model.m_Elements) {
            if (!IsOfType<Cell3D>(element.get())) continue;
            const std::string& type = static_cast<const Cell3D&>(*element).m_CellType;
            if (std::find(cell3D->m_CellTypeNames.begin(), cell3D->m_CellTypeNames.end(), type) ==
                cell3D->m_CellTypeNames.end())
                unlisted.insert(type);
        }
    // A non-empty set implies that cell3D is not null, which the code below relies on when it
    // reads the control's names.
    if (unlisted.empty()) {
        Prompts().Inform(written);
        return;
    }
    std::string listed, types;
    for (const std::string& name : cell3D->m_CellTypeNames) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
    for (const std::string& name : unlisted) types += (types.empty() ? "\"" : ", \"") + name + "\"";
    Prompts().Message(written + " Its control \"EC_Cell3D1\" lists the cell types " + listed + ", not the cells' " +
                          types + ": their faces take no tension from its table and the tables by cell type count them "
                          "under no column until the control lists them.",
                      korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

// The batch file is read completely into its own object before Apply touches the model, so a
// failed read changes nothing. What Apply could not do is gathered into one report, shown after
// the views are updated.
void CKorvoDoc::OnLoadBatchProcessingFile()
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pModel) return;
    const auto path = Prompts().OpenFile("Load  Batch Processing File", m_app.GetCurrentDir(),
                                         "Mekon Batch Process Files (*.txt)");
    if (!path) return;
    CBatchMekon batch;
    if (!batch.ReadBatchFile(path->string())) {
        Prompts().Message((batch.Warning().empty() ? "The batch file " + path->string() + " cannot be opened"
                                                   : batch.Warning()) +
                              "; the model is unchanged.",
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    const CBatchMekon::Applied applied = batch.Apply(*entry->m_pModel);
    // The document is marked as modified only when elements were deleted or conditions made; a
    // batch that did neither leaves the flag alone.
    if (applied.deletedElements > 0 || !applied.conditions.empty()) SetModifiedFlag();
    UpdateAllViews();
    // A successful read can still leave a warning, so the report starts with it; each later line
    // adds a line break only when something precedes it.
    std::string report = batch.Warning();
    for (const std::string& line : applied.emptyDeletes) report += (report.empty() ? "" : "\n") + line;
    if (const std::string went = DescribeDroppedWithElements(applied.droppedWithElements); !went.empty())
        report += (report.empty() ? "" : "\n") + std::string("DeleteElements: ") + went + ".";
    for (const std::string& name : applied.skipped)
        report += (report.empty() ? "" : "\n") + std::string("Edge force \"") + name +
                  "\": fewer than three nodes lie inside its rectangle; no condition was made.";
    for (const std::string& line : applied.refused) report += (report.empty() ? "" : "\n") + line;
    if (!report.empty()) Prompts().Message(report, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

// Writes the statistics texts to the output window and leaves the model unchanged; without a
// model, or in an image document, it does nothing.
void CKorvoDoc::ReportCellElementStats(bool selected)
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pModel || !m_isModelDocument) return;
    for (const std::string& text : CellElementStatsTexts(*entry->m_pModel, selected)) m_app.WriteOutput(text);
}
