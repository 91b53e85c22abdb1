#pragma once

#include <string>

#include "engine/elements/ElementControl.h"

// Control of the pentahedra (type code 5). Record: name, the Gauss point count through the
// thickness, then "DLGauss n" and "VolumeConstraint value" in any order; the first other
// word ends it. The count is read in every dimension mode (the writer always writes it); it
// is required in the XYZ mode.
class ECPenta : public ElementControl {
public:
    ECPenta();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // Three Gauss points and a volume constraint of -1.
    void SetDefaults() override;

    int m_GaussPoints = 0;   // Gauss points through the thickness
    int m_DLGauss = 0;       // Gauss points of the body-force integration (0: the element's own choice)
};
