#pragma once

// Largest |r_i| of r = K x - rhs (K^T x - rhs when transposed) for K in compressed columns;
// 0 for n = 0. A residual that is not a number is returned as such.
double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed);

// A compressed matrix with its columns paired: paired[j] 1 when column j has the rows of column
// j + 1 (then rowPairsEnd[j]: how many of its rows, from the first on, come in twos i, i + 1).
struct PairedColumns {
    int n;
    const int* ap;
    const int* ai;
    const double* ax;
    const char* paired;
    const int* rowPairsEnd;
};

// ComputeSparseResidual(K, not transposed) to the last bit, a node's two columns walked
// together; r holds n rows of work space.
double PairedColumnsResidual(const PairedColumns& k, const double* x, const double* rhs, double* r);
