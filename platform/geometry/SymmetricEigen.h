#pragma once

#include <vector>

#include "platform/geometry/Matrix2.h"
#include "platform/geometry/Matrix3.h"

// Eigen-decomposition of real symmetric matrices: A = V diag(values) V^T.
//
// Conventions shared by every overload:
// - Only the lower triangle (row >= column) of the input is read; the matrix is taken as
//   symmetric.
// - values are sorted as asked: Increasing (values[0] smallest) or Decreasing (values[0]
//   largest); equal eigenvalues keep no particular order among themselves.
// - Column k of V is the unit eigenvector of values[k]; V is orthonormal and a proper
//   rotation (determinant +1; the last column is negated when needed).
// - A matrix with a NaN or infinite entry gives false, the values 0 and V the identity; the
//   result is otherwise true.
enum class EigenOrder { Increasing, Decreasing };

bool SymmetricEigen2(const Matrix2& a, EigenOrder order, double values[2], Matrix2& vectors);
bool SymmetricEigen3(const Matrix3& a, EigenOrder order, double values[3], Matrix3& vectors);
// n x n, a and vectors row-major with n * n entries (vectors is resized); values gets n entries.
// Fewer than n * n entries in a gives false, as a non-finite entry does.
bool SymmetricEigenN(int n, const std::vector<double>& a, EigenOrder order, std::vector<double>& values,
                     std::vector<double>& vectors);
