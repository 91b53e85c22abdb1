#include "engine/driver/SparseResidual.h"

#include <cmath>
#include <cstring>
#include <vector>

double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed)
{
    if (n <= 0) return 0.0;
    std::vector<double> r(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = -rhs[i];
    if (transposed) {
        for (int j = 0; j < n; ++j) {
            double sum = r[static_cast<std::size_t>(j)];
            for (int p = Ap[j]; p < Ap[j + 1]; ++p) sum += x[Ai[p]] * Ax[p];
            r[static_cast<std::size_t>(j)] = sum;
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double xj = x[j];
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

// ComputeSparseResidual of a compressed matrix, not transposed, to the last bit: every row
// still receives the columns' terms in column order. A column whose rows are those of the next
// (a node's x and y) is walked together with it, so that each row is loaded and stored once for
// the two terms instead of twice; where those rows come in twos (the x and y of the nodes they
// belong to), two rows at a time.
double PairedColumnsResidual(const PairedColumns& k, const double* x, const double* rhs, double* r)
{
    const auto N = static_cast<std::size_t>(k.n);
    if (N == 0) return 0.0;
    for (std::size_t i = 0; i < N; ++i) r[i] = -rhs[i];
    const int* const ap = k.ap;
    const int* const ai = k.ai;
    const double* const ax = k.ax;
    using Pair = double __attribute__((vector_size(16)));
    for (std::size_t j = 0; j < N;) {
        if (k.paired[j] != 0) {
            const double xj = x[j], xk = x[j + 1];
            const int width = ap[j + 1] - ap[j], inTwos = k.rowPairsEnd[j];
            const int* rowsOf = ai + ap[j];
            const double* first = ax + ap[j];
            const double* second = ax + ap[j + 1];
            // Rows i and i + 1 in the two lanes: each takes its own two terms as the others.
            const Pair xjs = {xj, xj}, xks = {xk, xk};
            int q = 0;
            for (; q < inTwos; q += 2) {
                double* const at = r + rowsOf[q];
                Pair sum, a, b;
                std::memcpy(&sum, at, sizeof sum);
                std::memcpy(&a, first + q, sizeof a);
                std::memcpy(&b, second + q, sizeof b);
                sum = (sum + a * xjs) + b * xks;
                std::memcpy(at, &sum, sizeof sum);
            }
            for (; q < width; ++q) {
                const int i = rowsOf[q];
                r[i] = (r[i] + first[q] * xj) + second[q] * xk;
            }
            j += 2;
            continue;
        }
        const double xj = x[j];
        for (int p = ap[j]; p < ap[j + 1]; ++p) r[ai[p]] += ax[p] * xj;
        ++j;
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        const double a = std::fabs(r[i]);
        if (!(a <= largest)) largest = a;   // a value that is not a number carries through
    }
    return largest;
}
