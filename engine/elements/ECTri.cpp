/*
 * Reads and writes the triangle control. Unlike the quadrilateral's, the plane state and value are
 * read in every dimension mode, so no owner is needed. Read scans options only to the end of the
 * line, then puts the following word in token for the caller.
 */
#include "engine/elements/ECTri.h"

#include "engine/elements/PlaneStateWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"

ECTri::ECTri() { m_Type = 1; }

void ECTri::SetDefaults()
{
    // A new object starts at -1, neither state; the defaults pick plane stress and leave the
    // options untouched.
    m_PlaneState = 0;
    m_PlaneValue = 0.0;
}

bool ECTri::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 1;
    m_Name = name;
    std::string word;
    if (!in.ReadWord(word, "the plane state of an ECTri control")) return false;
    m_PlaneState = ReadPlaneStateWord(in, word, m_Name);
    if (!in.ReadDouble(m_PlaneValue, "the plane value of an ECTri control")) return false;
    const int line = in.LineNumber();
    const std::string rest(in.RestOfLine());
    LineScanner s(rest, in, line);
    std::string_view option;
    // Flags are only switched on here, so reading into a used object keeps its earlier options.
    while (s.NextWord(option)) {
        if (option == "VolumeConstraint") {
            m_VolumeConstraint = true;
            s.ReadDouble(m_VolumeConstraintValue, "the VolumeConstraint value");
        } else if (option == "UseStiffnessReduction") {
            m_UseStiffnessReduction = true;
        } else if (option == "AreaConstraint") {
            s.ReadDouble(m_AreaConstraint, "the first AreaConstraint value");
            s.ReadInt(m_AreaConstraintCount, "the second AreaConstraint value (an integer)");
            s.ReadDouble(m_AreaConstraintValue, "the third AreaConstraint value");
        }
    }
    if (in.Failed()) return false;
    in.NextWord(token);
    return !in.Failed();
}

void ECTri::Write(std::ostream& out)
{
    if (m_DoNotWrite) return;
    out << m_Name << '\t' << PlaneStateName(m_PlaneState) << '\t';
    PutDouble(out, m_PlaneValue);
    if (m_VolumeConstraint) {
        out << "\tVolumeConstraint\t";
        PutDouble(out, m_VolumeConstraintValue);
    }
    if (m_UseStiffnessReduction) out << "\tUseStiffnessReduction";
    // The starting value -1 means no constraint: with 2, 3 and 0.5 all three go out, with -1 none.
    if (m_AreaConstraint > 0) {
        out << "\tAreaConstraint\t";
        PutDouble(out, m_AreaConstraint);
        out << '\t' << m_AreaConstraintCount << '\t';
        PutDouble(out, m_AreaConstraintValue);
    }
    out << '\n';
}
