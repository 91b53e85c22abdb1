#pragma once

#include <string>
#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/Matrix2.h"

// Principal strains of a cluster of points: the offsets of the points from a centre point in
// a reference state and in a current state give the deformation gradient F (least squares,
// x = F X), its polar decomposition F = R U gives the principal stretches of U and the first
// principal direction turned into the current state.
class CStrain2 {
public:
    // Both lists are the caller's and must outlive the object.
    CStrain2(const std::vector<Vector2>* reference, const std::vector<Vector2>* current);
    virtual ~CStrain2() = default;

    // 1 with strain_i = stretch_i - 1 (stretch1 >= stretch2) and direction = R e1; -1 when the
    // fit fails (counts differ, fewer than two points, or the reference points lie on a line),
    // with the reason in FailureReason().
    int GetPrincipalStrains(double* strain1, double* strain2, double direction[2]);
    const std::string& FailureReason() const { return m_failure; }

    double m_lambda1 = 0.0, m_lambda2 = 0.0;
    Vector2 m_e1, m_e2;
    Matrix2 m_F, m_U, m_R;

private:
    bool FitDeformationGradient();
    void PolarDecomposition();

    const std::vector<Vector2>* m_reference;
    const std::vector<Vector2>* m_current;
    std::string m_failure;
};
