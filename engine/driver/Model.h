#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/driver/StepSystem.h"
#include "engine/io/CMMTables.h"

class CMekonData;
class CMusicalCells3D;
class Cell2D;

// Where the restart model of "RestartEvery" goes: the model file's name in `restartFolder`,
// which is taken relative to the model file's folder when it is empty or relative. When that
// is the model file itself, "<name up to its first '.'>.restart.txt" in the same folder.
std::string RestartModelPath(const std::string& modelFile, const std::string& restartFolder);

// The factor the "SortByType" lamellipodia option puts on the weight of a candidate cell with
// its chosen edge: 4 for a "Dark" cell whose edge has "Light" cells at both its ends (the
// cells the lamellipod pushes it between), 1 otherwise.
double LamellipodSortFactor(CMekonData& model, const Cell2D& cell, int edgeId);

// The time-stepping driver of the engine. It owns no model data: it drives one loaded
// CMekonData forward in time under that model's run controls. One call of Run is one
// simulation run: preparation, then implicit time steps until the end step is reached, a
// check stops the run, or the abort flag is set.
//
// The step system (equation numbering, triplets, compressed columns, right-hand side,
// solution and the per-equation vectors) lives in the model; the step operations below are
// members here because they act on the model in the order the loop fixes. Those that return
// int give 1 for success and 0 for failure unless said otherwise.
//
// Threads: Run executes on one worker thread. RequestAbort (the abort flag) and IsRunning are
// the only members another thread may touch. A model container is driven by one run at a
// time: a second Run while one is going on, on this driver or on another driver of the same
// model, is refused.
class Model {
public:
    Model() = default;
    explicit Model(CMekonData* model) : m_pModel(model) {}
    // Releases nothing of the model; the model forgets this driver's step system.
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The model being run; borrowed, set before Run, never deleted here.
    void SetModel(CMekonData* model);
    CMekonData* GetModel() const { return m_pModel; }

    // --- The run loop ---
    // 1 when the run ended normally (end step reached, or the CMM-input mode finished), 0 when
    // a check or a step operation stopped it, the model asked for a rule this build lacks, the
    // user aborted it, or a run was already going on. Never ends the process: a checkpoint or
    // any other stop returns, and the caller closes the run's files.
    int Run();
    // Safe from any thread: the run stops after the step in progress has been accepted and
    // its output written, with a snapshot of that step's state (StoppedStateFile) written
    // when the step was not an output step.
    void RequestAbort() { m_Abort.store(true); }
    bool AbortRequested() const { return m_Abort.load(); }
    bool IsRunning() const { return m_Running.load(); }
    // Upper bound of solve passes within one step (contact violations and back-ups); a step
    // that needs more stops the run with a message.
    void SetMaxPassesPerStep(int n) { m_MaxPassesPerStep = n; }
    // Upper bound of restarts of one scan over the edges in the topology changes of a pass.
    void SetMaxScanRestarts(int n) { m_MaxScanRestarts = n; }
    // Why the last Run returned 0 ("" after a normal end); also written to the engine log.
    const std::string& StopReason() const { return m_StopReason; }
    // True when the last run ended through the checkpoint ("RestartEvery").
    bool CheckpointWritten() const { return m_CheckpointWritten; }
    // True when the last run was refused because its outputs could not be written (the
    // restart folder missing, the step history table not writable, an earlier run's outputs
    // of later steps in the way), before any file changed.
    bool OutputsRefused() const { return m_OutputsRefused; }
    // A run going on from a snapshot where an earlier run of the model has outputs of later
    // steps (FindLaterRunOutputs) is refused unless the caller allows replacing them: the run
    // then removes them before its first step (RemoveLaterRunOutputs). `option` names how the
    // user allows it, for the refusal's text ("" when the caller asks instead).
    void SetReplaceLaterOutputs(bool replace) { m_ReplaceLaterOutputs = replace; }
    void SetReplaceOptionName(const std::string& option) { m_ReplaceOptionName = option; }
    // The snapshot written when the run was stopped on request ("" when none was needed or
    // it was stopped otherwise): the state of the last finished step.
    const std::string& StoppedStateFile() const { return m_StoppedStateFile; }
    // What is wrong with the tissue the last run ended with, in one sentence: the flat cells
    // that turned inside out (how many, the first ids with the step each turned), and in a
    // periodic tissue the edges reaching over half the box. "" when nothing is, or when the
    // run did not come to its end step. Also written to the engine log at the end.
    const std::string& EndDamage() const { return m_EndDamage; }

    // Names of the rules the model's run controls ask for that this build cannot carry out;
    // empty when the run can go ahead. Run refuses such a model before the first step, and
    // before its start-up outputs.
    std::vector<std::string> MissingRules() const;
    // "" when the run can go ahead; otherwise the whole message of the refusal: the missing
    // rules, or the first output item or table the run controls ask for that this build
    // cannot write.
    std::string RefusalReason() const;
    // Why the step controls cannot drive a run (a step size that is not positive, an end step
    // beyond the int range, steps too short for the names of its outputs or for the time to
    // carry them: RunTimesRefusal), or "" when they can. Run refuses such a model before the
    // first step.
    std::string StepControlsRefusal() const;
    // Why the cell rules' settings cannot drive a run (a contraction pulse that may last no
    // time), or "" when they can. Run refuses such a model before the first step.
    std::string CellRulesRefusal() const;

    // Progress reporting: called after every accepted step with the step counter after the
    // step, the end step and the model time. Runs on the worker thread.
    using ProgressCallback = void (*)(int step, int endStep, double time, void* user);
    void SetProgressCallback(ProgressCallback callback, void* user)
    {
        m_Progress = callback;
        m_ProgressUser = user;
    }

    // --- Numbering and outputs of the loop ---
    // Gives every node, in ascending id, its equation index 0, 1, 2, ... and fills the
    // model's index-to-node-id table; sets the node count and node equation count. 1.
    int NumberNodes();
    // Full output or one history row after step counter i (see the output rules). 2 when the
    // full output (snapshot and tables) was written, 1 when one history row, 0 when nothing.
    int WriteStepOutput(int i, bool outputFlag);
    // Why the run's outputs cannot be written where it will write them (a missing restart
    // folder, a step history table that cannot be opened), or "" when they can. Checked before
    // the start-up output replaces any earlier snapshot.
    std::string OutputsRefusal();
    // The part of it that opens nothing: a missing restart folder. Checked before an earlier
    // run's later outputs are removed as well.
    std::string RestartFolderRefusal() const;
    int PrintTimings();

    // --- Step system and sparse solve ---
    int UpdateElementGeometry();
    // Puts the centre node of every face of a foam's cells back at its corners' mean within
    // the face's plane (before each step, and after the exchanges that give faces new corners).
    static void RecentreFoamFaces(CMekonData& model);
    int CountTriplets();              // returns nT
    int CountConstraintEquations();   // returns nC
    int AllocateSystem();
    int ZeroStepVectors();
    int AssembleStiffness();
    int SetUFromNodeMap();
    int ApplyBoundaryConditions();
    int AssembleRightHandSide();
    int SolveStep();
    int SolveUmfPack();
    int BypassSolve();
    int ReassembleSystem();
    // The traction, velocity and wound tables of an accepted step i, when the run writes them.
    int WriteStepTractionGrids(int i);
    // Before a pass's forces: the Maxwell histories the elements carry into it.
    void KeepMaxwellHistories();
    // After a pass is taken back to the fraction f of its increments (0 for a back-up, the
    // moment of first contact for a violation): the elastic and Maxwell forces of the nodes
    // where they now stand, for the right-hand side of the next pass; the increments become
    // the part of the pass that is kept.
    void ForcesAtFraction(double f);
    // The compressed system, its pattern and factorisation of the last solve pass.
    const StepSystem& GetStepSystem() const { return m_StepSystem; }
    // The same, to choose the factorisation or the ordering before a run.
    StepSystem& GetStepSystem() { return m_StepSystem; }

    // --- Checks after a solve pass ---
    int UpdateNodeCoordinates();
    // True when an increment of the step passed the BlowUp limit (or is no number); the stop
    // reason and the log line then name the node, its displacement and the limit.
    bool CheckBlowup();
    // Whether or not BlowUp is set: false, with the stop reason naming why, when the step's
    // solve lost its meaning (a residual far beyond the right-hand side, a node that is no
    // longer at a number or moved a million times the model's size in one step).
    bool CheckStepSound(int step, double extentBefore);
    // The largest coordinate range of the nodes; 1 for a model of no size.
    double ModelExtent() const;
    // The box of the nodes' current places (coordinates that are no number left out).
    void ModelBox(double low[3], double high[3]) const;
    // 2 when the renumber flag is clear (nothing done), 1 after renumbering.
    int RenumberIfNeeded();
    bool CheckResidual();
    // Writes the restart model on the "RestartEvery" interval. Returns true when it was
    // written: the run then ends (the process goes on). False: the run goes on.
    bool CheckpointAndExit(int i);

    // --- Forces after the solve ---
    int ComputeForces(int i);
    int DeleteElementConstraints();
    int UpdateFrictionForces();
    int CheckBoundaryConditions();
    void PrintVector(const std::vector<double>& vector, const std::string& name);

    // --- Topology changes and cell rules of a pass ---
    // -1 to stop the run, 3 to back the pass up, 0 otherwise.
    int ProcessTopologyChanges();
    int AdvanceAges();
    // After the edge scan of a pass, in a plane model: a flat cell whose outline runs through
    // itself because a corner of one of its sides has passed through the middle of another of its
    // sides, farther than the exchange length (the control's MinLength) from that side's ends,
    // has the corner put back on that side, a thousandth of that length inside the cell, as a
    // contact line stops a node (a finger or neck of the cell squeezed shut, which no neighbour
    // exchange reaches). Corners held by a node condition, on a periodic side, in a constraint
    // or of an element that is not a cell stay; a move that would leave another cell at the
    // corner crossed over itself is not made.
    // Said once for each cell in the log. A cell crossed before the step (as the run found it,
    // or as an earlier pass left it) is left alone. The number of corners moved.
    int KeepSqueezedSidesApart();
    // Notes the flat cells whose outline runs through itself as the run starts.
    void NoteCrossedCells();

    // --- Cell rules of the run controls (ModelCellRules.cpp) ---
    // Called once per solve pass by ProcessTopologyChanges: the rules that mark cells come
    // before the cells' own behaviours (which carry out the marks, divisions among them), the
    // rules that act on the changed tissue after them. Each runs only when the run controls
    // ask for it; a rule this build lacks is refused before the first step (MissingRules), so
    // none is skipped here. -1 stops the run (the reason is in m_StopReason), 0 otherwise.
    int ApplyCellRulesBeforeBehaviour();
    int ApplyCellRulesAfterBehaviour();
    // Mark the cells that divide in this pass under "Mitosis", "Mitosis2" and "Mitosis3". 1.
    int ApplyMitosis();
    int ApplyMitosis2();
    int ApplyMitosis3();
    // Starts the contraction pulses of "Contraction". 1.
    int ApplyContraction();
    // Re-types cells as migrating cells under "Migration". 1.
    int MigrateCells();

    // --- Lamellipodia ("Lamellipodia"; cells typed "Migrate") ---
    // Two-dimensional models: every "Migrate" cell without a lamellipod makes one on its radial
    // edge facing +x; then, with the rule's rate above 0, the due number of new lamellipodia
    // (by rate, or to keep "ConstantLiving" alive) goes to the candidate cells of the largest
    // random weights. -1 outside XY, with the rule off or without a candidate; 0 when none is
    // due; 1 otherwise.
    int CreateLamellipodia();
    // Makes the lamellipod of `cell` on the edge group of `edge`: each edge of the group that is
    // not one yet. `strength` below 0 leaves the edges' strength as it is. The number of edges
    // of the group that were lamellipodia already.
    int MakeLamellipod(Cell2D& cell, int edge, double strength);
    // The same on the listed edges (a group, perhaps extended).
    int MakeLamellipodOnEdges(Cell2D& cell, const std::vector<int>& edges, double strength);
    // XYZ models: the due number of lamellipodia (rate x dt, or to keep "ConstantLiving"
    // alive) goes to "Green" Cell3D cells of the smallest random weights, one each: the edge
    // leaving the cell towards +x pulls (CSEdge3DA::ApplyLamellipodForce) for 10 to 15 time
    // units, and the cell it reaches turns "Blue". -1 outside XYZ or with the rule off; 0 when
    // none is due; 1 otherwise.
    int CreateLamellipodiaBetweenCells();

    // --- Protrusions ("Protrusions") ---
    // Removes the expired protrusions, then makes the due new ones (ProtrusionBuilder). -1
    // when the cells ran out of protrusion sites: the stop reason says so and the run stops.
    int ApplyProtrusionRules();
    // A model file keeps its protrusions but not the cells' lists of them: every protrusion
    // not yet in its cell's list is entered there (before the first step of a run), so that a
    // continued run counts them against the cell's sites and removes them from it, but for the
    // copies at the second end of "Edge" sites (an edge protrusion whose two nodes are one),
    // which the rule keeps out of the list. The number entered.
    int RebuildCellProtrusionLists();

    // --- Scar mapping for the CMM input ("CreateCMMInputFromScarFile") ---
    // Loads the scar models of the scar folder (files whose names hold "_postScar" and, after
    // it, "txt", in name order; a relative folder lies beside the model file) and fills, per
    // scar model time, the edge series (Special1 / divisor of every edge) and the cell series
    // (area of every Cell2D), and, from the first scar model, the maps from this model's ids to
    // the scar ids: by nearest angle around the model centre with "ScarOrient", else identity.
    // 1; 0 when the folder or a scar model cannot be read (the reason is the stop reason and
    // in the log; the tables are then not to be written).
    int MapWoundToScar(CMMSeries& edgeSeries, CMMSeries& cellSeries, CMMIdMap& edgeIds, CMMIdMap& cellIds);
    // Every 2D edge of this model to the edge of the scar model of its description group
    // (apical 10000003, basal 10000002, others) with the nearest angle; -1 (and
    // "SetEdgeMappingToScar Error\n") when the scar model's group is empty.
    void SetEdgeMappingToScar(const CMekonData& scar, CMMIdMap& edgeIds);
    // The same over the Cell2D cells, each model's yolk cell left out (a cell without its node
    // list gets it rebuilt from its edges).
    void SetElementMappingToScar(CMekonData& scar, CMMIdMap& cellIds);
    void MapEdgesToThemselves(CMMIdMap& edgeIds);
    void MapCellsToThemselves(CMMIdMap& cellIds);
    // The id (key) of the table whose angle is nearest to `angle` (the first of equal
    // distances); -1 for an empty table. Angles in degrees; no wrap-around.
    static int FindNearestAngle(double angle, const std::map<int, double>& table);
    // Builds the CMM input and writes both tables: the whole of a "CreateCMMInputFromScarFile"
    // run. 1 when both tables are written, 0 otherwise (stop reason set).
    int CreateCMMInput();
    // "UseEdgeTonusFromCMMFile": reads the CMM tonus table and, with its "AreaChange" switch,
    // the area table into the model. A table that cannot be opened does not stop the run; the
    // log says so and what the run does without it.
    void ReadCMMTables();

    // --- Contact violations and step back-up ---
    // True when the pass is accepted; false when another pass is needed (the system has then
    // been rebuilt, or `m_StopReason` is set when it could not be).
    bool CheckContacts(double& scaleFactor, bool& outputFlag, bool backUp);

    // Set when the equations must be numbered again before the contact check.
    bool m_Renumber = false;

private:
    // Writes the message to the engine log and keeps it as the stop reason; returns 0.
    int Stop(const std::string& message);
    // Keeps the reason of a stop whose message the failing check has logged already; returns 0.
    int Stopped(const std::string& reason);
    // The node, its step displacement and the BlowUp limit of an increment that blew up.
    std::string DescribeBlowup(std::size_t equation) const;
    int RunSteps();
    // The model's condition kinds and the zero pivots of a singular step, for its message.
    std::string DescribeSingularity() const;
    void Stamp(int which);
    // Notes, after a step, which flat cells are turned inside out and since which step.
    void NoteInvertedCells(int step);
    void MatchReferenceAreasToOutlines();
    std::string DescribeTissueDamage() const;
    // How many times the foam cell's volume lay off its target at the start of the run (1 when
    // it lay on it, or had no target then).
    double VolumeOffAtStart(int id) const;
    // At the end step: keeps and logs what is wrong with the tissue.
    void ReportTissueAtEnd();
    // Where the run's steps diverged until a step moved a node by more than the whole model had
    // measured before the growth began ("" when they did not): a run that reaches its end so
    // has thrown its nodes away, though no check stopped it.
    std::string DescribeRunAway() const;
    // Keeps the model's box and size at the run's start (the first call of a run), and after
    // each step the step from which the model has measured over kThrownFactor times that size.
    void NoteModelSize(int step);
    // How the pass just solved moved the nodes (its largest increment, how it compares with the
    // increments of the step before, the solve's residual), kept as m_PassMotion.
    void MeasurePassMotion(int step, double extent);
    // The pass kept as the step's (accepted, or the pass a check stopped): into the run's
    // history, its increments kept for the next step's comparison.
    void KeepPassMotion(bool accepted);
    // Where the displacements or the residual of the run began to grow tenfold a step and went
    // on so up to its stop, with what that says of the step; "" when they did not.
    std::string DescribeDivergence() const;
    // When the run's step is well beyond the longest step the tonus of the tissue's edges lets
    // the cells' drag hold steady (SteadyTonusStep), what that step is and which edge limits it;
    // "" otherwise.
    std::string DescribeTonusStep() const;

    CMekonData* m_pModel = nullptr;   // borrowed
    std::atomic<bool> m_Abort{false};
    std::atomic<bool> m_Running{false};
    int m_MaxPassesPerStep = 1000;
    int m_MaxScanRestarts = 100000;
    // The refusals of neighbour exchanges said so far in this run, each said once.
    std::unordered_set<std::string> m_SaidExchangeRefusals;
    // The edges held at a four-cell junction (each said once). (What each two-dimensional edge
    // went through in this run's exchanges the edge keeps, and its record with it.)
    std::set<int> m_SaidHeldEdges;
    // The cells whose squeezed sides have been kept apart (each said once).
    std::set<int> m_SaidSqueezedCells;
    // The flat cells whose outline ran through itself at the end of the last topology pass (at
    // the run's start, as loaded): KeepSqueezedSidesApart stops a corner that reaches a side of
    // its own cell in a step, and leaves a cell that was crossed before it.
    std::set<int> m_CellsCrossedBefore;
    // The run draws on from the generator state its model kept ("RandomState") rather than from
    // its seeds: the seeding of a run's first step is not done again.
    bool m_RandomResumed = false;
    // The places of a three-dimensional foam where an exchange made or took away a triangle in
    // this run, each known by the two cells of the triangle and the three cells of the edge it
    // stands for (ascending, the Medium included): how often, the last exchange (its code and
    // step), and whether a hand-back was said.
    struct FoamPlace {
        int exchanges = 0;
        int lastCode = 0;
        int lastStep = 0;
        bool backSaid = false;
    };
    using FoamPlaceKey = std::array<int, 5>;
    std::map<FoamPlaceKey, FoamPlace> m_FoamPlaces;
    // Notes a three-dimensional exchange just made: names its place in the log, says once per
    // place when it hands back what the last exchange there made a few steps before, and warns
    // when the place has been exchanged five times.
    void NoteFoamExchange(const CMusicalCells3D& exchange);
    // Whether the first three-dimensional exchange of the run has checked that the new-edge
    // lengths suit the cells (said once, at that exchange).
    bool m_FoamScaleChecked = false;
    // ... and found the new edges of a cell control's exchanges as wide as its cells.
    bool m_FoamOutOfScale = false;
    std::string m_StopReason;
    bool m_CheckpointWritten = false;
    bool m_OutputsRefused = false;
    bool m_ReplaceLaterOutputs = false;
    std::string m_ReplaceOptionName;
    std::string m_StoppedStateFile;
    int m_TissueSense = 0;              // +1 when the cells walk their edges counter-clockwise, -1 clockwise, 0 not known yet
    std::map<int, int> m_InvertedSince; // inverted cell -> the step from which it has been so
    // Every cell found turned over or crossed over itself, or a foam cell's volume far off its
    // target, after some step of the run: when, and the edges of it found folded then.
    struct DamageSeen {
        int first = 0, last = 0, steps = 0;
        bool inverted = false, crossed = false;
        std::set<int> folded;
        // A foam cell held to its volume: the most times its volume lay off its target.
        double volumeOff = 0.0;
        int volumeFirst = -1;   // the first step it lay so
        // A foam cell with a face through another face (or through itself): the first such
        // pair of face ids seen, the same id twice for a face folded through itself.
        bool facesCrossed = false;
        int facesFirst = -1;   // the first step they crossed
        std::pair<int, int> crossedFaces{-1, -1};
    };
    std::map<int, DamageSeen> m_DamageSeen;
    // The signs of the measures of each element whose area or volume has a sign (SignedMeasures)
    // at the run's start, or when the run first saw it: it is turned inside out while one of them
    // lies turned. Kept with the element's type, so that an id another element takes starts
    // afresh.
    struct ElementSense {
        int type = 0;
        std::vector<signed char> signs;
    };
    std::map<int, ElementSense> m_ElementSenses;
    // How many times each foam cell's volume lay off its target when the run began (a target the
    // model sets apart from the cell's volume, which its condition then pulls it to).
    std::map<int, double> m_VolumeOffAtStart;
    bool m_VolumeOffAtStartTaken = false;
    std::string m_EndDamage;
    bool m_WoundTrussesShortSaid = false;   // the wound ran out of trusses to make "TR1" (said once)
    bool m_SystemFailed = false;       // a step operation in ReassembleSystem failed
    // element id -> its Maxwell history at the start of the current pass (KeepMaxwellHistories)
    std::vector<std::pair<int, std::vector<double>>> m_MaxwellAtPassStart;
    // The time labels of the traction grid tables this run has written: no table of the run
    // replaces another (steps shorter than a thousandth share a three-decimal label).
    std::set<std::string> m_TractionGridLabels;
    // What a step (or the pass that stopped the run) moved, for the stop of a run that diverged.
    struct StepMotion {
        int step = 0;
        double largest = 0.0;    // the largest increment of a node equation, in the model's units
        // The increments against those of the step before: du . du' / du' . du'. A mode that
        // grows by a factor g a step gives g (negative when it turns back every step); NaN when
        // the two cannot be compared (the equations were numbered again between them).
        double growth = 0.0;
        double residual = 0.0;   // the solve's residual (largest entry)
        double rhs = 0.0;        // the largest entry of the right-hand side the solve was given
        double extent = 0.0;     // the model's size before the pass
        double dt = 0.0;         // the pass's time step
    };
    std::deque<StepMotion> m_Motions;     // the latest steps of the run, oldest first
    // The box the nodes took and the model's size (ModelExtent) when the run began; the step
    // since which the model has measured over kThrownFactor times that size (-1: it has not).
    double m_StartLow[3] = {0, 0, 0}, m_StartHigh[3] = {0, 0, 0};
    double m_StartExtent = 0.0;
    int m_ThrownSince = -1;
    StepMotion m_PassMotion;              // the pass last solved
    std::vector<double> m_PassIncrements, m_StepIncrements;   // du of that pass, of the last kept step
    long m_Numbering = 0, m_StepNumbering = -1;   // NumberNodes calls; the one the kept step's du follows
    // The positions U of the nodes before the pass last solved, and whether a check stopped the
    // run on that pass with the nodes at its rejected positions.
    std::vector<double> m_PositionsBeforePass;
    bool m_StoppedPassRejected = false;
    ProgressCallback m_Progress = nullptr;
    void* m_ProgressUser = nullptr;
    StepSystem m_StepSystem;           // kept between passes: the pattern and its analysis are reused
};
