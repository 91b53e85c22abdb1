#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CMekonData;
class OutputItem;

// The output measures of one model: the constraint register of the current step, the running
// counters that the run increments, the measures the run controls' output list asks for, and
// their two written forms (the step history table and the "BEGIN_OUTPUT_VARIABLES" section of
// snapshots). Owned by CMekonData, with a back pointer to it. Used by one thread at a time.
//
// A mean over no items is the floating-point result of 0 / 0 and is written as it comes out.
class OutputVariables {
public:
    // One item word of the output list, its type code and whether it takes an argument; an
    // item registered as an object (RegisterOutputItem) carries it, which reports the item.
    struct Item {
        const char* word;
        int code;
        bool takesArgument;
        OutputItem* object = nullptr;
    };
    // Every item word: the built-in ones by ascending code (codes 3 to 6 do not exist), then
    // the registered ones in the order they registered.
    static const std::vector<Item>& Items();
    // Adds an item; false (and nothing added) when its word or its code is taken. The table
    // keeps the object for the program's life.
    static bool AddItem(const std::string& word, int code, bool takesArgument, std::unique_ptr<OutputItem> object);

    // One reported value: its section label, its text, its header column when that differs
    // from the section label, and whether it goes into the section only.
    struct Value {
        std::string label;
        std::string text;
        std::string column;
        bool sectionOnly = false;
        const std::string& Column() const { return column.empty() ? label : column; }
    };
    // The item of a word or a code; nullptr when there is none.
    static const Item* FindItem(const std::string& word);
    static const Item* FindItem(int code);

    // "" when every item of the model's output list can be reported by this engine; otherwise
    // a message naming the file and the first item that cannot (the model is then refused).
    static std::string CheckOutputList(const CMekonData& model);
    // Whether the argument of the item of `code` is an element's id (a cell's, or for
    // "PatchShape" a patch triangle's): such an argument follows a cell that is renumbered.
    static bool ArgumentIsElementId(int code);
    // One warning line for each item of the output list whose argument names an element the
    // model does not hold: its columns hold placeholders while the element is missing.
    static std::string MissingElementWarnings(const CMekonData& model);

    // --- Constraint register ---
    // Index of a constraint-register entry (of the multiplier vector): code 7, the first
    // entry of kind 7 whose id is the integer value of `name`; code 25 (26), the first entry
    // of kind 0 (1) of that name; codes 8, 13 to 24 and 27 to 63 need no entry and give 0;
    // any other code, the first entry of that kind and name. -1 when nothing matches.
    int FindVariableIndex(int code, const std::string& name) const;
    // The multiplier of the first kind-9 entry of that name; 0.0 when there is none.
    double GetConstraintMultiplier(const std::string& name) const;

    // --- Measures of the model (current positions) ---
    double GetRangeX() const;   // largest minus smallest node x; 0 without nodes
    double GetRangeY() const;
    // Sum of the Cell2D areas (only those of cell type `typeName` when onlyType), refreshing
    // each cell's stored area, plus the signed polygon areas of Cell elements.
    double GetTotalCellArea(bool onlyType, const std::string& typeName);
    // Total cell-edge length: from the edge map as soon as the model holds a Cell2D.
    double GetTotalEdgeLength();
    double GetEdgeLengthStats(double& count, double& mean);
    // Over the edge map: an edge with the outside (10000001) as second cell counts half its
    // length and 0.5 in the count. Returns the total.
    double GetEdgeMapLengthStats(double& count, double& mean) const;
    int CountNormalCells() const;       // cell elements of every kind
    double GetAverageCellRadius();      // sqrt(|total area| / cells / pi); 20 without cells
    int CountPseudopods() const;        // lamellipod edges and filopod faces
    // Mean |value| of the stored entries of the node columns of the step's matrix; -1 before
    // the first assembly.
    double GetAverageStiffness() const;
    double GetTotalEdgeEnergy() const;  // sum of length x tonus of the 2D edges
    double GetAverageEdgeTonus() const; // mean tonus of the Edge2D edges
    double GetLamellipodWork() const;
    double GetMitosisWork() const;
    // Distance between the nodes "a-b" (a alone: a to itself); -1 when a node is missing.
    double GetNodeNodeDistance(const std::string& pair) const;
    // Length, angle and stretch of an edge condition; 0.0 when the name is no edge condition.
    double GetEdgeConditionLength(const std::string& name) const;
    double GetEdgeConditionAngle(const std::string& name) const;
    double GetEdgeConditionStretch(const std::string& name) const;

    // --- Statistics over the whole model ---
    // Mean cell pressure (-mean multiplier of the kind-7 entries), or with rms the root mean
    // square multiplier. Without kind-7 entries: -(sum of the elements' three special values)
    // / number of elements, and an rms of 0.
    double GetAveragePressure(bool rms) const;
    // Mean pressures of interior, plate and medium 3D cells; returns 1.
    int GetAveragePressureByType(double& interior, double& plate, double& medium) const;
    // XY models: UpdateShapeStatistics2D; XYZ models: UpdateShapeStatistics3D; others nothing.
    void UpdateShapeStatistics(bool onlySelected);
    void UpdateShapeStatistics2D(bool onlySelected);
    void UpdateShapeStatistics3D();
    // Patch triangles: Tri elements (type 1) of a Patch material (type 5).
    double GetAveragePatchKappa() const;
    double GetPatchKappa(int elementId) const;
    double GetPatchAlpha(int elementId) const;
    double GetPatchDensity(int elementId) const;
    double GetPatchStressX() const;   // -1.0 without patch triangles
    double GetPatchStressY() const;
    double GetPatchStressT() const;
    // The five vertical (horizontal) cut lines at xmin + k (xmax - xmin) / 6, k = 1..5.
    void GetCutPositionsX(double positions[5]) const;
    void GetCutPositionsY(double positions[5]) const;
    // Sizes of the periodic box from the offsets between periodic node images.
    void UpdatePeriodicBoxSize();
    // The outline of a group of Cell2D cells (one wound cluster): the summed length of the
    // cells' edges that border exactly one "Wound" cell, the summed cell areas, the aspect ratio
    // and principal angle (degrees) of the outline those edges form, the number of such edges
    // and the number of distinct neighbours of the group's cells.
    void MeasureCellGroup(const std::string& typeName, const std::vector<int>& group, double& perimeter,
                          double& area, double& kappa, double& alpha, int& borderEdges, int& neighbours);
    // The stresses of the 2D edges' tonus through five vertical and five horizontal cuts (the
    // MFStress and MFCount fields), and the constitutive stress of a patch of the tissue's
    // composite shape. A cut or range of zero width gives 0. Returns -1.0.
    double UpdateDetailedMFStress();
    // The xx, yy and xy stress of a temporary patch material (line tension 1) of shape ratio
    // `value`, orientation `angle` (degrees), `count` cells, current area a and reference
    // area b. 1.
    int PatchTensorComponents(double value, double angle, int count, double a, double b, double& xx, double& yy,
                              double& xy) const;

    // --- Written forms ---
    // Writes the section lines to `section` when writeSection, and one row to the model's
    // history table when writeRow (opening the table first; no row when it cannot be opened).
    // Runs every item once, so the interval counters are reported and reset once per call.
    void WriteOutputVariables(std::ostream* section, bool writeSection, bool writeRow);
    // The header line of the history table for the model's current output list. The columns
    // of the items whose labels come from the model (tables by cell type, wound clusters,
    // lamellipod cells) are those of the model now; later rows of this object keep to them.
    void WriteHistoryHeader(std::ostream& out);
    // Records the header's columns without writing them (a table that exists already gets
    // rows under its own header); every later row of this object has one field per column.
    void RecordHeaderColumns();

    // The constraint registers of the step: one entry per registered constraint, three
    // parallel lists. Add and clear them through AddRegister and ClearRegisters, which count
    // the changes the look-up index of FindVariableIndex follows (lists filled directly on a
    // new object are indexed too).
    std::vector<std::string> m_RegisterNames;
    std::vector<int> m_RegisterIDs;
    std::vector<int> m_RegisterKinds;
    void AddRegister(const std::string& name, int id, int kind);
    void ClearRegisters();
    int NumNeighbourChange = 0;
    int TotalNeighbourChange = 0;
    int NumUniqueNeighbourChange = 0;
    int TotalUniqueNeighbourChange = 0;
    int NumTripletNeighbourChange = 0;
    int TotalTripletNeighbourChange = 0;
    int NumLivingPseudopods = 0;
    int NumCreatedPseudopods = 0;
    int TotalCreatedPseudopods = 0;
    double TotalPseudopodLength = 0.0;
    double TotalMitosisEdgeLength = 0.0;
    double Kappa_Average = 0.0;
    double Kappa_Composite = 0.0;
    double Alpha_Average = 0.0;   // degrees
    double Alpha_Composite = 0.0; // degrees
    double Kappa1_Average = 0.0;
    double Kappa2_Average = 0.0;
    double XBoxSize = 0.0, YBoxSize = 0.0, ZBoxSize = 0.0;
    double MFStressXAvgCuts = 0.0, MFStressXConstit = 0.0, MFStressYAvgCuts = 0.0, MFStressYConstit = 0.0;
    double MFStressTAvgCuts = 0.0, MFStressTConstit = 0.0;
    double MFCountXAvgCuts = 0.0, MFCountYAvgCuts = 0.0, MFCountTAvgCuts = 0.0;
    CMekonData* m_pModel = nullptr;   // borrowed

    // A sum by cell type that stopped at a face, edge or cell whose type (pair) the control
    // does not list leaves the totals before it: said once per item in the run's log, so that
    // the row's partial sums are not taken as whole.
    void SayPartialSums(const std::string& item, const std::string& why);

    // Exchanges the header columns this object's table recorded with `other`: a save under
    // another name writes the header of another table and must not change this one's.
    void SwapHeaderColumns(std::vector<std::vector<std::string>>& other) { m_HeaderColumns.swap(other); }

private:
    // Smallest and largest current coordinate `axis` (0 x, 1 y) of the model's nodes; 0 and 0 without nodes.
    void NodeExtent(int axis, double& lo, double& hi) const;
    // Items whose labels come from the model's state: their rows are aligned to the columns
    // the header recorded, with 0 for a column without a value.
    static bool IsModelShaped(int code);
    // The header columns of every item, by position in the output list, as the header of this
    // object's table recorded them (empty: not recorded).
    std::vector<std::vector<std::string>> m_HeaderColumns;
    std::set<std::string> m_PartialSumsSaid;
    // Appends one field per header column of an item to `row`, each followed by a tab; the
    // labels of values no column takes (a wound made since the header) go to `leftOut`.
    static void AppendAlignedRow(const std::vector<std::string>& columns, const std::vector<Value>& values,
                                 bool modelShaped, std::string& row, std::vector<std::string>* leftOut = nullptr);
    // Says in the run's log, once per item and run, that values of the item have no column in
    // the step history and are left out of its rows.
    void SayColumnsLeftOut(int code, const std::vector<std::string>& labels);
    std::set<std::string> m_LeftOutSaid;
    // The values of the item of that code (empty when it reports nothing).
    void ItemValues(int code, const std::string& arg, std::vector<Value>& out);
    // The item table: the built-in items, each an object whose Report gives its header labels
    // and its values, then the registered ones.
    static std::vector<Item>& ItemTable();
    double Multiplier(int index) const;
    // Brings the index over the registers up to date (the first register of each key wins,
    // as a scan from the front would find) and gives how many registers it answers for. Every
    // cell asks for its pressure register each step, so a scan per question would make the
    // step quadratic in the number of cells; and a step registers the same constraints as the
    // step before it, so the index outlives ClearRegisters: the registers added after it are
    // compared with the ones it was built over, and only from the first that differs is it
    // built again (a step then indexes nothing and allocates nothing for it).
    std::size_t IndexRegisters() const;
    mutable std::unordered_map<int, int> m_IndexByID;            // kind 7: id -> register
    mutable std::unordered_map<std::string, int> m_IndexByName;  // "<kind> <name>" -> register
    // The registers the index was built over (it may hold more than the lists do now: a key
    // whose register lies past the lists' end is not among them).
    mutable std::vector<std::string> m_IndexedNames;
    mutable std::vector<int> m_IndexedIDs;
    mutable std::vector<int> m_IndexedKinds;
    // How many of the present registers are known to equal the indexed ones; the changes
    // AddRegister and ClearRegisters made, and how many of them the index has seen.
    mutable std::size_t m_VerifiedCount = 0;
    std::uint64_t m_RegisterChanges = 0;
    mutable std::uint64_t m_SeenChanges = 0;
};

// What an item registered as an object reports, told once: Report puts each column, its label
// and the way to its value, so the header's labels and a row's values come from the same
// lines and cannot part. The sink asks for the values only when a row or a section is
// written; for the header it takes the labels alone.
class OutputItemSink {
public:
    explicit OutputItemSink(std::vector<std::string>* columns) : m_Columns(columns) {}
    explicit OutputItemSink(std::vector<OutputVariables::Value>* values) : m_Values(values) {}
    // True when the values are wanted (a row or a section), false for the header: a counter
    // an item reports and resets moves only then.
    bool Measuring() const { return m_Values != nullptr; }
    // One column: its label and a callable giving the value's text.
    template <class F>
    void Put(const std::string& label, F&& value)
    {
        PutColumn(label, label, value);
    }
    // One column whose header label differs from the label the section gives its value.
    template <class F>
    void PutColumn(const std::string& column, const std::string& label, F&& value)
    {
        if (m_Values) m_Values->push_back({label, value(), column == label ? std::string() : column, false});
        else if (m_Columns) m_Columns->push_back(column);
    }
    // A value of the section alone: no column, nothing in a row.
    template <class F>
    void PutSectionOnly(const std::string& label, F&& value)
    {
        if (m_Values) m_Values->push_back({label, value(), {}, true});
    }

private:
    std::vector<std::string>* m_Columns = nullptr;
    std::vector<OutputVariables::Value>* m_Values = nullptr;
};

// An output item of its own class (see RegisterOutputItem).
class OutputItem {
public:
    virtual ~OutputItem() = default;
    // The item's columns for its argument, of the model as it is now.
    virtual void Report(CMekonData& model, OutputVariables& outputs, const std::string& argument,
                        OutputItemSink& sink) = 0;
    // True when its columns follow the model's state (a row then writes 0 under a column it
    // has no value for, where other items write "undefined").
    virtual bool ModelShaped() const { return false; }
    // What the header writes after each of the item's labels.
    virtual const char* AfterLabel() const { return "\t"; }
    // What the item needs that this engine does not compute for the model, or nullptr when it
    // can be reported (the model is refused, naming the item and this need, before a run).
    virtual const char* Needs(const CMekonData& model) const
    {
        (void)model;
        return nullptr;
    }
};

// Registers output item class T under a word and a code (above the built-in ones), for one
// line at namespace scope:
//     static const bool kMine = RegisterOutputItem<MyItem>("MyWord", 100, true);
template <class T>
bool RegisterOutputItem(const std::string& word, int code, bool takesArgument)
{
    return OutputVariables::AddItem(word, code, takesArgument, std::make_unique<T>());
}
