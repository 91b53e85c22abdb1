#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/driver/RunPairs.h"
#include "engine/driver/SparseResidual.h"
#include "engine/model/TripletBlockRun.h"
#include "platform/DefaultInitAllocator.h"

// The sparse linear system of one solve pass, K x = rhs, in compressed columns, factorised by
// the fastest direct solver that fits it: MUMPS's symmetric indefinite LDL^T factorisation
// when the assembled matrix is symmetric (it is whenever the elements and conditions add
// symmetric stiffness and the constraints as Lagrange rows), UMFPACK's LU factorisation
// through its 64-bit interface otherwise. Which one is decided at every pass by one pass over
// the assembled entries, never assumed. Both work with 64-bit sizes: a system that fits in the
// machine's memory is solved; one whose symmetric factorisation would not fit is refused before
// the factorisation with the estimated need (UMFPACK's estimate is only an upper bound: the LU
// factorisation is tried, and a failure reported with that bound).
//
// The matrix arrives as triplets (row, column, value) in the order the elements and conditions
// added them; entries at the same position are summed, in triplet order. The pattern (column
// starts, row indices, the position of every triplet in the compressed values, and where each
// entry's mirror across the diagonal lies) is built only when the triplets' rows and columns
// differ from those of the previous pass, which they do after a topology change or a change in
// the conditions. While the pattern stays, the compressed values are refilled through the
// stored positions and the solver's analysis (fill-reducing ordering and elimination tree) is
// reused; the numeric factorisation is redone every pass. The analysis is given the pattern
// alone, so a reused analysis is the very one a fresh analysis would make and the solution is
// identical to the last bit.
//
// The compressed matrix (ColumnStarts, RowIndices, Values) holds the whole assembled system
// whichever solver factors it.
//
// Every solver status is checked. A failure leaves a message in Error() naming what failed
// and the likely cause; the caller stops the run with it.
//
// The BLAS threads of the factorisation are set here, one thread (the fastest measured on
// these matrices, and the only sound choice on a machine shared with other work), unless the
// user set OPENBLAS_NUM_THREADS.
class StepSystem {
public:
    // The assembled matrix of the last pass in compressed columns, as the solver keeps it:
    // column c holds rowIndices[k] and values[k] for k from columnStarts[c] to
    // columnStarts[c + 1]. Entries at the same position are summed; n + 1 column starts.
    // Empty spans before the first pass. Read by the step outputs ("AvgStiffness").
    struct AssembledMatrix {
        using Index = int;
        int n = 0;
        std::span<const Index> columnStarts;
        std::span<const Index> rowIndices;
        std::span<const double> values;
    };
    AssembledMatrix Assembled() const { return {m_N, m_Ap, m_Ai, m_Ax}; }

    // Which factorisation solves the system.
    enum class Factorisation {
        Automatic,       // MUMPS's LDL^T for a symmetric matrix, UMFPACK's LU otherwise
        SymmetricLDLT,   // MUMPS's LDL^T; an unsymmetric matrix is refused
        GeneralLU,       // UMFPACK's LU
    };
    // Fill-reducing ordering of the symmetric factorisation.
    enum class Ordering {
        Metis,    // METIS nested dissection, computed here and handed to MUMPS
        Amd,      // approximate minimum degree
        Amf,      // approximate minimum fill
        Qamd,     // approximate minimum degree with quasi-dense rows
        Scotch,   // SCOTCH nested dissection
        Pord,     // PORD
    };

    StepSystem();
    ~StepSystem();
    StepSystem(const StepSystem&) = delete;
    StepSystem& operator=(const StepSystem&) = delete;

    void SetFactorisation(Factorisation f) { m_Factorisation = f; }
    Factorisation GetFactorisation() const { return m_Factorisation; }
    // Changing the ordering drops the symmetric analysis.
    void SetOrdering(Ordering o);
    Ordering GetOrdering() const { return m_Ordering; }

    // Compresses the first nz triplets of an n x n system and tells whether it is symmetric.
    // False, with Error() set, when an entry lies outside the n equations, a value is not
    // finite or the values at one position sum beyond the largest number, or n is not positive.
    bool Compress(int n, int nz, const int* rows, const int* columns, const double* values);
    // The same with `runs` standing for the triplets of their spans. While the stored pattern
    // and its runs stand, the arrays are not read over the spans; when they do not, the runs'
    // triplets are written into the arrays there first (which then hold the whole step).
    bool Compress(int n, int nz, int* rows, int* columns, double* values, const TripletBlockRuns& runs);
    // Numeric factorisation of the compressed matrix (analysis first when the pattern is new).
    // False, with Error() set, when the matrix is singular, does not fit in memory, or the
    // solver fails.
    bool Factorize();
    // x = K^-1 rhs with the current factorisation (n entries each). False, with Error() set,
    // when the solver fails or the solution holds a value that is not finite.
    bool Solve(const double* rhs, double* x);
    // Compress, Factorize and Solve in turn; the residual max |K x - rhs| goes to `residual`.
    bool SolveTriplets(int n, int nz, const int* rows, const int* columns, const double* values,
                       const double* rhs, double* x, double& residual);
    bool SolveTriplets(int n, int nz, int* rows, int* columns, double* values, const double* rhs, double* x,
                       double& residual, const TripletBlockRuns& runs);

    // Drops the stored pattern and analyses: the next pass analyses afresh.
    void ForgetPattern();

    const std::string& Error() const { return m_Error; }
    // True when the last failure was a singular matrix (its causes lie in the model).
    bool FailedAsSingular() const { return m_Singular; }
    // Equations (0-based) at which the last factorisation met a zero pivot, as far as the
    // solver names them (MUMPS does; UMFPACK does not).
    const std::vector<int>& NullPivotEquations() const { return m_NullPivots; }

    int Size() const { return m_N; }
    const std::vector<int>& ColumnStarts() const { return m_Ap; }
    const std::vector<int>& RowIndices() const { return m_Ai; }
    const std::vector<double>& Values() const { return m_Ax; }
    // True when the last compressed matrix is symmetric (each entry equal to its mirror to
    // rounding).
    bool IsSymmetric() const { return m_Symmetric; }
    // Largest difference of an entry and its mirror, relative to the largest entry of their
    // two columns, of the last compressed matrix.
    double Asymmetry() const { return m_Asymmetry; }
    // "MUMPS" or "UMFPACK": which solver factored the last pass; "" before any.
    const char* LastSolverName() const;
    // How many analyses and numeric factorisations were made (for reuse checks).
    int SymbolicAnalyses() const { return m_SymbolicCount; }
    int NumericFactorizations() const { return m_NumericCount; }
    // Entries of the last factorisation's factors, and the solver's estimate, made at the
    // analysis, of the memory its factorisation needs (bytes).
    double FactorEntries() const { return m_FactorEntries; }
    double EstimatedFactorBytes() const { return m_EstimatedBytes; }

    // Memory the machine can still give (bytes); tests replace it to try the refusal.
    using AvailableMemoryFunction = double (*)();
    static void SetAvailableMemoryFunction(AvailableMemoryFunction f);

private:
    struct Mumps;
    struct Umfpack;

    bool Scatter(int nz, const int* rows, const int* columns, const double* values);
    bool ScatterWithRuns(int nz, const int* rows, const int* columns, const double* values,
                         const TripletBlockRuns& runs);
    bool RunsMatch(const TripletBlockRuns& runs) const;
    bool RunsWithin(int nz, const TripletBlockRuns& runs);
    void StoreRuns(const TripletBlockRuns* runs);
    bool BeginCompress(int n, int& nz);
    bool StoredPatternHolds(int n, int nz) const;
    bool CompressTriplets(int n, int nz, const int* rows, const int* columns, const double* values,
                          const TripletBlockRuns* runs);
    bool FactorizeAndSolve(const double* rhs, double* x, double& residual);
    double Residual(const double* x, const double* rhs);
    bool BuildPattern(int n, int nz, const int* rows, const int* columns);
    void FindMirrors();
    // False (no error set) when an entry is not finite: RefuseNonFinite names it.
    bool CheckEntries();
    bool RefuseNonFinite(int nz, const int* rows, const int* columns, const double* values);
    bool UseSymmetric();
    bool FactorizeSymmetric();
    bool ProvideWorkspace(Mumps& mu);
    bool FactorizeGeneral();
    bool SolveSymmetric(const double* rhs, double* x);
    bool SolveGeneral(const double* rhs, double* x);
    bool FitsInMemory(const char* solver, double bytes);
    void SingularFailure(const char* solver, const std::string& detail);

    Factorisation m_Factorisation = Factorisation::Automatic;
    Ordering m_Ordering = Ordering::Metis;
    int m_N = 0;
    std::vector<int> m_TripletRows, m_TripletColumns;   // pattern of the stored triplets
    std::vector<TripletBlockRun> m_StoredRuns;          // block runs of the stored pattern (values unused)
    std::vector<int> m_StoredRunEquations;
    RunPairs m_RunPairs;                                // the stored runs, planned pair of entries by pair
    std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>> m_Target;   // triplet -> index into m_Ax, kFirstOfEntry on the first triplet of each
    std::vector<int> m_Ap, m_Ai;
    std::vector<double> m_Ax;
    std::vector<int> m_Mirror;                           // entry -> index of its mirror, itself when none
    std::vector<double> m_ColumnScale;                   // largest |entry| of every column
    std::vector<int> m_DiagonalStart;                    // column -> its first entry on or below the diagonal
    std::vector<int> m_LoneEntries;                      // entry, column: off the diagonal, without a mirror
    std::vector<double> m_ResidualRows;
    bool m_PatternValid = false;
    bool m_Symmetric = false;
    double m_Asymmetry = 0.0;
    int m_Active = 0;                                    // 0 none, 1 MUMPS, 2 UMFPACK factorised
    int m_LastSolver = 0;
    std::unique_ptr<Mumps> m_Mumps;
    std::unique_ptr<Umfpack> m_Umfpack;
    int m_SymbolicCount = 0;
    int m_NumericCount = 0;
    double m_FactorEntries = 0.0;
    double m_EstimatedBytes = 0.0;
    bool m_Singular = false;
    std::vector<int> m_NullPivots;
    std::string m_Error;
};
