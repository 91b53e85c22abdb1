#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/driver/Model.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

std::string RestartModelPath(const std::string& modelFile, const std::string& restartFolder)
{
    namespace fs = std::filesystem;
    std::string name = modelFile, folder = restartFolder;
    for (std::string* text : {&name, &folder})
        for (char& ch : *text)
            if (ch == '\\') ch = '/';
    const fs::path model(name);
    // An empty or relative folder lies beside the model file, wherever the run was started.
    fs::path target = model.parent_path() / fs::path(folder) / model.filename();
    if (fs::path(folder).is_absolute()) target = fs::path(folder) / model.filename();
    target = target.lexically_normal();
    std::error_code ec;
    const bool same = target == model.lexically_normal() || fs::equivalent(target, model, ec);
    if (same) {
        // Never over the model the user wrote: the restart model takes the name its snapshots
        // have, so a run started from it continues the same snapshots and history table. A run
        // started from that restart model replaces it with its own next checkpoint (read back
        // first), as a checkpoint is meant to: the latest state is the one to run on.
        std::string leaf = model.filename().string();
        if (const std::size_t dot = leaf.find('.'); dot != std::string::npos) leaf.resize(dot);
        target = target.parent_path() / (leaf + ".restart.txt");
    }
    return target.string();
}

namespace {

// The nodes' current positions from U, `Count` values per node (the number of the node's
// equation times Count onwards); a value beyond U keeps the node's own coordinate of that
// index modulo 3. Nodes created since the last numbering keep theirs.
template <int Count>
void TakePositions(IdMap<Node>& nodes, const std::vector<double>& U)
{
    const double* u = U.data();
    const std::size_t n = U.size();
    const std::size_t whole = n / Count;   // nodes below this number have all their values in U
    for (auto& [id, node] : nodes) {
        const int k = node->GetNodeIndex();
        if (k == Node::kUnsetIndex) continue;
        const auto uk = static_cast<std::size_t>(k);
        if (k >= 0 && uk < whole) {
            for (int c = 0; c < Count; ++c) node->m_Current[c] = u[uk * Count + static_cast<std::size_t>(c)];
            continue;
        }
        for (int c = 0; c < Count; ++c) {
            const std::size_t i = Count * uk + static_cast<std::size_t>(c);
            node->m_Current[c] = i < n ? u[i] : node->m_Current[i % 3];
        }
    }
}

}  // namespace

int Model::UpdateNodeCoordinates()
{
    CMekonData& model = *m_pModel;
    const std::vector<double>& U = model.m_Coordinates;
    // The model's dimension gives the values per node, the same for every node.
    switch (model.m_Dimension) {
    case 0: TakePositions<1>(model.m_Nodes, U); break;
    case 1: TakePositions<2>(model.m_Nodes, U); break;
    case 5: TakePositions<3>(model.m_Nodes, U); break;
    default:
        for (auto& [id, node] : model.m_Nodes)
            if (node->GetNodeIndex() != Node::kUnsetIndex)
                Log("error Model::UpdateNodeCoordinates not defined for current dimension");
        break;
    }
    return 1;
}

bool Model::CheckBlowup()
{
    const CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    if (!c.m_BlowUp) return false;
    const std::vector<double>& du = model.m_StepDisplacements;
    const std::size_t n = std::min(du.size(), static_cast<std::size_t>(std::max(model.m_TotalDofs, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        const double d = du[i];
        if (!std::isfinite(d) || std::fabs(d) > c.m_BlowUpLimit) {
            // The line names where the run blew up: the node, its whole displacement in the step
            // and the limit it passed; it still begins as it always did, for those who look for it.
            const std::string text = "Blowup Detected Exiting... " + DescribeBlowup(i) + "\n";
            Log(text);
            m_StopReason = text;
            return true;
        }
    }
    return false;
}

void Model::ModelBox(double low[3], double high[3]) const
{
    const CMekonData& model = *m_pModel;
    for (int k = 0; k < 3; ++k) low[k] = high[k] = 0.0;
    bool first = true;
    for (const auto& [id, node] : model.m_Nodes)
        for (int k = 0; k < 3; ++k) {
            const double v = node->m_Current[k];
            if (!std::isfinite(v)) continue;
            if (first || v < low[k]) low[k] = v;
            if (first || v > high[k]) high[k] = v;
            if (k == 2) first = false;
        }
}

double Model::ModelExtent() const
{
    double low[3], high[3];
    ModelBox(low, high);
    // The model's own size, whatever its unit: a tissue a few micrometres across written in
    // metres is 1e-5 wide, and a node moved a unit away in one step has gone a hundred thousand
    // times its size. Only a model of no size (a single node) is taken as a unit wide.
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, high[k] - low[k]);
    return extent > 0.0 && std::isfinite(extent) ? extent : 1.0;
}

bool Model::CheckStepSound(int step, double extentBefore)
{
    const CMekonData& model = *m_pModel;
    // The residual against the largest entry of the right-hand side: rounding leaves it a
    // small fraction of that; a million times it is no solution.
    const std::size_t n = std::min(model.m_RightHandSide.size(),
                                   static_cast<std::size_t>(std::max(model.m_TotalDofs + model.m_ConstraintEquations, 0)));
    double largest = 1.0;
    for (std::size_t k = 0; k < n; ++k)
        if (std::isfinite(model.m_RightHandSide[k])) largest = std::max(largest, std::fabs(model.m_RightHandSide[k]));
    const double residual = model.m_ResidualLimit;
    if (!std::isfinite(residual) || residual > 1e6 * largest) {
        Stop(korvo::Format("Step %d: the solve's residual %g is no solution of the step (its right-hand side's "
                           "largest entry is %g): the run stops.\n",
                           step, residual, largest));
        return false;
    }
    const int components = ComponentsOfDimension(model.m_Dimension);
    const double far = 1e6 * extentBefore;
    const std::vector<double>& du = model.m_StepDisplacements;
    const int perNode = std::max(model.m_DofsPerNode, 1);
    for (const auto& [id, node] : model.m_Nodes) {
        bool lost = false, moved = false;
        const int index = node->GetNodeIndex();
        for (int k = 0; k < components && k < 3; ++k) {
            if (!std::isfinite(node->m_Current[k])) {
                lost = true;
            } else if (index >= 0 && index != Node::kUnsetIndex && k < perNode) {
                const auto at = static_cast<std::size_t>(index) * static_cast<std::size_t>(perNode) + static_cast<std::size_t>(k);
                if (at < du.size() && std::fabs(du[at]) > far) moved = true;
            }
        }
        if (!lost && !moved) continue;
        std::string at;
        for (int k = 0; k < components && k < 3; ++k) at += korvo::Format(k ? ", %g" : "%g", node->m_Current[k]);
        Stop(lost ? korvo::Format("Step %d: node %d stands at (%s), which is no number: the run stops.\n", step, id,
                                  at.c_str())
                  : korvo::Format("Step %d: node %d moved to (%s), more than a million times the model's size %g in "
                                  "one step: the run stops.\n",
                                  step, id, at.c_str(), extentBefore));
        return false;
    }
    return true;
}

std::string Model::DescribeBlowup(std::size_t equation) const
{
    const CMekonData& model = *m_pModel;
    const std::vector<double>& du = model.m_StepDisplacements;
    const double limit = model.m_Controls.m_BlowUpLimit;
    const double d = du[equation];
    const std::string passed = std::isfinite(d) ? korvo::Format("%g is beyond the model's BlowUp limit %g", d, limit)
                                                : korvo::Format("%g is no number (BlowUp limit %g)", d, limit);
    const int perNode = std::max(model.m_DofsPerNode, 1);
    const auto index = static_cast<int>(equation / static_cast<std::size_t>(perNode));
    const int axis = static_cast<int>(equation % static_cast<std::size_t>(perNode));
    for (const auto& [id, node] : model.m_Nodes) {
        if (node->GetNodeIndex() != index) continue;
        std::string moved;
        for (int k = 0; k < perNode; ++k) {
            const std::size_t at = static_cast<std::size_t>(index) * static_cast<std::size_t>(perNode) + static_cast<std::size_t>(k);
            moved += korvo::Format(k ? ", %g" : "%g", at < du.size() ? du[at] : 0.0);
        }
        static const char* const kAxes = "xyzabc";
        return korvo::Format("node %d moved by (%s) in the step: its %c displacement ", id, moved.c_str(),
                             axis < 6 ? kAxes[axis] : '?') + passed;
    }
    return korvo::Format("the displacement of equation %zu ", equation) + passed;
}

int Model::RenumberIfNeeded()
{
    if (!m_Renumber) return 2;
    CMekonData& model = *m_pModel;
    NumberNodes();
    const auto n = static_cast<std::size_t>(std::max(model.m_TotalDofs, 0));
    CMekonData::ZeroVector(model.m_BodyForces, n);
    CMekonData::ZeroVector(model.m_TonusForces, n);
    CMekonData::ZeroVector(model.m_StepDisplacements, n);
    CMekonData::ZeroVector(model.m_MaxwellForces, n);
    CMekonData::ZeroVector(model.m_ElasticForces, n);
    CMekonData::ZeroVector(model.m_ViscousForces, n);
    CMekonData::ZeroVector(model.m_Coordinates, n);
    return 1;
}

bool Model::CheckResidual()
{
    const CMekonData& model = *m_pModel;
    if (!model.m_Controls.m_CustomExit) return true;
    // An undefined residual does not stop the run (the comparison is false).
    if (model.m_ResidualLimit >= 1.0) {
        Log(korvo::Format("Solver Residual > %f Exiting...", 1.0));
        return false;
    }
    return true;
}

bool Model::CheckpointAndExit(int i)
{
    CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    if (c.m_RestartEvery == -1) return false;
    const double q = static_cast<double>(i + 1) / static_cast<double>(c.m_RestartEvery);
    if (std::ceil(q) != std::floor(q)) return false;

    const std::string path = RestartModelPath(model.m_FileName, c.m_RestartFile);
    // A relative folder is taken from the model file's own folder; the restart model lies in
    // that folder, and from there the same words would name a folder further down ("rs/rs").
    // It keeps its interval with an empty folder instead: run where it lies, it writes its
    // next restart model beside itself. An absolute folder names the same place from anywhere.
    std::string folder = c.m_RestartFile;
    for (char& ch : folder)
        if (ch == '\\') ch = '/';
    const bool relative = !std::filesystem::path(folder).is_absolute();
    const std::string kept = c.m_RestartFile;
    if (relative) model.m_Controls.m_RestartFile.clear();
    // Read back before it replaces an older restart model: one the reader would refuse is
    // not handed over as a model to run on.
    std::string error;
    int saved = 0;
    {
        // The restart model of a run started from a restart model is that model's own name: it
        // is replaced by its newer state, as a checkpoint is meant to be. Any other name that
        // leads to the model file is refused.
        const korvo::KeptInput::OwnName own;
        // The step's row is in the step table already: the restart model adds none.
        const bool rows = model.m_HistoryRow;
        model.m_HistoryRow = false;
        saved = WriteLoadableModelFile(model, path, false, &error);
        model.m_HistoryRow = rows;
    }
    model.m_Controls.m_RestartFile = kept;
    if (saved != 1) {
        m_StopReason = "The restart model was not written: " + error + "; the run stops.\n";
        Log(m_StopReason);
    } else {
        Log("Restart model written to " + path + "\n");
        m_StopReason.clear();
        m_CheckpointWritten = true;
    }
    // The original program ended the process here; the run ends instead, so its files close.
    return true;
}
