// mekon-infer MODEL [options]
//
// Infers the tension of every interface and the pressure of every cell of a two-dimensional
// Cell2D model from the shape of its triple junctions, without the workbench. The log goes to
// standard output and to the model's log file beside it (none for a model refused before the
// inference starts); the results go to
// "<model up to its last '.'>_Output.csv" beside the model. The model file itself is read only,
// unless --save names a file for the model with its results (edge tensions in Special1,
// pressures in the cells' Special2, fits in the edge groups).
//
// Options (the defaults are those of the inference):
//   --tangent circle|node|chord   tangent of an interface at a junction
//   --log-ratio                   log least squares ratio instead of least squares
//   --include-outside             also use junctions on the tissue boundary
//   --exclude-two-node            use a junction only when its interfaces have three nodes or more
//   --no-tensions, --no-pressures
//   --condition-numbers, --standard-errors, --residuals
//   --synthetic                   known-answer mode: the model carries its true tensions
//   --angle-errors                with --synthetic: junction angle errors
//   --ragged all|avg|allbut=ID    constrain the boundary interfaces instead of the mean
//   --moment-balancing, --quadrants, --force-file
//   --prune-boundary-cells        first remove boundary cells whose neighbours are all on the boundary
//   --save FILE                   write the model with its results to FILE (the model
//                                 itself, say; not the result table, the residuals, the log
//                                 or, with --force-file, the force table)
//
// Before solving, a model whose 2D edges lack interface ids gets them from its cell pairs, and
// the nodes' edge slots are rebuilt from the edges.
//
// The force-balance residual of every junction used goes to "<model up to its last
// '.'>_Residuals.csv" beside the result file. Cells without
// any pressure equation (every interface of theirs reaching the tissue boundary) are left out
// of the pressures, and junctions far out of balance are named: both as warnings on standard
// error and in the log.
//
// Exit status: 0 done; 2 bad arguments, an unreadable model (the message names the file and
// line; a model name that is no regular file, a named pipe say, is refused unopened) or a model the inference cannot use (not XY, no Cell2D cells, a single cell, every node
// at one point, an edge of length 0; the message says which); 3 the inference failed (no
// usable junction, a singular system, condition numbers of a system too large for them: the
// message and the log name the cause; the model and any older result file are left as they
// were; a result file that cannot be written is named with the cause, "No space left on
// device" say; an older result file that --no-tensions --no-pressures would remove but that is
// no regular file or is read-only is named, and neither table is removed); 4 the log cannot be
// written (a named pipe, a folder, no permission: refused before the inference starts; a full
// disk: the first line lost is told with its cause) or the model with its results could not be
// saved.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EquilibraOptions.h"
#include "engine/model/MessageLog.h"
#include "foundation/DerivedNames.h"
#include "inference/BoundaryCellPruning.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"

namespace {

int Usage(const std::string& problem)
{
    std::cerr << "mekon-infer: " << problem << "\n"
              << "usage: mekon-infer MODEL [--tangent circle|node|chord] [--log-ratio] [--include-outside]\n"
                 "       [--exclude-two-node] [--no-tensions] [--no-pressures] [--condition-numbers]\n"
                 "       [--standard-errors] [--residuals] [--synthetic] [--angle-errors]\n"
                 "       [--ragged all|avg|allbut=ID] [--moment-balancing] [--quadrants] [--force-file]\n"
                 "       [--prune-boundary-cells] [--save FILE]\n";
    return 2;
}

}  // namespace

namespace {

// The model file while it is read, for the message of a read that ran out of memory.
std::string g_reading;

int InferMain(int argc, char** argv)
{
    std::string modelPath, savePath;
    EquilibraOptions o;
    bool prune = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--tangent") {
            if (!value(v)) return Usage("--tangent needs circle, node or chord");
            if (v == "circle") o.m_TangentMethod = 0;
            else if (v == "node") o.m_TangentMethod = 1;
            else if (v == "chord") o.m_TangentMethod = 2;
            else return Usage("--tangent needs circle, node or chord, not '" + v + "'");
        } else if (a == "--log-ratio") o.m_SolutionMethod = 1;
        else if (a == "--include-outside") o.m_ExcludeOutsideEdges = false;
        else if (a == "--exclude-two-node") o.m_ExcludeTwoNodeEdges = true;
        else if (a == "--no-tensions") o.m_SolveTensions = false;
        else if (a == "--no-pressures") o.m_SolvePressures = false;
        else if (a == "--condition-numbers") o.m_ConditionNumbers = true;
        else if (a == "--standard-errors") o.m_StandardErrors = true;
        else if (a == "--residuals") o.m_Residuals = true;
        else if (a == "--synthetic") o.m_SyntheticMesh = true;
        else if (a == "--angle-errors") o.m_AngleErrors = true;
        else if (a == "--moment-balancing") o.m_MomentBalancing = true;
        else if (a == "--quadrants") o.m_QuadrantConstraints = true;
        else if (a == "--force-file") o.m_UseForceFile = true;
        else if (a == "--prune-boundary-cells") prune = true;
        else if (a == "--ragged") {
            if (!value(v)) return Usage("--ragged needs all, avg or allbut=ID");
            o.m_RaggedEdgeConstraints = true;
            if (v == "all") o.m_RaggedEdgeMode = 0;
            else if (v == "avg") o.m_RaggedEdgeMode = 1;
            else if (v.rfind("allbut=", 0) == 0 && v.size() > 7) {
                char* end = nullptr;
                errno = 0;
                const long id = std::strtol(v.c_str() + 7, &end, 10);
                if (*end != '\0' || errno == ERANGE || id < 0 || id > std::numeric_limits<int>::max())
                    return Usage("--ragged allbut=ID needs a whole number from 0 to 2147483647, not '" + v.substr(7) + "'");
                o.m_RaggedEdgeMode = 2;
                o.m_RaggedEdgeGroupID = static_cast<int>(id);
            } else return Usage("--ragged needs all, avg or allbut=ID, not '" + v + "'");
        } else if (a == "--save") {
            // An empty name would be taken for no --save: the results the user asked to keep
            // would be lost without a word.
            if (!value(savePath) || savePath.empty()) return Usage("--save needs a file name");
        } else if (!a.empty() && a[0] == '-') return Usage("unknown option '" + a + "'");
        else if (modelPath.empty()) modelPath = a;
        else return Usage("only one model file, not also '" + a + "'");
    }
    if (modelPath.empty()) return Usage("no model file given");
    // The model with its results goes where --save says, the model itself included; but a
    // name the inference writes besides (its result table, its residuals, its log) would have
    // one output written over the other, and the force table read with --force-file would be
    // lost to the model.
    const std::string base = korvo::PathBeforeLastDot(modelPath);
    const std::string forceTable = base + "_dF.csv";
    if (!savePath.empty()) {
        std::vector<std::pair<std::string, const char*>> taken = {
            {base + "_Output.csv", "result table the inference writes"},
            {base + "_Residuals.csv", "residuals table the inference writes"},
            {MessageLog::LogFileNameFor(modelPath), "log the inference writes"}};
        if (o.m_UseForceFile) taken.emplace_back(forceTable, "force table --force-file reads");
        const DerivedNames saved({savePath});
        for (const auto& [name, what] : taken)
            if (!saved.WhyTaken(name).empty()) {
                std::cerr << "mekon-infer: --save " << savePath << " names the " << what << " (" << name
                          << "); name another file for the model. Nothing was inferred.\n";
                return 2;
            }
    }
    // The tables and the log never replace or add to the model or the force table it reads,
    // through whatever name (a link named like the result table, say); --save alone writes the
    // model, once the inference is done.
    std::optional<korvo::KeptInput> keptModel, keptForces;
    keptModel.emplace(modelPath, "the model file mekon-infer reads");
    // Nor do two of its outputs end in one file (the residuals' name a link to the result table).
    const korvo::OutputsKeptApart apart("mekon-infer");
    if (o.m_UseForceFile) keptForces.emplace(forceTable, "the force table mekon-infer reads");

    // The log file is made once the model is taken (with the lines of its loading): a model
    // refused before the inference starts leaves no log.
    MessageLog::CreateKeepingLines(nullptr, 0);
    CMekonData model(modelPath);
    model.m_HistoryRow = false;
    g_reading = modelPath;
    const int loaded = model.LoadModel(false);
    g_reading.clear();
    if (loaded == 0) {
        std::cerr << "mekon-infer: " << model.LastError() << "\n";
        return 2;
    }
    if (model.m_Dimension != 1) {
        std::cerr << "mekon-infer: " << modelPath << ": the inference needs a two-dimensional (XY) model of Cell2D cells\n";
        return 2;
    }
    if (const std::string refusal = model.InferenceRefusal2D(); !refusal.empty()) {
        std::cerr << "mekon-infer: " << modelPath << ": " << refusal << "\n";
        return 2;
    }
    bool ungrouped = false;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_GroupID == CSEdge::kUnset) ungrouped = true;
    model.RebuildNodeEdgeLookup();
    if (ungrouped) model.NumberEdgeGroupsByCellPair();
    if (o.m_RaggedEdgeConstraints && o.m_RaggedEdgeMode == 2) {
        bool found = false;
        for (const auto& [id, edge] : model.m_Edges)
            if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()))
                found = found || static_cast<long long>(e->m_GroupID) == o.m_RaggedEdgeGroupID;
        if (!found) {
            std::cerr << "mekon-infer: " << modelPath << ": --ragged allbut=" << o.m_RaggedEdgeGroupID
                      << ": the model has no interface (edge GroupID) " << o.m_RaggedEdgeGroupID << "\n";
            return 2;
        }
    }
    // Two of its outputs that would end in one file (the log's name a link to the result table,
    // the residuals' to it, whose targets need not be there yet) refuse the inference before the
    // log or a table is written: 4 when the log is one of them, as for a log that cannot be
    // written, else 3.
    {
        std::vector<std::string> outputs = {base + "_Output.csv", base + "_Residuals.csv",
                                            MessageLog::LogFileNameFor(modelPath)};
        if (const std::string shared = korvo::OutputsSharingAFile(outputs, "mekon-infer"); !shared.empty()) {
            std::cerr << "mekon-infer: " << shared << "; nothing was inferred\n";
            return korvo::NamesLeadingToOneFile(outputs).second == 2 ? 4 : 3;
        }
    }
    // A line the log loses from its first one on (a full disk) is a lost output: counted by the
    // log itself.
    const long failuresBefore = OutputFailureCount();
    // A log that cannot be appended to (a named pipe, which would hold the program for ever, a
    // folder, no permission) refuses the inference before it starts.
    if (MessageLog::Instance()->Open(modelPath) != 1) {
        std::cerr << "mekon-infer: the log cannot be written: " << MessageLog::Instance()->OpenError()
                  << "; nothing was inferred\n";
        return 4;
    }
    if (prune) {
        const int removed = PruneBoundaryCells(model);
        MessageLog::Instance()->Write(std::to_string(removed) + " boundary cells removed\n");
    }

    const int inferred = model.InferForces2D(o);
    const bool logLost = OutputFailureCount() > failuresBefore;
    if (inferred != 1) {
        std::cerr << "mekon-infer: " << model.LastError()
                  << (logLost ? "; the log cannot be written either: " + LatestOutputFailure() : std::string()) << "\n";
        return 3;
    }
    if (logLost) {
        std::cerr << "mekon-infer: the log cannot be written: " << LatestOutputFailure() << "\n";
        return 4;
    }
    for (const std::string& warning : model.InferenceWarnings()) std::cerr << "mekon-infer: warning: " << warning << "\n";
    // The model with its results is read back before it replaces the file: one the reader
    // would refuse (a pruned tissue, say) is reported and nothing is replaced.
    keptModel.reset();
    std::string error;
    if (!savePath.empty() && WriteLoadableModelFile(model, savePath, false, &error) != 1) {
        std::cerr << "mekon-infer: " << error << "\n";
        return 4;
    }
    return 0;
}

}  // namespace

// No memory for the model's text or for the inference ends the program with its cause, not an
// abort; nothing of the model was replaced by then.
int main(int argc, char** argv)
{
    try {
        return InferMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        if (!g_reading.empty()) {
            std::cerr << "mekon-infer: the model file " << g_reading
                      << " could not be read: there is not enough memory to hold it\n";
            return 2;
        }
        std::cerr << "mekon-infer: the inference stopped: there is not enough memory for it\n";
        return 3;
    }
}
