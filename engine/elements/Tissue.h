#pragma once

#include "engine/elements/SMaterial.h"

// Tissue material (type 6, names beginning with TI): a viscosity that the elements read as
// CurrentViscosity (set from the record's value when read). FirstID, SecondID and SecondValue
// are kept and written back, used by no computation.
// Record: name, FirstID, SecondID (unsigned decimal), Viscosity, SecondValue.
class Tissue : public SMaterial {
public:
    Tissue() { m_Type = 6; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    double GetViscosity() const { return m_CurrentViscosity; }

    double m_Viscosity = 0.0;
    double m_CurrentViscosity = 0.0;
    double m_SecondValue = 0.0;
    int m_FirstID = 999888777;
    int m_SecondID = 999888777;
};
