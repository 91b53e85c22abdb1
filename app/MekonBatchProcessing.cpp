#include "app/MekonBatchProcessing.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "app/AllImagesCommands.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "engine/model/WoundNames.h"
#include "foundation/DerivedNames.h"
#include "meshgen/CVoronoi2D.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"

namespace fs = std::filesystem;

CMekonBatchProcessing::CMekonBatchProcessing(const Voronoi2DParameters& settings) : m_FirstSeed(settings.GetSeed()) {}

std::string CMekonBatchProcessing::Validate() const {
    if (m_NumberOfModels < 0) return "Generate and Save: the number of meshes cannot be negative.";
    if (m_StdDev < 0.0) return "Std Dev cannot be negative.";
    // The step is taken as a whole number: one past what a step count holds has none.
    if (m_SetActiveStep && !(std::fabs(m_ActiveStep) < 2147483648.0f))
        return "Active Step: the step must lie between -2147483648 and 2147483647.";
    return {};
}

std::string CMekonBatchProcessing::SeriesFileName(int k) const {
    return korvo::JoinPath(m_SaveFolder, korvo::Format(k <= 9 ? "%s_0%d.txt" : "%s_%d.txt", m_NameBase.c_str(), k));
}

namespace {

bool NoFolder(const CMekonBatchProcessing& batch, BatchResult& result) {
    std::error_code ec;
    if (batch.m_SaveFolder.empty()) {
        result.failures.push_back("Save Directory: choose the folder the models are written to.");
        return true;
    }
    if (!fs::is_directory(korvo::ToForwardSlashes(batch.m_SaveFolder), ec)) {
        result.failures.push_back("Save Directory: " + batch.m_SaveFolder + " is not a folder.");
        return true;
    }
    return false;
}

// The Maxwell trusses switch off the neighbour changes of the controls "ECCell1" and "ECCell2"
// only (their exchange length becomes 0): the cell controls the model's elements use that
// still exchange, named for the note, with the reason. Empty when none.
std::string ControlsStillExchanging(const CMekonData& model) {
    std::set<std::string> used, kept;
    for (const auto& [id, element] : model.m_Elements) used.insert(element->m_ControlName);
    bool globalAvg = false;
    for (const std::string& name : used) {
        const auto it = model.m_ElementControls.find(name);
        const auto* control = it == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
        if (!control || !(control->m_GlobalAvg || control->m_MinLength > 0.0)) continue;
        kept.insert(name);
        globalAvg = globalAvg || control->m_GlobalAvg;
    }
    if (kept.empty()) return {};
    std::string names;
    for (const std::string& name : kept) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return "the cells of the control" + std::string(kept.size() == 1 ? " " : "s ") + names +
           " still change neighbours: only \"ECCell1\" and \"ECCell2\" have their exchange length set to 0" +
           (globalAvg ? ", and a control in GlobalAvg mode takes it from its factor" : "");
}

}  // namespace

BatchResult GenerateVoronoiSeries(const CMekonBatchProcessing& batch, Voronoi2DParameters& settings,
                                  const std::function<bool(int, int)>& progress) {
    BatchResult result;
    // No model asked for writes nothing, wherever the folder points: "0 models written".
    if (batch.m_NumberOfModels == 0) return result;
    if (NoFolder(batch, result)) return result;
    for (int k = 0; k < batch.m_NumberOfModels; ++k) {
        if (progress && !progress(k, batch.m_NumberOfModels)) {
            result.cancelled = true;
            return result;
        }
        const std::string name = batch.SeriesFileName(k);
        CMekonData model(korvo::ToForwardSlashes(name));
        settings.SetSeed(batch.m_FirstSeed + k);
        {
            // A seed that gives no tissue writes no file (a half-made model would hold no
            // cells) and is named with the generator's reason.
            CVoronoi2D generator(settings, &model, false);
            generator.m_DefaultPairValue = batch.m_NormalNormalTonus;
            if (generator.Generate() != 1) {
                result.failures.push_back(name + ": " + generator.LastError());
                continue;
            }
            if (!generator.Shortfall().empty()) result.notes.push_back(name + ": " + generator.Shortfall());
        }
        if (batch.m_VoronoiConvertCells) model.ConvertCellsToCell2D();
        model.m_HistoryRow = false;
        // Written under the series name itself: a snapshot name would cut a name base that
        // holds a '.' at its first dot.
        std::string error;
        if (WriteLoadableModelFile(model, korvo::ToForwardSlashes(name), true, &error) == 1) result.written.push_back(name);
        else result.failures.push_back(name + ": " + error);
    }
    if (progress) progress(batch.m_NumberOfModels, batch.m_NumberOfModels);
    return result;
}

BatchResult ProcessModelFiles(const CMekonBatchProcessing& batch, const std::vector<std::string>& files, unsigned seed,
                              const std::function<bool(int, int)>& progress) {
    BatchResult result;
    // Without a save folder each result goes beside its input, as a step of its run would.
    if (!batch.m_SaveFolder.empty() && NoFolder(batch, result)) return result;
    std::mt19937 draws(seed);
    std::uniform_int_distribution<int> draw(0, 10000);
    // Every chosen file is an input until the batch is over: no result lands on a file the
    // batch has still to read, nor on one it read (a run's own snapshot s.000000.0000.txt).
    DerivedNames names(files);
    const int total = static_cast<int>(files.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            result.cancelled = true;
            return result;
        }
        const std::string& file = files[static_cast<std::size_t>(i)];
        const int r = draw(draws);   // one draw per model, used or not
        CMekonData model(korvo::ToForwardSlashes(file));
        if (model.LoadModel(false) != 3) {
            result.failures.push_back(file + ": " + (model.LastError().empty() ? "cannot be read" : model.LastError()));
            continue;
        }
        if (batch.m_BatchConvertCells) model.ConvertCellsToCell2D();
        if (batch.m_SetActiveStep) model.m_Controls.m_ActiveStep = static_cast<int>(batch.m_ActiveStep);
        if (batch.m_SetActiveTime) model.m_Controls.m_ActiveTime = batch.m_ActiveTime;
        if (batch.m_MaxwellTrusses) {
            model.AddMaxwellTrussesToAllEdges();
            if (const std::string kept = ControlsStillExchanging(model); !kept.empty())
                result.notes.push_back(file + ": " + kept);
        }
        // A wound asked for and not made is a model not written: written unwounded, it would
        // pass for the wounded model the user asked for.
        std::string unwounded;
        if (batch.m_WoundCentreEdge) {
            const Vector2 c = model.GetNodeBoxCenter();
            double distance = 0.0;
            if (model.ApplyWoundToEdge(model.FindNearestEdge(c.x, c.y, distance)) != 1)
                unwounded = "no wound was made at its centre edge: the model has no edge";
        }
        if (batch.m_WoundCentreCell && unwounded.empty()) {
            const Vector2 c = model.GetNodeBoxCenter();
            double distance = 0.0;
            if (model.ApplyWoundToCell2D(model.FindNearestCell(c.x, c.y, distance, false)) != 1)
                unwounded = "no wound was made in its centre Cell2D: the model has no Cell2D";
        }
        if (!unwounded.empty()) {
            result.failures.push_back(file + ": " + unwounded);
            continue;
        }
        // A model without the names the wound copies is wounded all the same; its wound cells
        // name what the model does not hold, which the user is told.
        if (batch.m_WoundCentreEdge || batch.m_WoundCentreCell)
            if (const std::string lacking = LackingWoundNames(model); !lacking.empty())
                result.notes.push_back(file + ": " + lacking);
        if (batch.m_RandomTonus) model.RandomizeEdgeTonus(r, batch.m_Mean, batch.m_StdDev, batch.m_Distribution == 1);
        // Only flat cells keep a viscosity factor: a model of none is said, not written as if
        // its cells had taken the drawn factors.
        if (batch.m_RandomViscosity &&
            model.RandomizeCellViscosity(r, batch.m_Mean, batch.m_StdDev, batch.m_Distribution == 1) == 0)
            result.notes.push_back(file + ": no Cell2D took a viscosity factor; cells of other kinds (a sheet's "
                                          "Cell2DXYZ) keep theirs");
        model.m_HistoryRow = false;
        // Written as a time step of the model in the save folder (or beside the input): its
        // snapshot and the tables its run controls switch on, as a step of its run writes them.
        if (!batch.m_SaveFolder.empty())
            model.m_FileName = korvo::ToForwardSlashes(korvo::JoinPath(batch.m_SaveFolder, korvo::PathFileName(file)));
        // Files whose names agree up to the first "." (a.0001.txt, a.0002.txt) share a snapshot
        // name: each after the first keeps its own, never written over another's.
        if (std::string why = WriteSetSnapshot(model, names, result.notes, file); !why.empty())
            result.failures.push_back(file + ": " + why);
        else
            result.written.push_back(model.m_SnapshotName);
    }
    if (progress) progress(total, total);
    return result;
}
