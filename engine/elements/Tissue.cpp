/*
 * Reads and writes the one-line record of a viscosity material, and each read resets the viscosity
 * in use to the recorded one.
 */
#include "engine/elements/Tissue.h"

#include "engine/io/ModelFileInput.h"

bool Tissue::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    unsigned first = 0, second = 0;
    // A failed read keeps the id the member had; casting back in Write restores the unsigned
    // value.
    if (in.ReadUInt(first, "the first tissue id")) m_FirstID = static_cast<int>(first);
    if (in.ReadUInt(second, "the second tissue id")) m_SecondID = static_cast<int>(second);
    in.ReadDouble(m_Viscosity, "the viscosity");
    in.ReadDouble(m_SecondValue, "the second tissue value");
    m_CurrentViscosity = m_Viscosity;
    in.NextWord(token);
    return !in.Failed();
}

void Tissue::Write(std::ostream& out)
{
    out << m_Name << '\t' << static_cast<unsigned>(m_FirstID) << '\t' << static_cast<unsigned>(m_SecondID) << '\t'
        << m_Viscosity << '\t' << m_SecondValue << '\n';
}
