#include "app/XYFaceToCell2D.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/driver/SteadyTonusStep.h"
#include "engine/elements/ECCell.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "foundation/DirUtil.h"
#include "platform/Format.h"

std::string CConvertXYFace2CellDlg::Validate() const
{
    std::error_code ec;
    if (m_InputFolder.empty()) return "Select Input Folder: choose the folder that holds the files.";
    if (!std::filesystem::is_directory(m_InputFolder, ec)) return "Select Input Folder: " + m_InputFolder + " is not a folder.";
    if (m_XYExtension.empty()) return "XY Coordinate File Extension: give the extension of the coordinate files.";
    if (m_FaceExtension.empty()) return "Face File Extension: give the extension of the face files.";
    if (m_XYExtension == m_FaceExtension) return "The coordinate and face files need different extensions.";
    if (!(m_StepSize > 0.0)) return "Step Size must be greater than 0.";
    // 0 steps, or an output at every step ("Output Every" 0), are run as the engine runs them;
    // a step count the model file cannot hold is refused (the model would not load again).
    if (m_NumberSteps < 0 || m_NumberSteps > ControlParameters::kMaxSteps)
        return korvo::Format("Number of Steps must lie between 0 and %d (it is %d).", ControlParameters::kMaxSteps,
                             m_NumberSteps);
    return {};
}

std::string XYFaceBase(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

namespace {

// The step the model is written with: the dialog's, unless it is longer than the tonus of these
// cells allows (SteadyTonusStep), when the longest step of one significant digit within that
// bound is taken and `note` says why. The dialog's tonus suits cells hundreds of units wide;
// on a patch of squares 0.01 apart (10 units) a step of 1 made the run diverge within a dozen
// steps.
double StepForTonus(CMekonData& model, const CConvertXYFace2CellDlg& s, const std::string& faceFile,
                    const std::string& modelFile, std::string& note)
{
    const double steady = SteadyTonusStep(model);
    if (!(s.m_StepSize > steady) || !(steady > 0.0) || !std::isfinite(steady)) return s.m_StepSize;
    const double unit = std::pow(10.0, std::floor(std::log10(steady)));
    const double step = std::floor(steady / unit) * unit;
    double shortest = 0.0;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && (shortest == 0.0 || e->GetLength() < shortest))
            shortest = e->GetLength();
    // The step count is kept (a run of many times the steps, and of their outputs, is not the
    // user's to be given unasked): the run then ends sooner, which is said with the count that
    // would reach the time asked for.
    const double asked = s.m_StepSize * s.m_NumberSteps, reached = step * s.m_NumberSteps;
    const double needed = std::ceil(asked / step - 1e-9);
    note = korvo::Format("%s: Step Size %g is too long for a Tonus of %g on cells this small (edges from %g units, the "
                         "coordinates taken times 1000): the tonus would throw their junctions further back and forth "
                         "at every step and the run would diverge; %s takes Step Size %g, the longest step that keeps "
                         "them steady",
                         faceFile.c_str(), s.m_StepSize, s.m_Tonus, shortest, modelFile.c_str(), step);
    if (s.m_NumberSteps > 0)
        note += korvo::Format(", and its %d steps end at time %g, not %g (Number of Steps %.0f reaches %g)",
                              s.m_NumberSteps, reached, asked, needed, asked);
    return step;
}

// One pair into its model file; "" on success, else the reason (file and line where known).
// The readers' warnings of one file, the first few of them named and the rest counted.
void AddWarnings(std::vector<std::string>& to, const std::vector<std::string>& warnings, const std::string& file)
{
    constexpr std::size_t kNamed = 5;
    for (std::size_t k = 0; k < warnings.size() && k < kNamed; ++k) to.push_back(warnings[k]);
    if (warnings.size() > kNamed)
        to.push_back(korvo::Format("%s: %zu more lines read the same way", file.c_str(), warnings.size() - kNamed));
}

std::string ConvertPair(const CConvertXYFace2CellDlg& s, const std::string& xyFile, const std::string& faceFile,
                        const std::string& modelFile, std::string& turnedNote, std::string& stepNote,
                        std::vector<std::string>& warnings)
{
    CMekonData model(modelFile);
    std::string error;
    std::vector<std::string> nodeWarnings, faceWarnings;
    const bool nodesRead = ReadNodeListFile(xyFile, model, &error, &nodeWarnings);
    AddWarnings(warnings, nodeWarnings, xyFile);
    if (!nodesRead) return error;
    const double initialArea = s.m_RestoreToTarget ? s.m_TargetArea : 0.0;
    std::vector<int> turned;
    const bool built = BuildCellModelFromPolygons(model, faceFile, initialArea, &error, &turned, &faceWarnings);
    AddWarnings(warnings, faceWarnings, faceFile);
    if (!built) return error;
    if (auto* control = dynamic_cast<ECCell*>(model.m_ElementControls["ECCell1"].get())) {
        control->m_MinLength = s.m_MinLength;
        control->m_NewLength = s.m_NewLength;
        // Normal-Normal, Normal-Medium, Medium-Medium; the border types pull as "Normal".
        control->m_CellTypeNames = {"Normal", "Medium"};
        control->m_EdgeProperties = {s.m_Tonus, s.m_Tonus / 2.0, 0.0};
        AddBorderCellTypes(*control);
        control->m_VolumeConstraint = true;
        control->m_VolumeConstraintValue = static_cast<double>(s.m_NumRestore);
    }
    model.m_Controls.m_StepSize = StepForTonus(model, s, faceFile, modelFile, stepNote);
    model.m_Controls.m_NumberSteps = s.m_NumberSteps;
    model.m_Controls.m_OutputEvery = s.m_OutputEvery;
    model.m_Controls.m_OutputMitosisFiles = true;
    model.m_Controls.m_ActiveTime = 0.0;
    model.m_HistoryRow = false;
    // The model's first snapshot, under the pair's name (a snapshot name would cut a name such
    // as "run.2/a" at its first '.').
    if (!WriteLoadableModelFile(model, modelFile, true, &error)) return error;
    if (!turned.empty()) {
        constexpr std::size_t kNamed = 5;
        std::string ids;
        for (std::size_t k = 0; k < turned.size() && k < kNamed; ++k) ids += korvo::Format(k ? ", %d" : "%d", turned[k]);
        if (turned.size() > kNamed) ids += korvo::Format(" and %zu more", turned.size() - kNamed);
        const bool one = turned.size() == 1;
        turnedNote = korvo::Format("%s: %zu of %zu cells went round the other way from the rest and %s turned to match, "
                                   "so that none starts a run inside out (cell%s %s, as numbered in %s)",
                                   faceFile.c_str(), turned.size(), model.m_Elements.size(), one ? "was" : "were",
                                   one ? "" : "s", ids.c_str(), modelFile.c_str());
    }
    return {};
}

}  // namespace

XYFaceConversion ConvertXYFaceFiles(const CConvertXYFace2CellDlg& settings,
                                    const std::function<bool(int done, int total)>& progress,
                                    const std::function<bool(const std::vector<std::string>& existing)>& replaceExisting)
{
    XYFaceConversion result;
    std::vector<std::string> xyFiles, faceFiles;
    DirUtil().FindFilesByExtension(xyFiles, settings.m_InputFolder, settings.m_XYExtension, true);
    DirUtil().FindFilesByExtension(faceFiles, settings.m_InputFolder, settings.m_FaceExtension, true);

    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& xy : xyFiles) {
        const std::string base = XYFaceBase(xy);
        const std::string* match = nullptr;
        for (const std::string& face : faceFiles)
            if (XYFaceBase(face) == base) {
                match = &face;
                break;
            }
        if (match) pairs.emplace_back(xy, *match);
        else result.unpaired.push_back(xy);
    }
    result.pairs = static_cast<int>(pairs.size());
    // An earlier conversion's model (perhaps edited or run since) is replaced only when the
    // user says so, asked once for all of them before anything is written.
    std::vector<std::string> existing;
    for (const auto& [xy, face] : pairs) {
        std::error_code ec;
        if (std::filesystem::exists(XYFaceBase(xy) + "_Mekon.txt", ec)) existing.push_back(XYFaceBase(xy) + "_Mekon.txt");
    }
    const bool replace = !existing.empty() && replaceExisting && replaceExisting(existing);
    if (!replace) result.kept = existing;
    for (int i = 0; i < result.pairs; ++i) {
        if (progress && !progress(i, result.pairs)) {
            result.cancelled = true;
            return result;
        }
        const auto& [xy, face] = pairs[static_cast<std::size_t>(i)];
        const std::string modelFile = XYFaceBase(xy) + "_Mekon.txt";
        if (std::find(result.kept.begin(), result.kept.end(), modelFile) != result.kept.end()) continue;
        std::string turned, step;
        const std::string error = ConvertPair(settings, xy, face, modelFile, turned, step, result.warnings);
        if (error.empty()) result.written.push_back(modelFile);
        else result.failures.push_back(error);
        if (error.empty() && !turned.empty()) result.turned.push_back(turned);
        if (error.empty() && !step.empty()) result.shortened.push_back(step);
    }
    if (progress) progress(result.pairs, result.pairs);
    return result;
}

std::string XYFaceReport(const CConvertXYFace2CellDlg& settings, const XYFaceConversion& result)
{
    std::string report = korvo::Format("Convert XY + Face Files to Cell2D: %d of %d pairs (*.%s with *.%s) in %s converted.",
                                       static_cast<int>(result.written.size()), result.pairs,
                                       settings.m_XYExtension.c_str(), settings.m_FaceExtension.c_str(),
                                       settings.m_InputFolder.c_str());
    if (result.cancelled)
        report += korvo::Format("\nCancelled: %d pairs were left unconverted.",
                                result.pairs - static_cast<int>(result.written.size() + result.failures.size()));
    if (!result.failures.empty()) {
        report += "\nNot converted:";
        for (const std::string& f : result.failures) report += "\n" + f;
    }
    if (!result.kept.empty()) {
        report += "\nKept as they were (an earlier conversion's models; their pairs were not converted again):";
        for (const std::string& f : result.kept) report += "\n" + f;
    }
    if (!result.warnings.empty()) {
        report += "\nRead up to a word that is not a number:";
        for (const std::string& w : result.warnings) report += "\n" + w;
    }
    if (!result.turned.empty()) {
        report += "\nCells turned:";
        for (const std::string& t : result.turned) report += "\n" + t;
    }
    if (!result.shortened.empty()) {
        report += "\nShorter steps:";
        for (const std::string& t : result.shortened) report += "\n" + t;
    }
    if (!result.unpaired.empty()) {
        report += "\nNo face file of the same name for:";
        for (const std::string& f : result.unpaired) report += "\n" + f;
    }
    return report;
}
