/*
 * Reads and writes a viscoelastic material's record: five numbers after a name the caller has
 * already read.
 */
#include "engine/elements/ViscoElastic.h"

#include "engine/io/ModelFileInput.h"

bool ViscoElastic::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    in.ReadDouble(m_ElasticModulus, "the elastic modulus");
    in.ReadDouble(m_Viscosity, "the viscosity");
    in.ReadDouble(m_MaxwellModulus, "the Maxwell modulus");
    in.ReadDouble(m_MaxwellViscosity, "the Maxwell viscosity");
    in.ReadDouble(m_PoissonRatio, "the Poisson ratio");
    // The word after the record goes back to the caller in token, which continues from there.
    in.NextWord(token);
    return !in.Failed();
}

void ViscoElastic::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_ElasticModulus << '\t' << m_Viscosity << '\t' << m_MaxwellModulus << '\t'
        << m_MaxwellViscosity << '\t' << m_PoissonRatio << '\n';
}
