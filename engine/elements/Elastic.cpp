/*
 * Reads and writes a material's two elastic constants; both reads run unchecked, and a failure in
 * either shows in the final in.Failed() test.
 */
#include "engine/elements/Elastic.h"

#include "engine/io/ModelFileInput.h"

bool Elastic::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    in.ReadDouble(m_ElasticModulus, "the elastic modulus");
    in.ReadDouble(m_PoissonRatio, "the Poisson ratio");
    in.NextWord(token);
    return !in.Failed();
}

void Elastic::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_ElasticModulus << '\t' << m_PoissonRatio << '\n';
}
