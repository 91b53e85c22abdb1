/*
 * Turns the run-control records of a model file into members of ControlParameters and writes those
 * members back as records. ReadControls handles one record per call: it compares the key it is
 * given with the known words, reads the values and leaves the word after the record in `next` as
 * the key for the following call. The long mitosis and lamellipodia records have readers of their
 * own. WriteControls goes the other way and passes the cell rules to WriteCellBehaviour and
 * WriteMitosis. Reader and writer share the name tables, the numeric codes and the order of
 * values, so a change to one needs the same change in the other.
 */
#include "engine/io/ControlParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/MessageLog.h"
#include "engine/model/TractionGrids.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"

namespace {

// The position of a name is the code kept in m_Solver, so entries must not be reordered:
// WriteControls compares that code with 1, "Iterative", to decide whether ConstraintReduction and
// KtoA are written.
const char* const kSolverNames[] = {"Direct", "Iterative", "Extrapolated", "DR", "UmfPack", "ByPass"};
// The position is the code kept in m_KtoA. "Traditional", code 2, is also the word written when
// the code lies outside 0 to 2.
const char* const kKtoANames[] = {"KLoop", "LLoop", "Traditional"};
// Reading order of the screen-output words, which is the order of the flags.
const char* const kScreenWords[13] = {"full", "dF", "du", "dFMaxwell", "FMaxwell", "Felastic", "Ftonus",
                                      "Fvisc", "Lamdas", "L", "K", "A", "timing"};
// Writing order, as flag indices.
const int kScreenWriteOrder[13] = {1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 0};
// The position is the slot in m_NCSpecial, both when a record is read and when it is written.
const char* const kNCKeys[4] = {"NCSpecial", "NCSpecialNot1", "NCSpecialNot2", "NCSpecialNot3"};
// Indexed by the rule number 0 to 2 that ReadMitosis and WriteMitosis take.
const char* const kMitosisKeys[3] = {"Mitosis", "Mitosis2", "Mitosis3"};

// A digit from 1 to 9 counts as set; '0' and any other character count as clear. WriteControls
// gives back 1 or 0, so a flag read as 7 is saved as 1.
bool IsFlagChar(char c) { return c >= '1' && c <= '9'; }

// Running sums of first-edge weights above this are scaled (see "MitosisFirstEdge"): five of them
// times 32767 stay far below the largest double.
constexpr double kLargestUnscaledFirstEdgeWeight = 1e300;

// The first word of `text`, without moving anything.
std::string_view FirstWord(std::string_view text)
{
    // The result is a view into the caller's text and is empty when the text holds nothing but
    // blanks. MitosisFirstEdge uses it to see "SideWeights" coming while that word stays in the
    // line for the loop that handles it.
    std::size_t start = 0;
    while (start < text.size() && modelfile::IsSpace(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !modelfile::IsSpace(text[end])) ++end;
    return text.substr(start, end - start);
}

// All numbers of the rest of a line, appended to `values`.
void AppendNumbers(LineScanner& line, std::vector<double>& values, const char* what)
{
    // Values go behind what the vector already holds, so a caller that wants a record to replace
    // an earlier one clears the vector first, as the two edge-weight records do. The loop ends at
    // the first place where no number is taken.
    double v = 0.0;
    while (line.OptDouble(v, what)) values.push_back(v);
}

// A label word stands where the writer puts a fixed word. Another word there is read as the label
// all the same, but said with its line: a record that ends early takes the next line's key as
// its label ("CellSpecialAction ... SetTypeTo Wound" without "Cells" took a following
// "RandomSeed 4242" as its label and 4242 as a cell id, and the seed was lost without a word).
void SayOtherLabel(ModelFileInput& in, const char* key, const std::string& word, const char* label)
{
    // After a failed read the word says nothing about the file, so no warning is added to the
    // error already reported.
    if (in.Failed() || word == label) return;
    MessageLog::Instance()->Write(korvo::Format(
        "WARNING %s: line %d: %s: \"%s\" stands where the word \"%s\" is written; it is read as that word\n",
        in.FileName().c_str(), in.LineNumber(), key, word.c_str(), label));
}

// The codes are the ones ReadMitosis stores for the NextDivide words. The exponent is written for
// order 2 alone, since the reader expects a number after "ExponentSided" and after none of the
// other three words. A code outside 0 to 3 writes nothing, and the record then carries no
// NextDivide.
void WriteDivisionOrder(std::ostream& out, int order, double exponent)
{
    switch (order) {
    case 0: out << "\tNextDivide Oldest"; break;
    case 1: out << "\tNextDivide Largest"; break;
    case 2: out << "\tNextDivide ExponentSided " << exponent; break;
    case 3: out << "\tNextDivide AspectRatio"; break;
    default: break;
    }
}

}  // namespace

// The kernel starts as a 6 by 6 table of zeros. A MitosisSecondEdge record with "KernelMatrix"
// replaces it by a square table of whatever size its first row has.
ControlParameters::ControlParameters() : m_KernelMatrix(6, std::vector<double>(6, 0.0)) {}

// The comparison is exact, including upper and lower case. A name not in the table gives -1, which
// SolverTypeName turns into "Unknown"; reading that word again gives -1, so an unrecognised solver
// stays unrecognised through a save and a load.
int ControlParameters::SolverTypeFromName(const std::string& word)
{
    for (int i = 0; i < 6; ++i)
        if (word == kSolverNames[i]) return i;
    return -1;
}

// The pointer refers to constant text, so the caller has nothing to release. The range test comes
// before the table access because -1 is a code SolverTypeFromName really returns.
const char* ControlParameters::SolverTypeName(int code)
{
    return code >= 0 && code < 6 ? kSolverNames[code] : "Unknown";
}

// Sets the step, output and blow-up controls and leaves the other members as they are, so it is no
// full reset of the object.
void ControlParameters::SetGeneratedModelDefaults()
{
    m_NumberSteps = 1000;
    // The literal is a float widened to double, which gives about 0.10000000149 and not the double
    // nearest to 0.1. Writing plain 0.1 here would change the step size of generated models in the
    // ninth digit, and with it their results.
    m_StepSize = static_cast<double>(0.1f);
    m_OutputEvery = 10;
    m_OutputEveryData = 10;
    m_BlowUp = true;
    m_BlowUpLimit = 1000.0;
    m_OutputOFF = false;
    // -1 is the value WriteControls treats as "no restart output", so a generated model is saved
    // without a RestartEvery record.
    m_RestartEvery = -1;
}

// Reads one mitosis record from the rest of the key's line: up to seven numbers in fixed order,
// then keywords in free order. `rule` must be 0 to 2, for Mitosis, Mitosis2 and Mitosis3, as it
// indexes the arrays unchecked. The result is false only when the input has failed; a short record
// is accepted.
bool ControlParameters::ReadMitosis(ModelFileInput& in, int rule)
{
    MitosisRule& r = m_Mitosis[rule];
    // Records that the file held this rule, so WriteMitosis writes it back even when its rate is
    // 0.
    r.m_Read = true;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    // The chain stops at the first number that is not there, and the members after it keep their
    // former values. "Mitosis 0.5 3" sets m_Rate to 0.5 and m_Value2 to 3, leaves the other five
    // alone and returns without looking for keywords. The keywords are therefore reached only
    // behind all seven numbers.
    if (!line.OptDouble(r.m_Rate, "the mitosis rate") || !line.OptDouble(r.m_Value2, "a mitosis value") ||
        !line.OptInt(r.m_Value3, "a mitosis value") || !line.OptDouble(r.m_Value4, "a mitosis value") ||
        !line.OptDouble(r.m_Value5, "a mitosis value") || !line.OptInt(r.m_Value6, "a mitosis value") ||
        !line.OptDouble(r.m_Value7, "a mitosis value"))
        return !in.Failed();
    std::string_view key;
    // A word that matches no branch, or that belongs to another rule, is passed over without a
    // message, and the scan goes on with the word after it.
    while (line.NextWord(key)) {
        if (key == "Growth") {
            r.m_Growth = true;
            line.ReadInt(r.m_GrowthValue, "the Growth value");
        } else if (rule == 0 && key == "RatePercent") {
            m_MitosisRateMode = 1;
        } else if (rule == 0 && key == "RateNumber") {
            m_MitosisRateMode = 2;
        } else if (rule == 0 && key == "RateDimensionless") {
            m_MitosisRateMode = 0;
        } else if (rule < 2 && key == "NextDivide") {
            // The first rule keeps its division order in members of the class itself, the second
            // in its own MitosisRule. The references let both share the parsing below. The third
            // rule takes no NextDivide, and WriteMitosis writes none for it.
            int& order = rule == 0 ? m_MitosisDivisionOrder : r.m_DivisionOrder;
            double& exponent = rule == 0 ? m_MitosisDivisionExponent : r.m_DivisionExponent;
            std::string word;
            line.ReadWord(word, "the NextDivide order");
            // A word that is none of the four leaves the order as it was. The codes 0 to 3 set
            // here are the ones WriteDivisionOrder turns back into words.
            if (word == "Oldest") order = 0;
            else if (word == "Largest") order = 1;
            else if (word == "ExponentSided") {
                order = 2;
                line.ReadDouble(exponent, "the division exponent");
            } else if (word == "AspectRatio") order = 3;
        } else if (key == "Directed") {
            r.m_Directed = true;
            line.ReadDouble(r.m_DirectedValue, "the Directed value");
        } else if (rule == 0 && key == "DirectedVariation") {
            line.ReadDouble(r.m_DirectedVariation, "the DirectedVariation value");
        } else if (key == "Region") {
            r.m_Region = true;
            for (double& v : r.m_RegionValues) line.ReadDouble(v, "a Region value");
        } else if (key == "RegionLeftAtCell") {
            r.m_RegionLeftAtCell = true;
            line.ReadInt(r.m_RegionLeftAtCellID, "the RegionLeftAtCell id");
        } else if (key == "RegionLeftAtCustom") {
            r.m_RegionLeftAtCustom = true;
            line.ReadWord(r.m_RegionLeftAtCustomName, "the RegionLeftAtCustom name");
        } else if (key == "BoxRegion") {
            // The box is stored beside the rules, in arrays indexed by the rule number, and not in
            // MitosisRule like the other regions. WriteMitosis writes eight values for it.
            m_BoxRegion[rule] = true;
            for (double& v : m_BoxRegionValues[rule]) line.ReadDouble(v, "a BoxRegion value");
        } else if (key == "CellType") {
            r.m_CellTypeOn = true;
            line.ReadWord(r.m_CellType, "the CellType name");
        } else if (key == "DivideHighAspectRatio") {
            r.m_HighAspectRatio = true;
            line.ReadDouble(r.m_AspectRatio, "the aspect ratio");
        }
    }
    return !in.Failed();
}

// Reads the record from the rest of the key's line: five leading numbers, then keywords in free
// order. As in ReadMitosis, a record with fewer numbers ends there without being an error, and the
// members not reached keep their values. The keys "Lamellipodia" and "Pseudopods" both come here
// and fill the same members; the writer uses the first name for either.
bool ControlParameters::ReadLamellipodia(ModelFileInput& in)
{
    // Makes the writer give the record back even when the rate read is 0.
    m_LamRead = true;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (!line.OptDouble(m_LamRate, "the lamellipodia rate") || !line.OptInt(m_LamValue2, "a lamellipodia value") ||
        !line.OptDouble(m_LamValue3, "a lamellipodia value") || !line.OptInt(m_LamValue4, "a lamellipodia value") ||
        !line.OptDouble(m_LamValue5, "a lamellipodia value"))
        return !in.Failed();
    std::string_view key;
    while (line.NextWord(key)) {
        if (key == "StdDev") {
            m_LamStdDevOn = true;
            line.ReadDouble(m_LamStdDev, "the StdDev value");
        } else if (key == "Directed") {
            m_LamDirected = true;
            line.ReadDouble(m_LamDirection[0], "a Directed value");
            line.ReadDouble(m_LamDirection[1], "a Directed value");
        } else if (key == "RadialDirected") {
            m_LamRadialDirected = true;
        } else if (key == "SortByType") {
            // This switch is held as a number, and the writer tests it against 0.
            m_LamSortByType = 1.0;
        } else if (key == "ConstantLiving") {
            line.ReadInt(m_LamConstantLiving, "the ConstantLiving number");
        } else if (key == "Region") {
            m_LamRegion = true;
            for (double& v : m_LamRegionValues) line.ReadDouble(v, "a Region value");
        } else if (key == "CellType") {
            m_LamCellTypeOn = true;
            line.ReadWord(m_LamCellType, "the CellType name");
        } else if (key == "BetweenType") {
            m_LamBetweenType = 1;
            line.ReadWord(m_LamBetweenCellType, "the BetweenType name");
        } else if (key == "OldestFirst") {
            m_LamOldestFirst = true;
        } else if (key == "MaxAge") {
            m_LamMaxAgeOn = true;
            line.ReadDouble(m_LamMaxAge, "the MaxAge value");
        } else if (key == "ExtendShorterThan") {
            m_LamExtendShorterThan = true;
            line.ReadDouble(m_LamExtendLength, "the ExtendShorterThan length");
        } else if (key == "ExtendMaxEdgeGroups") {
            line.ReadInt(m_LamMaxEdgeGroups, "the ExtendMaxEdgeGroups number");
        }
    }
    return !in.Failed();
}

// A step count or step size no run can take still loads, with a warning: the window must open
// the file for the value to be corrected, and the run is refused before its first step
// (Model::StepControlsRefusal).
void ControlParameters::CheckStepCount(ModelFileInput& in, const char* key, int value)
{
    // Both ends of the range are accepted, 0 as well as kMaxSteps. The value itself is left as
    // read, neither clamped nor replaced, so the number the user has to correct is the one shown
    // and saved.
    if (value < 0 || value > kMaxSteps)
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING: %s: line %d: %s %d is out of range (0 to %d steps); the model loads, and its run is refused "
            "until the value is corrected\n",
            in.FileName().c_str(), in.LineNumber(), key, value, kMaxSteps));
}

void ControlParameters::CheckStepSize(ModelFileInput& in, const char* key, double value, bool zeroIsUnset)
{
    // Negative or not a number: the run would go back in time or nowhere. A StepSize of 0 is
    // what a model that never set one saves, so it loads silently.
    if (zeroIsUnset && value == 0.0) return;
    // The negated comparison also catches a value that is not a number, because each ordered
    // comparison with NaN is false. Infinity passes it and is caught by the second test. With
    // `zeroIsUnset` false, as for the NonLinearStep maximum, a 0 is warned about as well.
    if (!(value > 0.0) || !std::isfinite(value))
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING: %s: line %d: %s %g is not a positive number; the model loads, and its run is refused until "
            "the value is corrected\n",
            in.FileName().c_str(), in.LineNumber(), key, value));
}

// Expects `key` to have been read already and the input to stand right behind it. Each branch
// takes its own record, and the word that follows goes into `next`. False means the input has
// failed; warnings and unknown keys do not make it false. The results of the helper readers are
// not looked at, because their failures show in in.Failed() at the end.
bool ControlParameters::ReadControls(ModelFileInput& in, const std::string& key, std::string& next)
{
    const std::string& k = key;
    if (k == "StartingTime") {
        in.ReadDouble(m_StartingTime, "the StartingTime value");
    } else if (k == "NumberSteps") {
        if (in.ReadInt(m_NumberSteps, "the NumberSteps value")) CheckStepCount(in, "NumberSteps", m_NumberSteps);
    } else if (k == "StepSize") {
        if (in.ReadDouble(m_StepSize, "the StepSize value")) CheckStepSize(in, "StepSize", m_StepSize, true);
    } else if (k == "NonLinearStep") {
        in.ReadDouble(m_StepGrowthRate, "the NonLinearStep rate");
        if (in.ReadDouble(m_MaximumStep, "the NonLinearStep maximum"))
            CheckStepSize(in, "The NonLinearStep maximum", m_MaximumStep, false);
        // A rate that is not finite stops the load, while an unusable maximum only draws a
        // warning. The test on in.Failed() keeps an earlier read error from being followed by a
        // second one about a value that was not read.
        if (!in.Failed() && !std::isfinite(m_StepGrowthRate))
            in.Fail("the NonLinearStep rate must be a finite number");
    } else if (k == "StepReferenceTime") {
        if (in.ReadDouble(m_ReferenceTime, "the StepReferenceTime value") && !std::isfinite(m_ReferenceTime))
            in.Fail("the StepReferenceTime value must be a finite number");
    } else if (k == "ActiveStep") {
        if (in.ReadInt(m_ActiveStep, "the ActiveStep value")) CheckStepCount(in, "ActiveStep", m_ActiveStep);
    } else if (k == "ActiveTime") {
        if (in.ReadDouble(m_ActiveTime, "the ActiveTime value") && !std::isfinite(m_ActiveTime))
            in.Fail("the ActiveTime value must be a finite number");
    } else if (k == "OutputEvery") {
        in.ReadInt(m_OutputEvery, "the OutputEvery value");
    } else if (k == "OutputEveryData") {
        in.ReadInt(m_OutputEveryData, "the OutputEveryData value");
    } else if (k == "RestartEvery") {
        in.ReadInt(m_RestartEvery, "the RestartEvery value");
        // The name is the rest of this line; an empty name stays empty rather than taking
        // the next key's line as the name.
        std::string_view name = in.RestOfLine();
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        // Blanks and carriage returns at the line's end (a file edited on Windows) are no
        // part of a file name, and a save would not give them back.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.remove_suffix(1);
        // Trimming moved only the ends of the view, so blanks inside a name survive: "  my run.dat
        // \r" is stored as "my run.dat".
        m_RestartFile.assign(name);
    } else if (k == "DivisionKernel") {
        // The record is a size followed by size times size counts, so a size of 3 is followed by 9
        // numbers. The old counts are dropped before reading, and a size of 0 leaves the list
        // empty, which the writer takes as no record at all.
        int size = 0;
        m_DivisionCounts.clear();
        if (in.ReadInt(size, "the DivisionKernel size") && (size < 0 || size > kMaxMitosisHistogramSize))
            in.Fail(korvo::Format("the DivisionKernel size %d is out of range (0 to %d)", size, kMaxMitosisHistogramSize));
        // A size refused above is never squared: past the range its square is no int.
        for (int i = 0; !in.Failed() && i < size * size; ++i) {
            int count = 0;
            if (in.ReadInt(count, "a DivisionKernel count") && count < 0)
                in.Fail("a DivisionKernel count must not be negative");
            m_DivisionCounts.push_back(count);
        }
    } else if (k == "StepTableRowsAtTime") {
        // 1 is the smallest value accepted, and WriteControls leaves it out of the file; a record
        // is written from 2 upwards.
        if (in.ReadInt(m_StepTableRowsAtTime, "the StepTableRowsAtTime value") && m_StepTableRowsAtTime < 1)
            in.Fail("the StepTableRowsAtTime value must be 1 or more");
        m_StepTableRowsAtTimeLine = in.LineNumber();
    } else if (k == "RunName") {
        std::string_view name = in.RestOfLine();
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.remove_suffix(1);
        m_RunName.assign(name);
    } else if (k == "CheckBondsEvery") {
        in.ReadInt(m_CheckBondsEvery, "the CheckBondsEvery value");
    } else if (k == "OutputPropertyFiles") {
        // For the keys without values the presence of the word is the whole setting. It turns the
        // member on, and no word read here turns it off again.
        m_OutputPropertyFiles = true;
    } else if (k == "OutputMitosisFiles") {
        m_OutputMitosisFiles = true;
    } else if (k == "OutputBetaThetaFiles") {
        m_OutputBetaThetaFiles = true;
    } else if (k == "OutputNeighbourChange") {
        m_OutputNeighbourChange = true;
    } else if (k == "OutputOnViolation") {
        m_OutputOnViolation = true;
    } else if (k == "OutputOFF") {
        m_OutputOFF = true;
    } else if (k == "OutputQuiver") {
        m_OutputQuiver = true;
    } else if (k == "OutputTractionForces") {
        m_OutputTractionForces = true;
        for (double& v : m_TractionBox) in.ReadDouble(v, "an OutputTractionForces value");
        // The first four values are two ranges, each given as two ends in either order. After the
        // swaps the lower end comes first, which the grid count below relies on: with the ends
        // reversed the range would be negative and the count meaningless.
        if (m_TractionBox[1] < m_TractionBox[0]) std::swap(m_TractionBox[0], m_TractionBox[1]);
        if (m_TractionBox[3] < m_TractionBox[2]) std::swap(m_TractionBox[2], m_TractionBox[3]);
        // A range from 0 to 10 with a spacing of 3 gives floor(3.33) + 1 = 4 points on that side.
        // The counts are multiplied as doubles, so a tiny spacing gives a huge number that fails
        // the comparison instead of an integer that wraps round. Spacings are checked first
        // because the division needs them positive.
        if (!in.Failed()) {
            const double* b = m_TractionBox;
            // The grid has floor(range / spacing) + 1 points along each side.
            const bool finite = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) &&
                                std::isfinite(b[3]) && std::isfinite(b[4]) && std::isfinite(b[5]);
            if (!finite || !(b[4] > 0.0) || !(b[5] > 0.0))
                in.Fail(korvo::Format("the OutputTractionForces spacings dx %g and dy %g are refused: both must be "
                                      "positive numbers (and the range finite)",
                                      b[4], b[5]));
            else if ((std::floor((b[1] - b[0]) / b[4]) + 1.0) * (std::floor((b[3] - b[2]) / b[5]) + 1.0) >
                     kMaxTractionGridPoints)
                in.Fail(korvo::Format("the OutputTractionForces grid of %g by %g spacings is refused: at most %g "
                                      "grid points",
                                      std::floor((b[1] - b[0]) / b[4]) + 1.0, std::floor((b[3] - b[2]) / b[5]) + 1.0,
                                      kMaxTractionGridPoints));
        }
    } else if (k == "OutputVectorsToObjectData") {
        m_OutputVectorsToObjectData = true;
        std::string_view text = in.RestOfLine();
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
        // The text is kept as one string and is not interpreted here; WriteControls puts it back
        // behind the key.
        m_OutputVectorsText.assign(text);
    } else if (k == "ScreenOutput") {
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        std::string_view w;
        // Words add to the flags already set; a flag that is not named keeps its value. The test
        // is exact, so "timing" is known and "Timing" draws the warning. "Lambdas" sets the same
        // flag as "Lamdas" and is saved under the latter spelling.
        while (line.NextWord(w)) {
            // The multipliers print under the name "Lambdas", so that spelling is taken too.
            if (w == "Lambdas") w = "Lamdas";
            bool known = false;
            for (int i = 0; i < 13; ++i)
                if (w == kScreenWords[i]) m_ScreenOutput[i] = known = true;
            if (!known)
                // A misspelled word would otherwise print nothing and say nothing.
                MessageLog::Instance()->Write(korvo::Format(
                    "WARNING: %s: line %d: \"%s\" is not a ScreenOutput word; it prints nothing\n",
                    in.FileName().c_str(), in.LineNumber(), std::string(w).c_str()));
        }
    } else if (k == "OutputVariables") {
        // One turn of the loop takes one line of the list. "CONT" on a line asks for another turn,
        // and the words after it on the same line are still read as items.
        for (;;) {
            const std::string_view text = in.RestOfLine();
            const int lineNumber = in.LineNumber();
            LineScanner line(text, in, lineNumber);
            bool more = false;
            std::string_view w;
            while (line.NextWord(w)) {
                if (w == "CONT") { more = true; continue; }
                const OutputVariables::Item* item = OutputVariables::FindItem(std::string(w));
                if (!item) {
                    // A misspelled item would otherwise vanish from the step table unnoticed.
                    MessageLog::Instance()->Write(korvo::Format(
                        "WARNING: %s: line %d: \"%s\" is not an output variable; it is left out of the step table\n",
                        in.FileName().c_str(), lineNumber, std::string(w).c_str()));
                    continue;
                }
                std::string argument;
                if (item->takesArgument) {
                    std::string_view a;
                    const bool has = line.NextWord(a);
                    // "CONT" in the place of an argument is taken as the continuation mark and not
                    // as the argument's text. Without setting `more` here the word would be used
                    // up and the following lines of the list would be lost.
                    if (!has || a == "CONT") {
                        // The list stays readable without it; the user is told it is not measured.
                        MessageLog::Instance()->Write(korvo::Format(
                            "WARNING: %s: line %d: the output variable \"%s\" takes an argument and has none; it is "
                            "left out of the step table\n",
                            in.FileName().c_str(), lineNumber, std::string(w).c_str()));
                        if (has) more = true;
                        continue;
                    }
                    argument.assign(a);
                }
                // The two lists grow together, with an empty argument for items that take none, so
                // the same index in both belongs to the same item. WriteControls depends on that
                // when it pairs them again.
                m_OutputArguments.push_back(argument);
                m_OutputTypes.push_back(item->code);
            }
            // The end-of-input test stops the loop when "CONT" stands on the very last line, where
            // no further line can follow.
            if (!more || in.Failed() || in.AtEnd()) break;
            // A block ends at the next word that begins with "BEGIN": a "CONT" on the list's last
            // line does not take the next block's first line as more of the list.
            bool nextBlock = false;
            // The callback returns false at once, so only the first word ahead is judged.
            // substr(0, 5) is valid for shorter words too; they are compared as they are and do
            // not match.
            in.PeekWords([&](std::string_view word, bool) {
                nextBlock = word.substr(0, 5) == "BEGIN";
                return false;
            });
            if (nextBlock) {
                MessageLog::Instance()->Write(korvo::Format(
                    "WARNING: %s: line %d: \"CONT\" ends the OutputVariables list, but the next line begins a block; "
                    "the list ends here\n",
                    in.FileName().c_str(), lineNumber));
                break;
            }
        }
    } else if (k == "DefaultSettings") {
        // accepted, no effect
    } else if (k == "Solver") {
        std::string w;
        in.ReadWord(w, "the Solver name");
        // An unknown name is stored as -1 without a message. This differs from KtoA below, where
        // an unknown word leaves the former rule in place.
        m_Solver = SolverTypeFromName(w);
    } else if (k == "ConstraintReduction") {
        for (double& v : m_ConstraintReduction) in.ReadDouble(v, "a ConstraintReduction value");
    } else if (k == "SolverErrorEq") {
        m_SolverErrorEq = true;
        in.ReadDouble(m_SolverErrorValue, "the SolverErrorEq value");
        in.ReadInt(m_SolverErrorCount, "the SolverErrorEq count");
    } else if (k == "StiffnessReduction") {
        in.ReadDouble(m_StiffnessReduction, "the StiffnessReduction value");
    } else if (k == "KtoA") {
        std::string w;
        in.ReadWord(w, "the KtoA rule");
        for (int i = 0; i < 3; ++i)
            if (w == kKtoANames[i]) m_KtoA = i;
    } else if (k == "RandomSeed") {
        in.ReadInt(m_RandomSeed, "the RandomSeed value");
    } else if (k == "RandomState") {
        // The record holds the seed first and the generator's state second. The seed goes into a
        // member of its own and does not touch the RandomSeed value, so both can be written back
        // as they were read.
        in.ReadInt(m_RandomStateSeed, "the seed of RandomState");
        // The generator's state as a run wrote it: 0 to 4294967295 (-1 is no state a run writes).
        in.ReadUnsigned(m_RandomState, "the RandomState value");
        m_HasRandomState = true;
    } else if (k == "CloneTable") {
        int count = 0;
        m_CloneRows.clear();
        if (in.ReadInt(count, "the CloneTable count") && count < 0) in.Fail("the CloneTable count must not be negative");
        // Rows are added one by one as they are read, so memory follows the rows really present
        // and not the count the file declares. A failed read ends the loop.
        for (int i = 0; i < count && !in.Failed(); ++i) {
            CloneRow row;
            in.ReadInt(row.id, "a CloneTable clone id");
            in.ReadInt(row.sides, "a CloneTable number of sides");
            if (in.ReadInt(row.cells, "a CloneTable cell count")) m_CloneRows.push_back(row);
        }
    } else if (k == "BlowUp") {
        m_BlowUp = true;
        in.ReadDouble(m_BlowUpLimit, "the BlowUp limit");
    } else if (k == "CustomExit") {
        m_CustomExit = true;
        in.ReadWord(m_CustomExitWord, "the CustomExit word");
    } else if (k == "SpecialAction") {
        m_SpecialAction = true;
        // The four values must stand on the key's line, and each is looked for only if the one
        // before it was there. "SpecialAction 2 Grow StdDev 0.5" gives the value 2, the name
        // "Grow", the modifier "StdDev" and the deviation 0.5; "SpecialAction 2" alone is accepted
        // and changes only the value.
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        if (line.OptDouble(m_SpecialActionValue, "the SpecialAction value") && line.OptWord(m_SpecialActionName) &&
            line.OptWord(m_SpecialActionModifier))
            line.OptDouble(m_SpecialActionStdDev, "the SpecialAction deviation");
    } else if (k == "CellSpecialAction") {
        m_CellSpecialAction = true;
        std::string label, w;
        // Inside this branch the name hides the parameter; the key passed in stays reachable as
        // `k`.
        const char* key = "CellSpecialAction";
        in.ReadWord(label, "the Index label");
        SayOtherLabel(in, key, label, "Index");
        in.ReadInt(m_CellSpecialIndex, "the CellSpecialAction index");
        in.ReadWord(label, "the TimingSteps label");
        SayOtherLabel(in, key, label, "TimingSteps");
        in.ReadInt(m_CellSpecialTimingSteps, "the TimingSteps value");
        in.ReadWord(label, "the SetTypeTo label");
        SayOtherLabel(in, key, label, "SetTypeTo");
        in.ReadWord(m_CellSpecialType, "the SetTypeTo cell type");
        // The same position holds either the optional "MaxAge" part or the label that starts the
        // cell list. A word that is neither is treated as the label, with a warning, so the
        // numbers behind it are still read as cell ids.
        in.ReadWord(w, "MaxAge or the Cells label");
        if (w == "MaxAge") {
            m_CellSpecialMaxAgeOn = true;
            in.ReadDouble(m_CellSpecialMaxAge, "the MaxAge value");
            in.ReadWord(m_CellSpecialTypeAtMaxAge, "the cell type at MaxAge");
            in.ReadWord(label, "the Cells label");
            SayOtherLabel(in, key, label, "Cells");
        } else {
            SayOtherLabel(in, key, w, "Cells");
        }
        if (!in.Failed()) {
            // The ids are taken from the line of the "Cells" label alone. Their number is not
            // stated in the record, so the end of the line, or a word that is no id, is what ends
            // the list.
            LineScanner line(in.RestOfLine(), in, in.LineNumber());
            int id = 0;
            while (line.OptInt(id, "a cell id")) m_CellSpecialIDs.push_back(id);
        }
    } else if (k == "MaintainWoundTrusses") {
        // The value has two forms: a single number, kept as one point at 0, or a list of points in
        // brackets. The first character of the first word decides between them, and a key with
        // nothing behind it leaves the curve as it is.
        m_MaintainWoundTrusses = true;
        std::string_view rest = in.RestOfLine();
        LineScanner line(rest, in, in.LineNumber());
        std::string_view first;
        if (line.NextWord(first)) {
            if (first.front() == '[') {
                // The bracketed list contains blanks, so the first word is just its beginning and
                // the parser is given the line from there on. The subtraction requires `first` to
                // be a view into the same characters as `rest`; with a copied word the offset
                // would be meaningless. For "  [0 1" the offset is 2.
                const std::size_t at = static_cast<std::size_t>(first.data() - rest.data());
                InsertBracketedPoints(rest.substr(at), m_WoundTrussCurve);
            } else {
                double v = 0.0;
                if (ParseDoublePrefix(first, v) == 0)
                    in.Fail("expected the MaintainWoundTrusses value (a number), found '" + std::string(first) + "'");
                else
                    m_WoundTrussCurve.emplace(0.0, v);
            }
        }
    } else if (k == "NCSpecial" || k == "NCSpecialNot1" || k == "NCSpecialNot2" || k == "NCSpecialNot3") {
        // The loop has no bound of its own. It ends because the branch condition admits exactly
        // the four words of kNCKeys, so a new key has to be added in both places.
        int i = 0;
        while (k != kNCKeys[i]) ++i;
        m_NCSpecial[i].m_On = true;
        in.ReadWord(m_NCSpecial[i].m_First, "the first cell-type name");
        in.ReadWord(m_NCSpecial[i].m_Second, "the second cell-type name");
    } else if (k == "UseEdgeTonusFromCMMFile") {
        m_UseEdgeTonusFromCMMFile = true;
        std::string label;
        char c = 0;
        in.ReadWord(label, "the TonusABR label");
        SayOtherLabel(in, "UseEdgeTonusFromCMMFile", label, "TonusABR");
        // The expected text is "TonusABR (1,0,1) AreaChange (1)", taken character by character.
        // The punctuation is read to step past it and is not compared. A flag must be a single
        // character, since a second digit would be taken for the separator and shift what follows.
        in.ReadChar(c, "'('");
        for (int i = 0; i < 3; ++i) {
            in.ReadChar(c, "a TonusABR flag");
            m_TonusABR[i] = IsFlagChar(c);
            in.ReadChar(c, i < 2 ? "','" : "')'");
        }
        in.ReadWord(label, "the AreaChange label");
        SayOtherLabel(in, "UseEdgeTonusFromCMMFile", label, "AreaChange");
        in.ReadChar(c, "'('");
        in.ReadChar(c, "the AreaChange flag");
        m_AreaChange = IsFlagChar(c);
        in.ReadChar(c, "')'");
    } else if (k == "CreateCMMInputFromScarFile") {
        m_ScarInput = true;
        std::string w;
        in.ReadWord(w, "ScarOrient or the file label");
        if (w == "ScarOrient") {
            char c = 0;
            std::string xy, label;
            in.ReadChar(c, "'('");
            in.ReadWord(xy, "the scar orientation");
            m_ScarOrientOn = true;
            // The opening bracket has been read already, so for "(0.5,1)" the word is "0.5,1)". It
            // splits at the comma into "0.5" and "1)", and the last character, the closing
            // bracket, is cut off. The pair must contain no blank, because a blank would end the
            // word early.
            const std::size_t comma = xy.find(',');
            std::string_view xs(xy), ys;
            if (comma != std::string::npos) {
                xs = std::string_view(xy).substr(0, comma);
                ys = std::string_view(xy).substr(comma + 1);
                if (!ys.empty()) ys.remove_suffix(1);
            }
            ParseDoublePrefix(xs, m_ScarOrient[0]);
            ParseDoublePrefix(ys, m_ScarOrient[1]);
            in.ReadWord(label, "the file label");
        }
        if (!in.Failed()) {
            std::string_view text = in.RestOfLine();
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
            m_ScarFile.assign(text);
        }
    } else if (k == "Mitosis" || k == "Mitosis2" || k == "Mitosis3") {
        ReadMitosis(in, k == "Mitosis" ? 0 : (k == "Mitosis2" ? 1 : 2));
    } else if (k == "MitosisHistogramSize") {
        // The division counts are a size x size table, made at load: bounded by the most sides
        // a cell can sensibly have.
        if (in.ReadInt(m_MitosisHistogramSize, "the MitosisHistogramSize value") &&
            (m_MitosisHistogramSize < 0 || m_MitosisHistogramSize > kMaxMitosisHistogramSize))
            in.Fail(korvo::Format("MitosisHistogramSize %d is out of range (0 to %d)", m_MitosisHistogramSize,
                                  kMaxMitosisHistogramSize));
    } else if (k == "MitosisFirstEdge") {
        // All three lists are emptied together, so a second record replaces the first and the
        // running sums keep the same length as the weights.
        m_FirstEdgeWeights.clear();
        m_FirstEdgeSums.clear();
        m_FirstEdgeSideWeights.clear();
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        // Up to five weights, ended early only by the line's end or "SideWeights". A word that is
        // no finite number where a weight stands cannot give a probability: read as no weight,
        // it sent every division to the last rule without a word.
        double v = 0.0;
        // The size test comes first, so a sixth number is left in the line; the loop further down
        // steps over it in its search for "SideWeights". For "1 2 1 SideWeights 4 5" three weights
        // are read here and 4 and 5 go to the side weights.
        while (m_FirstEdgeWeights.size() < 5 && !line.AtEnd() && FirstWord(line.Rest()) != "SideWeights") {
            if (!line.ReadDouble(v, "a MitosisFirstEdge weight")) break;
            m_FirstEdgeWeights.push_back(v);
        }
        // The weights are relative. The division draws uniformly up to their total, which it
        // multiplies by 32767 on the way: beyond about 1e300 that overflows and every division took
        // the last rule. Such weights are summed scaled by a power of two, which keeps their ratios
        // exactly; the weights themselves are kept (and written) as read.
        // A weight below 0 is tolerated as stored, but said: that rule is never drawn, and it takes
        // its size from the share of the rules after it ("-1 2 0 0 0" made rule 1 certain).
        for (std::size_t i = 0; i < m_FirstEdgeWeights.size(); ++i)
            if (m_FirstEdgeWeights[i] < 0.0)
                MessageLog::Instance()->Write(korvo::Format(
                    "WARNING %s: line %d: MitosisFirstEdge: weight %zu is %g, below 0: the weights are shares of "
                    "the divisions, so that rule is never taken and the rules after it lose as much of theirs\n",
                    in.FileName().c_str(), in.LineNumber(), i + 1, m_FirstEdgeWeights[i]));
        double largest = 0.0;
        for (double w : m_FirstEdgeWeights) largest = std::max(largest, std::fabs(w));
        int exponent = 0;
        // frexp gives the power of two that brings the largest weight into the range from 0.5 up
        // to 1. Divided by it, five weights add up to less than 5 in size. For ordinary weights
        // the exponent stays 0 and the scaling below changes nothing.
        if (largest > kLargestUnscaledFirstEdgeWeight) std::frexp(largest, &exponent);
        double sum = 0.0;
        for (double w : m_FirstEdgeWeights) {
            // The list holds running totals: weights 1, 2 and 1 give 1, 3 and 4. The last entry is
            // the total, and the distance from one entry to the next is the share of that rule,
            // here 1/4, 1/2 and 1/4.
            sum += std::ldexp(w, -exponent);
            m_FirstEdgeSums.push_back(sum);
        }
        std::string_view w;
        while (line.NextWord(w))
            if (w == "SideWeights") AppendNumbers(line, m_FirstEdgeSideWeights, "a side weight");
    } else if (k == "MitosisSecondEdge") {
        m_SecondEdgeSideWeights.clear();
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        std::string_view w;
        line.NextWord(w);
        if (w == "KernelMatrix") {
            m_SecondEdgeRule = 0;
            if (line.NextWord(w) && w == "SideWeights") AppendNumbers(line, m_SecondEdgeSideWeights, "a side weight");
        } else if (w == "NeighbourhoodCentroid") {
            m_SecondEdgeRule = 2;
        } else {
            // "CellCentroid", the word the writer uses for this rule, has no test of its own. It
            // arrives here together with an empty line and with words that are not known.
            m_SecondEdgeRule = 1;
        }
        // The matrix starts on the line after the key, and its size is not stated: the number of
        // entries on the first row's line gives it. A first row "1 2 3" makes n = 3, and six more
        // numbers must follow. Those are read as single values, so their line breaks do not
        // matter, while a break inside the first row would make the matrix too small.
        if (m_SecondEdgeRule == 0 && !in.Failed()) {
            std::vector<double> row(1, 0.0);
            in.ReadDouble(row[0], "a kernel matrix entry");
            LineScanner rest(in.RestOfLine(), in, in.LineNumber());
            AppendNumbers(rest, row, "a kernel matrix entry");
            const std::size_t n = row.size();
            if (n > static_cast<std::size_t>(kMaxMitosisHistogramSize)) {
                in.Fail(korvo::Format("the kernel matrix of MitosisSecondEdge has %zu columns (at most %d)", n,
                                      kMaxMitosisHistogramSize));
                // Leaves before the next key is read, so `next` is not updated in this case; the
                // false result tells the caller not to use it.
                return false;
            }
            // The full square of zeros is made before the remaining rows are read, so the indices
            // below are valid and rows missing after a failure remain zero.
            m_KernelMatrix.assign(n, std::vector<double>(n, 0.0));
            m_KernelMatrix[0] = row;
            for (std::size_t r = 1; r < n && !in.Failed(); ++r)
                for (std::size_t c = 0; c < n; ++c) in.ReadDouble(m_KernelMatrix[r][c], "a kernel matrix entry");
        }
    } else if (k == "TargetCellAreaPerNumSides") {
        m_TargetAreasOn = true;
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        AppendNumbers(line, m_TargetAreas, "a target area");
    } else if (k == "Lamellipodia" || k == "Pseudopods") {
        ReadLamellipodia(in);
    } else if (k == "PriorityLamellipod") {
        m_PriorityLamellipod = true;
        // The number is read from the input and not from the rest of the key's line, because
        // WriteCellBehaviour puts it on a line of its own below the key.
        in.ReadInt(m_Priority, "the PriorityLamellipod value");
    } else if (k == "Contraction") {
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        // Entry i is the place in m_Contraction for the i-th number of the file. "0.1 2 0.5 10 3"
        // is stored as 0.1, 2, 10, 0.5, 3: the third and fourth change places, so the two means
        // stand next to each other in memory and the mean and spread of each quantity in the file.
        static const int order[5] = {0, 1, 3, 2, 4};   // A, B, D, C, E
        bool all = true;
        for (int i = 0; i < 5 && all; ++i) all = line.OptDouble(m_Contraction[order[i]], "a Contraction value");
        std::string_view w;
        while (all && line.NextWord(w)) {
            if (w == "Carry") {
                line.ReadDouble(m_ContractionF, "the Contraction carry");
            } else if (w == "SpecifyOnlyForCellType") {
                // The type names run to the end of the line, so this keyword has to come last:
                // "Carry" behind it would be taken as one more type name. The writer keeps to that
                // order.
                m_ContractionTypesOn = true;
                m_ContractionTypes.clear();
                std::string type;
                while (line.OptWord(type)) m_ContractionTypes.push_back(type);
            }
        }
        // The file's order is rate, amplitude mean, amplitude spread, duration mean, duration
        // spread; values written in another order gave pulses that end as they start, without
        // a word. Tolerated as stored (the rule runs as written), but said.
        const double duration = m_Contraction[2], durationSpread = m_Contraction[4];
        // A mean of 2 with a spread of 3 reaches down to -1 and is reported as "some"; a mean of 0
        // is reported as "all". A spread equal to the mean draws no warning. The absolute value
        // makes the sign of the spread irrelevant, and the check is skipped for a rate of 0 or an
        // incomplete record.
        if (all && m_Contraction[0] > 0.0 && (!(duration > 0.0) || duration - std::fabs(durationSpread) < 0.0))
            MessageLog::Instance()->Write(korvo::Format(
                "WARNING %s: line %d: Contraction: the duration mean %g (fourth value) with the duration spread %g "
                "(fifth value) gives %s pulses a duration of 0 or less: they end as they start (the values are "
                "rate, amplitude mean, amplitude spread, duration mean, duration spread)\n",
                in.FileName().c_str(), in.LineNumber(), duration, durationSpread,
                duration > 0.0 ? "some" : "all"));
    } else if (k == "NormalPopulation") {
        // The count shares its member with the second number of the "Mitosis" record. m_Read stays
        // untouched, so a model with this record alone is saved with "NormalPopulation" again and
        // not with a mitosis rule.
        in.ReadDouble(m_Mitosis[0].m_Value2, "the NormalPopulation value");
    } else if (k == "Migration") {
        m_Migration = true;
        in.ReadDouble(m_MigrationValue, "the Migration value");
    } else if (k == "IncludeMyoEpsForMedium") {
        m_IncludeMyoEpsForMedium = true;
    } else if (k == "VarnDetach") {
        m_Detach = true;
        std::string w;
        in.ReadInt(m_DetachCount, "the VarnDetach count");
        in.ReadWord(w, "the VarnDetach mode");
        auto& t = m_DetachTables;
        // These names are row numbers of the table, 0 to 5. WriteCellBehaviour declares the same
        // ones, and the two must agree.
        enum { A, B, C, D, E, F };
        if (w == "Smooth") {
            m_DetachMode = 0;
            // The rows stand in the file as A, C, B, D, four numbers each, which is not their
            // order in the table. Reading them in table order would exchange B and C without an
            // error.
            for (int row : {A, C, B, D})
                for (int i = 0; i < 4; ++i) in.ReadDouble(t[row][i], "a VarnDetach value");
        } else if (w == "Rivet") {
            m_DetachMode = 1;
            for (int i = 0; i < 4; ++i) in.ReadDouble(t[A][i], "a VarnDetach value");
            // In this mode two rows share a line with their values alternating: C0 E0 C1 E1 and so
            // on, and below the same for D and F. The whole record has 4 + 8 + 4 + 8 = 24 numbers.
            for (int i = 0; i < 4; ++i) {
                in.ReadDouble(t[C][i], "a VarnDetach value");
                in.ReadDouble(t[E][i], "a VarnDetach value");
            }
            for (int i = 0; i < 4; ++i) in.ReadDouble(t[B][i], "a VarnDetach value");
            for (int i = 0; i < 4; ++i) {
                in.ReadDouble(t[D][i], "a VarnDetach value");
                in.ReadDouble(t[F][i], "a VarnDetach value");
            }
        } else if (w == "Squish") {
            m_DetachMode = 4;
        }
    } else if (k == "VarnOutput") {
        m_DetachOutput = true;
        std::string label;
        // The labels are read and dropped, so the order of the three switches counts and not the
        // words in front of them. The box values follow behind the third switch.
        for (int& v : m_DetachOutputValues) {
            in.ReadWord(label, "a VarnOutput label");
            in.ReadInt(v, "a VarnOutput switch");
        }
        for (double& v : m_DetachOutputBox) in.ReadDouble(v, "a VarnOutput box value");
    } else if (k == "Protrusions") {
        m_Protrusions.Read(in, next);
    } else {
        // An unknown key is reported and the load goes on. Nothing behind the key is consumed, so
        // the word after it is what becomes the next key.
        MessageLog::Instance()->Write("Unknown Control Parameter Name in Data File\n");
        MessageLog::Instance()->Write(in.FileName() + ": line " + std::to_string(in.LineNumber()) + ": '" + k + "'\n");
    }
    // Whatever stands here is taken as a key, so a branch must have used up its record completely
    // by now. A value left unread would be looked up as a key and reported as unknown.
    in.NextWord(next);
    return !in.Failed();
}

// Writes the record of one rule in the order ReadMitosis expects: seven numbers, then the keywords
// that are switched on. For rule 0 the histogram size and the two edge rules follow as records of
// their own. When the rate is not positive and no such record was read, the method returns at once
// and writes none of these.
void ControlParameters::WriteMitosis(std::ostream& out, int rule) const
{
    const MitosisRule& r = m_Mitosis[rule];
    if (!(r.m_Rate > 0.0) && !r.m_Read) return;
    out << kMitosisKeys[rule] << '\t' << r.m_Rate << '\t' << r.m_Value2 << '\t' << r.m_Value3 << '\t' << r.m_Value4
        << '\t' << r.m_Value5 << '\t' << r.m_Value6 << '\t' << r.m_Value7;
    if (r.m_Growth) out << "\tGrowth\t" << r.m_GrowthValue;
    if (rule == 0) {
        if (m_MitosisRateMode == 1) out << "\tRatePercent";
        else if (m_MitosisRateMode == 2) out << "\tRateNumber";
        else if (m_MitosisRateMode == 0) out << "\tRateDimensionless";
        WriteDivisionOrder(out, m_MitosisDivisionOrder, m_MitosisDivisionExponent);
    } else if (rule == 1) {
        WriteDivisionOrder(out, r.m_DivisionOrder, r.m_DivisionExponent);
    }
    if (r.m_Directed) out << "\tDirected\t" << r.m_DirectedValue;
    if (rule == 0 && r.m_DirectedVariation > 0.0) out << " DirectedVariation " << r.m_DirectedVariation;
    if (r.m_Region)
        out << "\tRegion " << r.m_RegionValues[0] << ' ' << r.m_RegionValues[1] << ' ' << r.m_RegionValues[2] << ' '
            << r.m_RegionValues[3];
    if (r.m_RegionLeftAtCell) out << " RegionLeftAtCell " << r.m_RegionLeftAtCellID;
    if (r.m_RegionLeftAtCustom) out << " RegionLeftAtCustom " << r.m_RegionLeftAtCustomName;
    if (m_BoxRegion[rule]) {
        out << "\tBoxRegion\t";
        for (int i = 0; i < 8; ++i) out << (i ? " " : "") << m_BoxRegionValues[rule][i];
    }
    if (r.m_CellTypeOn) out << "\tCellType " << r.m_CellType;
    if (r.m_HighAspectRatio) out << " DivideHighAspectRatio " << r.m_AspectRatio;
    out << '\n';
    if (rule != 0) return;
    out << "MitosisHistogramSize\t" << m_MitosisHistogramSize << '\n';
    out << "MitosisFirstEdge";
    // The weights go out as they were read. The running sums are not saved, since reading the
    // record builds them again.
    for (double w : m_FirstEdgeWeights) out << ' ' << w;
    if (!m_FirstEdgeSideWeights.empty()) {
        out << " SideWeights";
        for (double w : m_FirstEdgeSideWeights) out << ' ' << w;
    }
    out << '\n';
    out << "MitosisSecondEdge ";
    if (m_SecondEdgeRule == 0) {
        out << "KernelMatrix";
        if (!m_SecondEdgeSideWeights.empty()) {
            out << " SideWeights";
            for (double w : m_SecondEdgeSideWeights) out << ' ' << w;
        }
    } else if (m_SecondEdgeRule == 1) {
        out << "CellCentroid";
    } else if (m_SecondEdgeRule == 2) {
        out << "NeighbourhoodCentroid";
    }
    out << '\n';
    // Each row gets a line of its own. The first line break is essential, because the reader takes
    // the size of the matrix from the number of entries on that line.
    if (m_SecondEdgeRule == 0) {
        for (const auto& row : m_KernelMatrix) {
            for (double v : row) out << '\t' << v;
            out << '\n';
        }
    }
}

// Writes the cell rules, from target areas to the detachment settings, as the part of
// WriteControls that concerns cells. Most records appear only when their rule is on, so a model
// that does not use them stays free of their keys.
void ControlParameters::WriteCellBehaviour(std::ostream& out) const
{
    if (m_TargetAreasOn) {
        out << "TargetCellAreaPerNumSides";
        for (double a : m_TargetAreas) out << ' ' << a;
        out << '\n';
    }
    for (int rule = 0; rule < 3; ++rule) WriteMitosis(out, rule);
    // The "Normal" population the contraction and migration rules counted is kept in the
    // "Mitosis" record; with that rule off the record is not written, and a run going on from
    // this file would count again the cells that have left the type since.
    if (!(m_Mitosis[0].m_Rate > 0.0) && !m_Mitosis[0].m_Read && m_Mitosis[0].m_Value2 > 0.0) {
        RecordOut r(out);
        r.ExactNumbers();
        r << "NormalPopulation\t" << m_Mitosis[0].m_Value2 << '\n';
    }
    if (m_PriorityLamellipod) out << "PriorityLamellipod\n" << m_Priority << '\n';
    if (m_Contraction[0] > 0.0) {
        // The indices run 0, 1, 3, 2, 4 to match the table the reader uses, which puts the
        // amplitude spread before the duration mean in the file.
        out << "Contraction\t" << m_Contraction[0] << '\t' << m_Contraction[1] << ' ' << m_Contraction[3] << '\t'
            << m_Contraction[2] << ' ' << m_Contraction[4];
        if (m_ContractionF != 0.0) {
            // The fraction of a pulse carried between passes, as the run had it.
            RecordOut r(out);
            r.ExactNumbers();
            r << "\tCarry\t" << m_ContractionF;
        }
        if (m_ContractionTypesOn) {
            // Stands at the end of the record, behind "Carry", because the reader takes the rest
            // of the line as type names.
            out << "\tSpecifyOnlyForCellType\t";
            for (const std::string& t : m_ContractionTypes) out << t << '\t';
        }
        out << '\n';
    }
    if (m_LamRate > 0.0 || m_LamRead) {
        out << "Lamellipodia\t" << m_LamRate << '\t' << m_LamValue2 << '\t' << m_LamValue3 << '\t' << m_LamValue4
            << '\t' << m_LamValue5;
        if (m_LamStdDevOn) out << " StdDev " << m_LamStdDev;
        if (m_LamDirected) out << "\tDirected\t" << m_LamDirection[0] << '\t' << m_LamDirection[1];
        if (m_LamRadialDirected) out << "\tRadialDirected";
        if (m_LamSortByType != 0.0) out << "\tSortByType";
        if (m_LamRegion)
            out << "\tRegion " << m_LamRegionValues[0] << ' ' << m_LamRegionValues[1] << ' ' << m_LamRegionValues[2]
                << ' ' << m_LamRegionValues[3];
        if (m_LamConstantLiving != 0) out << "\tConstantLiving " << m_LamConstantLiving;
        if (m_LamCellTypeOn) out << "\tCellType " << m_LamCellType;
        if (m_LamBetweenType != 0) out << " BetweenType " << m_LamBetweenCellType;
        if (m_LamOldestFirst) out << " OldestFirst";
        if (m_LamMaxAgeOn) out << " MaxAge " << m_LamMaxAge;
        if (m_LamExtendShorterThan)
            out << " ExtendShorterThan " << m_LamExtendLength << " ExtendMaxEdgeGroups " << m_LamMaxEdgeGroups;
        out << '\n';
    }
    if (m_Migration) out << "Migration " << m_MigrationValue << '\n';
    if (m_IncludeMyoEpsForMedium) out << "IncludeMyoEpsForMedium\n";
    if (m_Detach) {
        const auto& t = m_DetachTables;
        enum { A, B, C, D, E, F };
        out << "VarnDetach\t" << m_DetachCount << '\t';
        if (m_DetachMode == 0) {
            out << "Smooth\n";
            const int rows[4] = {A, C, B, D};
            for (int r = 0; r < 4; ++r) {
                out << t[rows[r]][0] << '\t' << t[rows[r]][1] << '\t' << t[rows[r]][2] << '\t' << t[rows[r]][3];
                // The last row gets no line end here; the one written after the mode branches
                // closes the record for each mode alike.
                if (r < 3) out << '\n';
            }
        } else if (m_DetachMode == 1) {
            out << "Rivet\n";
            auto single = [&](int row) {
                out << t[row][0] << "\t\t" << t[row][1] << "\t\t" << t[row][2] << "\t\t" << t[row][3] << '\t';
            };
            // Writes two rows with their values alternating, the form the reader expects for C
            // with E and for D with F.
            auto paired = [&](int row, int other) {
                for (int i = 0; i < 4; ++i) out << (i ? "\t" : "") << t[row][i] << '\t' << t[other][i];
            };
            single(A);
            out << '\n';
            paired(C, E);
            out << '\n';
            single(B);
            out << '\n';
            paired(D, F);
        } else if (m_DetachMode == 4) {
            out << "Squish";
        }
        out << '\n';
    }
    if (m_DetachOutput) {
        out << "VarnOutput\n"
            << "Tension  \t" << m_DetachOutputValues[0] << '\n'
            << "Detach   \t" << m_DetachOutputValues[1] << '\n'
            << "Outputbox\t" << m_DetachOutputValues[2];
        for (double v : m_DetachOutputBox) out << '\t' << v;
        out << '\n';
    }
}

// Writes the controls as one record after another, in a form ReadControls takes back key by key.
// Many settings are left out while they hold their usual value, which keeps the file short but
// ties each such test to the member's default. Apart from the members it may read the current
// state of the random generator, so what is written can depend on when in a run it is called.
void ControlParameters::WriteControls(std::ostream& out) const
{
    out << "StartingTime\t" << m_StartingTime << '\n';
    out << "NumberSteps\t" << m_NumberSteps << '\n';
    out << "StepSize\t" << m_StepSize << '\n';
    // The maximum is part of this record, so with a growth rate of 0 neither number is saved.
    if (m_StepGrowthRate != 0.0) out << "NonLinearStep\t" << m_StepGrowthRate << '\t' << m_MaximumStep << '\n';
    // Where the step law's growth started again: a run on takes the steps the whole run takes.
    if (m_ReferenceTime != 0.0) out << "StepReferenceTime\t" << m_ReferenceTime << '\n';
    out << "ActiveStep\t" << m_ActiveStep << '\n';
    out << "ActiveTime\t" << m_ActiveTime << '\n';
    out << "OutputEvery\t" << m_OutputEvery << '\n';
    if (m_OutputEveryData > 0) out << "OutputEveryData\t" << m_OutputEveryData << '\n';
    // 0 (after every step) and negative intervals are settings too; -1 is none.
    if (m_RestartEvery != -1) out << "RestartEvery\t" << m_RestartEvery << ' ' << m_RestartFile << '\n';
    if (m_OutputPropertyFiles) out << "OutputPropertyFiles\n";
    if (m_OutputMitosisFiles) out << "OutputMitosisFiles\n";
    if (m_OutputBetaThetaFiles) out << "OutputBetaThetaFiles\n";
    // Every period but the default 1: a period of 0 (no bond check) or a negative one would
    // otherwise be read back as 1, and a run going on from the saved model would check every step.
    if (m_CheckBondsEvery != 1) out << "CheckBondsEvery\t" << m_CheckBondsEvery << '\n';
    if (m_OutputNeighbourChange) out << "OutputNeighbourChange\n";
    // Written for each solver code but 1, "Iterative"; the KtoA record further down follows the
    // same rule.
    if (m_Solver != 1) {
        out << "ConstraintReduction";
        for (double v : m_ConstraintReduction) out << '\t' << v;
        out << '\n';
    }
    if (m_SolverErrorEq) out << "SolverErrorEq\t" << m_SolverErrorValue << '\t' << m_SolverErrorCount << '\n';
    if (m_BlowUp) out << "BlowUp\t" << m_BlowUpLimit << '\n';
    if (m_CustomExit) out << "CustomExit\t" << m_CustomExitWord << '\n';
    if (m_OutputOFF) out << "OutputOFF\n";
    if (m_SpecialAction) {
        out << "SpecialAction\t" << m_SpecialActionValue << ' ' << m_SpecialActionName << ' ' << m_SpecialActionModifier;
        // The deviation is written only behind the word "StdDev", which gives the number its
        // meaning in the record.
        if (m_SpecialActionModifier == "StdDev") out << ' ' << m_SpecialActionStdDev;
        out << '\n';
    }
    out << "Solver\t" << SolverTypeName(m_Solver) << '\n';
    out << "StiffnessReduction\t" << m_StiffnessReduction << '\n';
    m_Protrusions.Write(out);
    for (int i = 0; i < 4; ++i)
        if (m_NCSpecial[i].m_On)
            out << kNCKeys[i] << '\t' << m_NCSpecial[i].m_First << '\t' << m_NCSpecial[i].m_Second << '\n';
    if (m_CellSpecialAction) {
        out << "CellSpecialAction Index " << m_CellSpecialIndex << " TimingSteps " << m_CellSpecialTimingSteps
            << " SetTypeTo " << m_CellSpecialType;
        if (m_CellSpecialMaxAgeOn) out << " MaxAge " << m_CellSpecialMaxAge << ' ' << m_CellSpecialTypeAtMaxAge;
        out << " Cells";
        for (int id : m_CellSpecialIDs) out << ' ' << id;
        out << '\n';
    }
    if (m_OutputTractionForces)
        out << "OutputTractionForces\t" << m_TractionBox[0] << ' ' << m_TractionBox[1] << ' ' << m_TractionBox[2] << ' '
            << m_TractionBox[3] << '\t' << m_TractionBox[4] << ' ' << m_TractionBox[5] << '\n';
    if (m_MaintainWoundTrusses) {
        out << "MaintainWoundTrusses ";
        // A curve of one point is written as a plain number, the short form the reader stores as a
        // point at 0. Other sizes go out in brackets, and the opening bracket is what the reader
        // recognises that form by.
        if (m_WoundTrussCurve.size() == 1) {
            out << m_WoundTrussCurve.begin()->second << '\n';
        } else {
            out << " [";
            WriteBracketedPoints(out, m_WoundTrussCurve);
            out << "]\n";
        }
    }
    if (m_OutputQuiver) out << "OutputQuiver\n";
    if (m_UseEdgeTonusFromCMMFile)
        out << "UseEdgeTonusFromCMMFile TonusABR (" << (m_TonusABR[0] ? 1 : 0) << ',' << (m_TonusABR[1] ? 1 : 0) << ','
            << (m_TonusABR[2] ? 1 : 0) << ") AreaChange (" << (m_AreaChange ? 1 : 0) << ")\n";
    WriteCellBehaviour(out);
    if (m_Solver != 1) out << "KtoA\t" << (m_KtoA >= 0 && m_KtoA < 3 ? kKtoANames[m_KtoA] : "Traditional") << '\n';
    if (m_OutputVectorsToObjectData) out << "OutputVectorsToObjectData\t" << m_OutputVectorsText << '\n';
    out << "RandomSeed\t" << m_RandomSeed << '\n';
    // With the live switch on, the generator's state at this moment is saved, so a run continued
    // from the file can go on with the same sequence of random numbers. Otherwise a state read
    // from the file is written back unchanged, with the seed that stood beside it, and a mere load
    // and save does not lose it.
    if (m_RandomStateLive) out << "RandomState\t" << m_RandomSeed << '\t' << korvo::CrtState() << '\n';
    else if (m_HasRandomState) out << "RandomState\t" << m_RandomStateSeed << '\t' << m_RandomState << '\n';
    if (!m_CloneRows.empty()) {
        out << "CloneTable\t" << m_CloneRows.size();
        for (const CloneRow& row : m_CloneRows) out << '\t' << row.id << ' ' << row.sides << ' ' << row.cells;
        out << '\n';
    }
    if (!m_DivisionCounts.empty()) {
        // The table is stored as a flat list, so its size is the square root of the number of
        // counts: 9 counts give 3. Rounding to the nearest integer avoids the loss of one that
        // cutting off the fraction of a root such as 2.999... would cause.
        const auto size = static_cast<int>(std::lround(std::sqrt(static_cast<double>(m_DivisionCounts.size()))));
        out << "DivisionKernel\t" << size;
        for (const int count : m_DivisionCounts) out << ' ' << count;
        out << '\n';
    }
    if (!m_RunName.empty()) out << "RunName\t" << m_RunName << '\n';
    if (m_StepTableRowsAtTime > 1) out << "StepTableRowsAtTime\t" << m_StepTableRowsAtTime << '\n';
    out << "OutputVariables";
    for (std::size_t i = 0; i < m_OutputTypes.size(); ++i) {
        // After ten entries the line ends with "CONT", the word that makes the reader go on to the
        // next line. With 12 entries the first line holds ten and the second two. The count runs
        // over the list positions, including codes that give no word.
        if (i > 0 && i % 10 == 0) out << " CONT\n\t\t\t";
        const OutputVariables::Item* item = OutputVariables::FindItem(m_OutputTypes[i]);
        // A code without an entry in the variable table has no word to write and is passed over.
        if (!item) continue;
        const std::string word = item->word;
        const bool tab = word == "AvgPressureByType" || word == "AccEulerStats" || word == "AvgEulerStats" ||
                         word == "RedDCLStats";
        out << (tab ? '\t' : ' ') << word;
        if (word == "Pressure_All") out << ' ';
        // The index is tested against the argument list separately, so a type without a matching
        // entry there gets an empty argument instead of an access past the end.
        if (item->takesArgument) out << ' ' << (i < m_OutputArguments.size() ? m_OutputArguments[i] : std::string());
    }
    out << '\n';
    out << "ScreenOutput";
    // The order of writing differs from that of the flags: "full" comes last and "Lamdas" before
    // "Fvisc". It has no effect on loading, since each word sets its own flag wherever it stands.
    for (int i : kScreenWriteOrder)
        if (m_ScreenOutput[i]) out << '\t' << kScreenWords[i];
    out << '\n';
}
