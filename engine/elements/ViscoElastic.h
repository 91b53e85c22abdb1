#pragma once

#include "engine/elements/SMaterial.h"

// Viscoelastic material (type 1, names beginning with VE): a spring and a dashpot in
// parallel with a Maxwell branch (spring MaxwellModulus in series with dashpot
// MaxwellViscosity). Record: name, ElasticModulus, Viscosity, MaxwellModulus,
// MaxwellViscosity, PoissonRatio.
class ViscoElastic : public SMaterial {
public:
    ViscoElastic() { m_Type = 1; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    double m_ElasticModulus = 0.0;
    double m_Viscosity = 0.0;
    double m_MaxwellModulus = 0.0;
    double m_MaxwellViscosity = 0.0;
    double m_PoissonRatio = 0.0;
};
