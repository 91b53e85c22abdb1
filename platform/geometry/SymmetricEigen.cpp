/*
 * Computes eigenvalues and eigenvectors of symmetric matrices with Eigen's self-adjoint solver.
 * The public functions copy their input into a dynamic Eigen matrix, let the shared Decompose step
 * handle order, sign and non-finite entries, and copy the results back. Its fallback results have
 * full size too, so the copy back needs no separate failure path.
 */
#include "platform/geometry/SymmetricEigen.h"

#include <cmath>

#include <Eigen/Dense>

namespace {

// Decomposes the lower triangle of a (column-major Eigen matrix) into sorted values and a
// proper rotation of eigenvectors. Returns false for non-finite input.
bool Decompose(Eigen::MatrixXd a, EigenOrder order, Eigen::VectorXd& values, Eigen::MatrixXd& vectors)
{
    const Eigen::Index n = a.rows();
    for (Eigen::Index r = 0; r < n; ++r)
        for (Eigen::Index c = 0; c <= r; ++c)
            if (!std::isfinite(a(r, c))) {
                values = Eigen::VectorXd::Zero(n);
                vectors = Eigen::MatrixXd::Identity(n, n);
                return false;
            }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(a, Eigen::ComputeEigenvectors);   // lower triangle
    values = solver.eigenvalues();     // increasing
    vectors = solver.eigenvectors();
    // The solver sorts upwards, so the columns are reversed along with the values to keep each
    // vector beside its value; eval makes a temporary because source and target are the same
    // matrix.
    if (order == EigenOrder::Decreasing) {
        values.reverseInPlace();
        vectors = vectors.rowwise().reverse().eval();
    }
    // Has to follow the reversal, which itself flips the determinant's sign for n = 2 or 3. A
    // negated eigenvector is still an eigenvector of the same value.
    if (n > 0 && vectors.determinant() < 0.0) vectors.col(n - 1) *= -1.0;
    return true;
}

// The fixed-size cases: an N x N matrix of the kit, symmetric, read from its lower triangle.
template <int N, class Matrix>
bool DecomposeFixed(const Matrix& a, EigenOrder order, double values[N], Matrix& vectors)
{
    Eigen::MatrixXd m(N, N);
    // Mirrors the lower triangle: entry (0, 2) is taken from a[2][0], so whatever the caller left
    // above the diagonal has no effect.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) m(r, c) = a[r >= c ? r : c][r >= c ? c : r];
    Eigen::VectorXd v;
    Eigen::MatrixXd e;
    const bool ok = Decompose(m, order, v, e);
    for (int r = 0; r < N; ++r) {
        values[r] = v(r);
        for (int c = 0; c < N; ++c) vectors[r][c] = e(r, c);
    }
    return ok;
}

}  // namespace

bool SymmetricEigen2(const Matrix2& a, EigenOrder order, double values[2], Matrix2& vectors)
{
    return DecomposeFixed<2>(a, order, values, vectors);
}

bool SymmetricEigen3(const Matrix3& a, EigenOrder order, double values[3], Matrix3& vectors)
{
    return DecomposeFixed<3>(a, order, values, vectors);
}

bool SymmetricEigenN(int n, const std::vector<double>& a, EigenOrder order, std::vector<double>& values,
                     std::vector<double>& vectors)
{
    if (n <= 0) {
        values.clear();
        vectors.clear();
        return true;
    }
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
    const bool sized = a.size() >= static_cast<size_t>(n) * static_cast<size_t>(n);
    if (sized)
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) m(r, c) = a[static_cast<size_t>(r >= c ? r : c) * n + (r >= c ? c : r)];
    Eigen::VectorXd v;
    Eigen::MatrixXd e;
    bool ok = Decompose(m, order, v, e);
    // Here m stayed all zero and Decompose accepted it, so its result is replaced to match the
    // non-finite case.
    if (!sized) {   // too few entries: nothing to decompose
        v = Eigen::VectorXd::Zero(n);
        e = Eigen::MatrixXd::Identity(n, n);
        ok = false;
    }
    values.assign(v.data(), v.data() + n);
    vectors.assign(static_cast<size_t>(n) * n, 0.0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) vectors[static_cast<size_t>(r) * n + c] = e(r, c);
    return ok;
}
