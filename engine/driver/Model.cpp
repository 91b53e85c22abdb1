#include "engine/driver/Model.h"

#include "engine/io/ProtrusionSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/driver/CMusicalCells3D.h"
#include "engine/driver/RunOutputLinks.h"
#include "engine/driver/StepCount.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputTimeLabels.h"
#include "engine/io/LaterRunOutputs.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/ProtrusionSettings.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/TractionGrids.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/ContactSearch.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"
#include "engine/io/ModelFileWriter.h"

namespace {

// Each node at an edge of the plane or of a sheet lists exactly those edges in its edge slots,
// each once (the lists RebuildNodeEdgeLookup makes, in whatever order).
bool NodeEdgeListsMatchEdges(const CMekonData& model)
{
    std::map<int, std::vector<int>> expected;
    for (const auto& [id, edge] : model.m_Edges) {
        if (!IsOfType<CSEdge2DA>(edge) && !IsOfType<CSEdge2DXYZ>(edge)) continue;
        for (unsigned node : {edge->m_Node1, edge->m_Node2}) expected[static_cast<int>(node)].push_back(id);
    }
    for (auto& [nodeId, edges] : expected) {
        const Node* node = model.FindNode(nodeId);
        if (!node) return false;
        std::vector<int> listed;
        for (int slot : node->m_EdgeSlots)
            if (slot != -1) listed.push_back(slot);
        std::sort(edges.begin(), edges.end());
        std::sort(listed.begin(), listed.end());
        if (listed != edges) return false;
    }
    return true;
}

// Every edge of the plane or of a sheet had its group given by the model's file.
bool EveryEdgeGroupGiven(const CMekonData& model)
{
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && !e->m_GroupGiven) return false;
    return true;
}

// Indices of the model's clock stamps.
enum Stamps {
    kRunStart = 0,
    kPrepared,
    kStepStart,
    kAssembled,
    kConditionsApplied,
    kSolved,
    kForcesDone,
    kContactsDone,
    kStepAccepted
};

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Clears the running flag on every way out of Run.
class RunningGuard {
public:
    explicit RunningGuard(std::atomic<bool>& flag) : m_flag(flag) {}
    ~RunningGuard() { m_flag.store(false); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    std::atomic<bool>& m_flag;
};

// Once a run has passed the first step of its model, the model's files keep the generator's
// state as it stands when each is written (RunSteps sets m_RandomStateLive then); at its end the
// model keeps where the run left it, for a save after the run. Before that step nothing is
// kept: a run going on from such a file seeds its draws as the whole run did in that step (the
// lamellipodia rule seeds its own), where a kept state would skip that seeding.
class RandomStateKept {
public:
    explicit RandomStateKept(ControlParameters& controls) : m_controls(controls) { m_controls.m_RandomStateLive = false; }
    ~RandomStateKept()
    {
        if (!m_controls.m_RandomStateLive) return;
        m_controls.m_RandomStateLive = false;
        m_controls.m_HasRandomState = true;
        m_controls.m_RandomStateSeed = m_controls.m_RandomSeed;
        m_controls.m_RandomState = korvo::CrtState();
    }
    RandomStateKept(const RandomStateKept&) = delete;
    RandomStateKept& operator=(const RandomStateKept&) = delete;

private:
    ControlParameters& m_controls;
};

// The models being run by any driver of the process: one model container is driven by one run
// at a time, whichever driver object starts it.
std::mutex g_runningModelsMutex;
std::set<const CMekonData*> g_runningModels;

class ModelClaim {
public:
    explicit ModelClaim(const CMekonData* model) : m_model(model)
    {
        std::lock_guard<std::mutex> lock(g_runningModelsMutex);
        m_claimed = model && g_runningModels.insert(model).second;
    }
    ~ModelClaim()
    {
        if (!m_claimed) return;
        std::lock_guard<std::mutex> lock(g_runningModelsMutex);
        g_runningModels.erase(m_model);
    }
    ModelClaim(const ModelClaim&) = delete;
    ModelClaim& operator=(const ModelClaim&) = delete;
    bool Claimed() const { return m_claimed; }

private:
    const CMekonData* m_model;
    bool m_claimed = false;
};

// Puts the interior nodes of every edge chain on their chord; true when a node moved. The
// conditions' equations keep only each step's increments on the line: without this the nodes
// kept any offset they were read with and drifted off a turning chord.
bool StraightenEdgeChains(CMekonData& model)
{
    if (model.m_Dimension != 1) return false;
    bool moved = false;
    for (auto& [name, bc] : model.m_BoundaryConditions)
        if (auto* chain = dynamic_cast<BCEdgeChain*>(bc.get())) moved = chain->StraightenChain() || moved;
    return moved;
}

}  // namespace

Model::~Model()
{
    if (m_pModel && m_pModel->m_pStepSystem == &m_StepSystem) m_pModel->m_pStepSystem = nullptr;
}

void Model::SetModel(CMekonData* model)
{
    if (m_pModel && m_pModel != model && m_pModel->m_pStepSystem == &m_StepSystem) m_pModel->m_pStepSystem = nullptr;
    m_pModel = model;
}

int Model::Stop(const std::string& message)
{
    m_StopReason = message;
    Log(message);
    return 0;
}

int Model::Stopped(const std::string& reason)
{
    m_StopReason = reason;
    return 0;
}

void Model::Stamp(int which)
{
    // Milliseconds of processor time, as the timing report divides by 1000 to get seconds.
    m_pModel->m_Timings[which] = static_cast<int>(static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC);
}

namespace {

// The last record of `keyword` in the BEGIN_CONTROLS block of the model file: its line number
// and its words (the keyword first). Line 0 when the file holds none (a model built in memory,
// a file changed since). A refusal names the word as the user wrote it, and where.
struct ControlsRecord {
    int line = 0;
    std::vector<std::string> words;
    // The word after `word` in the record ("" when there is none).
    std::string After(const std::string& word) const
    {
        for (std::size_t k = 0; k + 1 < words.size(); ++k)
            if (words[k] == word) return words[k + 1];
        return "";
    }
    std::string Word(std::size_t k) const { return k < words.size() ? words[k] : std::string(); }
};

ControlsRecord FindControlsRecord(const std::string& fileName, const std::string& keyword)
{
    ControlsRecord found;
    if (fileName.empty()) return found;
    std::ifstream in(fileName, std::ios::binary);
    bool controls = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.empty()) continue;
        if (words[0].rfind("BEGIN_", 0) == 0) {
            controls = words[0] == "BEGIN_CONTROLS";
            continue;
        }
        if (controls && words[0] == keyword) {
            found.line = number;
            found.words = std::move(words);
        }
    }
    return found;
}

// "<word>" read at <file>: line <n>, or just "<word>" when the record was not found.
std::string ReadAt(const std::string& word, const std::string& fileName, const ControlsRecord& record)
{
    std::string text = "\"" + word + "\"";
    if (record.line > 0) text += korvo::Format(" (%s: line %d)", fileName.c_str(), record.line);
    return text;
}

// Whether a cell of the model can come to divide in this run: a mitosis rule that picks cells,
// or a cell already on its way to division (a snapshot's mitosis phase 0 or 1).
bool CellsMayDivide(const CMekonData& m)
{
    for (const MitosisRule& rule : m.m_Controls.m_Mitosis)
        if (rule.m_Rate > 0.0 || rule.m_HighAspectRatio) return true;
    for (const auto& [id, element] : m.m_Elements)
        if (const auto* cell = dynamic_cast<const Cell2D*>(element.get());
            cell && (cell->m_MitosisPhase == 0 || cell->m_MitosisPhase == 1))
            return true;
    return false;
}

// Words of the run controls that name no rule this build knows (a misspelt solver, an unknown
// protrusion edge selection, rate kind or direction of an active protrusion rule), each with
// the word as written and where: the rule it would choose cannot be told.
std::vector<std::string> UnknownControlWords(const CMekonData& m)
{
    std::vector<std::string> unknown;
    const ControlParameters& c = m.m_Controls;
    const std::string& file = m.m_FileName;
    if (c.m_Protrusions.m_Rate > 0.0) {
        const ProtrusionSettings& p = c.m_Protrusions;
        const bool rate = p.m_RateType < 0 || p.m_RateType > 2, selection = p.m_EdgeSelection < 0 || p.m_EdgeSelection > 1,
                   direction = p.m_Direction < 0 || p.m_Direction > 4;
        const ControlsRecord record =
            rate || selection || direction ? FindControlsRecord(file, "Protrusions") : ControlsRecord();
        const auto place = [&](const std::string& word) {
            return word.empty() ? std::string() : ": " + ReadAt(word, file, record);
        };
        if (rate)
            unknown.emplace_back("protrusions at a rate of unknown kind (\"Protrusions\")" + place(record.Word(2)) +
                                 "; this build has \"Dimensionless\", \"Percent\" and \"Number\"");
        if (selection)
            unknown.emplace_back("protrusions with an unknown \"EdgeSelection\" (\"Protrusions\")" +
                                 place(record.After("EdgeSelection")) +
                                 "; this build has \"Random\" and \"WoundDistance\"");
        if (direction)
            unknown.emplace_back("protrusions with an unknown direction (\"Dir\" in \"Protrusions\")" +
                                 place(record.After("Dir")) + "; this build has \"Random\" and \"Wound\"");
    }
    if (c.m_Solver < 0 || c.m_Solver > 5) {
        const ControlsRecord record = FindControlsRecord(file, "Solver");
        const std::string word = record.Word(1);
        std::string text = "solver " + (word.empty() ? std::string("\"Unknown\"") : ReadAt(word, file, record));
        for (const char* known : {"UmfPack", "ByPass"})
            if (word.size() == std::string(known).size() &&
                std::equal(word.begin(), word.end(), known, [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                text += korvo::Format(", which is \"%s\" written with other capitals (a name is read as written)", known);
        unknown.emplace_back(text + "; this build solves with \"UmfPack\" or \"ByPass\"");
    }
    return unknown;
}

}  // namespace

std::vector<std::string> Model::MissingRules() const
{
    std::vector<std::string> missing;
    if (!m_pModel) return missing;
    const CMekonData& m = *m_pModel;
    const ControlParameters& c = m.m_Controls;
    const std::string& file = m.m_FileName;
    if (c.m_Protrusions.m_Rate > 0.0) {
        const ProtrusionSettings& p = c.m_Protrusions;
        // A direction the controls know by name but no rule defines (an unknown word is told
        // by UnknownControlWords).
        if (p.m_Direction != 0 && p.m_Direction != 4 && p.m_Direction > 0 && p.m_Direction < 5)
            missing.emplace_back(korvo::Format("protrusion directions \"%s\" (\"Dir\" in \"Protrusions\"; this build "
                                               "has \"Random\" and \"Wound\")",
                                               ProtrusionDirectionName(p.m_Direction)));
    }
    if (c.m_Solver >= 0 && c.m_Solver <= 5 && c.m_Solver != 4 && c.m_Solver != 5) {
        std::string text = korvo::Format("solver \"%s\"", ControlParameters::SolverTypeName(c.m_Solver));
        if (const ControlsRecord record = FindControlsRecord(file, "Solver"); record.line > 0)
            text += korvo::Format(" (%s: line %d)", file.c_str(), record.line);
        missing.emplace_back(text + " (this build solves with \"UmfPack\" or \"ByPass\")");
    }
    if (c.m_SecondEdgeRule == 2 && CellsMayDivide(m)) {
        const ControlsRecord record = FindControlsRecord(file, "MitosisSecondEdge");
        std::string text = "the second division edge by \"NeighbourhoodCentroid\" (\"MitosisSecondEdge\"";
        if (record.line > 0) text += korvo::Format(" at %s: line %d", file.c_str(), record.line);
        missing.emplace_back(text + "; this build has \"CellCentroid\" and \"KernelMatrix\"): no cell would divide");
    }
    return missing;
}

std::string Model::RefusalReason() const
{
    if (!m_pModel) return {};
    if (const std::vector<std::string> unknown = UnknownControlWords(*m_pModel); !unknown.empty()) {
        std::string text = "The run is refused: its run controls hold words that name nothing this build knows: ";
        for (std::size_t k = 0; k < unknown.size(); ++k) text += (k ? "; " : "") + unknown[k];
        return text + ".\n";
    }
    const std::vector<std::string> missing = MissingRules();
    if (!missing.empty()) {
        std::string text = "The run is refused: the model asks for rules this build does not have: ";
        for (std::size_t k = 0; k < missing.size(); ++k) text += (k ? "; " : "") + missing[k];
        return text + ".\n";
    }
    if (std::string outputs = OutputVariables::CheckOutputList(*m_pModel); !outputs.empty()) {
        if (outputs.back() != '\n') outputs += '\n';
        return "The run is refused: " + outputs;
    }
    if (std::string steps = StepControlsRefusal(); !steps.empty()) return "The run is refused: " + steps;
    if (std::string rules = CellRulesRefusal(); !rules.empty()) return "The run is refused: " + rules;
    return {};
}

std::string Model::StepControlsRefusal() const
{
    if (!m_pModel) return "";
    const ControlParameters& c = m_pModel->m_Controls;
    if (!(c.m_StepSize > 0.0) || !std::isfinite(c.m_StepSize))
        return korvo::Format("StepSize %g is not a positive number (the model's BEGIN_CONTROLS block sets the step "
                             "size with \"StepSize\").\n",
                             c.m_StepSize);
    if (!(c.m_MaximumStep > 0.0) || !std::isfinite(c.m_MaximumStep))
        return korvo::Format("the NonLinearStep maximum %g is not a positive number (the model's BEGIN_CONTROLS block "
                             "sets the largest step with \"NonLinearStep\").\n",
                             c.m_MaximumStep);
    int end = 0;
    if (c.m_ActiveStep < 0 || c.m_ActiveStep > ControlParameters::kMaxSteps || c.m_NumberSteps < 0 ||
        c.m_NumberSteps > ControlParameters::kMaxSteps || __builtin_add_overflow(c.m_EndStep, c.m_NumberSteps, &end) ||
        end > std::numeric_limits<int>::max() - 1)
        return korvo::Format("the steps cannot be counted: ActiveStep %d, NumberSteps %d (at most %d steps).\n",
                             c.m_ActiveStep, c.m_NumberSteps, ControlParameters::kMaxSteps);
    return RunTimesRefusal(c);
}

int Model::Run()
{
    if (m_Running.exchange(true)) {
        // Not the running run's stop reason: only the refused call reports.
        Log("A run is already going on for this model: the second run is refused.\n");
        return 0;
    }
    RunningGuard guard(m_Running);
    m_StopReason.clear();
    m_CheckpointWritten = false;
    m_OutputsRefused = false;
    m_StoppedStateFile.clear();
    m_SystemFailed = false;
    m_TissueSense = 0;
    m_InvertedSince.clear();
    m_DamageSeen.clear();
    m_ElementSenses.clear();
    m_StartExtent = 0.0;
    m_ThrownSince = -1;
    m_EndDamage.clear();
    m_WoundTrussesShortSaid = false;
    m_SaidHeldEdges.clear();
    m_Motions.clear();
    m_StepIncrements.clear();
    m_StoppedPassRejected = false;
    m_StepNumbering = -1;
    m_SaidSqueezedCells.clear();
    if (!m_pModel) return Stop("No model to run.\n");
    const ModelClaim claim(m_pModel);
    if (!claim.Claimed()) {
        Log("A run is already going on for this model: the second run is refused.\n");
        return 0;
    }
    CMekonData& model = *m_pModel;
    // No output of the run replaces or adds to its model file, through whatever name (a link
    // named like a snapshot, a log or table name that leads to it): such a write is refused as
    // a name that is no regular file is.
    const korvo::KeptInput keptModel(model.m_FileName, "the model file of the run");
    // Nor do two of its outputs end in one file (a link at one output's name to another).
    const korvo::OutputsKeptApart apart("this run");
    // A run going on from a saved state adds to the files of the run it goes on from.
    model.m_RunGoesOn = model.m_Controls.m_ActiveStep > 0;
    // Its snapshots, named after the model's name up to its first ".", keep the rest of the
    // name its step table and mitosis files carry, so a run going on from one finds them.
    model.m_Controls.m_RunName = RunNameToKeep(model.m_FileName, model.m_Controls.m_RunName);
    // A run from its start counts its own divisions (the kernel a model read may be an earlier run's).
    if (!model.m_RunGoesOn && !model.m_Controls.m_DivisionCounts.empty()) {
        for (std::vector<int>& row : model.m_MitosisHistogram) std::fill(row.begin(), row.end(), 0);
        model.m_Controls.m_DivisionCounts.clear();
    }
    model.m_RunStartTime = model.m_Controls.m_ActiveTime;
    model.StartStepTableRowCount();

    // Refuse, before anything changes or is written, a run this build cannot carry out
    // faithfully.
    if (const std::string refused = RefusalReason(); !refused.empty()) return Stop(refused);
    // Two of its outputs that would end in one file (a link at one's name to another, whose
    // target need not be there yet) are found before the first of them is written.
    if (const std::string shared = RunOutputsSharingAFile(model.m_FileName, &model); !shared.empty()) {
        m_OutputsRefused = true;
        return Stop("The run is refused: " + shared + "; no output of this run is written.\n");
    }
    // A run killed while writing leaves its temporary files; this run owns the model's outputs.
    RemoveStaleTemporaryOutputs(model.m_FileName);
    // A run going on from a middle snapshot of a whole run, where that run lies, would replace
    // its later snapshots and tables and add a second series of rows for the same times to its
    // step table: refused, before anything is written, unless replacing them was asked for. So
    // is any run whose traction tables would replace another model's, named by time alone.
    {
        const LaterRunOutputs later = FindLaterRunOutputs(model);
        // A file the search reads that is no regular file (a named pipe at the step table's name)
        // or cannot be read refuses the run, naming it, as it would a run from the start.
        if (!later.refused.empty()) {
            m_OutputsRefused = true;
            return Stop("The run is refused: " + later.refused + "; no output of this run is written.\n");
        }
        if (!later.Empty() && !m_ReplaceLaterOutputs) {
            m_OutputsRefused = true;
            return Stop("The run is refused: " + LaterRunOutputsRefusal(model, later, m_ReplaceOptionName));
        }
        for (const std::string& note : later.notes) Log("WARNING " + note + "\n");
        // The outputs the run cannot write are found before the earlier run's are removed.
        if (const std::string refused = RestartFolderRefusal(); !refused.empty()) {
            m_OutputsRefused = true;
            return Stop("The run is refused: " + refused);
        }
        if (!later.Empty()) {
            if (const std::string failed = RemoveLaterRunOutputs(later, model); !failed.empty()) {
                m_OutputsRefused = true;
                return Stop("The run is refused: " + failed + "; no output of this run is written.\n");
            }
        }
        // The step table's rows of the start's time, as the table now holds them: where the
        // count of the rows of one time carries on from.
        if (later.startRows > 0) model.m_RowsAtLastRowTime = later.startRows;
        // The clone counts of a snapshot without a clone table, as its place in the clone file
        // gives them: its divisions count on from them, as the whole run's did.
        if (model.m_Controls.m_CloneRows.empty()) model.m_Controls.m_CloneRows = later.cloneRows;
    }
    if (const std::string refused = OutputsRefusal(); !refused.empty()) {
        m_OutputsRefused = true;
        return Stop("The run is refused: " + refused);
    }
    model.m_pStepSystem = &m_StepSystem;
    // The run's output names carry its times with the decimals its shortest step needs, fixed
    // now: the active time and step move on as it runs.
    model.m_OutputTimeDecimals = RunTimeDecimals(model.m_Controls);
    model.m_RunOutputTimes.clear();
    for (const MixedContactPair& pair : UntestedMixedContactPairs(model))
        Log(korvo::Format("WARNING Undefined Contact: the contact control \"%s\" lets the line contact %d and the "
                          "triangle contact %d touch, but a line contact is never tested against a triangle contact: "
                          "such pairs of this control pass through each other.\n",
                          pair.control.c_str(), pair.line, pair.triangle));

    if (const std::string missing = OutputVariables::MissingElementWarnings(model); !missing.empty()) Log(missing);
    // The wound's trusses are made with the truss materials "TR2" and "TR1": a model that
    // defines neither would have them pull with no stiffness, nothing said.
    if (model.m_Controls.m_MaintainWoundTrusses)
        for (const char* name : {"TR2", "TR1"})
            if (!model.m_Materials.count(name))
                Log(korvo::Format("WARNING MaintainWoundTrusses: the wound trusses it makes take the truss material "
                                  "\"%s\", which the model does not define: those trusses pull with no stiffness or "
                                  "viscosity.\n",
                                  name));
    // A material or control that elements name and the model does not define gives those
    // elements none of its values (a wound made in a model without "VI1" or "ECCell1" names
    // "VI2" and "ECCell2"): said once, at the start.
    {
        std::map<std::string, std::vector<int>> materials, controls;
        for (const auto& [id, element] : model.m_Elements) {
            if (!element->m_MaterialName.empty() && !model.m_Materials.count(element->m_MaterialName))
                materials[element->m_MaterialName].push_back(id);
            if (!element->m_ControlName.empty() && !model.m_ElementControls.count(element->m_ControlName))
                controls[element->m_ControlName].push_back(id);
        }
        const auto say = [&](const std::map<std::string, std::vector<int>>& named, const char* kind) {
            for (const auto& [name, ids] : named) {
                std::string list;
                for (std::size_t k = 0; k < ids.size() && k < 10; ++k) list += (k ? ", " : "") + std::to_string(ids[k]);
                if (ids.size() > 10) list += korvo::Format(" and %zu more", ids.size() - 10);
                Log(korvo::Format("WARNING %s %s name%s the %s \"%s\", which the model does not define: %s with none "
                                  "of its values.\n",
                                  ids.size() == 1 ? "Element" : "Elements", list.c_str(), ids.size() == 1 ? "s" : "",
                                  kind, name.c_str(), ids.size() == 1 ? "it runs" : "they run"));
            }
        };
        say(materials, "material");
        say(controls, "element control");
    }

    // Start-up.
    Stamp(kRunStart);
    model.m_Timings[CMekonData::kTimingLatestStep] = model.m_Timings[CMekonData::kTimingRunStart];
    model.m_StepScaleFactor = 1.0;
    m_RandomResumed = false;
    if (model.m_FirstStep) {
        // A model saved by a run keeps where its draws stood: a run going on from it with the
        // same seed draws on from there, as the whole run did.
        const ControlParameters& controls = model.m_Controls;
        m_RandomResumed = controls.m_HasRandomState && controls.m_RandomStateSeed == controls.m_RandomSeed;
        korvo::CrtSrand(m_RandomResumed ? controls.m_RandomState : static_cast<unsigned int>(controls.m_RandomSeed));
    }
    const RandomStateKept randomKept(model.m_Controls);
    // A node lists its edges in the order the run's exchanges left them, and the forces at the
    // node are summed in that order: a run going on from a saved state keeps the lists its file
    // gives when they name the node's edges; one that names others is made anew, as before.
    if (!model.m_RunGoesOn || !NodeEdgeListsMatchEdges(model)) model.RebuildNodeEdgeLookup();
    // The edges of a cell pair make a group from the run's start on. A run going on from a
    // saved state keeps the groups its file gives, as the run that saved it had them (its
    // exchanges have since moved edges between cells); a file that gives no group for some
    // edge is grouped anew, as before.
    if (!model.m_RunGoesOn || !EveryEdgeGroupGiven(model)) model.NumberEdgeGroupsByCellPair();
    NoteCrossedCells();
    // A detaching strip: its top, bottom, side and interior trusses (a model read from a file
    // has its trusses but not their marks, which these give again).
    if (model.m_Controls.m_Detach) {
        model.CreateTopTrusses();
        model.CreateBottomTrusses();
        model.CreateSideTrusses();
        model.CreateInteriorTrusses();
    }
    // A scar-input run only builds the CMM tables: no step, no start-up output.
    if (model.m_Controls.m_ScarInput) return CreateCMMInput();
    if (model.m_Controls.m_UseEdgeTonusFromCMMFile) ReadCMMTables();
    RebuildCellProtrusionLists();
    Stamp(kPrepared);
    if (!NumberNodes()) return 0;
    ControlParameters& c = model.m_Controls;
    c.m_EndStep += c.m_NumberSteps;
    // A run going on from a state whose outputs are there already (taken up where it stopped, or
    // from the snapshot itself) keeps them: its start-up output would write that step's tables
    // again from a state not yet stepped (cell pressures of 0) over the first part's.
    if (!model.m_RunGoesOn || !std::filesystem::exists(SnapshotFileName(model, c.m_ActiveTime))) model.OutputTimeStep();
    if (c.m_SpecialAction && c.m_SpecialActionName == "Tumor") model.SetTumorSpecialValues(c.m_SpecialActionValue);
    NoteInvertedCells(c.m_ActiveStep);
    NoteModelSize(c.m_ActiveStep);
    MatchReferenceAreasToOutlines();
    if (c.m_ActiveStep >= c.m_EndStep) {
        Log("\nEnd of Simulation\n");
        ReportTissueAtEnd();
        return 1;
    }
    const int result = RunSteps();
    // A pass stopped by a check leaves the nodes where it threw them (the state no step kept and
    // no snapshot holds): what the stop says of the tissue is judged where the last step left
    // them, the state the stop keeps, and the nodes are put back where the check found them
    // afterwards.
    std::vector<double> rejected;
    if (m_StoppedPassRejected && m_PositionsBeforePass.size() == model.m_Coordinates.size()) {
        rejected.swap(model.m_Coordinates);
        model.m_Coordinates = m_PositionsBeforePass;
        UpdateNodeCoordinates();
    }
    // A run stopped by a check or a failed step says where its steps began to diverge, when they
    // did: the stop names only the last of them. A pass thrown out before any growth showed (a
    // blow-up in the first steps) is weighed against the tonus of the tissue instead.
    if (result == 0 && !m_StopReason.empty() && !m_Abort.load()) {
        std::string diverged = DescribeDivergence();
        if (diverged.empty() && m_StoppedPassRejected) diverged = DescribeTonusStep();
        if (!diverged.empty()) {
            Log(diverged + "\n");
            while (!m_StopReason.empty() && (m_StopReason.back() == '\n' || m_StopReason.back() == ' '))
                m_StopReason.pop_back();
            m_StopReason += " " + diverged + "\n";
        }
    }
    // A run that stops early says as well what it had done to the tissue by then: the damage
    // is often what made the step fail.
    if (result == 0 && !m_StopReason.empty() && !m_DamageSeen.empty()) {
        const std::string damage = DescribeTissueDamage();
        if (!damage.empty()) {
            Log("WARNING " + damage + "\n");
            while (!m_StopReason.empty() && (m_StopReason.back() == '\n' || m_StopReason.back() == ' '))
                m_StopReason.pop_back();
            m_StopReason += " " + damage + "\n";
        }
    }
    if (!rejected.empty()) {
        model.m_Coordinates.swap(rejected);
        UpdateNodeCoordinates();
    }
    // Whatever ended the run, what the tables hold is on disk when Run returns.
    model.m_HistoryStream.flush();
    model.m_MitosisHistoryStream.flush();
    model.m_MitosisCloneStream.flush();
    return result;
}

int Model::RunSteps()
{
    CMekonData& model = *m_pModel;
    ControlParameters& c = model.m_Controls;
    int i = c.m_ActiveStep;
    // One foam object for the whole run: it checks the periodic offsets once per step.
    CMusicalCells3D periodicity(model, 11.0);
    for (;;) {
        Stamp(kStepStart);
        model.m_StepScaleFactor = 1.0;
        model.m_CurrentStep = model.GetTimeStep();
        m_Renumber = false;
        if (c.m_OutputTractionForces) KeepTractionGridStart(model);

        // The step starts from chains on their lines (a model read with nodes off them, nodes a
        // wall or a topology change moved), so its elements and its U see them there.
        StraightenEdgeChains(model);
        UpdateElementGeometry();
        CountTriplets();
        CountConstraintEquations();
        AllocateSystem();
        if (!ZeroStepVectors() || !AssembleStiffness()) return Stop(m_StopReason.empty() ? "The step's assembly failed.\n" : m_StopReason);
        Stamp(kAssembled);
        if (!SetUFromNodeMap() || !ApplyBoundaryConditions())
            return Stop(m_StopReason.empty() ? "The boundary conditions of the step could not be applied.\n" : m_StopReason);
        Stamp(kConditionsApplied);
        if (!AssembleRightHandSide()) return Stop("The right-hand side of the step could not be assembled.\n");
        if (model.m_Dimension == 5 && !periodicity.CheckPeriodicity()) Log("Not Periodic...BOOOURNS\n");

        bool outputFlag = false;
        for (int pass = 1;; ++pass) {
            if (pass > m_MaxPassesPerStep)
                return Stop(korvo::Format("Step %d needed more than %d solve passes: the run stops.\n", i,
                                          m_MaxPassesPerStep));
            if (model.HasRefusedMatrices())
                return Stop(korvo::Format("Step %d is refused: an element matrix holds a value that is not a finite "
                                          "number (see the messages above).\n",
                                          i));
            if (!SolveStep()) {
                // The solve logged its cause already; the stop reason carries it too, for whoever
                // reads only the reason (mekon-run's last line, the workbench's run outcome).
                std::string cause = m_StopReason;
                while (!cause.empty() && (cause.back() == '\n' || cause.back() == ' ')) cause.pop_back();
                if (cause.empty()) cause = "the solver gave no cause.";
                Log(korvo::Format("The solve of step %d failed: the run stops.\n", i));
                return Stopped(korvo::Format("The solve of step %d failed: ", i) + cause + " The run stops.\n");
            }
            Stamp(kSolved);

            std::vector<double>& U = model.m_Coordinates;
            const std::vector<double>& du = model.m_StepDisplacements;
            m_PositionsBeforePass = U;
            for (std::size_t k = 0; k < U.size() && k < du.size(); ++k) U[k] += du[k];
            const double extent = ModelExtent();
            MeasurePassMotion(i, extent);
            if (!UpdateNodeCoordinates()) return Stop("The node coordinates could not be updated.\n");
            // The pass a check stops counts among the steps that diverged: it is often the one
            // that shows it.
            if (CheckBlowup() || !CheckStepSound(i, extent)) {
                KeepPassMotion(false);
                m_StoppedPassRejected = true;
                return 0;   // the check said why
            }
            // The solve moved the chains' nodes by increments only linear along a turning chord:
            // they are put back on their lines (a pass the checks threw out is left as thrown)
            // before the step's forces are taken, so the forces a snapshot's run on computes from
            // its positions are the ones this run goes on with.
            if (StraightenEdgeChains(model) && !SetUFromNodeMap())
                return Stop("The node coordinates could not be updated.\n");

            KeepMaxwellHistories();
            if (!ComputeForces(i))
                return m_StopReason.empty() ? Stop("The forces of the step could not be computed.\n") : 0;
            // An element whose shape collapsed in the step has forces that are no numbers: the
            // state is no longer the model's.
            if (!model.m_RefusedMatrices.empty()) {
                std::string ids;
                for (int id : model.m_RefusedMatrices) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
                KeepPassMotion(false);
                m_StoppedPassRejected = true;
                return Stop(korvo::Format("Step %d: element%s %s collapsed (their forces are not numbers, see the "
                                          "ERROR lines above): the run stops.\n",
                                          i, model.m_RefusedMatrices.size() > 1 ? "s" : "", ids.c_str()));
            }
            Stamp(kForcesDone);

            DeleteElementConstraints();
            UpdateFrictionForces();
            m_StopReason.clear();
            const int rc = ProcessTopologyChanges();
            if (rc == -1)
                return m_StopReason.empty()
                           ? Stop(korvo::Format("A cell check or cell behaviour stopped the run at step %d.\n", i))
                           : 0;
            const bool backUp = rc == 3;
            CheckBoundaryConditions();
            if (!RenumberIfNeeded() || !SetUFromNodeMap()) return Stop("The equations could not be numbered again.\n");
            model.m_FirstStep = false;
            c.m_RandomStateLive = true;

            const bool accepted = CheckContacts(model.m_StepScaleFactor, outputFlag, backUp);
            Stamp(kContactsDone);
            if (accepted) break;
            if (m_SystemFailed)
                return Stop(m_StopReason.empty() ? "The system of the next solve pass could not be built.\n" : m_StopReason);
        }

        Stamp(kStepAccepted);
        KeepPassMotion(true);
        if (c.m_ScreenOutput[0] || c.m_ScreenOutput[12]) PrintTimings();
        ++c.m_ActiveStep;
        c.m_ActiveTime += model.m_CurrentStep;
        if (!WriteStepTractionGrids(i)) return 0;
        NoteInvertedCells(c.m_ActiveStep);
        NoteModelSize(c.m_ActiveStep);
        const long failuresBeforeOutput = OutputFailureCount();
        const int output = WriteStepOutput(i, outputFlag);
        if (m_Progress) m_Progress(c.m_ActiveStep, c.m_EndStep, c.m_ActiveTime, m_ProgressUser);
        if (!CheckResidual()) return Stopped(korvo::Format("Solver Residual > %f Exiting...", 1.0));
        if (m_Abort.load()) {
            // A stopped run continues from its stopped state, not from the last periodic
            // snapshot: the state of this finished step is written when it was not already.
            // The step's own output wrote the snapshot when it returned 2, unless something
            // failed meanwhile (a full disk): then the snapshot named may not exist.
            bool written = OutputFailureCount() == failuresBeforeOutput;
            if (output != 2) {
                // The step's history row is written already when the step reported its data.
                const bool row = model.m_HistoryRow;
                if (output == 1) model.m_HistoryRow = false;
                const long failures = OutputFailureCount();
                model.OutputTimeStep();
                model.m_HistoryRow = row;
                written = OutputFailureCount() == failures;
            }
            if (written) {
                m_StoppedStateFile = model.m_SnapshotName;
                Log("Stopped state written to " + m_StoppedStateFile + "\n");
            } else {
                Log("ERROR the stopped state could not be written in full (see the messages above)\n");
            }
            return Stop("\nAborting Simulation\n");
        }
        if (CheckpointAndExit(i)) return m_CheckpointWritten ? 1 : 0;
        ++i;
        if (i >= c.m_EndStep) {
            Log("\nEnd of Simulation\n");
            ReportTissueAtEnd();
            return 1;
        }
    }
}

int Model::NumberNodes()
{
    CMekonData& model = *m_pModel;
    int k = 0;
    for (auto& [id, node] : model.m_Nodes) {
        node->SetNodeIndex(k);
        model.m_NodeIndexTable[k] = id;
        ++k;
    }
    model.m_NumNodes = k;
    model.m_TotalDofs = model.m_NumNodes * model.m_DofsPerNode;
    ++m_Numbering;
    return 1;
}

int Model::WriteStepOutput(int i, bool outputFlag)
{
    CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    const int s = i + 1;
    // The last step of the run is written also when the run ends short of the model's end.
    if (IsWholeMultiple(s, c.m_OutputEvery) || i == c.m_NumberSteps - 1 || s == c.m_EndStep || i == 0 ||
        (outputFlag && c.m_OutputNeighbourChange)) {
        model.OutputTimeStep();
        return 2;
    }
    if (IsWholeMultiple(s, c.m_OutputEveryData) && model.m_pOutputVariables) {
        model.m_pOutputVariables->WriteOutputVariables(nullptr, false, true);
        return 1;
    }
    return 0;
}

std::string Model::RestartFolderRefusal() const
{
    const CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (c.m_RestartEvery != -1) {
        const fs::path target(RestartModelPath(model.m_FileName, c.m_RestartFile));
        fs::path folder = target.parent_path();
        if (folder.empty()) folder = ".";
        if (!fs::is_directory(folder, ec))
            return korvo::Format("the restart folder \"%s\" of RestartEvery does not exist (the restart model %s "
                                 "could not be written): make the folder or name another.\n",
                                 c.m_RestartFile.c_str(), target.string().c_str());
    }
    return "";
}

std::string Model::OutputsRefusal()
{
    CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    if (std::string refused = RestartFolderRefusal(); !refused.empty()) return refused;
    // The step history is appended to at every reported step; a table that cannot be opened
    // would lose every row, so it is found before the start-up snapshot replaces an earlier one.
    const bool rows = !model.m_FileName.empty() && (model.m_HistoryRow || c.m_OutputEveryData > 0);
    const long failures = OutputFailureCount();
    if (rows && model.m_pOutputVariables && !model.m_HistoryOpen && model.OpenHistoryTable() != 1) {
        // The cause the opening noted (a named pipe, a folder, no permission) names the file.
        if (OutputFailureCount() > failures)
            return "the step history table cannot be written: " + LatestOutputFailure() + "; no output is written.\n";
        return "the step history table " + model.RunFileBase() +
               ".xls cannot be created or opened for appending: no output is written.\n";
    }
    return "";
}

int Model::PrintTimings()
{
    const int* t = m_pModel->m_Timings;
    auto seconds = [t](int from, int to) { return (t[to] - t[from]) / 1000.0; };
    Log(korvo::Format("time to construct eqs (s):  \t%.3f\n", seconds(kStepStart, kAssembled)));
    Log(korvo::Format("time to apply BoundaryCond: \t%.3f\n", seconds(kAssembled, kConditionsApplied)));
    Log(korvo::Format("time to Solve Step (s):\t \t%.3f\n", seconds(kConditionsApplied, kSolved)));
    Log(korvo::Format("time calc constraints(s):\t%.3f\n", seconds(kSolved, kForcesDone)));
    Log(korvo::Format("time calc violations(s):\t%.3f\n", seconds(kForcesDone, kContactsDone)));
    Log(korvo::Format("Total Time (s)             :\t%.3f\n", seconds(kRunStart, kStepAccepted)));
    Log("\n\n");
    return 1;
}
