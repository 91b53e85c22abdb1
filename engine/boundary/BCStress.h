#pragma once

#include "engine/boundary/BoundaryCondition.h"

// Loads the whole outer boundary of a plane tissue with the tractions of a uniform far-field
// stress (type 18, "Stress"): normal stresses along x and y and a shear stress, force per
// length of boundary (times the thickness of the cell on each boundary edge). Adds loads
// only: no equations, no matrix entries.
//
// A normal stress can be scaled by the tissue's current strain along its axis: with a
// reference dimension R the stress applied is (extent - R) / R times the given value, the
// extent being the largest minus the smallest current coordinate of the nodes. A reference
// dimension that is not above 0 gives no strain to scale by: that stress is left out, with a
// warning.
//
// Record, after the name and "\tStress\t": the x stress, the y stress and the shear stress,
// tab-separated, then "ReferenceDimensionX" and its value and "ReferenceDimensionY" and its
// value, each only when set; the reader takes the two keywords in either order up to the end
// of the line.
class BCStress : public BoundaryCondition {
public:
    BCStress();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;

    // The stresses of this step along x and y, after the scaling by strain.
    double GetAppliedStressX();
    double GetAppliedStressY();

    double m_StressX = 0.0;
    double m_StressY = 0.0;
    double m_ShearStress = 0.0;
    double m_ReferenceDimensionX = 1.0;
    double m_ReferenceDimensionY = 1.0;
    bool m_HasReferenceDimensionX = false;
    bool m_HasReferenceDimensionY = false;

private:
    double Scaled(double stress, bool scaled, double reference, double extent, const char* axis);

    int m_Warned = 0;   // reported: bit 1 the x, bit 2 the y reference dimension, bit 4 the mode
};
