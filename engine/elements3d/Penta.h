#pragma once

#include <ostream>
#include <vector>

#include "engine/elements3d/SolidElement.h"

// Six-node wedge (triangular prism) of tissue: element type 7, control ECPenta (type 5), XYZ
// mode. Natural coordinates r, s over the triangle (r, s >= 0, r + s <= 1) and t in [-1, 1]:
// node 1 at (0, 0, -1), node 2 at (1, 0, -1), node 3 at (0, 1, -1), nodes 4 to 6 the same
// triangle at t = +1. Linear shape functions. The triangle is integrated with one point at its
// centroid, c = 0.3333333432674408 (one third in single precision) for both r and s, and the
// area factor 0.5; the thickness direction with the control's GaussPoints rule.
//
// With the control's VolumeConstraint a volume condition "Vol<id>" (BCVolume) is made on the
// first step and stays in the model: its surface is every face twice (both diagonals of each
// quadrilateral), so its reference is twice InitialVolume.
//
// Record (two lines): id "\tPenta\t" material "\t" control "\t" six node ids each followed by
// "\t", the growth rate, "\n", then "\t\tInitialVolume\t" value "\n".
class Penta : public SolidElement {
public:
    static constexpr int kTypeCode = 7;   // the model file's code of the type
    static constexpr double kCentroid = 0.3333333432674408;

    Penta();

    void WriteFaces(std::ostream& out) override;
    int GetNumFaces() override { return 5; }
    // The volume condition (with a volume constraint of the control).
    void UpdateGeometry() override;

    void GetShapeFunctions(double r, double s, double t, std::vector<double>& N) const override;
    void GetShapeDerivatives(double r, double s, double t, std::vector<double>& Nr, std::vector<double>& Ns,
                             std::vector<double>& Nt) const override;
    // |sum over the three-point rule of 0.5 w DetJ(c, c, t)|, whatever the element's rule.
    double GetVolume(const std::vector<double>& xs, const std::vector<double>& ys,
                     const std::vector<double>& zs) const override;
    // Makes the condition "Vol<id>" when the model has none of that name.
    void CreateVolumeConstraint2();

protected:
    bool ControlCounts(int& gaussPoints, int& dlGauss) const override;
    void RulePoints(int points, std::vector<Point>& out) const override;
};
