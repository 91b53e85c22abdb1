#pragma once

#include <string>

#include "engine/elements/ElementControl.h"

// Control of the triangles (type code 1). One-line record: name, plane state word, plane
// value, then the options "VolumeConstraint value", "UseStiffnessReduction" and
// "AreaConstraint value count value".
class ECTri : public ElementControl {
public:
    ECTri();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    // Writes nothing when m_DoNotWrite is set.
    void Write(std::ostream& out) override;
    // Plane stress with plane value 0.
    void SetDefaults() override;

    int m_PlaneState = -1;     // 0 plane stress, 1 plane strain, -1 neither
    double m_PlaneValue = 0.0;
    bool m_UseStiffnessReduction = false;
    bool m_DoNotWrite = false;   // set on the controls of a cell's sub-triangles
    double m_AreaConstraint = -1.0;   // written only when positive
    int m_AreaConstraintCount = 0;
    double m_AreaConstraintValue = 0.0;
};
