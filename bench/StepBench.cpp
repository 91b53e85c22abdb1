// Whole solve passes of the driver on honeycombs of 1,000, 10,000 and 100,000 Cell2D cells,
// held along their bottom row and pulled at their top row, each plain and with an area
// constraint on every cell but one corner cell: counting, assembly, conditions, right-hand
// side, the solve (analysis reused, numeric factorisation redone), node update and forces.
//
// For each tissue the summary prints the median processor time of a step (and its parts),
// the factorisation and solve alone (analysis reused) on the same matrix with each solver,
// MUMPS's LDL^T (timed between the steps, so that a change of the machine's load weighs on
// both alike; the step-by-step ratios are printed too) and UMFPACK's LU (after the steps),
// each timed pass following an untimed one of its own kind (a run's step follows a step),
// the ratio of the step to the fastest of them, the factor
// entries and the peak memory of the process that ran the tissue (each tissue runs in a
// process of its own, so the peaks do not mix; the peak of the steps alone is printed too).
// Goals: a step within 1.2 times the fastest solver alone at every size, the constrained
// 100,000-cell tissue solved, a step of at most 4 s at 100,000 cells on one thread, and a
// first step (which sizes every array and makes the analysis) within MUMPS's own analysis
// plus two ordinary steps (printed beside them).
//
//   bench_StepBench [--sizes=1000,10000] [--plain | --area] [--orderings] [--steps-only]
//                   [--repeats=N] [--fingerprint] [--compare=PATH] [google benchmark flags]
//
// --steps-only times the steps alone (and their parts), for a profiler; --repeats sets how many
// steps follow the first (by default 30, 5 and 3 by size: a 1,000-cell step takes a few
// milliseconds, and its median needs more of them to stand above the machine's noise), so that
// a profile is not dominated by the first step's analysis.
// --fingerprint prints, for every step of each tissue (and of a jittered copy whose cells grow),
// hashes of the matrix entries in the order the step wrote them, the right-hand side, the
// solution, the forces and the node positions: a change meant only for speed must leave them
// identical (compare the output before and after it).
// --compare=PATH measures what one of the step's hand-tuned paths gains ("scatter" or
// "prefetch"; KORVO_PLAIN_PATHS names them too): its steps alternate
// between the tuned path and its plain code, in one process on one tissue, so that a change of
// the machine's load weighs on both alike; it prints each one's median step and parts, and the
// median over the pairs of steps of plain over tuned (above 1: the tuned path gains).
// The summary also prints the heap allocations (operator new, which this program replaces to
// count them) of a timed step's system and solve, and of a whole step of a run of the same
// tissue (Model::Run, checks and cell behaviour included): goal under 100 at 1,000 cells.
// --orderings compares, on the same matrices, the fill-reducing orderings of the symmetric
// factorisation (METIS, AMD, AMF, QAMD, SCOTCH, PORD): factor entries, analysis time and
// factorisation-and-solve time. BLAS threads follow the engine's choice (one) unless
// OPENBLAS_NUM_THREADS is set.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "bench/StepSystemPass.h"
#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/elements/ElementControl.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/TunedPaths.h"
#include "tests/engine/Cell2DFixtures.h"

// Every allocation of the program's C++ code through operator new, counted (the solvers'
// own C and Fortran allocations are not: the engine does not choose them). Relaxed: only the
// step's thread allocates while a step is counted.
std::atomic<long long> g_Allocations{0};

void* operator new(std::size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// The matching releases (GCC cannot see through the replaced new that they match).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Processor time of the calling thread: the whole step, MUMPS and UMFPACK with one BLAS
// thread run on it, and unlike the wall clock it does not count the time other programs of a
// shared machine take. (With OPENBLAS_NUM_THREADS above 1 the BLAS threads' time is missing:
// read the wall-clock column then.)
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
};
double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Seconds(Clock::time_point from) { return Clock::now() - from; }

struct Tissue {
    std::unique_ptr<CMekonData> model;
    std::unique_ptr<Model> run;
};

// rows x columns hexagons; the bottom row's nodes held, the top row's nodes pulled upwards.
// Constrained: every cell keeps its area through a constraint equation, but the first cell
// (a corner of the bottom row), which is left free of it.
Tissue MakeTissue(int cells, bool constrained)
{
    Tissue t;
    t.model = std::make_unique<CMekonData>();
    CMekonData& m = *t.model;
    const int columns = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cells))));
    cell2dtest::BuildHoneycomb(m, columns, cells / columns);
    m.m_Controls.m_StepSize = 0.1;
    if (constrained) cell2dtest::ConstrainAreasButFirst(m);
    cell2dtest::HoldBottomPullTop(m, 0.01);
    t.run = std::make_unique<Model>(t.model.get());
    t.run->NumberNodes();
    return t;
}

// Processor seconds of the parts of the last step: assembly (counting to right-hand side),
// solve (compression, symmetry pass, factorisation, solve, residual), and the rest.
struct StepParts {
    double assembly = 0.0, solve = 0.0, rest = 0.0;
};
StepParts g_Parts;

// One solve pass as the run loop makes it; false when an operation refused.
bool Step(Tissue& t)
{
    Model& run = *t.run;
    CMekonData& m = *t.model;
    const double start = Clock::now();
    m.m_CurrentStep = m.GetTimeStep();
    if (!benchsupport::AssembleStepSystem(run)) return false;
    const double assembled = Clock::now();
    if (!run.SolveStep()) return false;
    const double solved = Clock::now();
    g_Parts.assembly = assembled - start;
    g_Parts.solve = solved - assembled;
    for (std::size_t k = 0; k < m.m_Coordinates.size(); ++k) m.m_Coordinates[k] += m.m_StepDisplacements[k];
    run.UpdateNodeCoordinates();
    if (!run.ComputeForces(m.m_Controls.m_ActiveStep)) return false;
    run.DeleteElementConstraints();
    m.m_FirstStep = false;
    ++m.m_Controls.m_ActiveStep;
    g_Parts.rest = Clock::now() - solved;
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The compressed matrix of the last pass as triplets, one per entry.
struct Triplets {
    int n = 0;
    std::vector<int> rows, columns;
    std::vector<double> values;
};

Triplets FromCompressed(const StepSystem& s)
{
    Triplets t;
    t.n = s.Size();
    for (int j = 0; j < t.n; ++j) {
        for (int p = s.ColumnStarts()[static_cast<std::size_t>(j)]; p < s.ColumnStarts()[static_cast<std::size_t>(j) + 1];
             ++p) {
            t.rows.push_back(s.RowIndices()[static_cast<std::size_t>(p)]);
            t.columns.push_back(j);
            t.values.push_back(s.Values()[static_cast<std::size_t>(p)]);
        }
    }
    return t;
}

struct Alone {
    double analysis = 0.0;   // analysis, factorisation and solve (s)
    double numeric = 0.0;    // factorisation and solve with the analysis reused (s)
    double factorEntries = 0.0;
    bool ok = false;
    std::string error;
};

// One solver on the matrix alone: the first pass analyses, the next `repeats` reuse it.
Alone SolverAlone(const Triplets& t, const std::vector<double>& rhs, StepSystem::Factorisation f,
                  StepSystem::Ordering o, int repeats)
{
    Alone a;
    StepSystem s;
    s.SetFactorisation(f);
    s.SetOrdering(o);
    std::vector<double> x(static_cast<std::size_t>(t.n));
    const int nz = static_cast<int>(t.rows.size());
    if (!s.Compress(t.n, nz, t.rows.data(), t.columns.data(), t.values.data())) {
        a.error = s.Error();
        return a;
    }
    auto start = Clock::now();
    if (!s.Factorize() || !s.Solve(rhs.data(), x.data())) {
        a.error = s.Error();
        return a;
    }
    a.analysis = Seconds(start);
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        start = Clock::now();
        if (!s.Factorize() || !s.Solve(rhs.data(), x.data())) {
            a.error = s.Error();
            return a;
        }
        times.push_back(Seconds(start));
    }
    a.numeric = Median(times);
    a.factorEntries = s.FactorEntries();
    a.ok = true;
    return a;
}

const char* OrderingName(StepSystem::Ordering o)
{
    switch (o) {
    case StepSystem::Ordering::Metis: return "METIS";
    case StepSystem::Ordering::Amd: return "AMD";
    case StepSystem::Ordering::Amf: return "AMF";
    case StepSystem::Ordering::Qamd: return "QAMD";
    case StepSystem::Ordering::Scotch: return "SCOTCH";
    case StepSystem::Ordering::Pord: return "PORD";
    }
    return "?";
}

// FNV-1a over the bytes of a range.
std::uint64_t Fnv(const void* data, std::size_t bytes, std::uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < bytes; ++k) h = (h ^ p[k]) * 1099511628211ull;
    return h;
}
template <class T, class A>
std::uint64_t FnvOf(const std::vector<T, A>& v, std::size_t count)
{
    return Fnv(v.data(), std::min(count, v.size()) * sizeof(T));
}

// The jittered copy: every node moved by a fixed pseudo-random amount, every cell growing at a
// rate of its own, so that neither symmetry nor equal cells hide a change of summation order.
void Jitter(Tissue& t)
{
    CMekonData& m = *t.model;
    unsigned state = 12345u;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xffff) / 65536.0 - 0.5;
    };
    for (auto& [id, node] : m.m_Nodes) {
        node->m_Current[0] += 0.2 * next();
        node->m_Current[1] += 0.2 * next();
    }
    for (auto& [id, element] : m.m_Elements) element->m_GrowthRate = 0.05 * next();
}

void Fingerprint(int cells, bool constrained, bool jittered)
{
    Tissue t = MakeTissue(cells, constrained);
    if (jittered) Jitter(t);
    CMekonData& m = *t.model;
    for (int step = 0; step < 6; ++step) {
        if (!Step(t)) {
            std::printf("%d %s%s step %d failed: %s", cells, constrained ? "area" : "plain", jittered ? " jittered" : "",
                        step, t.run->StopReason().c_str());
            return;
        }
        const auto nz = static_cast<std::size_t>(m.m_StiffnessEntries);
        const std::size_t n = static_cast<std::size_t>(m.m_TotalDofs + m.m_ConstraintEquations);
        m.ExpandBlockRuns();   // the cells' drags as the entries they stand for
        std::vector<double> positions;
        for (auto& [id, node] : m.m_Nodes) positions.insert(positions.end(), node->m_Current, node->m_Current + 3);
        std::printf("%d %s%s step %d: entries %zu rows %016llx columns %016llx values %016llx rhs %016llx "
                    "solution %016llx elastic %016llx viscous %016llx tonus %016llx positions %016llx\n",
                    cells, constrained ? "area" : "plain", jittered ? " jittered" : "", step, nz,
                    static_cast<unsigned long long>(FnvOf(m.m_TripletRows, nz)),
                    static_cast<unsigned long long>(FnvOf(m.m_TripletCols, nz)),
                    static_cast<unsigned long long>(FnvOf(m.m_TripletValues, nz)),
                    static_cast<unsigned long long>(FnvOf(m.m_RightHandSide, n)),
                    static_cast<unsigned long long>(FnvOf(m.m_Solution, n)),
                    static_cast<unsigned long long>(FnvOf(m.m_ElasticForces, m.m_ElasticForces.size())),
                    static_cast<unsigned long long>(FnvOf(m.m_ViscousForces, m.m_ViscousForces.size())),
                    static_cast<unsigned long long>(FnvOf(m.m_TonusForces, m.m_TonusForces.size())),
                    static_cast<unsigned long long>(FnvOf(positions, positions.size())));
    }
    std::fflush(stdout);
}

// The allocation count at the end of each step of a run (the progress callback's call).
void MarkStep(int, int, double, void* user) { static_cast<std::vector<long long>*>(user)->push_back(g_Allocations.load()); }

// Heap allocations of each whole step of a run of the tissue (Model::Run: the system and its
// solve, the checks and cell behaviour after it), from its third step to the one before the
// last (the first and the last write the run's files);
// empty when the run failed. The run's files go to a folder of its own, removed after it.
std::vector<double> RunStepAllocations(int cells, bool constrained, int steps)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path() / ("korvo-stepbench-" + std::to_string(getpid()));
    fs::create_directories(dir, ec);
    const fs::path home = fs::current_path(ec);
    fs::current_path(dir, ec);
    std::vector<double> perStep;
    {
        Tissue t = MakeTissue(cells, constrained);
        t.model->m_FileName = (dir / "tissue.mdl").string();
        t.model->m_Controls.m_NumberSteps = steps;
        t.model->m_Controls.m_OutputEvery = steps + 1;   // the first and the last step write their files
        std::vector<long long> marks;
        marks.reserve(static_cast<std::size_t>(steps) + 1);
        t.run->SetProgressCallback(MarkStep, &marks);
        // The run's messages would bury the table: they go nowhere while it runs.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDOUT_FILENO);
            std::fclose(null);
        }
        const int ran = t.run->Run();
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
        // Not the last step, which writes the run's closing files.
        if (ran)
            for (std::size_t k = 2; k + 1 < marks.size(); ++k) perStep.push_back(static_cast<double>(marks[k] - marks[k - 1]));
    }
    fs::current_path(home, ec);
    fs::remove_all(dir, ec);
    return perStep;
}

// One tissue, in the process that calls it.
int g_Repeats = 0;   // steps timed after the first; 0: by size

void RunTissue(int cells, bool constrained, bool orderings, bool stepsOnly)
{
    const auto built = Clock::now();
    Tissue t = MakeTissue(cells, constrained);
    const double buildTime = Seconds(built);
    const auto first = Clock::now();
    if (!Step(t)) {   // the first pass sizes the arrays and makes the analysis
        std::printf("%8d %-5s the first step failed: %s", cells, constrained ? "area" : "plain",
                    t.run->StopReason().c_str());
        std::fflush(stdout);
        return;
    }
    const double firstStep = Seconds(first);
    const int repeats = g_Repeats > 0 ? g_Repeats : cells >= 100000 ? 3 : cells >= 10000 ? 5 : 30;
    std::vector<double> steps, walls, assembly, solve, rest, mumpsTimes, pairs, allocations, gaps, solveGaps;
    const StepSystem& system = t.run->GetStepSystem();
    // The steps alone set the peak memory of the steps: one untimed step before the solver
    // alone takes its own memory.
    if (!stepsOnly && !Step(t)) {
        std::printf("step failed: %s", t.run->StopReason().c_str());
        return;
    }
    const long stepsPeak = PeakMemoryKiB();
    // MUMPS alone on the matrix of that step, timed between the steps (its analysis made once,
    // each timed factorisation and solve after an untimed one, so that its data is as warm as
    // it can be): a machine whose load changes during the run slows both alike, and the
    // step-by-step ratio shows the spread.
    Triplets matrix;
    std::vector<double> rhs;
    StepSystem mumpsSystem;
    Alone mumps;
    std::vector<double> mumpsX;
    if (!stepsOnly) {
        matrix = FromCompressed(system);
        rhs.assign(t.model->m_RightHandSide.begin(), t.model->m_RightHandSide.begin() + system.Size());
        mumpsSystem.SetFactorisation(StepSystem::Factorisation::SymmetricLDLT);
        mumpsSystem.SetOrdering(StepSystem::Ordering::Metis);
        mumpsX.resize(static_cast<std::size_t>(matrix.n));
        const auto analysed = Clock::now();
        mumps.ok = mumpsSystem.Compress(matrix.n, static_cast<int>(matrix.rows.size()), matrix.rows.data(),
                                        matrix.columns.data(), matrix.values.data()) &&
                   mumpsSystem.Factorize() && mumpsSystem.Solve(rhs.data(), mumpsX.data());
        mumps.analysis = Seconds(analysed);
        if (!mumps.ok) mumps.error = mumpsSystem.Error();
    }
    for (int k = 0; k < repeats; ++k) {
        // In a run a step follows a step, with that step's data in the caches; here the solver
        // alone ran last, and a timed step right after it would start from the solver's data
        // (1,000 cells: about 0.3 ms more). An untimed step first, as MUMPS's untimed pass
        // before its timed one.
        if (!stepsOnly && !Step(t)) {
            std::printf("step failed: %s", t.run->StopReason().c_str());
            return;
        }
        const long long allocatedBefore = g_Allocations.load(std::memory_order_relaxed);
        const auto start = Clock::now();
        const double wall = WallNow();
        if (!Step(t)) {
            std::printf("step failed: %s", t.run->StopReason().c_str());
            return;
        }
        steps.push_back(Seconds(start));
        allocations.push_back(static_cast<double>(g_Allocations.load(std::memory_order_relaxed) - allocatedBefore));
        walls.push_back(WallNow() - wall);
        assembly.push_back(g_Parts.assembly);
        solve.push_back(g_Parts.solve);
        rest.push_back(g_Parts.rest);
        if (!mumps.ok) continue;
        for (int pass = 0; pass < 2 && mumps.ok; ++pass) {
            const auto from = Clock::now();
            mumps.ok = mumpsSystem.Factorize() && mumpsSystem.Solve(rhs.data(), mumpsX.data());
            if (pass == 1) mumpsTimes.push_back(Seconds(from));
        }
        if (!mumps.ok) mumps.error = mumpsSystem.Error();
        else {
            pairs.push_back(steps.back() / mumpsTimes.back());
            // The step calls MUMPS with the same settings on the same arrays, and its
            // factorisation and solve take as long inside the step as alone: what the step's
            // solve part spends beyond MUMPS alone is its own (compression, the check of the
            // entries, the residual, the copies of the solution).
            gaps.push_back(steps.back() - mumpsTimes.back());
            solveGaps.push_back(solve.back() - mumpsTimes.back());
        }
    }
    const double step = Median(steps);
    // Printed first, so that --steps-only shows it too.
    std::printf("%8d %-5s heap allocations of a step's system and solve: median %.0f, from %.0f to %.0f\n", cells,
                constrained ? "area" : "plain", Median(allocations),
                *std::min_element(allocations.begin(), allocations.end()),
                *std::max_element(allocations.begin(), allocations.end()));
    if (cells <= 10000) {
        const std::vector<double> run = RunStepAllocations(cells, constrained, 8);
        if (run.empty())
            std::printf("%8d %-5s heap allocations of a run's step: the run failed\n", cells, constrained ? "area" : "plain");
        else
            std::printf("%8d %-5s heap allocations of a run's whole step: median %.0f, from %.0f to %.0f "
                        "(goal at 1,000 cells: under 100)\n",
                        cells, constrained ? "area" : "plain", Median(run), *std::min_element(run.begin(), run.end()),
                        *std::max_element(run.begin(), run.end()));
    } else {
        std::printf("%8d %-5s heap allocations of a run's whole step: not counted above 10,000 cells\n", cells,
                    constrained ? "area" : "plain");
    }
    if (stepsOnly) {
        std::printf("%8d %-5s %8d equations, %s: step %.4f s (assembly %.4f s, solve %.4f s, after the solve %.4f s), "
                    "wall clock %.3f s\n",
                    cells, constrained ? "area" : "plain", system.Size(), system.LastSolverName(), step,
                    Median(assembly), Median(solve), Median(rest), Median(walls));
        return;
    }
    if (mumps.ok) {
        mumps.numeric = Median(mumpsTimes);
        mumps.factorEntries = mumpsSystem.FactorEntries();
    }
    const int solverRepeats = cells >= 100000 ? 2 : 5;
    const Alone umfpack =
        SolverAlone(matrix, rhs, StepSystem::Factorisation::GeneralLU, StepSystem::Ordering::Metis, solverRepeats);
    double fastest = 1e300;
    if (mumps.ok) fastest = std::min(fastest, mumps.numeric);
    if (umfpack.ok) fastest = std::min(fastest, umfpack.numeric);
    std::printf("%8d %-5s %8d %9lld %-7s %9.4f %9.4f %9.4f %9.2f %7.2f %7s %8.2f %8.2f %9.1f   (build %.1f s, "
                "first step %.2f s, asymmetry %.1e)\n"
                "                 step parts: assembly %.4f s, solve in the step %.4f s, after the solve %.4f s; "
                "wall clock of a step %.3f s; peak memory of the steps %.1f MiB\n"
                "                 step over MUMPS alone, step by step: median %.2f, from %.2f to %.2f\n"
                "                 step less MUMPS alone, step by step: median %.4f s, of which solve in the step less "
                "MUMPS alone (compression, check, residual) %.4f s\n",
                cells, constrained ? "area" : "plain", system.Size(), static_cast<long long>(system.RowIndices().size()),
                system.LastSolverName(), step, mumps.ok ? mumps.numeric : NAN, umfpack.ok ? umfpack.numeric : NAN,
                mumps.ok && umfpack.ok ? umfpack.numeric / mumps.numeric : NAN, step / fastest,
                step / fastest <= 1.2 ? "met" : "missed", mumps.factorEntries / 1e6, umfpack.factorEntries / 1e6,
                static_cast<double>(PeakMemoryKiB()) / 1024.0, buildTime, firstStep, system.Asymmetry(), Median(assembly),
                Median(solve), Median(rest), Median(walls), static_cast<double>(stepsPeak) / 1024.0,
                pairs.empty() ? NAN : Median(pairs), pairs.empty() ? NAN : *std::min_element(pairs.begin(), pairs.end()),
                pairs.empty() ? NAN : *std::max_element(pairs.begin(), pairs.end()), gaps.empty() ? NAN : Median(gaps),
                solveGaps.empty() ? NAN : Median(solveGaps));
    if (mumps.ok) {
        // MUMPS's own analysis: its first pass (compression, analysis, factorisation and solve)
        // less a pass that reuses the analysis. The first step also sizes every array.
        const double analysis = std::max(0.0, mumps.analysis - mumps.numeric);
        std::printf("                 first step %.3f s against MUMPS's analysis %.3f s and an ordinary step %.4f s: "
                    "goal first <= analysis + 2 steps (%.3f s) %s\n",
                    firstStep, analysis, step, analysis + 2.0 * step,
                    firstStep <= analysis + 2.0 * step ? "met" : "missed");
    }
    if (!mumps.ok) std::printf("         MUMPS alone failed: %s", mumps.error.c_str());
    if (!umfpack.ok) std::printf("         UMFPACK alone failed: %s", umfpack.error.c_str());
    if (orderings) {
        for (StepSystem::Ordering o : {StepSystem::Ordering::Metis, StepSystem::Ordering::Amd, StepSystem::Ordering::Amf,
                                       StepSystem::Ordering::Qamd, StepSystem::Ordering::Scotch,
                                       StepSystem::Ordering::Pord}) {
            const Alone a = SolverAlone(matrix, rhs, StepSystem::Factorisation::SymmetricLDLT, o, solverRepeats);
            if (a.ok)
                std::printf("           ordering %-7s factor entries %8.2f M, analysis+factor+solve %8.3f s, "
                            "factor+solve %8.3f s\n",
                            OrderingName(o), a.factorEntries / 1e6, a.analysis, a.numeric);
            else
                std::printf("           ordering %-7s failed: %s", OrderingName(o), a.error.c_str());
        }
    }
    std::fflush(stdout);
}

// The steps of one tissue alternating between `path` tuned and plain (see --compare).
int g_Compare = -1;   // the path compared, -1 none

void CompareTissue(int cells, bool constrained)
{
    const auto path = static_cast<korvo::TunedPath>(g_Compare);
    Tissue t = MakeTissue(cells, constrained);
    const int repeats = g_Repeats > 0 ? g_Repeats : cells >= 100000 ? 4 : cells >= 10000 ? 20 : 100;
    std::vector<double> steps[2], assembly[2], solve[2], rest[2], ratios;
    for (int k = -1; k < repeats; ++k) {
        double pair[2] = {0.0, 0.0};
        // Which one goes first alternates too: a step after a plain one and after a tuned one.
        for (int arm : {k & 1, 1 - (k & 1)}) {
            korvo::SetTuned(path, arm == 0);
            const auto start = Clock::now();
            if (!Step(t)) {
                std::printf("step failed: %s", t.run->StopReason().c_str());
                return;
            }
            pair[arm] = Seconds(start);
            if (k < 0) continue;   // the first pair sizes the arrays and makes the analysis
            steps[arm].push_back(pair[arm]);
            assembly[arm].push_back(g_Parts.assembly);
            solve[arm].push_back(g_Parts.solve);
            rest[arm].push_back(g_Parts.rest);
        }
        if (k >= 0) ratios.push_back(pair[1] / pair[0]);
    }
    korvo::SetTuned(path, true);
    for (int arm = 0; arm < 2; ++arm)
        std::printf("%8d %-5s %-8s %-5s step %.5f s (assembly %.5f s, solve %.5f s, after the solve %.5f s)\n", cells,
                    constrained ? "area" : "plain", korvo::TunedPathName(path), arm == 0 ? "tuned" : "plain",
                    Median(steps[arm]), Median(assembly[arm]), Median(solve[arm]), Median(rest[arm]));
    std::printf("%8d %-5s %-8s plain over tuned, pair by pair: median %.4f over %d pairs\n", cells,
                constrained ? "area" : "plain", korvo::TunedPathName(path), Median(ratios),
                static_cast<int>(ratios.size()));
    std::fflush(stdout);
}

void Summary(const std::vector<int>& sizes, const std::vector<bool>& kinds, bool orderings, bool stepsOnly)
{
    std::printf("Processor time of the step's thread per step against the factorisation and solve alone (analysis "
                "reused), seconds; factor entries in millions; peak memory of the tissue's process.\n");
    std::printf("%8s %-5s %8s %9s %-7s %9s %9s %9s %9s %7s %7s %8s %8s %9s\n", "cells", "kind", "eqs", "entries",
                "solver", "step", "MUMPS", "UMFPACK", "UMF/MUM", "step/", "goal", "MUMPS", "UMFPACK", "peak MiB");
    std::printf("%8s %-5s %8s %9s %-7s %9s %9s %9s %9s %7s %7s %8s %8s %9s\n", "", "", "", "", "", "", "alone",
                "alone", "", "fastest", "<=1.2", "factor", "factor", "");
    std::fflush(stdout);
    for (int cells : sizes) {
        for (bool constrained : kinds) {
            const pid_t child = fork();
            if (child == 0) {
                if (g_Compare >= 0)
                    CompareTissue(cells, constrained);
                else
                    RunTissue(cells, constrained, orderings, stepsOnly);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                std::printf("%8d %-5s the tissue's process ended abnormally (status %d)\n", cells,
                            constrained ? "area" : "plain", status);
        }
    }
}

void BM_Step(benchmark::State& state)
{
    Tissue t = MakeTissue(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (!Step(t)) state.SkipWithError(t.run->StopReason().c_str());
    for (auto _ : state)
        if (!Step(t)) state.SkipWithError(t.run->StopReason().c_str());
    state.counters["cells"] = static_cast<double>(t.model->m_Elements.size());
}
BENCHMARK(BM_Step)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    MessageLog::Instance()->SetCallback(nullptr, 0);
    std::vector<int> sizes = {1000, 10000, 100000};
    bool orderings = false, stepsOnly = false, fingerprint = false;
    std::vector<bool> kinds = {false, true};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 8; *p;) {
                char* end = nullptr;
                const long v = std::strtol(p, &end, 10);
                if (end == p) break;
                sizes.push_back(static_cast<int>(v));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strcmp(argv[i], "--orderings") == 0) {
            orderings = true;
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            kinds = {false};
        } else if (std::strcmp(argv[i], "--area") == 0) {
            kinds = {true};
        } else if (std::strncmp(argv[i], "--repeats=", 10) == 0) {
            g_Repeats = std::max(1, std::atoi(argv[i] + 10));
        } else if (std::strcmp(argv[i], "--fingerprint") == 0) {
            fingerprint = true;
        } else if (std::strncmp(argv[i], "--compare=", 10) == 0) {
            for (int k = 0; k < static_cast<int>(korvo::TunedPath::Count); ++k)
                if (std::strcmp(argv[i] + 10, korvo::TunedPathName(static_cast<korvo::TunedPath>(k))) == 0) g_Compare = k;
            if (g_Compare < 0) {
                std::fprintf(stderr, "bench_StepBench: %s names no tuned path (scatter, prefetch)\n",
                             argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--steps-only") == 0) {
            stepsOnly = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (fingerprint) {
        for (int cells : sizes)
            for (bool constrained : kinds)
                for (bool jittered : {false, true}) Fingerprint(cells, constrained, jittered);
        return 0;
    }
    Summary(sizes, kinds, orderings, stepsOnly);
    if (g_Compare >= 0) return 0;
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
