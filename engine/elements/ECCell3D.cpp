/*
 * Reads, writes and looks up the tables of one 3D cell control. Read takes the options of the
 * first line, then either stops at a reference to another control or fills the packed tables,
 * whose size follows from the number of cell-type names. Write puts out the same parts in the
 * order Read expects them. The getters first resolve the control that holds the tables, then turn
 * two type names into one packed index that serves the face property, variation and change
 * probability tables alike.
 */
#include "engine/elements/ECCell3D.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "platform/CrtRandom.h"

ECCell3D::ECCell3D() { m_Type = 11; }

// The six face properties are the packed upper triangle over Green, Red and Medium, row by row:
// Green-Green 10, Green-Red 0, Green-Medium 10, then Red-Red, Red-Medium and Medium-Medium 0.
// Changing the list of names means resizing this table to n (n + 1) / 2 entries.
void ECCell3D::SetDefaults()
{
    m_MinLength = 10.0;
    m_NewLength = 11.0;
    m_FaceProperties = {10, 0, 10, 0, 0, 0};
    m_Variation.clear();
    m_ChangeProbabilityPerStep.clear();
    m_CellTypeNames = {"Green", "Red", "Medium"};
    m_EdgeTonus = 0.0;
    m_VariationFlag = false;
    m_TonusRandomVariation = false;
    m_TonusRandomVariationValues[0] = m_TonusRandomVariationValues[1] = 0.0;
    m_AppliedPressure = 0.0;
    m_FacePropertiesReference = false;
    m_FacePropertiesControl.clear();
    m_VolumePressure = false;
    m_VolumePressureValue = 0.0;
    m_VolumeConstraint = true;
    m_VolumeConstraintValue = 10.0;
}

namespace {

// Reads a packed table of `entries` numbers, taking each as it is read (nothing is reserved:
// the count comes from the file).
bool ReadTable(ModelFileInput& in, std::vector<double>& table, std::int64_t entries, const char* what)
{
    // Clearing first drops entries set earlier, such as the defaults, which would otherwise shift
    // every packed index. When a number fails to read, the table keeps the entries read up to
    // then.
    table.clear();
    for (std::int64_t k = 0; k < entries; ++k) {
        double value = 0.0;
        if (!in.ReadDouble(value, what)) return false;
        table.push_back(value);
    }
    return true;
}

// Without cell types no names line has been written, so the newline put out here for the face
// properties becomes the empty names line that Read splits into zero names.
void WriteTable(std::ostream& out, const std::vector<double>& table, int n)
{
    if (n == 0)
        out << '\n';
    else
        controlrecord::WritePackedRows(out, table, n);
}

}  // namespace

// On success token holds the word after the record, which the optional tables need: each is
// recognised by the word read ahead, and a word that fits neither is left for the caller.
bool ECCell3D::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 11;
    m_Name = name;
    if (!in.ReadDouble(m_MinLength, "the minimum length of an ECCell3D control")) return false;
    if (!in.ReadDouble(m_NewLength, "the new length of an ECCell3D control")) return false;
    {
        // Taken before RestOfLine consumes the line, so the scanner is given the number of the
        // line the options stand on.
        const int line = in.LineNumber();
        const std::string rest(in.RestOfLine());
        LineScanner s(rest, in, line);
        std::string_view word;
        // Options may come in any order, and a word that matches none is passed over. The reads in
        // the loop are not tested one by one; the Failed check after it decides for the whole
        // line.
        while (s.NextWord(word)) {
            if (word == "VolumeConstraint") {
                m_VolumeConstraint = true;
                s.ReadDouble(m_VolumeConstraintValue, "the VolumeConstraint value");
            } else if (word == "VolumePressure") {
                m_VolumePressure = true;
                s.ReadDouble(m_VolumePressureValue, "the VolumePressure value");
            } else if (word == "EdgeTonus") {
                s.ReadDouble(m_EdgeTonus, "the EdgeTonus value");
            } else if (word == "TonusRandomVariation") {
                m_TonusRandomVariation = true;
                s.ReadDouble(m_TonusRandomVariationValues[0], "the variation of TonusRandomVariation");
                s.ReadDouble(m_TonusRandomVariationValues[1], "the rate of TonusRandomVariation");
            } else if (word == "AppliedPressure") {
                s.ReadDouble(m_AppliedPressure, "the AppliedPressure value");
            } else if (word == "FaceProperties") {
                m_FacePropertiesReference = true;
                s.ReadWord(m_FacePropertiesControl, "the name of the control after FaceProperties");
            }
        }
    }
    if (in.Failed()) return false;
    // A control that refers to another has no names line and no tables, so the next word already
    // lies beyond this record.
    if (m_FacePropertiesReference) {
        in.NextWord(token);
        return true;
    }
    m_CellTypeNames = controlrecord::SplitWords(in.RestOfLine());
    // Checked before any entry is read, because the table grows with the square of the names: 3
    // names need 6 entries, 100 names need 5050.
    if (!controlrecord::TableFits(in, m_Name, m_CellTypeNames.size(), "cell types", 2)) return false;
    const std::int64_t entries = controlrecord::PackedSize(static_cast<std::int64_t>(m_CellTypeNames.size()));
    if (!ReadTable(in, m_FaceProperties, entries, "a face property of the ECCell3D table")) return false;
    in.NextWord(token);
    // Variation has to stand before ChangeProbabilityPerStep, since the words are tested once each
    // in this order. Either table may be absent, and both have as many entries as the face
    // properties.
    if (token == "Variation") {
        m_VariationFlag = true;
        if (!ReadTable(in, m_Variation, entries, "a value of the ECCell3D Variation table")) return false;
        in.NextWord(token);
    }
    if (token == "ChangeProbabilityPerStep") {
        if (!in.ReadInt(m_RandomSeed, "the random seed after ChangeProbabilityPerStep")) return false;
        korvo::CrtSrand(static_cast<unsigned>(m_RandomSeed));
        if (!ReadTable(in, m_ChangeProbabilityPerStep, entries, "a value of the ECCell3D ChangeProbabilityPerStep table"))
            return false;
        in.NextWord(token);
    }
    return !in.Failed();
}

void ECCell3D::Write(std::ostream& out)
{
    out << m_Name << '\t';
    PutDouble(out, m_MinLength);
    out << '\t';
    PutDouble(out, m_NewLength);
    if (m_VolumeConstraint) {
        out << "\tVolumeConstraint\t";
        PutDouble(out, m_VolumeConstraintValue);
    }
    if (m_VolumePressure) {
        out << "\tVolumePressure\t";
        PutDouble(out, m_VolumePressureValue);
    }
    out << "\tEdgeTonus\t";
    PutDouble(out, m_EdgeTonus);
    if (m_TonusRandomVariation) {
        out << "\tTonusRandomVariation ";
        PutDouble(out, m_TonusRandomVariationValues[0]);
        out << ' ';
        PutDouble(out, m_TonusRandomVariationValues[1]);
    }
    // Written only when it is not 0, whereas EdgeTonus is always written.
    if (m_AppliedPressure != 0) {
        out << " AppliedPressure ";
        PutDouble(out, m_AppliedPressure);
    }
    if (m_FacePropertiesReference) out << "\tFaceProperties\t" << m_FacePropertiesControl;
    out << '\n';
    // The record ends here for a reference, matching the early return in Read; tables written
    // after it would be taken for the next record.
    if (m_FacePropertiesReference) return;

    const int n = static_cast<int>(m_CellTypeNames.size());
    for (const std::string& typeName : m_CellTypeNames) out << '\t' << typeName;
    if (n > 0) out << "\n\t";
    WriteTable(out, m_FaceProperties, n);
    if (m_VariationFlag) {
        out << "\n\tVariation\n\t";
        WriteTable(out, m_Variation, n);
    }
    // The seed and its table are written whenever the record had them (reading them back
    // reseeds the random source as the first reading did); a Variation table alone is
    // complete without them.
    if (!m_ChangeProbabilityPerStep.empty()) {
        out << "\n\tChangeProbabilityPerStep\t" << m_RandomSeed << "\n\t";
        WriteTable(out, m_ChangeProbabilityPerStep, n);
    }
}

// Follows the name in m_FacePropertiesControl for as long as the control reached is itself a
// reference. The getters turn a null result into zeros.
const ECCell3D* ECCell3D::Referenced() const
{
    return controlrecord::FollowReferences(this, &ECCell3D::m_FacePropertiesReference, &ECCell3D::m_FacePropertiesControl);
}

// Searches this control's own names, so it must be called on the control that Referenced returns,
// not on one that only refers to it. With the default names, Red and Medium give entry 4: the
// Green row takes 0 to 2, Red-Red is 3.
int ECCell3D::PackedIndexOf(const std::string& typeA, const std::string& typeB) const
{
    return controlrecord::PackedIndexOf(m_CellTypeNames, typeA, typeB);
}

namespace {

// Catches both the negative index of an unlisted name and a table that is shorter than the names
// need, such as an empty ChangeProbabilityPerStep.
double EntryAt(const std::vector<double>& table, int k)
{
    return k >= 0 && k < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(k)] : 0.0;
}

}  // namespace

double ECCell3D::GetFaceProperty(const std::string& typeA, const std::string& typeB) const
{
    const ECCell3D* control = Referenced();
    if (!control) return 0.0;
    return EntryAt(control->m_FaceProperties, control->PackedIndexOf(typeA, typeB));
}

void ECCell3D::GetFacePropertyVariation(const std::string& typeA, const std::string& typeB, double& property,
                                        double& variation, double& changeProbability) const
{
    // All three are set before the first return, so the caller gets defined values even when the
    // reference cannot be resolved.
    property = variation = changeProbability = 0.0;
    const ECCell3D* control = Referenced();
    if (!control) return;
    const int k = control->PackedIndexOf(typeA, typeB);
    property = EntryAt(control->m_FaceProperties, k);
    if (control->m_VariationFlag) {
        variation = EntryAt(control->m_Variation, k);
        changeProbability = EntryAt(control->m_ChangeProbabilityPerStep, k);
    }
}
