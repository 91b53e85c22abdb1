#include "engine/elements/ECCell.h"

#include <algorithm>

#include "engine/elements/PlaneStateWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

using controlrecord::LeadingNumber;

ECCell::ECCell() { m_Type = 3; }

bool ECCell::ReadOptions(ModelFileInput& in)
{
    const int line = in.LineNumber();
    const std::string rest(in.RestOfLine());
    LineScanner s(rest, in, line);
    std::string_view word;
    while (s.NextWord(word)) {
        if (word == "MaxLength") {
            s.ReadDouble(m_MaxLength, "the MaxLength value");
        } else if (word == "VolumeConstraint") {
            m_VolumeConstraint = true;
            s.ReadDouble(m_VolumeConstraintValue, "the VolumeConstraint value");
        } else if (word == "VolumePressure") {
            m_VolumePressure = true;
            s.ReadDouble(m_VolumePressureValue, "the VolumePressure value");
        } else if (word == "MinFlipAge") {
            s.ReadDouble(m_MinFlipAge, "the MinFlipAge value");
        } else if (word == "Random") {
            m_Random = true;
            s.ReadInt(m_RandomMinSteps, "the smallest step count of Random");
            s.ReadInt(m_RandomMaxSteps, "the largest step count of Random");
            s.ReadDouble(m_RandomAmplitude, "the amplitude of Random");
        } else if (word == "ModifyThickness") {
            m_ModifyThickness = true;
        } else if (word == "EdgeTonusLengthDepend") {
            m_EdgeTonusLengthDepend = true;
        } else if (word == "FlipConstraint") {
            m_FlipConstraint = true;
            s.ReadInt(m_FlipSteps, "the step count of FlipConstraint");
            s.ReadInt(m_FlipHoldSteps, "the hold step count of FlipConstraint");
        } else if (word == "FlipOnShrinking") {
            m_FlipOnShrinking = true;
            s.ReadInt(m_FlipOnShrinkingSteps, "the step count of FlipOnShrinking");
        } else if (word == "AlwaysUseCentroidNode") {
            m_AlwaysUseCentroidNode = true;
        } else if (word == "AlternateStiffness") {
            m_AlternateStiffness = true;
            s.ReadDouble(m_AlternateStiffnessValue, "the AlternateStiffness value");
        } else if (word == "StiffnessAgeFactor") {
            m_StiffnessAgeFactor = true;
            s.ReadDouble(m_StiffnessAgeFactorValues[0], "the start age of StiffnessAgeFactor");
            s.ReadDouble(m_StiffnessAgeFactorValues[1], "the end age of StiffnessAgeFactor");
            s.ReadDouble(m_StiffnessAgeFactorValues[2], "the factor of StiffnessAgeFactor");
        } else if (word == "BackgroundStiffness") {
            m_BackgroundStiffness = true;
            s.ReadDouble(m_BackgroundStiffnessValue, "the BackgroundStiffness value");
        } else if (word == "UseQuadStiffness") {
            m_UseQuadStiffness = true;
        } else if (word == "UseTriStiffness") {
            m_UseTriStiffness = true;
        } else if (word == "UseAnisoStiffness") {
            m_UseAnisoStiffness = true;
        } else if (word == "EdgeProperties") {
            m_EdgePropertiesReference = true;
            s.ReadWord(m_EdgePropertiesControl, "the name of the control after EdgeProperties");
        } else if (word == "ApicalPermeability") {
            s.ReadDouble(m_ApicalPermeability, "the ApicalPermeability value");
        } else if (word == "ApicalTension") {
            s.ReadDouble(m_ApicalTension, "the ApicalTension value");
        } else if (word == "TonusRandomVariation") {
            m_TonusRandomVariation = true;
            s.ReadDouble(m_TonusRandomVariationValues[0], "the variation of TonusRandomVariation");
            s.ReadDouble(m_TonusRandomVariationValues[1], "the rate of TonusRandomVariation");
        } else if (word == "TonusRandomVariationLamelOnly") {
            m_TonusRandomVariationLamelOnly = true;
            s.ReadDouble(m_TonusRandomVariationValues[0], "the variation of TonusRandomVariationLamelOnly");
            s.ReadDouble(m_TonusRandomVariationValues[1], "the rate of TonusRandomVariationLamelOnly");
        }
        // Any other word is skipped.
    }
    return !in.Failed();
}

void ECCell::ReadPolarizationLine(ModelFileInput& in, std::string_view line)
{
    m_Polarization = true;
    std::size_t pos = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    auto nextWord = [&]() {
        while (pos < line.size() && space(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !space(line[pos])) ++pos;
        return line.substr(start, pos - start);
    };
    // The text up to `c` (or the end); the position moves past `c`.
    auto upTo = [&](char c) {
        const std::size_t at = line.find(c, pos);
        const std::size_t end = at == std::string_view::npos ? line.size() : at;
        const std::string_view piece = line.substr(pos, end - pos);
        pos = at == std::string_view::npos ? line.size() : at + 1;
        return piece;
    };

    const std::string_view first = nextWord();
    if (first == "TimeValuePairs") {
        controlrecord::ParsePairs(upTo(']'), m_PolarizationPairs);
    } else {
        m_PolarizationPairs.emplace(0.0, controlrecord::WordNumber(in, first, "the Polarization value"));
    }
    const std::string_view second = nextWord();
    if (second == "Global") {
        m_Global = true;
        const int dimension = m_pOwner ? m_pOwner->m_Dimension : -1;
        if (dimension == 1) {
            upTo('(');
            m_GlobalDirection[0] = LeadingNumber(upTo(','));
            m_GlobalDirection[1] = LeadingNumber(upTo(')'));
        } else if (dimension == 5) {
            upTo('(');
            m_GlobalDirection[0] = LeadingNumber(upTo(','));
            m_GlobalDirection[1] = LeadingNumber(upTo(','));
            m_GlobalDirection[2] = LeadingNumber(upTo(')'));
        }
    } else if (second == "Special") {
        m_Special = true;
    }
}

namespace {

// One table entry: "2" or "2P0.5" (property 2, rate 0.5 per unit time); "P0.5" has property 0.
bool ParseEntry(ModelFileInput& in, const std::string& word, double& property, double& rate)
{
    // Each part is read as atof reads it: a part without a number is 0 ("x" is property 0,
    // "0.5P" property 0.5 at rate 0). Such an entry is taken, as it always was, and said, so
    // that a slip of the keyboard does not pass unseen.
    const std::size_t p = word.find('P');
    const std::string_view head = std::string_view(word).substr(0, p == std::string::npos ? word.size() : p);
    property = 0.0;
    rate = 0.0;
    const auto warn = [&](const char* what) {
        MessageLog::Instance()->Write(korvo::Format("WARNING %s: line %d: the ECCell table entry '%s' %s\n",
                                                    in.FileName().c_str(), in.LineNumber(), word.c_str(), what));
    };
    // A block's keyword where an entry belongs is a table cut short, not an entry of 0.
    if (word.rfind("BEGIN", 0) == 0 || word.rfind("END", 0) == 0) {
        in.Fail("expected an edge property (a number, optionally followed by P and a rate), found '" + word + "'");
        return false;
    }
    // What follows a part's number ("x10" of "0x10", a second "P3" of "1P2P3") is passed over as
    // atof passes it over; said, as a part without a number is.
    const auto passedOver = [&](std::string_view part, std::size_t used, const char* what, double value) {
        if (used < part.size())
            warn(korvo::Format("has '%s' after its %s %g, which is passed over", std::string(part.substr(used)).c_str(),
                               what, value)
                     .c_str());
    };
    if (!head.empty()) {
        const std::size_t used = ParseDoublePrefix(head, property);
        if (used == 0) {
            property = 0.0;
            warn("begins with no number: its edge property is read as 0");
        }
        passedOver(head, used == 0 ? head.size() : used, "edge property", property);
    }
    if (p != std::string::npos) {
        const std::string_view tail = std::string_view(word).substr(p + 1);
        const std::size_t used = ParseDoublePrefix(tail, rate);
        if (used == 0) {
            rate = 0.0;
            warn("has no number after P: its rate is read as 0");
        }
        passedOver(tail, used == 0 ? tail.size() : used, "rate", rate);
    }
    return true;
}

// True when `word` reads as an entry of the edge-property table (as ParseEntry takes it).
bool IsTableEntry(std::string_view word)
{
    const std::size_t p = word.find('P');
    const std::string_view head = word.substr(0, p == std::string_view::npos ? word.size() : p);
    double value = 0.0;
    if (!head.empty() && ParseDoublePrefix(head, value) == 0) return false;
    return p == std::string_view::npos || p + 1 == word.size() || ParseDoublePrefix(word.substr(p + 1), value) != 0;
}

// Whether the line that starts with the word just read (the input stands behind it) is a names
// line: then exactly n (n + 1) / 2 table entries follow it, n its count of words, and no further
// entry. The first line of the record after a control without cell types fails this even when
// that record's names look like entries ("1 2", "P1 P2"): its m names and its table make
// m (m + 3) / 2 words that read as entries, and n (n + 1) = m (m + 3) has no solution in
// whole numbers.
bool NamesLineFollows(ModelFileInput& in)
{
    std::uint64_t names = 1, entries = 0;
    bool onLine = true, table = true, more = false;
    std::uint64_t needed = 0;
    in.PeekWords([&](std::string_view word, bool sameLine) {
        if (sameLine && onLine) {
            ++names;
            return true;
        }
        if (onLine) {
            onLine = false;
            needed = static_cast<std::uint64_t>(controlrecord::PackedSize(static_cast<std::int64_t>(names)));
            // Entries the rest of the file cannot hold are no table (and are not looked at).
            if (needed > in.BytesLeft()) {
                table = false;
                return false;
            }
        }
        if (entries == needed) {
            more = IsTableEntry(word);
            return false;
        }
        if (!IsTableEntry(word)) {
            table = false;
            return false;
        }
        ++entries;
        return true;
    });
    if (onLine) return false;   // nothing after the line: no table
    return table && entries == needed && !more;
}

}  // namespace

bool ECCell::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 3;
    m_Name = name;

    std::string word;
    if (!in.ReadWord(word, "the plane state of an ECCell control")) return false;
    m_PlaneState = ReadPlaneStateWord(in, word, m_Name);
    if (!in.ReadDouble(m_PlaneValue, "the plane value of an ECCell control")) return false;
    if (!in.ReadWord(word, "the minimum length (or GlobalAvg) of an ECCell control")) return false;
    if (word == "GlobalAvg") {
        m_GlobalAvg = true;
        if (!in.ReadDouble(m_GlobalAvgValues[0], "the first GlobalAvg value")) return false;
        if (!in.ReadDouble(m_GlobalAvgValues[1], "the second GlobalAvg value")) return false;
    } else {
        m_MinLength = controlrecord::WordNumber(in, word, "the minimum length of an ECCell control");
        if (!in.ReadDouble(m_NewLength, "the new length of an ECCell control")) return false;
    }
    if (!ReadOptions(in)) return false;
    int lastLine = in.LineNumber();

    in.NextWord(token);
    if (token == "Polarization") {
        const std::string line(in.RestOfLine());
        lastLine = in.LineNumber();
        ReadPolarizationLine(in, line);
        in.NextWord(token);
    }
    if (token == "KappaStressFiberPairs") {
        m_KappaStressFiberPairsFlag = true;
        const std::string line(in.RestOfLine());
        lastLine = in.LineNumber();
        const std::size_t close = line.find(']');
        controlrecord::ParsePairs(std::string_view(line).substr(0, close), m_KappaStressFiberPairs);
        in.NextWord(token);
    }
    if (in.Failed()) return false;
    if (m_EdgePropertiesReference) return true;

    // The names are the next word, wherever it stands. A control without cell types is written
    // with an empty names line: the next word is then the next block's keyword (or the end of
    // the file) or, past that empty line, the name of the next control's record. A names line
    // is followed by its table, of as many entries as its names ask; a record's first line is
    // not (its words are counted before it is taken).
    bool names = !token.empty() && token.compare(0, 5, "BEGIN") != 0;
    if (names && in.LineNumber() > lastLine + 1) {
        const bool control = m_pOwner && (m_pOwner->m_ControlReferences.count(token) != 0 ||
                                          m_pOwner->m_ElementControls.count(token) != 0);
        names = !control && NamesLineFollows(in);
    }
    if (names) {
        m_CellTypeNames.push_back(token);
        for (std::string& other : controlrecord::SplitWords(in.RestOfLine())) m_CellTypeNames.push_back(std::move(other));
        // Nothing is reserved: the entries are taken as they are read.
        if (!controlrecord::TableFits(in, m_Name, m_CellTypeNames.size(), "cell types", 2)) return false;
        const std::int64_t entries = controlrecord::PackedSize(static_cast<std::int64_t>(m_CellTypeNames.size()));
        for (std::int64_t k = 0; k < entries; ++k) {
            double property = 0.0, rate = 0.0;
            if (!in.ReadWord(word, "an edge property of the ECCell table")) return false;
            if (!ParseEntry(in, word, property, rate)) return false;
            m_EdgeProperties.push_back(property);
            m_EdgePropertyRates.push_back(rate);
        }
        in.NextWord(token);
    }
    if (token == "Permeability") {
        if (!controlrecord::TableFits(in, m_Name, m_CellTypeNames.size(), "cell types", 2)) return false;
        const std::int64_t entries = controlrecord::PackedSize(static_cast<std::int64_t>(m_CellTypeNames.size()));
        for (std::int64_t k = 0; k < entries; ++k) {
            double value = 0.0;
            if (!in.ReadDouble(value, "a permeability of the ECCell table")) return false;
            m_Permeability.push_back(value);
        }
        in.NextWord(token);
    }
    return !in.Failed();
}

void ECCell::Write(std::ostream& out)
{
    out << m_Name << '\t' << PlaneStateName(m_PlaneState) << '\t';
    PutDouble(out, m_PlaneValue);
    out << '\t';
    if (m_GlobalAvg) {
        out << "GlobalAvg\t";
        PutDouble(out, m_GlobalAvgValues[0]);
        out << '\t';
        PutDouble(out, m_GlobalAvgValues[1]);
    } else {
        PutDouble(out, m_MinLength);
        out << '\t';
        PutDouble(out, m_NewLength);
    }
    auto keyValue = [&out](const char* key, double value) {
        out << key;
        PutDouble(out, value);
    };
    if (m_MaxLength > 0) keyValue(" MaxLength ", m_MaxLength);
    if (m_VolumeConstraint) keyValue("\tVolumeConstraint\t", m_VolumeConstraintValue);
    if (m_VolumePressure) keyValue("\tVolumePressure\t", m_VolumePressureValue);
    if (m_MinFlipAge > 0) keyValue("\tMinFlipAge\t", m_MinFlipAge);
    if (m_Random) {
        out << "\tRandom\t" << m_RandomMinSteps << '\t' << m_RandomMaxSteps << '\t';
        PutDouble(out, m_RandomAmplitude);
    }
    if (m_ModifyThickness) out << "\tModifyThickness";
    if (m_EdgeTonusLengthDepend) out << "\tEdgeTonusLengthDepend";
    if (m_FlipConstraint) out << "\tFlipConstraint\t" << m_FlipSteps << '\t' << m_FlipHoldSteps;
    if (m_FlipOnShrinking) out << "\tFlipOnShrinking\t" << m_FlipOnShrinkingSteps;
    if (m_AlwaysUseCentroidNode) out << "\tAlwaysUseCentroidNode";
    if (m_AlternateStiffness) keyValue("\tAlternateStiffness\t", m_AlternateStiffnessValue);
    if (m_StiffnessAgeFactor) {
        keyValue("\tStiffnessAgeFactor\t", m_StiffnessAgeFactorValues[0]);
        keyValue("\t", m_StiffnessAgeFactorValues[1]);
        keyValue("\t", m_StiffnessAgeFactorValues[2]);
    }
    if (m_BackgroundStiffness) keyValue("\tBackgroundStiffness\t", m_BackgroundStiffnessValue);
    if (m_UseQuadStiffness)
        out << "\tUseQuadStiffness";
    else if (m_UseTriStiffness)
        out << "\tUseTriStiffness";
    else if (m_UseAnisoStiffness)
        out << "\tUseAnisoStiffness";
    if (m_EdgePropertiesReference) out << "\tEdgeProperties\t" << m_EdgePropertiesControl;
    if (m_ApicalPermeability != 0) keyValue("\tApicalPermeability\t", m_ApicalPermeability);
    if (m_ApicalTension != 0) keyValue("\tApicalTension\t", m_ApicalTension);
    if (m_TonusRandomVariation) {
        keyValue("\tTonusRandomVariation ", m_TonusRandomVariationValues[0]);
        keyValue(" ", m_TonusRandomVariationValues[1]);
    }
    if (m_TonusRandomVariationLamelOnly) {
        keyValue("\tTonusRandomVariationLamelOnly ", m_TonusRandomVariationValues[0]);
        keyValue(" ", m_TonusRandomVariationValues[1]);
    }

    if (m_Polarization) {
        out << "\n\tPolarization";
        // A single pair at time 0 is written as the bare amplitude; any other single pair
        // keeps its time so that it reads back unchanged.
        if (m_PolarizationPairs.size() == 1 && m_PolarizationPairs.begin()->first == 0.0) {
            keyValue("\t", m_PolarizationPairs.begin()->second);
        } else {
            out << " TimeValuePairs [";
            controlrecord::WritePairs(out, m_PolarizationPairs);
            out << ']';
        }
        const int dimension = m_pOwner ? m_pOwner->m_Dimension : -1;
        if (m_Global) {
            if (dimension == 1) {
                keyValue("\tGlobal (", m_GlobalDirection[0]);
                keyValue(",", m_GlobalDirection[1]);
                out << ')';
            } else if (dimension == 5) {
                keyValue("\tGlobal (", m_GlobalDirection[0]);
                keyValue(",", m_GlobalDirection[1]);
                keyValue(",", m_GlobalDirection[2]);
                out << ')';
            } else {
                // Other modes read no direction, but the flag itself must survive.
                out << "\tGlobal";
            }
        } else if (m_Special) {
            out << "\tSpecial";
        }
    }
    if (m_KappaStressFiberPairsFlag) {
        out << "\n\tKappaStressFiberPairs [";
        controlrecord::WritePairs(out, m_KappaStressFiberPairs);
        out << ']';
    }
    if (m_EdgePropertiesReference) {
        out << '\n';
        return;
    }
    const int n = static_cast<int>(m_CellTypeNames.size());
    out << '\n';
    for (const std::string& typeName : m_CellTypeNames) out << '\t' << typeName;
    if (n == 0) {
        // The blank names line: no cell types, no tables.
        out << '\n';
        return;
    }
    out << "\n\t";
    controlrecord::WritePackedRows(out, m_EdgeProperties, n, &m_EdgePropertyRates);
    if (!m_Permeability.empty()) {
        out << "\tPermeability\n\t";
        controlrecord::WritePackedRows(out, m_Permeability, n);
    }
}

const ECCell* ECCell::Referenced() const
{
    return controlrecord::FollowReferences(this, &ECCell::m_EdgePropertiesReference, &ECCell::m_EdgePropertiesControl);
}

int ECCell::PackedIndexOf(const std::string& typeA, const std::string& typeB) const
{
    return controlrecord::PackedIndexOf(m_CellTypeNames, typeA, typeB);
}

double ECCell::GetEdgeProperty(const std::string& typeA, const std::string& typeB) const
{
    const ECCell* control = Referenced();
    if (!control) return 0.0;
    const int k = control->PackedIndexOf(typeA, typeB);
    if (k < 0) {
        // An edge of a cell type the table does not list pulls with nothing: said once per
        // type, as every such edge asks again at every step. A control without a table (no
        // cell types at all) has no tonus by design.
        if (control->m_CellTypeNames.empty()) return 0.0;
        for (const std::string* type : {&typeA, &typeB}) {
            if (std::find(control->m_CellTypeNames.begin(), control->m_CellTypeNames.end(), *type) !=
                    control->m_CellTypeNames.end() ||
                !control->m_UnlistedTypesReported.insert(*type).second)
                continue;
            MessageLog::Instance()->Write("WARNING: the element control " + control->m_Name +
                                          " lists no cell type \"" + *type +
                                          "\": the tonus of its edges with that type is taken as 0\n");
        }
        return 0.0;
    }
    return control->EdgePropertyAt(k);
}

double ECCell::EdgePropertyAt(int k) const
{
    if (k < 0 || k >= static_cast<int>(m_EdgeProperties.size())) return 0.0;
    double value = m_EdgeProperties[static_cast<std::size_t>(k)];
    if (k < static_cast<int>(m_EdgePropertyRates.size()) && m_pOwner) {
        const ControlParameters& run = m_pOwner->m_Controls;
        value += m_EdgePropertyRates[static_cast<std::size_t>(k)] * run.m_StepSize * static_cast<double>(run.m_ActiveStep);
    }
    return value;
}

int ECCell::TypeIndexOf(const std::string& type) const
{
    const auto at = std::find(m_CellTypeNames.begin(), m_CellTypeNames.end(), type);
    return at == m_CellTypeNames.end() ? -1 : static_cast<int>(at - m_CellTypeNames.begin());
}

bool ECCell::HasPermeability() const
{
    const ECCell* control = Referenced();
    return control && !control->m_Permeability.empty();
}

double ECCell::GetPermeability(const std::string& typeA, const std::string& typeB) const
{
    const ECCell* control = Referenced();
    if (!control || control->m_Permeability.empty()) return 0.0;
    const int k = control->PackedIndexOf(typeA, typeB);
    if (k < 0 || k >= static_cast<int>(control->m_Permeability.size())) return 0.0;
    return control->m_Permeability[static_cast<std::size_t>(k)];
}

double ECCell::GetTimeValue(double time) const { return controlrecord::InterpolatePairs(m_PolarizationPairs, time); }

double ECCell::GetKappaStressFiber(double value) const
{
    return controlrecord::InterpolatePairs(m_KappaStressFiberPairs, value);
}

void RetypeCellTypeTables(ECCell& control, std::vector<std::string> names, const std::vector<int>& source)
{
    const int n = static_cast<int>(control.m_CellTypeNames.size());
    const int m = static_cast<int>(names.size());
    auto remap = [&](std::vector<double>& table) {
        if (static_cast<std::int64_t>(table.size()) != controlrecord::PackedSize(n)) return;
        std::vector<double> out(static_cast<std::size_t>(controlrecord::PackedSize(m)), 0.0);
        for (int i = 0; i < m; ++i)
            for (int j = i; j < m; ++j)
                out[static_cast<std::size_t>(controlrecord::PackedIndex(i, j, m))] = table[static_cast<std::size_t>(
                    controlrecord::PackedIndex(source[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(j)], n))];
        table.swap(out);
    };
    remap(control.m_EdgeProperties);
    remap(control.m_EdgePropertyRates);
    remap(control.m_Permeability);
    control.m_CellTypeNames = std::move(names);
}

void AddBorderCellTypes(ECCell& control)
{
    std::vector<std::string> names = control.m_CellTypeNames;
    const auto normal = std::find(names.begin(), names.end(), "Normal");
    if (normal == names.end()) return;
    const int like = static_cast<int>(normal - names.begin());
    std::vector<int> source;   // new type -> the present type whose rows it takes
    for (int k = 0; k < static_cast<int>(names.size()); ++k) source.push_back(k);
    for (const char* border : {"Border2", "Border"})
        if (std::find(names.begin(), names.end(), border) == names.end()) {
            names.emplace_back(border);
            source.push_back(like);
        }
    if (names.size() != control.m_CellTypeNames.size()) RetypeCellTypeTables(control, std::move(names), source);
}
