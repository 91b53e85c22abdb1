#pragma once

#include <vector>

// Largest |r_i| of r = K x - rhs (K^T x - rhs when transposed) for K in compressed columns;
// 0 for n = 0. A residual that is not a number is returned as such.
double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed);
// The same with r in `rows` (resized to n), kept by a caller that computes one every step.
double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed, std::vector<double>& rows);
