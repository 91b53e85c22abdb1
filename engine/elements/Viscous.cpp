/*
 * Reads and writes a viscous material's record; Write has to keep the order in which Read takes
 * the two numbers.
 */
#include "engine/elements/Viscous.h"

#include "engine/io/ModelFileInput.h"

bool Viscous::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    in.ReadDouble(m_Viscosity, "the viscosity");
    in.ReadDouble(m_PoissonRatio, "the Poisson ratio");
    in.NextWord(token);
    return !in.Failed();
}

void Viscous::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_Viscosity << '\t' << m_PoissonRatio << '\n';
}
