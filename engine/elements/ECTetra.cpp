/*
 * Reads and writes the tetrahedron control, which has no Gauss point count; Read leaves the first
 * word it does not know in token for the caller.
 */
#include "engine/elements/ECTetra.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"

ECTetra::ECTetra() { m_Type = 10; }

bool ECTetra::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 10;
    m_Name = name;
    in.NextWord(token);
    // A repeated pair overwrites the earlier value, so the last one counts.
    while (token == "VolumeConstraint") {
        m_VolumeConstraint = true;
        if (!in.ReadDouble(m_VolumeConstraintValue, "the VolumeConstraint value")) return false;
        in.NextWord(token);
    }
    return !in.Failed();
}

void ECTetra::Write(std::ostream& out)
{
    if (m_DoNotWrite) return;
    out << m_Name << '\t';
    if (m_VolumeConstraint) {
        out << "\tVolumeConstraint\t";
        PutDouble(out, m_VolumeConstraintValue);
    }
    out << '\n';
}
