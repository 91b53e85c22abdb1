#include "app/ModelToolCommands.h"
#include "app/AskBeforeReplacing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "digitizing/CDrawMekon2DOptions.h"
#include "app/CKorvoApp.h"
#include "engine/model/CMekonData.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelDisplayDialogs.h"
#include "app/XYFaceToCell2D.h"
#include "app/DoublePromptDialog.h"
#include "engine/io/CompuCellExport.h"
#include "foundation/DirUtil.h"
#include "images/CMultiChanImporter.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "platform/ReplaceFile.h"
#include "platform/geometry/BSplineCurve3.h"

namespace {

constexpr int kConvertCell2DToCell3D = 32922;
constexpr int kLoadBatchProcessingFile = 32895;
constexpr int kConvertXYFaceToCell2D = 32990;
constexpr int kGetCellElementStats = 32885;
constexpr int kDisplayVectorsSettings = 32889;
constexpr int kMekonDisplay = 32880;
constexpr int kGetSelectedCellElementStats = 32921;
constexpr int kConvertCell2DToPotts = 33049;
constexpr int kImportOutlines = 33050;
constexpr int kTest = 33025;

bool HasModel(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry && entry->m_pModel;
}

bool HasModelDocument(const CommandContext& context)
{
    return HasModel(context) && context.doc->m_isModelDocument != 0;
}

bool HasDocument(const CommandContext& context) { return context.doc != nullptr; }

bool HasEntryFile(const CommandContext& context)
{
    const CImageEntry* entry = context.doc ? context.doc->GetCurrentEntry() : nullptr;
    return entry && !entry->m_strPath.empty();
}

// Both separators count: model names written elsewhere may carry backslashes.
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The model as a CompuCell3D project in "<folder>/Potts<V>", named after the model's file, or
// after the image for a model that is no file (one generated in the window).
void ConvertCell2DToPotts(CommandContext& context)
{
    CKorvoDoc& doc = *context.doc;
    const CImageEntry& entry = *doc.GetCurrentEntry();
    CMekonData& model = *entry.m_pModel;
    const std::string file = CKorvoDoc::ModelOutputFile(entry);
    if (file.empty()) {
        doc.Prompts().Message("Convert Cell2D To CompuCell Potts: the model has no file and the document no image to "
                              "name the project after; save the model first. Nothing was written.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    const std::string folder = korvo::PathFolder(file);
    const std::string name = korvo::PathStemLastDot(file);

    DoublePromptDialog prompt(context.app->Profile());
    prompt.m_prompt = "Enter Potts pixels per cell Diameter";
    prompt.m_value = 10.0;
    if (!prompt.DoModal(doc.Prompts())) return;
    // A file of the project written before (and perhaps run or edited since) is replaced only
    // when the user says so; the folder may hold the projects of other models, which the
    // export leaves alone, and asks nothing about. The three files make one project (the
    // description names the pixel file and its lattice): No writes none of them.
    // Two of its files that would end in one (a link at one's name to another, whose target
    // need not be there yet) are refused before the question: no answer could write both.
    const std::vector<std::string> files = CompuCellPottsFiles(folder, name, prompt.m_value);
    if (!OutputsKeptApart(doc.Prompts(), "Convert Cell2D To CompuCell Potts", files)) return;
    const std::vector<std::string> existing = ExistingPaths(files);
    if (!existing.empty()) {
        std::string named;
        for (std::size_t k = 0; k < existing.size(); ++k)
            named += (k == 0 ? "" : k + 1 == existing.size() ? " and " : ", ") + existing[k];
        const bool one = existing.size() == 1;
        if (doc.Prompts().Message(named + (one ? " exists" : " exist") + " already. Replace " + (one ? "it" : "them") +
                                      " with the model's project written now?",
                                  korvo::PromptButtons::YesNo, korvo::PromptIcon::Question,
                                  "Convert Cell2D To CompuCell Potts") != korvo::PromptAnswer::Yes) {
            doc.Prompts().Inform("Convert Cell2D To CompuCell Potts: nothing was written; " + named +
                                 (one ? " is kept as it was." : " are kept as they were."));
            return;
        }
    }
    std::string error;
    if (ExportCompuCellPotts(model, folder, name, prompt.m_value, 0.25, &error) != 1) {
        doc.Prompts().Message("Convert Cell2D To CompuCell Potts: " + error + "\nNothing was written.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return;
    }
    doc.Prompts().Message(korvo::Format("Convert Cell2D To CompuCell Potts: %s written in %s.", name.c_str(),
                                        korvo::JoinPath(folder, korvo::Format("Potts%g", prompt.m_value)).c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Information);
}

// The slices of the "Outlines" and "Segments" folders beside the current image added to the
// image's folder as its channel-2 and channel-6 files, from the Z the user gives.
void ImportOutlines(CommandContext& context)
{
    CKorvoDoc& doc = *context.doc;
    const std::string path = doc.GetCurrentEntry()->m_strPath;
    const std::size_t slash = LastSeparator(path);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::vector<std::string> files;
    DirUtil().FindFiles(files, folder, "_", "tif");
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        doc.Prompts().Message(korvo::Format("Import Outlines: %s holds no image named \"<prefix>_...tif\"; "
                                            "nothing was imported.",
                                            folder.c_str()),
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return;
    }
    std::string prefix = korvo::PathFileName(files.front());
    prefix.erase(std::min(prefix.find('_'), prefix.size()));
    const auto first = doc.Prompts().AskId("First Outline Slice Is at Z = ", 0);
    if (!first) return;

    CMultiChanImporter importer;
    std::string report;
    bool failed = false;
    for (const auto& [sub, segments] : {std::pair<const char*, bool>{"Outlines", false}, {"Segments", true}}) {
        const std::string source = korvo::JoinPath(folder, sub);
        if (std::error_code kind; !std::filesystem::is_directory(source, kind)) {
            report += korvo::Format("\n%s: no such folder; nothing imported from it.", source.c_str());
            failed = true;
            continue;
        }
        const MultiChanImportReport r =
            importer.ImportOutlines(source, folder, prefix, static_cast<int>(*first), segments);
        report += korvo::Format("\n%s: %d written (channel %d)", sub, r.m_nWritten, segments ? 6 : 2);
        if (r.m_nSkippedExisting > 0) report += korvo::Format(", %d already there and left alone", r.m_nSkippedExisting);
        report += ".";
        if (!r.m_error.empty()) report += "\n" + r.m_error;
        for (const std::string& failure : r.m_failures) report += "\n" + failure;
        failed = failed || !r.m_error.empty() || !r.m_failures.empty();
    }
    doc.Prompts().Message("Import Outlines into " + folder + " as " + prefix + ":" + report, korvo::PromptButtons::Ok,
                          failed ? korvo::PromptIcon::Warning : korvo::PromptIcon::Information);
}

// Every pair of coordinate and face files in a folder into Cell2D model files; the open
// document is not touched.
void ConvertXYFaceToCell2D(CommandContext& context)
{
    CConvertXYFace2CellDlg dialog;
    if (!context.app->Dialogs().RunConvertXYFace(dialog)) return;
    const auto& progress = context.app->m_workProgress;
    const XYFaceConversion result = ConvertXYFaceFiles(
        dialog,
        [&](int done, int total) { return !progress || progress("Convert XY + Face Files to Cell2D", done, total); },
        [&](const std::vector<std::string>& existing) {
            std::string files;
            for (const std::string& f : existing) files += "\n" + f;
            const std::string question =
                existing.size() == 1
                    ? existing[0] + " exists already. Replace it with the model converted now?"
                    : korvo::Format("%zu model files of an earlier conversion exist already:", existing.size()) + files +
                          "\nReplace them with the models converted now?";
            return context.app->Prompts().Message(question, korvo::PromptButtons::YesNo, korvo::PromptIcon::Question,
                                                  "Convert XY + Face Files to Cell2D") == korvo::PromptAnswer::Yes;
        });
    const bool clean = result.failures.empty() && result.shortened.empty() && result.warnings.empty() &&
                       result.kept.empty() && !result.cancelled && result.pairs > 0;
    // Nothing converted (no pair, or every pair failed) is an error, not a note: a script run
    // that converted nothing does not end as a success.
    // Every pair left alone at the user's word is not a failure.
    const bool allKept = result.pairs > 0 && result.kept.size() == static_cast<std::size_t>(result.pairs);
    const bool none = result.written.empty() && !result.cancelled && !allKept;
    context.app->Prompts().Message(XYFaceReport(dialog, result), korvo::PromptButtons::Ok,
                                   clean  ? korvo::PromptIcon::Information
                                   : none ? korvo::PromptIcon::Error
                                          : korvo::PromptIcon::Warning);
}

// "Display Vectors Settings" on the document's model drawing options; every update redraws
// all open documents.
void DisplayVectorsSettings(CommandContext& context)
{
    CKorvoApp* app = context.app;
    CMekonDispVectorsDlg dialog(&context.doc->m_modelOptions);
    dialog.m_refresh = [app] { app->UpdateAllDocuments(); };
    if (app->Dialogs().RunMekonVectors(dialog)) dialog.Update();
}

// "Mekon Display" on the document's model drawing options; OK applies them (and writes the
// profile) and redraws the document.
void MekonDisplay(CommandContext& context)
{
    CKorvoApp* app = context.app;
    CKorvoDoc* doc = context.doc;
    CMekonDisplayDlg dialog(&doc->m_modelOptions);
    CMekonDisplayDlg::Hooks& h = dialog.m_hooks;
    h.profile = &app->Profile();
    h.currentModel = [doc]() -> CMekonData* {
        CImageEntry* entry = doc->GetCurrentEntry();
        return entry ? entry->m_pModel.get() : nullptr;
    };
    h.currentModelFile = [doc]() -> std::string {
        CImageEntry* entry = doc->GetCurrentEntry();
        return entry && entry->m_pModel ? entry->m_pModel->m_FileName : std::string();
    };
    h.documentModels = [doc] {
        std::vector<CMekonData*> models;
        if (CImageEntry* current = doc->GetCurrentEntry(); current && current->m_pModel)
            models.push_back(current->m_pModel.get());
        for (int i = 0; i < doc->GetEntryCount(); ++i)
            if (CImageEntry* entry = doc->GetEntry(i); entry && entry != doc->GetCurrentEntry() && entry->m_pModel)
                models.push_back(entry->m_pModel.get());
        return models;
    };
    h.redrawDocument = [doc] { doc->UpdateAllViews(); };
    h.redrawAll = [app] { app->UpdateAllDocuments(); };
    h.modelChanged = [doc] { doc->SetModifiedFlag(); };
    h.applyToAll = [app](const CDrawMekon2DOptions& options) {
        for (CKorvoDoc* other : app->Documents()) {
            other->m_modelOptions = options;
            other->UpdateAllViews();
        }
    };
    h.mayReplace = [app](const std::string& path) {
        return AskBeforeReplacing(app->Prompts(), "Export to File", ExistingPaths({path}),
                                  "keeps it and writes nothing");
    };
    h.tell = [app](const std::string& line) { app->WriteOutput(line + "\n"); };
    if (!app->Dialogs().RunMekonDisplay(dialog)) return;
    dialog.ApplySettings(h.profile);
    doc->UpdateAllViews();
}

bool HasEntry(const CommandContext& context) { return context.doc && context.doc->GetCurrentEntry(); }

// Writes the B-spline check to the user's data folder (through a temporary file beside it)
// and says where it went.
void BSplineTest(CommandContext& context)
{
    korvo::Prompts& prompts = context.doc->Prompts();
    const std::filesystem::path target = BSplineTestPath();
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const korvo::WriteFileResult written = korvo::WriteFileReplacing(target.string(), BSplineTestText());
    if (!written) {
        prompts.Message("Test: " + target.string() + " cannot be written: " + written.message, korvo::PromptButtons::Ok,
                        korvo::PromptIcon::Error);
        return;
    }
    prompts.Message("Test: the B-spline samples were written to " + target.string() + ".", korvo::PromptButtons::Ok,
                    korvo::PromptIcon::Information);
}

}  // namespace

std::filesystem::path BSplineTestPath() { return korvo::Profile::UserDataFolder() / "bspline2.xls"; }

std::string BSplineTestText()
{
    static const double kPoints[22][2] = {
        {290, -333}, {286, -329}, {283, -328}, {281, -324}, {280, -321}, {280, -315}, {282, -313}, {285, -310},
        {288, -309}, {292, -307}, {295, -309}, {301, -304}, {305, -306}, {309, -308}, {311, -310}, {313, -314},
        {314, -317}, {315, -321}, {314, -323}, {312, -327}, {310, -329}, {306, -331}};
    std::vector<Vector3> control;
    for (const auto& p : kPoints) control.emplace_back(p[0], p[1], 0.0);
    const BSplineCurve3 curve(static_cast<int>(control.size()), control.data(), 3);
    std::ostringstream out;
    for (const Vector3& p : control) out << p[0] << '\t' << p[1] << '\n';
    out << '\n';
    constexpr int kSamples = 200;
    const double step = curve.GetTotalLength() / (kSamples - 1);
    for (int i = 0; i < kSamples; ++i) {
        const Vector3 p = curve.GetPosition(curve.GetTime(step * i, 32, 0.001));
        out << p[0] << '\t' << p[1] << '\n';
    }
    return out.str();
}

void BindModelToolCommands(CommandRegistry& registry)
{
    // An image document's model stays the two-dimensional model of its image: the extrusion
    // is a command of model documents, as the truss and Potts commands are.
    registry.Bind(kConvertCell2DToCell3D, [](CommandContext& context) { context.doc->OnConvertCell2DToCell3D(); },
                  HasModelDocument);
    registry.Bind(kLoadBatchProcessingFile, [](CommandContext& context) { context.doc->OnLoadBatchProcessingFile(); },
                  HasModel);
    // The conversion reads and writes files of a folder and touches no document: it is the
    // application's, taken also with no document open.
    if (const KorvoCommand* command = registry.Find(kConvertXYFaceToCell2D)) {
        KorvoCommand application = *command;
        application.owner = CommandOwner::Application;
        application.handler = ConvertXYFaceToCell2D;
        application.enabled = [](const CommandContext& context) { return context.app != nullptr; };
        registry.Add(std::move(application));
    }
    registry.Bind(kDisplayVectorsSettings, DisplayVectorsSettings, HasDocument);
    registry.Bind(kMekonDisplay, MekonDisplay, HasDocument);
    registry.Bind(kGetCellElementStats, [](CommandContext& context) { context.doc->ReportCellElementStats(false); },
                  HasModelDocument);
    registry.Bind(kConvertCell2DToPotts, ConvertCell2DToPotts, HasModelDocument);
    registry.Bind(kImportOutlines, ImportOutlines, HasEntryFile);
    registry.Bind(kTest, BSplineTest, HasEntry);
    registry.Bind(kGetSelectedCellElementStats,
                  [](CommandContext& context) { context.doc->ReportCellElementStats(true); }, HasModelDocument);
}
