#pragma once

#include "engine/elements/SMaterial.h"

// Linear viscous material (type 3, names beginning with VI): viscosity and Poisson ratio.
// Record: name, Viscosity, PoissonRatio.
class Viscous : public SMaterial {
public:
    Viscous() { m_Type = 3; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    double m_Viscosity = 0.0;
    double m_PoissonRatio = 0.0;
};
