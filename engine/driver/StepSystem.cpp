#include "engine/driver/StepSystem.h"

#include <dmumps_c.h>
#include <malloc.h>
#include <metis.h>
#include <umfpack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "engine/driver/ColumnSweep.h"
#include "engine/driver/RunPairs.h"
#include "engine/model/TunedPaths.h"
#include "platform/DefaultInitAllocator.h"
#include "platform/Format.h"

extern "C" void openblas_set_num_threads(int);

namespace {

using SsLong = SuiteSparse_long;

// What an UMFPACK status means, in words a user can act on.
const char* UmfpackStatusText(int status)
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

// What a MUMPS error (INFO(1) < 0) means.
const char* MumpsStatusText(int status)
{
    switch (status) {
    case -2: return "the number of matrix entries is out of range";
    case -3: return "the solver was called out of order";
    case -5:
    case -7:
    case -13: return "out of memory";
    case -6: return "the matrix is structurally singular";
    case -10: return "the matrix is numerically singular";
    case -16: return "the number of equations is out of range";
    case -8:
    case -9:
    case -14:
    case -15:
    case -17:
    case -20: return "its working space was too small";
    default: return "an error of the solver";
    }
}

bool MumpsWorkspaceTooSmall(int status)
{
    return status == -8 || status == -9 || status == -14 || status == -15 || status == -17 || status == -20;
}

const char* const kSingularCause =
    "the stiffness matrix is singular. Likely causes: a cell or a group of cells with no fixed node, "
    "a zero-stiffness material, or redundant constraints (constraint equations that depend on each other, "
    "such as an area constraint on every cell of a tissue whose whole boundary is held: the cells' areas then "
    "sum to a constant)";

// Smallest ratio of the smallest to the largest pivot of a usable LU factorisation.
constexpr double kSingularPivotRatio = 1e-14;
// A pivot of the LDL^T factorisation smaller than this fraction of the (scaled) matrix's
// largest entry is a zero pivot: rounding leaves about 1e-16 where the matrix is singular.
constexpr double kNullPivotThreshold = 1e-13;
// An entry and its mirror that differ by no more than this fraction of the largest entry of
// their columns are equal: the elements compute the two halves of their blocks separately,
// and rounding differs.
constexpr double kSymmetryTolerance = 1e-12;

double MachineAvailableMemory()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kib = 0.0;
    std::string unit;
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024.0;
    return std::numeric_limits<double>::infinity();
}

std::atomic<StepSystem::AvailableMemoryFunction> g_AvailableMemory{&MachineAvailableMemory};

// One BLAS thread for the factorisation unless the user chose a count.
void SetBlasThreads()
{
    static const bool userChose = [] {
        const char* v = std::getenv("OPENBLAS_NUM_THREADS");
        return v != nullptr && *v != '\0';
    }();
    if (!userChose) openblas_set_num_threads(1);
}

// The factorisations allocate and free their work arrays at every step. With the allocator's
// default padding the heap shrinks after each step and grows again in the next, and every page
// of the regrown arrays is faulted in anew (on a 1,000-cell tissue that cost a fifth of the
// symmetric solve and two thirds of the general one). A padding of
// 64 MiB keeps those pages between steps; a user's own allocator settings are left alone.
void KeepHeapBetweenSteps()
{
    static const bool done = [] {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        const char* pad = std::getenv("MALLOC_TOP_PAD_");
        if ((tunables == nullptr || *tunables == '\0') && (pad == nullptr || *pad == '\0'))
            mallopt(M_TOP_PAD, 64 << 20);
        return true;
    }();
    (void)done;
}

}  // namespace

struct StepSystem::Mumps {
    DMUMPS_STRUC_C id{};
    bool initialised = false;
    bool analysed = false;
    bool fits = false;             // a factorisation of the current analysis succeeded
    std::vector<int> irn, jcn;     // lower triangle, 1-based
    std::vector<double> a;         // its values, written by the compression's sweep
    std::vector<int> perm;         // METIS ordering, 1-based position of every unknown
    int workspacePercent = 30;
    // The factorisation's main working array (it also holds the factors), kept from pass to
    // pass: allocated afresh by MUMPS at every factorisation, its pages would be faulted in and
    // zeroed by the system every pass, a sixth of the factorisation's time. Its entries are
    // written by MUMPS before it reads them: grown without a zero-fill, whose writing of every
    // page of a block of up to gigabytes was a sixth of the first step at 100,000 cells.
    std::vector<double, DefaultInitAllocator<double>> workspace;
    double workspaceNeed = 0.0;    // entries, as the analysis estimates them

    ~Mumps()
    {
        if (initialised) {
            id.job = -2;
            dmumps_c(&id);
        }
    }
    int Icntl(int k) const { return id.icntl[k - 1]; }
    void SetIcntl(int k, int v) { id.icntl[k - 1] = v; }
    int Info(int k) const { return id.info[k - 1]; }
    int Infog(int k) const { return id.infog[k - 1]; }
};

struct StepSystem::Umfpack {
    std::vector<SsLong> ap, ai;
    void* symbolic = nullptr;
    void* numeric = nullptr;
    void FreeSymbolic()
    {
        if (symbolic) umfpack_dl_free_symbolic(&symbolic);
        symbolic = nullptr;
    }
    void FreeNumeric()
    {
        if (numeric) umfpack_dl_free_numeric(&numeric);
        numeric = nullptr;
    }
    ~Umfpack()
    {
        FreeNumeric();
        FreeSymbolic();
    }
};

StepSystem::StepSystem() : m_Mumps(std::make_unique<Mumps>()), m_Umfpack(std::make_unique<Umfpack>()) {}

StepSystem::~StepSystem() = default;

void StepSystem::SetAvailableMemoryFunction(AvailableMemoryFunction f)
{
    g_AvailableMemory.store(f ? f : &MachineAvailableMemory);
}

void StepSystem::SetOrdering(Ordering o)
{
    if (o != m_Ordering) m_Mumps->analysed = false;
    m_Ordering = o;
}

const char* StepSystem::LastSolverName() const
{
    return m_LastSolver == 1 ? "MUMPS" : m_LastSolver == 2 ? "UMFPACK" : "";
}

void StepSystem::ForgetPattern()
{
    m_Umfpack->FreeNumeric();
    m_Umfpack->FreeSymbolic();
    m_Mumps->analysed = false;
    m_Active = 0;
    m_PatternValid = false;
    m_TripletRows.clear();
    m_TripletColumns.clear();
    m_StoredRuns.clear();
    m_StoredRunEquations.clear();
    m_RunPairs.Clear();
}

// Two stable bucket passes (by row, then by column) leave every column's triplets in
// ascending row order, so equal positions stand next to each other: O(nz + n), no sorting.
bool StepSystem::BuildPattern(int n, int nz, const int* rows, const int* columns)
{
    ForgetPattern();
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
    // byRow and byColumn are written in full (every triplet once) before they are read.
    std::vector<int> start(N + 1, 0);
    std::vector<int, DefaultInitAllocator<int>> byRow(NZ), byColumn(NZ);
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
    m_Target.resize(NZ);   // every triplet's target is written below, once
    int lastColumn = -1, lastRow = -1;
    for (int t : byColumn) {
        const int c = columns[t], r = rows[t];
        // The triplets of one entry follow each other in ascending triplet order.
        std::uint32_t first = 0;
        if (c != lastColumn || r != lastRow) {
            m_Ai.push_back(r);
            ++m_Ap[static_cast<std::size_t>(c) + 1];
            lastColumn = c;
            lastRow = r;
            first = kFirstOfEntry;
        }
        m_Target[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(m_Ai.size() - 1) | first;
    }
    for (std::size_t j = 0; j < N; ++j) m_Ap[j + 1] += m_Ap[j];
    m_Ax.assign(m_Ai.size(), 0.0);
    m_TripletRows.assign(rows, rows + nz);
    m_TripletColumns.assign(columns, columns + nz);
    m_N = n;
    FindMirrors();
    m_PatternValid = true;
    return true;
}

// The mirror of entry (i, j) is (j, i). Walking the columns in order and appending each entry
// to its row's list gives every row's entries in ascending column order, the same order in
// which column i lists its rows: one merge of the two per index pairs every entry with its
// mirror. Also lists the lower triangle for the symmetric factorisation.
void StepSystem::FindMirrors()
{
    const auto N = static_cast<std::size_t>(m_N);
    const std::size_t NNZ = m_Ai.size();
    std::vector<int> rowStart(N + 1, 0);
    for (int r : m_Ai) ++rowStart[static_cast<std::size_t>(r) + 1];
    for (std::size_t i = 0; i < N; ++i) rowStart[i + 1] += rowStart[i];
    std::vector<int> next(rowStart.begin(), rowStart.end() - 1);
    std::vector<int, DefaultInitAllocator<int>> rowColumns(NNZ), rowEntries(NNZ);   // every slot written once
    for (std::size_t j = 0; j < N; ++j) {
        for (int p = m_Ap[j]; p < m_Ap[j + 1]; ++p) {
            const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(m_Ai[static_cast<std::size_t>(p)])]++);
            rowColumns[at] = static_cast<int>(j);
            rowEntries[at] = p;
        }
    }
    m_Mirror.assign(NNZ, -1);
    for (std::size_t k = 0; k < N; ++k) {
        // Column k holds (r, k) for its rows r; row k holds (k, c) for its columns c. The
        // mirror of (r, k) is (k, r): the entry of row k at column r.
        int p = m_Ap[k], q = rowStart[k];
        const int pEnd = m_Ap[k + 1], qEnd = rowStart[k + 1];
        while (p < pEnd && q < qEnd) {
            const int r = m_Ai[static_cast<std::size_t>(p)], c = rowColumns[static_cast<std::size_t>(q)];
            if (r == c) {
                m_Mirror[static_cast<std::size_t>(p)] = rowEntries[static_cast<std::size_t>(q)];
                ++p;
                ++q;
            } else if (r < c) {
                ++p;
            } else {
                ++q;
            }
        }
    }
    // An entry without a mirror is listed apart, compared with zero after the sweep, and takes
    // itself as its mirror in the sweep (a difference of zero), which then needs no test.
    m_DiagonalStart.assign(N, 0);
    m_LoneEntries.clear();
    for (std::size_t j = 0; j < N; ++j) {
        int p = m_Ap[j];
        while (p < m_Ap[j + 1] && m_Ai[static_cast<std::size_t>(p)] < static_cast<int>(j)) ++p;
        m_DiagonalStart[j] = p;
        for (p = m_Ap[j]; p < m_Ap[j + 1]; ++p) {
            if (m_Mirror[static_cast<std::size_t>(p)] >= 0) continue;
            m_Mirror[static_cast<std::size_t>(p)] = p;
            m_LoneEntries.push_back(p);
            m_LoneEntries.push_back(static_cast<int>(j));
        }
    }
    Mumps& mu = *m_Mumps;
    mu.irn.clear();
    mu.jcn.clear();
    for (std::size_t j = 0; j < N; ++j) {
        for (int p = m_Ap[j]; p < m_Ap[j + 1]; ++p) {
            const int r = m_Ai[static_cast<std::size_t>(p)];
            if (r < static_cast<int>(j)) continue;
            mu.irn.push_back(r + 1);
            mu.jcn.push_back(static_cast<int>(j) + 1);
        }
    }
    mu.a.assign(mu.irn.size(), 0.0);
    Umfpack& um = *m_Umfpack;
    um.ap.clear();
    um.ai.clear();
}

// Every check of the compressed values in one sweep, column by column (a sweep over the
// matrix costs about as much as the scatter that fills it). It finds an entry that is not
// finite: a value that is not finite, or finite ones whose sum overflows, makes its entry's
// sum not finite, and the culprit is named afterwards. It keeps every column's largest
// magnitude and copies the lower triangle for the symmetric factorisation. And it compares
// each entry above the diagonal with its mirror, which lies in an earlier column, whose scale
// is known by then (entries without a mirror wait for the end of the sweep and are compared
// with zero). A difference is measured against the larger of the two columns' largest entries:
// an entry that is the small sum of large contributions of several elements carries their
// rounding, which says nothing of the matrix's symmetry.
bool StepSystem::CheckEntries()
{
    const auto N = static_cast<std::size_t>(m_N);
    m_ColumnScale.resize(N);
    const EntrySweep sweep{N,
                           m_Ap.data(),
                           m_DiagonalStart.data(),
                           m_Ai.data(),
                           m_Ax.data(),
                           m_Mirror.data(),
                           m_ColumnScale.data(),
                           m_Mumps->a.data()};
    const SweepResult result = SweepColumns(sweep);
    if (!(result.notFinite == 0.0)) return false;
    double worst = result.worst;
    const double* const ax = m_Ax.data();
    const int* const ai = m_Ai.data();
    for (std::size_t k = 0; k < m_LoneEntries.size(); k += 2) {
        const auto at = static_cast<std::size_t>(m_LoneEntries[k]);
        const auto j = static_cast<std::size_t>(m_LoneEntries[k + 1]);
        const double v = ax[at];
        if (v == 0.0) continue;
        const double d = std::fabs(v) / std::max(m_ColumnScale[j], m_ColumnScale[static_cast<std::size_t>(ai[at])]);
        if (!(d <= worst)) worst = d;
    }
    m_Asymmetry = worst;
    m_Symmetric = worst <= kSymmetryTolerance;
    return true;
}

// The first triplet whose value is not finite; failing that, the first entry whose finite
// contributions overflow in their sum.
bool StepSystem::RefuseNonFinite(int nz, const int* rows, const int* columns, const double* values)
{
    for (int t = 0; t < nz; ++t) {
        if (!std::isfinite(values[t])) {
            m_Error = korvo::Format(
                "Matrix entry %d of the step (row %d, column %d) is not a finite number: an element or condition "
                "computed an undefined stiffness.\n",
                t, rows[t], columns[t]);
            return false;
        }
    }
    for (int j = 0; j < m_N; ++j) {
        for (int p = m_Ap[static_cast<std::size_t>(j)]; p < m_Ap[static_cast<std::size_t>(j) + 1]; ++p) {
            if (std::isfinite(m_Ax[static_cast<std::size_t>(p)])) continue;
            m_Error = korvo::Format(
                "The matrix of the step at row %d, column %d is not a finite number: the stiffness its elements and "
                "conditions add there overflows.\n",
                m_Ai[static_cast<std::size_t>(p)], j);
            return false;
        }
    }
    return false;
}

bool StepSystem::Compress(int n, int nz, const int* rows, const int* columns, const double* values)
{
    if (!BeginCompress(n, nz)) return false;
    return CompressTriplets(n, nz, rows, columns, values, nullptr);
}

bool StepSystem::Compress(int n, int nz, int* rows, int* columns, double* values, const TripletBlockRuns& runs)
{
    if (!BeginCompress(n, nz)) return false;
    if (runs.count == 0) return CompressTriplets(n, nz, rows, columns, values, nullptr);
    // A block run whose place and equations are those of the stored pattern's run has its
    // triplets where they were: the arrays are not read over its span.
    if (StoredPatternHolds(n, nz) && RunsMatch(runs) && ScatterWithRuns(nz, rows, columns, values, runs)) {
        if (CheckEntries()) return true;
        // The culprit is named by its triplet: the runs written out first.
        runs.Expand(rows, columns, values);
        return RefuseNonFinite(nz, rows, columns, values);
    }
    // Another pattern, or the runs elsewhere: the triplets in full, as written entry by entry.
    if (!RunsWithin(nz, runs)) return false;
    runs.Expand(rows, columns, values);
    return CompressTriplets(n, nz, rows, columns, values, &runs);
}

bool StepSystem::BeginCompress(int n, int& nz)
{
    m_Error.clear();
    m_Singular = false;
    m_Active = 0;
    if (nz < 0) nz = 0;
    if (n > 0) return true;
    m_Error = "The step's system has no equations: the model has no numbered nodes to solve for.\n";
    return false;
}

bool StepSystem::StoredPatternHolds(int n, int nz) const
{
    return m_PatternValid && n == m_N && static_cast<std::size_t>(nz) == m_TripletRows.size();
}

// While the pattern stands, the scatter and the comparison of every triplet's position with
// the stored pattern share one sweep (the comparison costs nothing beside the scatter's
// scattered stores; apart, it was a second sweep over the triplets). The stored targets are
// valid indices whatever the new positions are, so a changed pattern is only detected after
// the sweep, and the matrix is then built anew. `runs` (their triplets in the arrays) are kept
// for the next pass's comparison.
bool StepSystem::CompressTriplets(int n, int nz, const int* rows, const int* columns, const double* values,
                                  const TripletBlockRuns* runs)
{
    if (!StoredPatternHolds(n, nz) || !Scatter(nz, rows, columns, values)) {
        if (!BuildPattern(n, nz, rows, columns)) return false;
        Scatter(nz, rows, columns, values);
    }
    StoreRuns(runs);
    return CheckEntries() || RefuseNonFinite(nz, rows, columns, values);
}

// False, with Error() set, when a run does not lie within the nz triplets after the one before
// it, or names equations the list lacks (nothing the model writes).
bool StepSystem::RunsWithin(int nz, const TripletBlockRuns& runs)
{
    long long end = 0;
    for (std::size_t r = 0; r < runs.count; ++r) {
        const TripletBlockRun& run = runs.runs[r];
        const long long span = 4LL * run.nodes * run.nodes;
        if (run.first < end || run.nodes <= 0 || run.first + span > nz || run.equations < 0 ||
            static_cast<std::size_t>(run.equations) + static_cast<std::size_t>(run.nodes) > runs.equationCount) {
            m_Error = korvo::Format(
                "Block run %d of the step's matrix (triplets from %d, %d nodes) does not lie within its %d triplets "
                "after the run before it.\n",
                static_cast<int>(r), run.first, run.nodes, nz);
            return false;
        }
        end = run.first + span;
    }
    return true;
}

void StepSystem::StoreRuns(const TripletBlockRuns* runs)
{
    m_StoredRuns.clear();
    m_StoredRunEquations.clear();
    if (runs) {
        m_StoredRuns.assign(runs->runs, runs->runs + runs->count);
        m_StoredRunEquations.assign(runs->equations, runs->equations + runs->equationCount);
    }
    m_RunPairs.Plan(m_StoredRuns, m_StoredRunEquations.data(), m_Target.data());
}

bool StepSystem::RunsMatch(const TripletBlockRuns& runs) const
{
    if (runs.count != m_StoredRuns.size() || runs.equationCount != m_StoredRunEquations.size()) return false;
    for (std::size_t r = 0; r < runs.count; ++r) {
        const TripletBlockRun& a = runs.runs[r];
        const TripletBlockRun& b = m_StoredRuns[r];
        if (a.first != b.first || a.nodes != b.nodes || a.equations != b.equations) return false;
    }
    return runs.equationCount == 0 ||
           std::memcmp(runs.equations, m_StoredRunEquations.data(), runs.equationCount * sizeof(int)) == 0;
}

// The triplets added one by one, in triplet order, into a zeroed matrix (each entry's first
// triplet adds to zero); their values are checked on the sums. False when a triplet's position
// differs from the stored pattern's.
bool StepSystem::Scatter(int nz, const int* rows, const int* columns, const double* values)
{
    return ScatterWithRuns(nz, rows, columns, values, TripletBlockRuns{});
}

// Scatter with the runs' triplets taken from their blocks: the same sums in the same order (the
// triplets in triplet order), the positions of the triplets between the runs compared with the
// stored pattern (the runs' own were compared by RunsMatch).
bool StepSystem::ScatterWithRuns(int nz, const int* rows, const int* columns, const double* values,
                                 const TripletBlockRuns& runs)
{
    double* const ax = m_Ax.data();
    const std::uint32_t* const target = m_Target.data();
    const int* const storedRows = m_TripletRows.data();
    const int* const storedColumns = m_TripletColumns.data();
    unsigned differs = 0;
    int t = 0;
    const auto between = [&](int end) {
        for (; t < end; ++t) {
            differs |= static_cast<unsigned>(rows[t] ^ storedRows[t]) |
                       static_cast<unsigned>(columns[t] ^ storedColumns[t]);
            AddToEntry(ax, target[t], values[t]);
        }
    };
    const bool planned = m_RunPairs.Count() == runs.count && korvo::Tuned(korvo::TunedPath::PairScatter);
    for (std::size_t r = 0; r < runs.count; ++r) {
        const TripletBlockRun& run = runs.runs[r];
        between(run.first);
        t = run.first + 4 * run.nodes * run.nodes;
        if (planned && m_RunPairs.Planned(r))
            m_RunPairs.Scatter(run, r, ax);
        else
            ScatterRunByTriplets(run, target + run.first, ax);
    }
    between(nz);
    return differs == 0;
}

bool StepSystem::FitsInMemory(const char* solver, double bytes)
{
    m_EstimatedBytes = bytes;
    const double available = g_AvailableMemory.load()();
    if (!(bytes > available)) return true;
    m_Error = korvo::Format(
        "The step's system (%d equations, %lld matrix entries) needs an estimated %.2f GB of memory for %s's "
        "factorisation, more than the %.2f GB this machine has available: the model is too large for this "
        "machine. Close other programs, or run it on a machine with more memory.\n",
        m_N, static_cast<long long>(m_Ai.size()), bytes / 1e9, solver, available / 1e9);
    return false;
}

void StepSystem::SingularFailure(const char* solver, const std::string& detail)
{
    m_Singular = true;
    m_Error = korvo::Format("%s's factorisation of the step's system (%d equations) failed: %s%s.\n", solver, m_N,
                            kSingularCause, detail.c_str());
}

bool StepSystem::UseSymmetric()
{
    switch (m_Factorisation) {
    case Factorisation::GeneralLU: return false;
    case Factorisation::SymmetricLDLT: return true;
    case Factorisation::Automatic: break;
    }
    return m_Symmetric;
}

bool StepSystem::Factorize()
{
    m_Error.clear();
    m_Singular = false;
    m_NullPivots.clear();
    m_Active = 0;
    if (!m_PatternValid) {
        m_Error = "No matrix was compressed before the factorisation of the step's system.\n";
        return false;
    }
    SetBlasThreads();
    KeepHeapBetweenSteps();
    if (!UseSymmetric()) return FactorizeGeneral();
    if (!m_Symmetric) {
        m_Error = korvo::Format(
            "The step's system was to be factorised as symmetric, but its matrix is not (entries differ from their "
            "mirrors by up to %.3g of their size).\n",
            m_Asymmetry);
        return false;
    }
    return FactorizeSymmetric();
}

// Hands MUMPS the kept working array, grown to the analysis's estimate when it is smaller.
bool StepSystem::ProvideWorkspace(Mumps& mu)
{
    // Sizes past the 32-bit count are given in millions of entries.
    constexpr double kLargest = 2147483647.0;
    double entries = std::ceil(mu.workspaceNeed);
    if (entries > kLargest) entries = std::ceil(entries / 1e6) * 1e6;
    if (static_cast<double>(mu.workspace.size()) < entries) {
        try {
            mu.workspace.clear();
            mu.workspace.shrink_to_fit();
            mu.workspace.resize(static_cast<std::size_t>(entries));
        } catch (const std::bad_alloc&) {
            m_Error = korvo::Format(
                "MUMPS's factorisation of the step's system (%d equations) needs %.2f GB of working memory, which "
                "this machine could not give: the model is too large for this machine.\n",
                m_N, entries * 8.0 / 1e9);
            return false;
        }
    }
    const double size = static_cast<double>(mu.workspace.size());
    mu.id.wk_user = mu.workspace.data();
    mu.id.lwk_user = size > kLargest ? -static_cast<int>(size / 1e6) : static_cast<int>(size);
    return true;
}

bool StepSystem::FactorizeSymmetric()
{
    Mumps& mu = *m_Mumps;
    DMUMPS_STRUC_C& id = mu.id;
    if (!mu.initialised) {
        id.sym = 2;   // symmetric, not necessarily positive definite: the constraint rows have zero diagonals
        id.par = 1;
        id.comm_fortran = -987654;   // the sequential library's only communicator
        id.job = -1;
        dmumps_c(&id);
        if (mu.Info(1) < 0) {
            m_Error = korvo::Format("MUMPS could not start (status %d: %s).\n", mu.Info(1), MumpsStatusText(mu.Info(1)));
            return false;
        }
        mu.initialised = true;
    }
    // No output of its own: every status is read and reported here.
    mu.SetIcntl(1, -1);
    mu.SetIcntl(2, -1);
    mu.SetIcntl(3, -1);
    mu.SetIcntl(4, 0);
    mu.SetIcntl(5, 0);    // assembled matrix
    mu.SetIcntl(18, 0);   // held in one place
    mu.SetIcntl(20, 0);   // dense right-hand side
    mu.SetIcntl(21, 0);   // solution in one place
    mu.SetIcntl(6, 0);    // no matching: the analysis reads the pattern alone
    mu.SetIcntl(12, 1);
    mu.SetIcntl(24, 1);   // zero pivots are detected and reported instead of factored through
    id.cntl[2] = kNullPivotThreshold;
    id.n = m_N;
    id.nnz = static_cast<MUMPS_INT8>(mu.irn.size());
    id.irn = mu.irn.data();
    id.jcn = mu.jcn.data();

    if (!mu.analysed) {
        mu.SetIcntl(28, 1);   // sequential analysis
        mu.workspacePercent = 30;
        mu.SetIcntl(14, mu.workspacePercent);
        switch (m_Ordering) {
        case Ordering::Metis: {
            // Nested dissection by METIS on the graph of the matrix (the lower triangle's
            // off-diagonal entries, both ways), handed to MUMPS as the pivot order.
            const auto N = static_cast<std::size_t>(m_N);
            std::vector<idx_t> xadj(N + 1, 0);
            for (std::size_t k = 0; k < mu.irn.size(); ++k) {
                if (mu.irn[k] == mu.jcn[k]) continue;
                ++xadj[static_cast<std::size_t>(mu.irn[k])];
                ++xadj[static_cast<std::size_t>(mu.jcn[k])];
            }
            for (std::size_t i = 0; i < N; ++i) xadj[i + 1] += xadj[i];
            std::vector<idx_t> adjncy(static_cast<std::size_t>(xadj[N])), fill(xadj.begin(), xadj.end() - 1);
            for (std::size_t k = 0; k < mu.irn.size(); ++k) {
                const int r = mu.irn[k] - 1, c = mu.jcn[k] - 1;
                if (r == c) continue;
                adjncy[static_cast<std::size_t>(fill[static_cast<std::size_t>(r)]++)] = c;
                adjncy[static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++)] = r;
            }
            idx_t nv = m_N;
            idx_t options[METIS_NOPTIONS];
            METIS_SetDefaultOptions(options);
            std::vector<idx_t> perm(N), iperm(N);
            const int status = METIS_NodeND(&nv, xadj.data(), adjncy.data(), nullptr, options, perm.data(), iperm.data());
            if (status != METIS_OK) {
                m_Error = korvo::Format("METIS could not order the step's system (%d equations; status %d%s).\n", m_N,
                                        status, status == METIS_ERROR_MEMORY ? ": out of memory" : "");
                return false;
            }
            mu.perm.resize(N);
            for (std::size_t i = 0; i < N; ++i) mu.perm[i] = static_cast<int>(iperm[i]) + 1;
            id.perm_in = mu.perm.data();
            mu.SetIcntl(7, 1);
            break;
        }
        case Ordering::Amd: mu.SetIcntl(7, 0); break;
        case Ordering::Amf: mu.SetIcntl(7, 2); break;
        case Ordering::Scotch: mu.SetIcntl(7, 3); break;
        case Ordering::Pord: mu.SetIcntl(7, 4); break;
        case Ordering::Qamd: mu.SetIcntl(7, 6); break;
        }
        // The pattern alone, as ones: the analysis then depends on nothing that changes while
        // it is reused.
        std::vector<double> ones(mu.irn.size(), 1.0);
        id.a = ones.data();
        id.job = 1;
        dmumps_c(&id);
        ++m_SymbolicCount;
        if (mu.Info(1) < 0) {
            m_Error = korvo::Format(
                "MUMPS's analysis of the step's system (%d equations, %lld entries) failed (status %d: %s).\n", m_N,
                static_cast<long long>(id.nnz), mu.Info(1), MumpsStatusText(mu.Info(1)));
            return false;
        }
        mu.analysed = true;
        mu.fits = false;
        // INFO(8): entries of the main working array, the relaxation of ICNTL(14) included
        // (negative: in millions).
        mu.workspaceNeed = mu.Info(8) < 0 ? -1e6 * mu.Info(8) : static_cast<double>(mu.Info(8));
    }
    // INFOG(17): the analysis's estimate, in millions of bytes, of everything the
    // factorisation holds; INFOG(3) and INFOG(4) the real and integer entries of the factors
    // (negative: in millions), which count alone for a small system. Checked until a
    // factorisation of this analysis has succeeded: from then on its memory is held from step
    // to step (the working array is kept), and asking the system at every step what is
    // available cost a hundredth of a small tissue's step.
    if (!mu.fits) {
        const auto entries = [](int v) { return v < 0 ? -1e6 * v : static_cast<double>(v); };
        const double need = std::max(static_cast<double>(mu.Infog(17)) * 1e6,
                                     8.0 * entries(mu.Infog(3)) + 4.0 * entries(mu.Infog(4)));
        if (!FitsInMemory("MUMPS", need)) return false;
    }

    id.a = mu.a.data();   // the lower triangle, copied by the compression
    // Delayed pivots can outgrow the analysis's estimate of the working space: grow it and
    // factorise again.
    for (int attempt = 0;; ++attempt) {
        mu.SetIcntl(14, mu.workspacePercent);
        if (!ProvideWorkspace(mu)) return false;
        id.job = 2;
        dmumps_c(&id);
        ++m_NumericCount;
        if (!MumpsWorkspaceTooSmall(mu.Info(1)) || attempt >= 4) break;
        mu.workspacePercent *= 2;
        mu.workspaceNeed *= 2.0;
    }
    const int status = mu.Info(1);
    if (status == -10) {
        SingularFailure("MUMPS", "");
        return false;
    }
    if (status < 0) {
        std::string detail;
        if (status == -13 || status == -5 || status == -7)
            detail = korvo::Format(" of %.2f GB", (mu.Info(2) < 0 ? -1e6 * mu.Info(2) : 8.0 * mu.Info(2)) / 1e9);
        m_Error = korvo::Format("MUMPS's factorisation of the step's system (%d equations) failed (status %d: %s%s).\n",
                                m_N, status, MumpsStatusText(status), detail.c_str());
        return false;
    }
    const int nullPivots = mu.Infog(28);
    if (nullPivots > 0) {
        std::string where;
        if (id.pivnul_list) {
            for (int k = 0; k < nullPivots; ++k) m_NullPivots.push_back(id.pivnul_list[k] - 1);
            std::sort(m_NullPivots.begin(), m_NullPivots.end());
        }
        SingularFailure("MUMPS", korvo::Format(" (%d zero pivot%s)", nullPivots, nullPivots == 1 ? "" : "s"));
        return false;
    }
    mu.fits = true;
    const int factorEntries = mu.Infog(29);
    m_FactorEntries = factorEntries < 0 ? -1e6 * factorEntries : static_cast<double>(factorEntries);
    m_Active = 1;
    m_LastSolver = 1;
    return true;
}

bool StepSystem::FactorizeGeneral()
{
    Umfpack& um = *m_Umfpack;
    um.FreeNumeric();
    if (um.ap.empty()) {
        um.ap.assign(m_Ap.begin(), m_Ap.end());
        um.ai.assign(m_Ai.begin(), m_Ai.end());
    }
    double control[UMFPACK_CONTROL];
    umfpack_dl_defaults(control);
    double info[UMFPACK_INFO];
    if (!um.symbolic) {
        // The pattern alone, as ones: the analysis then depends on nothing that changes while it
        // is reused. (Without values UMFPACK would count no entry on the diagonal and choose its
        // unsymmetric strategy, which factors these symmetric-pattern systems more slowly.)
        const std::vector<double> ones(m_Ai.size(), 1.0);
        const SsLong status = umfpack_dl_symbolic(m_N, m_N, um.ap.data(), um.ai.data(), ones.data(), &um.symbolic,
                                                  control, info);
        ++m_SymbolicCount;
        if (status != UMFPACK_OK) {
            um.symbolic = nullptr;
            m_Error = korvo::Format(
                "UMFPACK's symbolic analysis of the step's system (%d equations, %lld entries) failed (status %d: "
                "%s).\n",
                m_N, static_cast<long long>(m_Ai.size()), static_cast<int>(status),
                UmfpackStatusText(static_cast<int>(status)));
            return false;
        }
        // An upper bound, often many times what the factorisation takes (the pivots it will
        // choose are not known yet): it is reported with a failure, never used to refuse.
        m_EstimatedBytes = info[UMFPACK_PEAK_MEMORY_ESTIMATE] * info[UMFPACK_SIZE_OF_UNIT];
    }
    const SsLong status64 = umfpack_dl_numeric(um.ap.data(), um.ai.data(), m_Ax.data(), um.symbolic, &um.numeric,
                                               control, info);
    const int status = static_cast<int>(status64);
    const double rcond = info[UMFPACK_RCOND];
    ++m_NumericCount;
    if (status == UMFPACK_WARNING_singular_matrix) {
        um.FreeNumeric();
        SingularFailure("UMFPACK", "");
        return false;
    }
    // Rounding leaves a pivot of about 1e-16 of the largest where a free body makes the matrix
    // singular; a ratio of pivots (of the row-scaled matrix) that small is singular in practice:
    // its solution would be noise of any size.
    if (status >= 0 && !(rcond >= kSingularPivotRatio)) {
        um.FreeNumeric();
        SingularFailure("UMFPACK", korvo::Format(" (pivot ratio %.3g)", rcond));
        return false;
    }
    if (status == UMFPACK_ERROR_out_of_memory) {
        um.FreeNumeric();
        m_Error = korvo::Format(
            "UMFPACK's factorisation of the step's system (%d equations, %lld matrix entries) ran out of memory (its "
            "analysis put the need at up to %.2f GB; this machine has %.2f GB available): the model is too large "
            "for this machine.\n",
            m_N, static_cast<long long>(m_Ai.size()), m_EstimatedBytes / 1e9, g_AvailableMemory.load()() / 1e9);
        return false;
    }
    if (status < 0) {
        um.FreeNumeric();
        m_Error = korvo::Format("UMFPACK's factorisation of the step's system (%d equations) failed (status %d: %s).\n",
                                m_N, status, UmfpackStatusText(status));
        return false;
    }
    // Determinant underflow or overflow: the factors are valid, the solve goes on.
    m_FactorEntries = info[UMFPACK_LNZ] + info[UMFPACK_UNZ];
    m_Active = 2;
    m_LastSolver = 2;
    return true;
}

bool StepSystem::Solve(const double* rhs, double* x)
{
    m_Error.clear();
    if (m_Active == 0) {
        m_Error = "The step's system was not factorised before the solve.\n";
        return false;
    }
    if (!(m_Active == 1 ? SolveSymmetric(rhs, x) : SolveGeneral(rhs, x))) return false;
    for (int i = 0; i < m_N; ++i) {
        if (!std::isfinite(x[i])) {
            m_Error = korvo::Format(
                "The solution of the step's system is not a finite number at equation %d: the stiffness matrix is "
                "nearly singular (a cell with no fixed node, a zero-stiffness material or redundant constraints) or "
                "a load is not finite.\n",
                i);
            return false;
        }
    }
    return true;
}

bool StepSystem::SolveSymmetric(const double* rhs, double* x)
{
    Mumps& mu = *m_Mumps;
    std::copy(rhs, rhs + m_N, x);   // MUMPS overwrites the right-hand side with the solution
    mu.id.rhs = x;
    mu.id.nrhs = 1;
    mu.id.lrhs = m_N;
    mu.id.job = 3;
    dmumps_c(&mu.id);
    if (mu.Info(1) < 0) {
        m_Error = korvo::Format("MUMPS's solve of the step's system (%d equations) failed (status %d: %s).\n", m_N,
                                mu.Info(1), MumpsStatusText(mu.Info(1)));
        return false;
    }
    return true;
}

bool StepSystem::SolveGeneral(const double* rhs, double* x)
{
    Umfpack& um = *m_Umfpack;
    double control[UMFPACK_CONTROL];
    umfpack_dl_defaults(control);
    const int status = static_cast<int>(
        umfpack_dl_solve(UMFPACK_A, um.ap.data(), um.ai.data(), m_Ax.data(), x, rhs, um.numeric, control, nullptr));
    if (status == UMFPACK_WARNING_singular_matrix) {
        m_Singular = true;
        m_Error = korvo::Format("UMFPACK's solve of the step's system (%d equations) failed: %s.\n", m_N, kSingularCause);
        return false;
    }
    if (status < 0) {
        m_Error = korvo::Format("UMFPACK's solve of the step's system (%d equations) failed (status %d: %s).\n", m_N,
                                status, UmfpackStatusText(status));
        return false;
    }
    return true;
}

bool StepSystem::SolveTriplets(int n, int nz, const int* rows, const int* columns, const double* values,
                               const double* rhs, double* x, double& residual)
{
    if (!Compress(n, nz, rows, columns, values)) return false;
    return FactorizeAndSolve(rhs, x, residual);
}

bool StepSystem::SolveTriplets(int n, int nz, int* rows, int* columns, double* values, const double* rhs, double* x,
                               double& residual, const TripletBlockRuns& runs)
{
    if (!Compress(n, nz, rows, columns, values, runs)) return false;
    return FactorizeAndSolve(rhs, x, residual);
}

bool StepSystem::FactorizeAndSolve(const double* rhs, double* x, double& residual)
{
    if (!Factorize() || !Solve(rhs, x)) return false;
    residual = Residual(x, rhs);
    return true;
}

double StepSystem::Residual(const double* x, const double* rhs)
{
    return ComputeSparseResidual(m_N, m_Ap.data(), m_Ai.data(), m_Ax.data(), x, rhs, false, m_ResidualRows);
}
