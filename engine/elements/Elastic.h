#pragma once

#include "engine/elements/SMaterial.h"

// Linear elastic material (type 2, names beginning with EL): elastic modulus and Poisson ratio.
// Record: name, ElasticModulus, PoissonRatio.
class Elastic : public SMaterial {
public:
    Elastic() { m_Type = 2; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    double m_ElasticModulus = 0.0;
    double m_PoissonRatio = 0.0;
};
