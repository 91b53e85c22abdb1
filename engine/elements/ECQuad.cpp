/*
 * Reads and writes the quadrilateral control, whose layout depends on the owning model's dimension
 * mode. Read takes the fixed fields from the file, scans the rest of that line for options, then
 * leaves the word after it in token. Write puts the fields out in the order Read expects them.
 */
#include "engine/elements/ECQuad.h"

#include "engine/elements/PlaneStateWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"

ECQuad::ECQuad() { m_Type = 2; }

bool ECQuad::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 2;
    m_Name = name;
    // Without an owner the mode is -1, so no plane state is read and both numbers are optional.
    const int dimension = m_pOwner ? m_pOwner->m_Dimension : -1;
    if (dimension == 1) {
        std::string word;
        if (!in.ReadWord(word, "the plane state of an ECQuad control")) return false;
        m_PlaneState = ReadPlaneStateWord(in, word, m_Name);
        if (!in.ReadDouble(m_PlaneValue, "the plane value of an ECQuad control")) return false;
    }
    if (dimension == 1 || dimension == 5) {
        if (!in.ReadInt(m_GaussPoints, "the Gauss point count of an ECQuad control")) return false;
        if (!in.ReadDouble(m_QuadValue, "the quad value of an ECQuad control")) return false;
    }
    const int line = in.LineNumber();
    const std::string rest(in.RestOfLine());
    LineScanner s(rest, in, line);
    if (dimension != 1 && dimension != 5) {
        // Other modes: the writer still writes the two numbers; take them when they are there.
        if (s.PeekNumber()) s.OptInt(m_GaussPoints, "the Gauss point count of an ECQuad control");
        if (s.PeekNumber()) s.OptDouble(m_QuadValue, "the quad value of an ECQuad control");
    }
    std::string_view word;
    // Options may come in any order; an unknown word is passed over, and a repeated option keeps
    // its last value.
    while (s.NextWord(word)) {
        if (word == "VolumeConstraint") {
            m_VolumeConstraint = true;
            s.ReadDouble(m_VolumeConstraintValue, "the VolumeConstraint value");
        } else if (word == "DLGauss") {
            s.ReadInt(m_DLGauss, "the DLGauss count");
        }
    }
    // The option reads above go unchecked one by one; a failure stops here, before token is
    // overwritten.
    if (in.Failed()) return false;
    in.NextWord(token);
    return !in.Failed();
}

void ECQuad::Write(std::ostream& out)
{
    out << m_Name << '\t';
    if (m_pOwner && m_pOwner->m_Dimension == 1) {
        out << PlaneStateName(m_PlaneState) << '\t';
        PutDouble(out, m_PlaneValue);
        out << '\t';
    }
    out << m_GaussPoints << '\t';
    PutDouble(out, m_QuadValue);
    if (m_DLGauss != 0) out << "\tDLGauss\t" << m_DLGauss;
    if (m_VolumeConstraint) {
        out << "\tVolumeConstraint\t";
        PutDouble(out, m_VolumeConstraintValue);
    }
    out << '\n';
}
