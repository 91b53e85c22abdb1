#include "engine/driver/StepSystem.h"

#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Format.h"

namespace {

// What an UMFPACK status means, in words a user can act on.
const char* StatusText(int status)
{
    switch (status) {
    case UMFPACK_OK: return "no error";
    case UMFPACK_WARNING_singular_matrix: return "the matrix is singular";
    case UMFPACK_WARNING_determinant_underflow: return "the determinant underflows";
    case UMFPACK_WARNING_determinant_overflow: return "the determinant overflows";
    case UMFPACK_ERROR_out_of_memory: return "out of memory";
    case UMFPACK_ERROR_invalid_Numeric_object: return "invalid numeric factorisation";
    case UMFPACK_ERROR_invalid_Symbolic_object: return "invalid symbolic analysis";
    case UMFPACK_ERROR_argument_missing: return "an argument is missing";
    case UMFPACK_ERROR_n_nonpositive: return "the system has no equations";
    case UMFPACK_ERROR_invalid_matrix: return "the compressed matrix is invalid";
    case UMFPACK_ERROR_different_pattern: return "the pattern changed since the symbolic analysis";
    case UMFPACK_ERROR_invalid_system: return "invalid system";
    case UMFPACK_ERROR_invalid_permutation: return "invalid permutation";
    case UMFPACK_ERROR_ordering_failed: return "the fill-reducing ordering failed";
    case UMFPACK_ERROR_internal_error: return "internal error of the solver";
    default: return "unknown status";
    }
}

const char* const kSingularCause =
    "the stiffness matrix is singular: usually a cell or a group of cells with no fixed node, "
    "or a zero-stiffness material";

// Smallest ratio of the smallest to the largest pivot of a usable factorisation.
constexpr double kSingularPivotRatio = 1e-14;

}  // namespace

StepSystem::StepSystem() = default;

StepSystem::~StepSystem()
{
    FreeNumeric();
    FreeSymbolic();
}

void StepSystem::FreeSymbolic()
{
    if (m_Symbolic) umfpack_di_free_symbolic(&m_Symbolic);
    m_Symbolic = nullptr;
}

void StepSystem::FreeNumeric()
{
    if (m_Numeric) umfpack_di_free_numeric(&m_Numeric);
    m_Numeric = nullptr;
}

void StepSystem::ForgetPattern()
{
    FreeNumeric();
    FreeSymbolic();
    m_PatternValid = false;
    m_TripletRows.clear();
    m_TripletColumns.clear();
}

bool StepSystem::SamePattern(int n, int nz, const int* rows, const int* columns) const
{
    if (!m_PatternValid || n != m_N || static_cast<std::size_t>(nz) != m_TripletRows.size()) return false;
    const std::size_t bytes = static_cast<std::size_t>(nz) * sizeof(int);
    return nz == 0 || (std::memcmp(rows, m_TripletRows.data(), bytes) == 0 &&
                       std::memcmp(columns, m_TripletColumns.data(), bytes) == 0);
}

// Two stable bucket passes (by row, then by column) leave every column's triplets in
// ascending row order, so equal positions stand next to each other: O(nz + n), no sorting.
bool StepSystem::BuildPattern(int n, int nz, const int* rows, const int* columns)
{
    m_PatternValid = false;
    FreeNumeric();
    FreeSymbolic();
    for (int t = 0; t < nz; ++t) {
        if (rows[t] < 0 || rows[t] >= n || columns[t] < 0 || columns[t] >= n) {
            m_Error = korvo::Format(
                "Matrix entry %d of the step lies at row %d, column %d, outside the %d equations of the system: "
                "an element or condition used a node or constraint that has no equation.\n",
                t, rows[t], columns[t], n);
            return false;
        }
    }
    const auto N = static_cast<std::size_t>(n);
    const auto NZ = static_cast<std::size_t>(nz);
    std::vector<int> start(N + 1, 0), byRow(NZ), byColumn(NZ);
    for (int t = 0; t < nz; ++t) ++start[static_cast<std::size_t>(rows[t]) + 1];
    for (std::size_t i = 0; i < N; ++i) start[i + 1] += start[i];
    for (int t = 0; t < nz; ++t) byRow[static_cast<std::size_t>(start[static_cast<std::size_t>(rows[t])]++)] = t;
    std::fill(start.begin(), start.end(), 0);
    for (int t = 0; t < nz; ++t) ++start[static_cast<std::size_t>(columns[t]) + 1];
    for (std::size_t j = 0; j < N; ++j) start[j + 1] += start[j];
    for (int t : byRow) byColumn[static_cast<std::size_t>(start[static_cast<std::size_t>(columns[t])]++)] = t;

    m_Ap.assign(N + 1, 0);
    m_Ai.clear();
    m_Ai.reserve(NZ);
    m_Position.assign(NZ, 0);
    int lastColumn = -1, lastRow = -1;
    for (int t : byColumn) {
        const int c = columns[t], r = rows[t];
        if (c != lastColumn || r != lastRow) {
            m_Ai.push_back(r);
            ++m_Ap[static_cast<std::size_t>(c) + 1];
            lastColumn = c;
            lastRow = r;
        }
        m_Position[static_cast<std::size_t>(t)] = static_cast<int>(m_Ai.size()) - 1;
    }
    for (std::size_t j = 0; j < N; ++j) m_Ap[j + 1] += m_Ap[j];
    m_Ax.assign(m_Ai.size(), 0.0);
    m_TripletRows.assign(rows, rows + nz);
    m_TripletColumns.assign(columns, columns + nz);
    m_N = n;
    m_PatternValid = true;
    return true;
}

bool StepSystem::Compress(int n, int nz, const int* rows, const int* columns, const double* values)
{
    m_Error.clear();
    if (n <= 0) {
        m_Error = "The step's system has no equations: the model has no numbered nodes to solve for.\n";
        return false;
    }
    if (nz < 0) nz = 0;
    if (!SamePattern(n, nz, rows, columns) && !BuildPattern(n, nz, rows, columns)) return false;
    std::fill(m_Ax.begin(), m_Ax.end(), 0.0);
    for (int t = 0; t < nz; ++t) {
        const double v = values[t];
        if (!std::isfinite(v)) {
            m_Error = korvo::Format(
                "Matrix entry %d of the step (row %d, column %d) is not a finite number: an element or condition "
                "computed an undefined stiffness.\n",
                t, rows[t], columns[t]);
            return false;
        }
        m_Ax[static_cast<std::size_t>(m_Position[static_cast<std::size_t>(t)])] += v;
    }
    return true;
}

bool StepSystem::Factorize()
{
    m_Error.clear();
    FreeNumeric();
    if (!m_PatternValid) {
        m_Error = "No matrix was compressed before the factorisation of the step's system.\n";
        return false;
    }
    double control[UMFPACK_CONTROL];
    umfpack_di_defaults(control);
    if (!m_Symbolic) {
        // The pattern alone, as ones: the analysis then depends on nothing that changes while it
        // is reused. (Without values UMFPACK would count no entry on the diagonal and choose its
        // unsymmetric strategy, which factors these symmetric-pattern systems more slowly.)
        const std::vector<double> ones(m_Ai.size(), 1.0);
        const int status = umfpack_di_symbolic(m_N, m_N, m_Ap.data(), m_Ai.data(), ones.data(), &m_Symbolic, control,
                                               nullptr);
        ++m_SymbolicCount;
        if (status != UMFPACK_OK) {
            m_Symbolic = nullptr;
            m_Error = korvo::Format(
                "UMFPACK's symbolic analysis of the step's system (%d equations, %d entries) failed (status %d: "
                "%s).\n",
                m_N, static_cast<int>(m_Ai.size()), status, StatusText(status));
            return false;
        }
    }
    double info[UMFPACK_INFO];
    const int status = umfpack_di_numeric(m_Ap.data(), m_Ai.data(), m_Ax.data(), m_Symbolic, &m_Numeric, control,
                                          info);
    m_Rcond = info[UMFPACK_RCOND];
    ++m_NumericCount;
    if (status == UMFPACK_WARNING_singular_matrix) {
        FreeNumeric();
        m_Error = korvo::Format("UMFPACK's factorisation of the step's system (%d equations) failed: %s.\n", m_N,
                                kSingularCause);
        return false;
    }
    // Rounding leaves a pivot of about 1e-16 of the largest where a free body makes the matrix
    // singular; a ratio of pivots (of the row-scaled matrix) that small is singular in practice:
    // its solution would be noise of any size.
    if (status >= 0 && !(m_Rcond >= kSingularPivotRatio)) {
        FreeNumeric();
        m_Error = korvo::Format("UMFPACK's factorisation of the step's system (%d equations) failed: %s (pivot ratio "
                                "%.3g).\n",
                                m_N, kSingularCause, m_Rcond);
        return false;
    }
    if (status < 0) {
        FreeNumeric();
        m_Error = korvo::Format("UMFPACK's factorisation of the step's system (%d equations) failed (status %d: %s).\n",
                                m_N, status, StatusText(status));
        return false;
    }
    // Determinant underflow or overflow: the factors are valid, the solve goes on.
    return true;
}

bool StepSystem::Solve(const double* rhs, double* x)
{
    m_Error.clear();
    if (!m_Numeric) {
        m_Error = "The step's system was not factorised before the solve.\n";
        return false;
    }
    double control[UMFPACK_CONTROL];
    umfpack_di_defaults(control);
    const int status = umfpack_di_solve(UMFPACK_A, m_Ap.data(), m_Ai.data(), m_Ax.data(), x, rhs, m_Numeric, control,
                                        nullptr);
    if (status == UMFPACK_WARNING_singular_matrix) {
        m_Error = korvo::Format("UMFPACK's solve of the step's system (%d equations) failed: %s.\n", m_N,
                                kSingularCause);
        return false;
    }
    if (status < 0) {
        m_Error = korvo::Format("UMFPACK's solve of the step's system (%d equations) failed (status %d: %s).\n", m_N,
                                status, StatusText(status));
        return false;
    }
    for (int i = 0; i < m_N; ++i) {
        if (!std::isfinite(x[i])) {
            m_Error = korvo::Format(
                "The solution of the step's system is not a finite number at equation %d: the stiffness matrix is "
                "nearly singular (a cell with no fixed node, or a zero-stiffness material) or a load is not finite.\n",
                i);
            return false;
        }
    }
    return true;
}

bool StepSystem::SolveTriplets(int n, int nz, const int* rows, const int* columns, const double* values,
                               const double* rhs, double* x, double& residual)
{
    if (!Compress(n, nz, rows, columns, values) || !Factorize() || !Solve(rhs, x)) return false;
    residual = ComputeSparseResidual(m_N, m_Ap.data(), m_Ai.data(), m_Ax.data(), x, rhs, false);
    return true;
}

double ComputeSparseResidual(int n, const int* Ap, const int* Ai, const double* Ax, const double* x,
                             const double* rhs, bool transposed)
{
    if (n <= 0) return 0.0;
    std::vector<double> r(rhs, rhs + n);
    for (double& v : r) v = -v;
    for (int j = 0; j < n; ++j) {
        for (int p = Ap[j]; p < Ap[j + 1]; ++p) {
            if (transposed)
                r[static_cast<std::size_t>(j)] += x[Ai[p]] * Ax[p];
            else
                r[static_cast<std::size_t>(Ai[p])] += Ax[p] * x[j];
        }
    }
    double largest = 0.0;
    for (double v : r) {
        const double a = std::fabs(v);
        if (!(a <= largest)) largest = a;   // a value that is not a number carries through
    }
    return largest;
}
