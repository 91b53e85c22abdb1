#pragma once

#include <string>

#include "engine/elements/ElementControl.h"

// Control of the bricks (type code 4). Record: name, the Gauss point count per direction,
// the alternative stiffness (positive: the hourglass-controlled formulation is used), then
// "DLGauss n" and "VolumeConstraint value" in any order; the first other word ends it. The two
// numbers are read in every dimension mode (the writer always writes them); they are required
// in the XYZ mode.
class ECBrick : public ElementControl {
public:
    ECBrick();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    int m_GaussPoints = 0;               // per direction
    double m_AlternativeStiffness = 0.0;
    int m_DLGauss = 0;
};
