#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class CMekonData;
class ModelFileInput;

// Abstract base of the named element controls. Owned by CMekonData (element-control map,
// keyed by name) and deleted through this base. Type codes: 1 ECTri, 2 ECQuad, 3 ECCell,
// 4 ECBrick, 5 ECPenta, 9 ECContact, 10 ECTetra, 11 ECCell3D, 13 ECInterface.
class ElementControl {
public:
    virtual ~ElementControl() = default;

    // Reads the rest of the record after the control's name (`name`); on return `token` holds
    // the first word after the record. False when the input failed (the input keeps the
    // message with the file and line).
    virtual bool Read(ModelFileInput& in, const std::string& name, std::string& token) = 0;
    // Writes the record, name first (nothing for a control that is not saved).
    virtual void Write(std::ostream& out) = 0;
    // Fills the class's defaults for controls that model-building code creates; the model
    // file reader never calls it.
    virtual void SetDefaults() {}

    // "PlaneStress" 0, "PlaneStrain" 1, any other word -1.
    static int PlaneStateFromName(std::string_view word);
    // "PlaneStress" for 0, "PlaneStrain" for 1, "UnknownState" for anything else.
    static const char* PlaneStateName(int state);

    int m_Type = 0;
    std::string m_Name;
    bool m_VolumeConstraint = false;
    double m_VolumeConstraintValue = 0.0;
    CMekonData* m_pOwner = nullptr;   // borrowed
};

// Helpers shared by the control records.
namespace controlrecord {

// Index of the entry (i, j) of a symmetric n x n table stored as its upper triangle,
// diagonal included, row by row: (0,0), (0,1), ..., (0,n-1), (1,1), ..., (n-1,n-1).
// -1 when i or j lies outside 0..n-1.
int PackedIndex(int i, int j, int n);
// Number of entries of such a table: n (n + 1) / 2, counted in 64 bits (a names line of
// 46,341 names already has more entries than an int counts).
inline std::int64_t PackedSize(std::int64_t n) { return n * (n + 1) / 2; }
// Before a packed table over `names` names is read: true when the rest of the input can hold
// its entries, each at least `bytesPerEntry` characters with its separator (the last one may
// go without), and a model can keep them (their indices are ints). Otherwise fails the input
// with a message naming the control, the count of names (`noun`: "cell types") and of entries.
bool TableFits(ModelFileInput& in, const std::string& control, std::size_t names, const char* noun,
               std::uint64_t bytesPerEntry);
// Index of the pair of cell types (typeA, typeB) in a packed table over `names` (the first
// place of each name); -1 when either is not among them.
int PackedIndexOf(const std::vector<std::string>& names, const std::string& typeA, const std::string& typeB);

// The control of that name in the model that owns `from`; nullptr without an owner or such a control.
const ElementControl* ControlNamed(const ElementControl& from, const std::string& name);
// The number of controls of the model that owns `from` (0 without an owner).
std::size_t ControlCount(const ElementControl& from);

// The control whose tables `control` uses: while one refers (`refers`) to another for its tables,
// the control named by `target` is taken in turn. nullptr when one is missing, of another class,
// or the chain is longer than the number of controls (it runs in a circle).
template <class Control>
const Control* FollowReferences(const Control* control, bool Control::*refers, std::string Control::*target)
{
    std::size_t hops = 0;
    while (control->*refers) {
        if (++hops > ControlCount(*control)) return nullptr;
        control = dynamic_cast<const Control*>(ControlNamed(*control, control->*target));
        if (!control) return nullptr;
    }
    return control;
}

// The leading number of `text` after white space, as atof reads it; 0 when there is none.
double LeadingNumber(std::string_view text);
// The leading number of a record's word, as LeadingNumber reads it. When that is not the whole
// word - no number at all ("x": 0), or more after it ("0x10": 0) - the message log gets a
// warning naming the input's file and line, `what` (the value's name) and what was passed over.
double WordNumber(ModelFileInput& in, std::string_view word, const char* what);
// The same for a word of the input's line `line` (a record read ahead of the input).
double WordNumber(ModelFileInput& in, int line, std::string_view word, const char* what);

// Parses "(key,value)" pairs: repeatedly skips to the next '(' (stops when there is none),
// takes the text up to the next ',' as the key and up to the next ')' as the value (each by
// its leading number) and inserts the pair; a key already present keeps its first value.
void ParsePairs(std::string_view text, std::map<double, double>& pairs);
// Writes the pairs in key order as "(key,value)" separated by ",".
void WritePairs(std::ostream& out, const std::map<double, double>& pairs);

// The value of a key-ordered table at x: the last pair with a key below x (the first pair
// when none) and the pair after it (the same pair when it is the last); clamped to the first
// and last values, linear in between. 0 for an empty table.
double InterpolatePairs(const std::map<double, double>& pairs, double x);

// Writes the n rows of a packed table: row r writes "\t" for each column left of the
// diagonal and each entry followed by "\t"; rows are separated by "\n\t" and the last row is
// followed by "\n". Missing entries are written as 0. With `rates` of the same length as
// `values`, an entry whose rate is not 0 is written as value "P" rate.
void WritePackedRows(std::ostream& out, const std::vector<double>& values, int n,
                     const std::vector<double>* rates = nullptr);

// Splits the line into its words.
std::vector<std::string> SplitWords(std::string_view line);

// The keyword loop of the solid controls: "DLGauss n" and "VolumeConstraint value" in any
// order, starting with the word in `token`; the first other word stays in `token`.
bool ReadSolidOptions(ModelFileInput& in, ElementControl& control, int& dlGauss, std::string& token);
// "\tDLGauss\t" n "\n" when n is not 0, "\tVolumeConstraint\t" value with the flag, "\n".
void WriteSolidOptions(std::ostream& out, const ElementControl& control, int dlGauss);
// True, with the value, when the whole word is a 32-bit integer.
bool IsInteger(const std::string& word, int& value);

}  // namespace controlrecord
