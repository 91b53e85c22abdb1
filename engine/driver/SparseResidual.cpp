/*
 * Finds the largest absolute entry of A x - rhs, or of A^T x - rhs, for a matrix in compressed
 * columns, column j holding entries Ap[j] up to but not including Ap[j + 1].
 */
#include "engine/driver/SparseResidual.h"

#include <cmath>
#include <vector>

double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed)
{
    std::vector<double> rows;
    return ComputeSparseResidual(n, Ap, Ai, Ax, x, rhs, transposed, rows);
}

double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed, std::vector<double>& r)
{
    if (n <= 0) return 0.0;
    r.resize(static_cast<std::size_t>(n));
    // Overwrites whatever a reused vector held; with A = [2], x = 3, rhs = 5, r goes from -5 to 1.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = -rhs[i];
    if (transposed) {
        for (int j = 0; j < n; ++j) {
            // Column j of A is row j of the transpose, so this one pass completes r[j].
            double sum = r[static_cast<std::size_t>(j)];
            for (int p = Ap[j]; p < Ap[j + 1]; ++p) sum += x[Ai[p]] * Ax[p];
            r[static_cast<std::size_t>(j)] = sum;
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double xj = x[j];
            // A column spreads over many rows, so r is complete only after the last column.
            for (int p = Ap[j]; p < Ap[j + 1]; ++p) r[static_cast<std::size_t>(Ai[p])] += Ax[p] * xj;
        }
    }
    double largest = 0.0;
    for (double v : r) {
        const double a = std::fabs(v);
        if (!(a <= largest)) largest = a;   // a value that is not a number carries through
    }
    return largest;
}
