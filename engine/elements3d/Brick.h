#pragma once

#include <ostream>
#include <vector>

#include "engine/elements3d/SolidElement.h"
#include "platform/matrixT.h"

class ECBrick;

// Eight-node hexahedron of tissue: element type 6, control ECBrick (type 4), XYZ mode,
// trilinear shape functions. Natural coordinates r, s, t in [-1, 1]; the Gauss formulation,
// the volume and the faces number the nodes
//     1 (-1, +1, +1)  2 (+1, +1, +1)  3 (+1, +1, -1)  4 (-1, +1, -1)
//     5 (-1, -1, +1)  6 (+1, -1, +1)  7 (+1, -1, -1)  8 (-1, -1, -1).
//
// Two stiffness formulations, chosen at every step by the control's AlternativeStiffness:
//   - 0 or less: the Gauss formulation of SolidElement, the rule GaussPoints^3 with the point
//     (p[j], p[i], p[k]) and the weight w[j] w[i] w[k] for i (outer), j, k (inner);
//   - positive: the hourglass-controlled formulation (SetStabilizedStiffness): one 24 x 24
//     viscous matrix at the element centre (uniform strain) plus six assumed-strain hourglass
//     parts with deviatoric normal strains,
//         K = (V / dt) [B0^T D B0 + 1/3 sum(a in xi, eta, zeta) Ba~^T D Ba~
//                                 + 4/9 sum(a in xieta, etazeta, xizeta) Ba~^T D Ba~],
//     with its own corner table: node a at (xi, eta, zeta) = (S[0][a], S[1][a], S[2][a]),
//         S[0] = (-1, +1, +1, -1, -1, +1, +1, -1)
//         S[1] = (-1, -1, +1, +1, -1, -1, +1, +1)
//         S[2] = (-1, -1, -1, -1, +1, +1, +1, +1)
//     (the usual hexahedron numbering, the mirror image of the Gauss table). It always appends
//     its 576 entries, also when the material's constants are all 0, and GetNumTriplets
//     announces them.
//
// With the control's VolumeConstraint a function condition "Volume<id>" keeps the volume at
// InitialVolume; it is made anew every step (forward differences of the volume with the
// absolute step 1.0, exact since the volume is linear in each coordinate of one node).
//
// Record (two lines): id "\tBrick\t" material "\t" control "\t" eight node ids each followed
// by "\t", the growth rate, "\n", then "\t\tInitialVolume\t" value "\n".
class Brick : public SolidElement {
public:
    static constexpr int kTypeCode = 6;   // the model file's code of the type
    using Dense = matrixT<double>;

    Brick();

    void WriteFaces(std::ostream& out) override;
    int GetNumFaces() override { return 6; }
    // The volume and the step's volume condition (with a volume constraint of the control).
    void UpdateGeometry() override;
    // The formulation the control asks for.
    void SetStiffness() override;
    // 576 on the hourglass-controlled formulation; otherwise 576 per non-zero constant.
    int GetNumTriplets() override;

    void GetShapeFunctions(double r, double s, double t, std::vector<double>& N) const override;
    void GetShapeDerivatives(double r, double s, double t, std::vector<double>& Nr, std::vector<double>& Ns,
                             std::vector<double>& Nt) const override;
    // |sum of DetJ over the 2 x 2 x 2 points +-0.5773502692| (weights 1); 0 outside XYZ.
    double GetVolume(const std::vector<double>& xs, const std::vector<double>& ys,
                     const std::vector<double>& zs) const override;
    // The volume with coordinate x (y, z) of node k raised by 1.0.
    double GetVolumeShiftedX(std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& zs,
                             std::size_t k) const;
    double GetVolumeShiftedY(const std::vector<double>& xs, std::vector<double>& ys, const std::vector<double>& zs,
                             std::size_t k) const;
    double GetVolumeShiftedZ(const std::vector<double>& xs, const std::vector<double>& ys, std::vector<double>& zs,
                             std::size_t k) const;
    // The step's condition "Volume<id>": gradient coefficients and (V0 - V) / VC for the
    // control's VolumeConstraint VC > 0, else 0.
    void CreateVolumeConstraint(double V, double V0);
    // True when the element's control selects the hourglass-controlled formulation.
    bool UsesStabilizedStiffness() const;

    // --- The hourglass-controlled formulation ---
    // Appends the step's 576 entries.
    void SetStabilizedStiffness();
    // The six hourglass parts added to K: the linear ones (weight 1/3), then the bilinear
    // ones (weight 4/9), each w Bd(G)^T D Bd(G).
    void AddHourglassStiffness(Dense& K, const Dense& D, const Dense& Gxi, const Dense& Geta, const Dense& Gzeta,
                               const Dense& Gxieta, const Dense& Getazeta, const Dense& Gxizeta) const;
    void AddLinearModeStiffness(Dense& K, const Dense& D, const Dense& G) const;
    void AddBilinearModeStiffness(Dense& K, const Dense& D, const Dense& G) const;
    // The pieces, in the order the formulation calls them.
    void GetCornerSigns(Dense& S) const;                      // 3 x 8
    void GetNodeCoordinates(Dense& X) const;                  // 3 x 8, current coordinates
    void GetHourglassVectors(Dense& H) const;                 // 4 x 8: xi eta, xi zeta, eta zeta, xi eta zeta
    void GetCentreJacobian(Dense& J8, const Dense& S, const Dense& X) const;   // J8[i][j] = sum S[i][n] X[j][n]
    void GetCofactors(Dense& C, const Dense& J8) const;       // signed cofactors
    void GetMeanGradient(Dense& b, const Dense& C, const Dense& S, double V) const;   // sum C[i][j] S[i][n] / 64 V
    void GetHourglassShapeVectors(Dense& Gamma, const Dense& H, const Dense& X, const Dense& b) const;
    void GetGradientExpansion(Dense& Axi, Dense& Aeta, Dense& Azeta, Dense& Axieta, Dense& Aetazeta, Dense& Axizeta,
                              const Dense& H, const Dense& C, const Dense& Gamma, double V, const Dense& X) const;
    // K (24 x 24) := B(b)^T D B(b), every entry overwritten.
    void SetUniformStrainStiffness(Dense& K, const Dense& D, const Dense& b) const;

protected:
    bool ControlCounts(int& gaussPoints, int& dlGauss) const override;
    void RulePoints(int points, std::vector<Point>& out) const override;

private:
    const ECBrick* BrickControl() const;
    // K += w B(G)^T D' B(G), with the normal rows of B made deviatoric when asked; D' reads
    // only the normal block and the shear diagonal of D.
    static void AddStrainProduct(Dense& K, const Dense& D, const Dense& G, double w, bool deviatoric);
};
