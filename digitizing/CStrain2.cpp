/*
 * Fits a 2 x 2 matrix to pairs of offsets, splits it into a rotation and a symmetric stretch, and
 * reports the stretches as strains. GetPrincipalStrains runs the two private steps in a fixed
 * order: the fit fills m_F, and the decomposition reads it to fill m_R, m_U, the stretches and
 * their axes. The caller's outputs are written only after both steps succeed.
 */
#include "digitizing/CStrain2.h"

#include <cmath>

#include "platform/geometry/SymmetricEigen.h"

CStrain2::CStrain2(const std::vector<Vector2>* reference, const std::vector<Vector2>* current)
    : m_reference(reference), m_current(current) {}

bool CStrain2::FitDeformationGradient() {
    const std::vector<Vector2>& X = *m_reference;
    const std::vector<Vector2>& x = *m_current;
    if (X.size() != x.size()) {
        m_failure = "the reference and current states hold different numbers of points";
        return false;
    }
    // Normal equations of the least-squares fit: with a the sum of X X^T, each row of F solves a *
    // row = b, so one matrix serves both rows. No shift is fitted, hence the inputs must be
    // offsets from a centre.
    Matrix2 a;
    Vector2 b0, b1;
    for (std::size_t k = 0; k < X.size(); ++k) {
        a(0, 0) += X[k].x * X[k].x;
        a(0, 1) += X[k].x * X[k].y;
        a(1, 0) += X[k].y * X[k].x;
        a(1, 1) += X[k].y * X[k].y;
        b0 += x[k].x * X[k];
        b1 += x[k].y * X[k];
    }
    Vector2 row0, row1;
    if (!a.Solve(b0, row0) || !a.Solve(b1, row1)) {
        m_failure = "the reference points lie on one line (or coincide): no deformation can be fitted";
        return false;
    }
    m_F.SetRow(0, row0);
    m_F.SetRow(1, row1);
    return true;
}

void CStrain2::PolarDecomposition() {
    // For F = R U this difference is sin(angle) times the trace of U, and the sum of the diagonal
    // is cos(angle) times it, so t is the cotangent. Near zero the quotient cannot be formed and
    // the identity stands in.
    const double a = m_F(1, 0) - m_F(0, 1);
    if (std::fabs(a) < 1e-8) {
        m_R = Matrix2::Identity();
    } else {
        // The sine 1 / b is always positive, so a negative angle comes out half a turn off. F =
        // (0, 1; -1, 0) gives a = -2, t = 0 and U = -I; the second pass with -R then gives U = I.
        const double t = (m_F(0, 0) + m_F(1, 1)) / a, b = std::sqrt(t * t + 1.0);
        m_R = Matrix2(t / b, -1.0 / b, 1.0 / b, t / b);
    }
    for (int pass = 0; pass < 2; ++pass) {
        m_U = m_R.TransposeTimes(m_F);
        double values[2];
        Matrix2 vectors;
        SymmetricEigen2(m_U, EigenOrder::Decreasing, values, vectors);
        m_lambda1 = values[0];
        m_lambda2 = values[1];
        m_e1 = vectors.GetColumn(0);
        m_e2 = vectors.GetColumn(1);
        // A rotation angle off by half a turn shows as negative stretches.
        if (pass == 0 && (m_lambda1 < 0.0 || m_lambda2 < 0.0))
            m_R = -m_R;
        else
            break;
    }
}

int CStrain2::GetPrincipalStrains(double* strain1, double* strain2, double direction[2]) {
    m_failure.clear();
    m_F = m_U = m_R = Matrix2();
    if (!FitDeformationGradient()) return -1;
    PolarDecomposition();
    if (!std::isfinite(m_lambda1) || !std::isfinite(m_lambda2)) {
        m_failure = "the fitted deformation is not finite";
        return -1;
    }
    *strain1 = m_lambda1 - 1.0;
    *strain2 = m_lambda2 - 1.0;
    const Vector2 d = m_R * m_e1;
    direction[0] = d.x;
    direction[1] = d.y;
    return 1;
}
