/*
 * Reads and writes the pentahedron control. Read keeps one word of lookahead in token, and the
 * shared controlrecord helpers handle the options after the count.
 */
#include "engine/elements/ECPenta.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"

ECPenta::ECPenta() { m_Type = 5; }

void ECPenta::SetDefaults()
{
    m_GaussPoints = 3;
    m_VolumeConstraint = true;
    m_VolumeConstraintValue = -1.0;
}

bool ECPenta::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 5;
    m_Name = name;
    const bool xyz = m_pOwner && m_pOwner->m_Dimension == 5;
    if (xyz) {
        if (!in.ReadInt(m_GaussPoints, "the Gauss point count of an ECPenta control")) return false;
        in.NextWord(token);
    } else {
        in.NextWord(token);
        // A word that is not an integer stays in token, so ReadSolidOptions gets it as the first
        // option.
        if (controlrecord::IsInteger(token, m_GaussPoints)) in.NextWord(token);
    }
    return controlrecord::ReadSolidOptions(in, *this, m_DLGauss, token);
}

void ECPenta::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_GaussPoints;
    controlrecord::WriteSolidOptions(out, *this, m_DLGauss);
}
