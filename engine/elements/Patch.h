#pragma once

#include "engine/elements/SMaterial.h"

// Material of a patch of tissue that one continuum triangle stands for (type 5, names
// beginning with CP). The triangle carries the patch's shape ratio kappa (long over short
// axis of the ellipse of the average cell; 1 a circle), its orientation alpha (degrees) and
// its cell count; from these the material gives the active stress of the cell boundaries'
// line tension integrated around the ellipse and scaled by the cell size, an optional
// Lamellipodia stress along a fixed direction, and the changes of kappa by self-rounding and
// mitosis. Stresses are (xx, yy, xy).
//
// The results (PatchStress, LamellipodiaStressTensor, PerimeterFactor) are overwritten by every
// evaluation and shared by all triangles of the material: evaluate, then read at once.
//
// Record (six lines): name PatchTonus InitialKappa InitialAngle PatchViscosity;
// "SelfRoundInc" target factor threshold; "SelfRoundDec" target factor threshold;
// "Mitosis" kappa rate factor cellDensity; "Lamellipodia" level stress (x,y[,z]);
// "AreaDependent" value. The direction has z only in the XYZ mode of the owning model.
class Patch : public SMaterial {
public:
    Patch() { m_Type = 5; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    // Patch stress for shape ratio kappa, orientation alpha (degrees), cell count, current and
    // reference area: sets PerimeterFactor and PatchStress.
    void SetStress(double kappa, double alpha, double count, double area, double referenceArea);
    // Patch stress with a line tension that depends on the boundary direction relative to
    // (dirX, dirY); sets PatchTonus to `tonus`, PerimeterFactor and PatchStress.
    void SetDirectedStress(double kappa, double alpha, double count, double area, double scale, double tonus,
                           double anisotropy, double dirX, double dirY);
    // Uniaxial LamellipodiaStress along `angle` (degrees) when LamellipodiaLevel > 0, else zeros.
    void SetLamellipodiaStress(double angle);
    // sqrt(count / area) * PerimeterFactor * 1.92 (the factor of the last stress evaluation).
    double GetCellSize(double count, double area) const;
    // The change of kappa by self-rounding over a step of dt; never takes kappa past the target.
    // With a PatchViscosity or thickness of 0 the rounding has no resistance: kappa goes to
    // the target in one step (while above the threshold).
    double GetSelfRoundRate(double previousKappa, double kappa, double cellSize, double dt, double thickness) const;
    // The change of kappa by mitosis over a step of dt; `count` grows by MitosisRate count dt.
    double GetMitosisRate(double kappa, double dt, double& count) const;
    // Cells per unit area of a patch of `count` cells over `area`; 0 for an area of 0 or less.
    double GetDensity(double count, double area) const { return area > 0.0 ? count / area : 0.0; }

    double m_PatchTonus = 0.0;
    double m_InitialKappa = 1.0;
    double m_InitialAngle = 0.0;            // degrees, global frame
    double m_PatchViscosity = 0.0;
    double m_SelfRoundIncTarget = 1.0;
    double m_SelfRoundIncFactor = 0.0;
    double m_SelfRoundIncThreshold = 1.0;
    double m_SelfRoundDecTarget = 1.0;
    double m_SelfRoundDecFactor = 0.0;
    double m_SelfRoundDecThreshold = 1.25;
    double m_MitosisKappa = 1.0;
    double m_MitosisRate = 0.0;             // relative growth of the cell count per unit time
    double m_MitosisFactor = 0.0;
    double m_CellDensity = 0.0;             // cells per unit area
    double m_LamellipodiaLevel = 0.0;       // > 0 switches the Lamellipodia stress on
    double m_LamellipodiaStress = 50.0;
    double m_LamellipodiaDirection[3] = {0, 0, 0};
    double m_AreaDependent = 0.0;
    double m_PatchStress[3] = {0, 0, 0};
    double m_LamellipodiaStressTensor[3] = {0, 0, 0};
    double m_PerimeterFactor = 0.0;
};

// Perimeter of the ellipse with half-axes sqrt(x) and 1/sqrt(x) (2 pi for x = 1), by 1000
// midpoint steps over a full turn.
double EllipsePerimeter(double x);
// The axis integral of the same ellipse family (pi for x = 1).
double EllipseAxisIntegral(double x);
