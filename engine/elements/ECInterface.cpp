/*
 * Reads and writes the nine numbers of an interface control, with no options or tables. Both
 * methods go through a local array of the fields, and the order in that array is the order in the
 * record.
 */
#include "engine/elements/ECInterface.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"

ECInterface::ECInterface() { m_Type = 13; }

bool ECInterface::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 13;
    m_Name = name;
    // This order differs from the declaration order in the class and must stay the same as in
    // Write, or values would change places on reading back.
    double* const fields[9] = {&m_BondToTetherRateEnd, &m_BondToTetherRateStart, &m_BondToTetherLoadFactor,
                               &m_BondToFreeRateEnd,   &m_BondToFreeRateStart,   &m_BondToFreeLoadFactor,
                               &m_TetherToFreeRateEnd, &m_TetherToFreeRateStart, &m_TetherToFreeLoadFactor};
    // A failed read stops here, with the fields before it already overwritten.
    for (double* field : fields)
        if (!in.ReadDouble(*field, "one of the nine numbers of an ECInterface control")) return false;
    in.NextWord(token);
    return !in.Failed();
}

void ECInterface::Write(std::ostream& out)
{
    const double fields[9] = {m_BondToTetherRateEnd, m_BondToTetherRateStart, m_BondToTetherLoadFactor,
                              m_BondToFreeRateEnd,   m_BondToFreeRateStart,   m_BondToFreeLoadFactor,
                              m_TetherToFreeRateEnd, m_TetherToFreeRateStart, m_TetherToFreeLoadFactor};
    out << m_Name;
    for (double value : fields) {
        out << '\t';
        PutDouble(out, value);
    }
    out << '\n';
}
