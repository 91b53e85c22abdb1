/*
 * Reads and writes a brick control as one text record, Write emitting the two numbers and the
 * options in the order Read takes them.
 */
#include "engine/elements/ECBrick.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"

ECBrick::ECBrick() { m_Type = 4; }

bool ECBrick::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 4;
    m_Name = name;
    // A control without an owner is read like the other modes, with the numbers optional.
    const bool xyz = m_pOwner && m_pOwner->m_Dimension == 5;
    if (xyz) {
        if (!in.ReadInt(m_GaussPoints, "the Gauss point count of an ECBrick control")) return false;
        if (!in.ReadDouble(m_AlternativeStiffness, "the alternative stiffness of an ECBrick control")) return false;
        in.NextWord(token);
    } else {
        in.NextWord(token);
        // After "DLGauss 2" with no numbers before it, the word stays in token for
        // ReadSolidOptions, and the stiffness keeps its value.
        if (controlrecord::IsInteger(token, m_GaussPoints)) {
            if (!in.ReadDouble(m_AlternativeStiffness, "the alternative stiffness of an ECBrick control")) return false;
            in.NextWord(token);
        }
    }
    return controlrecord::ReadSolidOptions(in, *this, m_DLGauss, token);
}

void ECBrick::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_GaussPoints << '\t';
    PutDouble(out, m_AlternativeStiffness);
    controlrecord::WriteSolidOptions(out, *this, m_DLGauss);
}
