#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The sparse linear system of one solve pass, K x = rhs, in compressed columns, solved by
// UMFPACK's LU factorisation.
//
// The matrix arrives as triplets (row, column, value) in the order the elements and conditions
// added them; entries at the same position are summed, in triplet order. The pattern (column
// starts, row indices and the position of every triplet in the compressed values) is built
// only when the triplets' rows and columns differ from those of the previous pass, which they
// do after a topology change or a change in the conditions. While the pattern stays, the
// compressed values are refilled through the stored positions and UMFPACK's symbolic analysis
// (ordering and elimination tree) is reused; the numeric factorisation is redone every pass.
// The symbolic analysis is given the pattern alone (every value 1), so a reused analysis is
// the very one a fresh analysis would make and the solution is identical to the last bit.
//
// Every UMFPACK status is checked. A failure leaves a message in Error() naming what failed
// and the likely cause; the caller stops the run with it.
class StepSystem {
public:
    StepSystem();
    ~StepSystem();
    StepSystem(const StepSystem&) = delete;
    StepSystem& operator=(const StepSystem&) = delete;

    // Compresses the first nz triplets of an n x n system. False, with Error() set, when an
    // entry lies outside the n equations, a value is not finite, or n is not positive.
    bool Compress(int n, int nz, const int* rows, const int* columns, const double* values);
    // Numeric factorisation of the compressed matrix (symbolic analysis first when the
    // pattern is new). False, with Error() set, when the matrix is singular or UMFPACK fails.
    bool Factorize();
    // x = K^-1 rhs with the current factorisation (n entries each). False, with Error() set,
    // when UMFPACK fails or the solution holds a value that is not finite.
    bool Solve(const double* rhs, double* x);
    // Compress, Factorize and Solve in turn; the residual max |K x - rhs| goes to `residual`.
    bool SolveTriplets(int n, int nz, const int* rows, const int* columns, const double* values,
                       const double* rhs, double* x, double& residual);

    // Drops the stored pattern and symbolic analysis: the next pass analyses afresh.
    void ForgetPattern();

    const std::string& Error() const { return m_Error; }
    int Size() const { return m_N; }
    const std::vector<int>& ColumnStarts() const { return m_Ap; }
    const std::vector<int>& RowIndices() const { return m_Ai; }
    const std::vector<double>& Values() const { return m_Ax; }
    // How many symbolic analyses and numeric factorisations were made (for reuse checks).
    int SymbolicAnalyses() const { return m_SymbolicCount; }
    int NumericFactorizations() const { return m_NumericCount; }
    // Ratio of the smallest to the largest pivot of the last factorisation (UMFPACK's estimate
    // of the reciprocal condition number); below 1e-14 the matrix counts as singular.
    double PivotRatio() const { return m_Rcond; }

private:
    bool SamePattern(int n, int nz, const int* rows, const int* columns) const;
    bool BuildPattern(int n, int nz, const int* rows, const int* columns);
    void FreeSymbolic();
    void FreeNumeric();

    int m_N = 0;
    std::vector<int> m_TripletRows, m_TripletColumns;   // pattern of the stored triplets
    std::vector<int> m_Position;                         // triplet -> index into m_Ax
    std::vector<int> m_Ap, m_Ai;
    std::vector<double> m_Ax;
    bool m_PatternValid = false;
    void* m_Symbolic = nullptr;
    void* m_Numeric = nullptr;
    int m_SymbolicCount = 0;
    int m_NumericCount = 0;
    double m_Rcond = 0.0;
    std::string m_Error;
};

// Largest |r_i| of r = K x - rhs (K^T x - rhs when transposed) for K in compressed columns;
// 0 for n = 0. A residual that is not a number is returned as such.
double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed);
