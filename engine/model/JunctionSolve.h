#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/model/EdgeFitRecord.h"
#include "engine/model/TripleJunction.h"
#include "foundation/MatrixLib.h"
#include "platform/matrixT.h"

// Helpers of the force inference shared by its two- and three-dimensional solves. Angles are
// in degrees. The linear-algebra helpers raise MatrixLibError on a violated precondition; the
// inference catches it and reports the run as failed.

// First tension fixed to `value`, the other two from the x and y force balance along the
// tangents t[0..2]. False, nothing written, when the 3 x 3 system is singular. Otherwise writes
// L[k] = solution k / mean of the three and returns true exactly when all three solutions are
// non-negative.
bool SolveJunctionLocally(TripleJunction& junction, double value);

// The angles of the closed triangle of the true tensions T: theta12 = acos((T3^2 - T1^2 -
// T2^2) / (2 T1 T2)) and likewise; tensions that cannot close a triangle give NaN.
void ExpectedJunctionAngles(TripleJunction& junction);

// RMS over the three pairs of (angle between tangents - expected angle); stored and returned.
double JunctionAngleError(TripleJunction& junction);

// Rotates t[0], t[1], t[2] by Gaussian angles of deviation sigma degrees (drawn in that order
// from the process-wide source, not reseeded).
void ApplyTangentNoise(TripleJunction& junction, double sigma);

// A circle-fitted interface: radius times (1 + g / 100), g Gaussian of deviation sigma.
void ApplyRadiusNoise(EdgeFitRecord& record, double sigma);

// The singular values of a matrix of at least as many rows as columns, largest first; `out`
// is emptied first. A wider matrix raises MatrixLibError code 4 from "svd()".
void GetSingularValues(const Matrix& a, std::vector<double>& out);

// s[0] / s[n - k - 1] of the n singular values s, one per column (a matrix of fewer rows than
// columns has a 0 for each column more); +infinity when that value is 0, not-a-number when
// n <= k (nothing left to divide by). Logs "Singlular Values: %f, %f, ... %f, %f, %f\n" with
// the two largest and three smallest, or, for fewer than three, all of them.
double ConditionNumber(const Matrix& a, unsigned& k);

// sqrt(|sigma2 pinv(N)[i][i]|) for every row i of the square N; `out` is emptied first.
void ComputeStandardErrors(const Matrix& n, double sigma2, std::vector<double>& out);

// The destination takes the source's shape and entries.
void CopyToMatrix(const matrixT<double>& source, Matrix& destination);

// Log least squares ratio solve: one unknown y = -log(tension) per column, fitted to every
// pairwise log ratio of the junctions' local tensions (minimum-norm solution); x becomes E x 1
// with x[i] = t[i] / t[0].
void SolveLogRatios(const std::vector<TripleJunction>& junctions, const std::map<std::int64_t, int>& columns,
                    matrixT<double>& x);
