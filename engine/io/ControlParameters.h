#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/io/ProtrusionSettings.h"

class ModelFileInput;

// One mitosis rule of the run controls ("Mitosis", "Mitosis2", "Mitosis3").
struct MitosisRule {
    double m_Rate = -1.0;   // the rule divides cells only when above 0
    // The file held the rule: it is written back whatever its rate, since its other numbers
    // drive the cells' mitosis phases and regrowth at any rate (a rule of rate 0 was lost on
    // every save, and a run going on from a snapshot regrew its daughters at once).
    bool m_Read = false;
    double m_Value2 = 0.0;
    int m_Value3 = 0;
    double m_Value4 = 0.0;
    double m_Value5 = 0.0;
    int m_Value6 = 0;
    double m_Value7 = 1.0;
    bool m_Growth = false;
    int m_GrowthValue = 0;
    bool m_Directed = false;
    double m_DirectedValue = 0.0;
    double m_DirectedVariation = 0.0;   // first rule only
    bool m_Region = false;
    double m_RegionValues[4] = {};
    bool m_CellTypeOn = false;
    std::string m_CellType = "Normal";
    int m_DivisionOrder = 1;            // second rule only: 0 Oldest, 1 Largest, 2 ExponentSided, 3 AspectRatio
    double m_DivisionExponent = 1.25;   // second rule only
    bool m_RegionLeftAtCell = false;
    int m_RegionLeftAtCellID = 0;
    bool m_RegionLeftAtCustom = false;
    std::string m_RegionLeftAtCustomName;
    bool m_HighAspectRatio = false;
    double m_AspectRatio = 2.0;
};

// A pair of cell-type names with its switch (NCSpecial, NCSpecialNot1..3).
struct CellTypePair {
    bool m_On = false;
    std::string m_First = "A";
    std::string m_Second = "B";
};

// Everything that configures a simulation run of one model: time stepping, outputs, the
// solver, limits, special actions, cell-type rules, the cell behaviours (mitosis, lamellipodia,
// contraction, detach), protrusions, the random seed and the requested output variables.
// Stored as the "BEGIN_CONTROLS" block of the model file, one key with its values at a time.
// Times are in the model's time unit.
class ControlParameters {
public:
    ControlParameters();

    // Reads the values of one key; the stream stands right after the key word. Then reads the
    // next word into `next`. An unknown key is logged and nothing is consumed. False when
    // the input failed (a value that must be a number is not one, or the file ended).
    bool ReadControls(ModelFileInput& in, const std::string& key, std::string& next);
    // Bounds of what a model file may ask for: step counts leave the sum of a saved step and a
    // run's steps inside an int; the division-count table is size x size.
    static constexpr int kMaxSteps = 1000000000;
    static constexpr int kMaxMitosisHistogramSize = 1000;
    // Writes every key in the fixed order, each under its condition.
    void WriteControls(std::ostream& out) const;

    // Settings of the models that the three-dimensional tissue generator builds.
    void SetGeneratedModelDefaults();
    void Set3DDefaults() { SetGeneratedModelDefaults(); }
    // The wound-truss curve at a time: piecewise linear, constant beyond its ends.
    double WoundTrussValueAt(double time) const { return CurveValueAt(m_WoundTrussCurve, time); }

    static int SolverTypeFromName(const std::string& word);
    static const char* SolverTypeName(int code);

    // Time stepping.
    double m_StartingTime = 0.0;
    int m_NumberSteps = 1;
    int m_EndStep = 0;
    double m_StepGrowthRate = 0.0;     // NonLinearStep, first value
    double m_MaximumStep = 10000.0;    // NonLinearStep, second value
    double m_StepSize = 0.0;
    int m_ActiveStep = 0;
    double m_ActiveTime = 0.0;
    // Of the step law: the time from which a NonLinearStep step grows, moved to the active time
    // when a node-based cell's short edges change ("StepReferenceTime", written when set).
    double m_ReferenceTime = 0.0;
    // Outputs and intervals.
    int m_OutputEvery = 1;
    int m_OutputEveryData = -1;
    int m_CheckBondsEvery = 1;
    int m_RestartEvery = -1;
    std::string m_RestartFile;
    bool m_OutputNeighbourChange = false;
    bool m_OutputOnViolation = false;
    bool m_OutputOFF = false;
    bool m_BlowUp = false;
    double m_BlowUpLimit = 10000.0;
    bool m_CustomExit = false;
    std::string m_CustomExitWord;
    int m_Solver = 4;                   // UmfPack
    double m_ConstraintReduction[5] = {1.0, 1.0, 2.0, 1.0, 0.8};
    bool m_SolverErrorEq = false;
    double m_SolverErrorValue = 0.0;
    int m_SolverErrorCount = 0;
    double m_StiffnessReduction = 0.0;
    bool m_UseEdgeTonusFromCMMFile = false;
    bool m_TonusABR[3] = {false, false, false};
    bool m_AreaChange = false;
    bool m_ScarInput = false;
    std::string m_ScarFile;
    double m_ScarOrient[2] = {0.0, 1.0};
    bool m_ScarOrientOn = false;
    bool m_OutputVectorsToObjectData = false;
    std::string m_OutputVectorsText;
    // full, dF, du, dFMaxwell, FMaxwell, Felastic, Ftonus, Fvisc, Lamdas, L, K, A, timing
    bool m_ScreenOutput[13] = {};
    std::vector<std::string> m_OutputArguments;   // parallel to m_OutputTypes
    std::vector<int> m_OutputTypes;
    int m_KtoA = 2;                     // 0 KLoop, 1 LLoop, 2 Traditional
    bool m_OutputPropertyFiles = false;
    bool m_OutputBetaThetaFiles = false;
    bool m_OutputMitosisFiles = false;

    // Mitosis.
    int m_MitosisRateMode = 0;          // 0 dimensionless, 1 percent, 2 number
    int m_MitosisDivisionOrder = 2;     // first rule: 0 Oldest, 1 Largest, 2 ExponentSided, 3 AspectRatio
    double m_MitosisDivisionExponent = 1.25;
    std::vector<double> m_FirstEdgeWeights;
    std::vector<double> m_FirstEdgeSums;
    std::vector<double> m_FirstEdgeSideWeights;
    int m_SecondEdgeRule = 1;           // 0 kernel matrix, 1 cell centroid, 2 neighbourhood centroid
    std::vector<std::vector<double>> m_KernelMatrix;   // square
    std::vector<double> m_SecondEdgeSideWeights;
    int m_MitosisHistogramSize = 12;
    MitosisRule m_Mitosis[3];
    bool m_BoxRegion[3] = {false, false, false};
    double m_BoxRegionValues[3][8] = {};
    std::vector<double> m_TargetAreas;  // per number of sides
    bool m_TargetAreasOn = false;

    // Lamellipodia.
    double m_LamRate = -1.0;            // written when above 0, or when the file had the rule
    // The file held a "Lamellipodia" rule: it is written back whatever its rate, for its MaxAge
    // and strength act on lamellipods of any rate (a rule of rate 0 was lost on every save, and
    // a run going on from a snapshot let its lamellipods outlive their MaxAge).
    bool m_LamRead = false;
    int m_LamValue2 = 777;
    bool m_LamDirected = false;
    double m_LamDirection[2] = {1.0, 0.0};
    bool m_LamRadialDirected = false;
    int m_LamValue4 = 0;
    double m_LamValue3 = 0.0;
    double m_LamValue5 = 2.0;           // lamellipod strength
    double m_LamSortByType = 0.0;
    int m_LamConstantLiving = -1;
    bool m_LamRegion = false;
    double m_LamRegionValues[4] = {};
    bool m_LamCellTypeOn = false;
    std::string m_LamCellType = "Normal";
    double m_LamMaxAge = 0.0;
    bool m_LamMaxAgeOn = false;
    bool m_LamStdDevOn = false;
    double m_LamStdDev = 0.0;
    bool m_LamExtendShorterThan = false;
    double m_LamExtendLength = 50.0;
    int m_LamMaxEdgeGroups = 2;
    int m_LamBetweenType = 0;
    std::string m_LamBetweenCellType = "Border";
    bool m_LamOldestFirst = false;

    // Contraction: A, B, C, D, E (read in the order A, B, D, C, E) and F.
    double m_Contraction[5] = {-1.0, 0.0, 0.0, 0.0, 0.0};
    double m_ContractionF = 0.0;
    bool m_ContractionTypesOn = false;
    std::vector<std::string> m_ContractionTypes;

    // Detach rule: tables A..F of the four corners (upper-left, upper-right, lower-left,
    // lower-right) and its output.
    bool m_Detach = false;
    int m_DetachMode = 0;               // 0 Smooth, 1 Rivet, 4 Squish
    double m_DetachTables[6][4] = {};
    int m_DetachCount = 0;
    bool m_DetachOutput = false;
    int m_DetachOutputValues[3] = {0, 0, 0};   // Tension, Detach, Outputbox
    double m_DetachOutputBox[6] = {};

    int m_RandomSeed = 777;
    // Where the random draws of the run that wrote the model stood ("RandomState", after the
    // RandomSeed that run started from): a run going on from the model with that same seed
    // draws on from there, as the whole run did, instead of from the seed again.
    bool m_HasRandomState = false;
    int m_RandomStateSeed = 0;
    unsigned m_RandomState = 0;
    // Set by the driver once a run has passed the model's first step (whose seeding a run on
    // must do again): the model's files then keep the generator's state as it stands when each
    // is written.
    bool m_RandomStateLive = false;
    // The clone file's table as the run that wrote the model left it ("CloneTable": the count,
    // then per clone its id, the number of sides the file's header gave and its cell count):
    // a run going on from the model writes the clone lines the whole run writes. Kept in step
    // by the model's clone operations; empty before a run's first division.
    struct CloneRow {
        int id = 0, sides = 0, cells = 0;
    };
    std::vector<CloneRow> m_CloneRows;
    // The name of the run that wrote the model ("RunName", the rest of its line), kept when it
    // holds a "." that its snapshots' names cut off ("wound.v2" of wound.v2.txt, whose snapshots
    // are wound.<time>.txt): a run going on from one of them names its step table and mitosis
    // files as the whole run did (RunFileBase). Set by the driver at the start of a run.
    std::string m_RunName;
    // The division kernel of the run that wrote the model ("DivisionKernel": its size n, then
    // its n * n counts row by row), kept in step with the model's by cell division: a run going
    // on from the model counts on from the whole run's divisions. Empty before a run's first
    // division.
    std::vector<int> m_DivisionCounts;
    // Which of the run's step-table rows that give the model's time (at the table's six digits)
    // is the model's own ("StepTableRowsAtTime", written when above 1: steps too short for six
    // digits to tell apart, as at time 100 with steps of 1e-4): a run going on where the whole run
    // lies keeps that many such rows and takes the rest for later steps'. 0 when not given.
    int m_StepTableRowsAtTime = 0;
    int m_StepTableRowsAtTimeLine = 0;   // the line of the model file that gave it
    ProtrusionSettings m_Protrusions;
    bool m_OutputTractionForces = false;
    double m_TractionBox[6] = {};       // x-min, x-max, y-min, y-max, dx, dy
    bool m_SpecialAction = false;
    double m_SpecialActionValue = 0.0;
    double m_SpecialActionStdDev = 0.0;
    std::string m_SpecialActionName;
    std::string m_SpecialActionModifier;
    std::map<double, double> m_WoundTrussCurve;
    bool m_MaintainWoundTrusses = false;
    bool m_OutputQuiver = false;
    bool m_CellValueOverrideOn = false;
    double m_CellValueOverride = 1.0;
    CellTypePair m_NCSpecial[4];        // NCSpecial, NCSpecialNot1, NCSpecialNot2, NCSpecialNot3
    bool m_PriorityLamellipod = false;
    int m_Priority = 0;
    bool m_CellSpecialAction = false;
    int m_CellSpecialTimingSteps = 1000;
    std::string m_CellSpecialType = "Interior";
    std::vector<int> m_CellSpecialIDs;
    int m_CellSpecialIndex = 0;
    bool m_CellSpecialMaxAgeOn = false;
    double m_CellSpecialMaxAge = 0.0;
    std::string m_CellSpecialTypeAtMaxAge = "Normal";
    bool m_Migration = false;
    double m_MigrationValue = 0.0;
    bool m_IncludeMyoEpsForMedium = false;

private:
    // Warn, naming the file, line and key, of a step count outside 0..kMaxSteps or a step size
    // that is not a positive finite number (0 passes as "not set" when `zeroIsUnset`): the
    // model loads, and its run is refused until the value is corrected.
    static void CheckStepCount(ModelFileInput& in, const char* key, int value);
    static void CheckStepSize(ModelFileInput& in, const char* key, double value, bool zeroIsUnset);
    bool ReadMitosis(ModelFileInput& in, int rule);
    bool ReadLamellipodia(ModelFileInput& in);
    void WriteMitosis(std::ostream& out, int rule) const;
    void WriteCellBehaviour(std::ostream& out) const;
};
