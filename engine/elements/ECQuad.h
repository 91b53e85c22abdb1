#pragma once

#include <string>

#include "engine/elements/ElementControl.h"

// Control of the quadrilaterals (type code 2). One-line record: name, in the XY mode the
// plane state word and its value, then the Gauss point count per direction and the quad
// value, then the options "VolumeConstraint value" and "DLGauss n".
class ECQuad : public ElementControl {
public:
    ECQuad();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    int m_PlaneState = -1;     // 0 plane stress, 1 plane strain, -1 neither
    double m_PlaneValue = 0.0;
    int m_GaussPoints = 0;     // per direction
    double m_QuadValue = 0.0;  // stored and written back
    int m_DLGauss = 0;         // Gauss points of the body-force integration
};
