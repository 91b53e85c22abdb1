// Whole steps of the driver on 3D foams, blocks of the body-centred cubic foam (truncated
// octahedra) of 189, 559 and 1,241 Cell3D cells, each cell keeping its volume through a
// volume condition: every operation of an accepted step as the run loop makes it (geometry,
// counting, assembly, conditions, right-hand side, solve, node update, forces, the conditions'
// clean-up, the topology pass, the contact check), without the outputs.
//
// For each foam the summary prints the median processor time of a step (and its parts), the
// same solver alone on the step's own matrix (analysis reused, numeric factorisation and solve
// redone, timed between the steps so that a change of the machine's load weighs on both alike)
// and their ratio; goal: a step within 1.3 times the solver alone at every size. The part of
// the step outside the solver grows with the square of the foam when an operation scans a
// whole table per node or per cell: then the ratio grows with the size.
//
//   bench_FoamStepBench [--blocks=5,7,9] [--repeats=N] [--steps-only]
//
// --blocks gives the lattice sizes n (n^3 + (n-1)^3 cells); --steps-only runs the steps alone
// (for a profiler: valgrind --tool=callgrind bench_FoamStepBench --blocks=7 --steps-only).

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/FoamFiles.h"
#include "bench/StepSystemPass.h"
#include "engine/driver/Model.h"
#include "engine/driver/StepSystem.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "tests/engine/FoamFixtures.h"

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

struct Foam {
    std::unique_ptr<CMekonData> model;
    std::unique_ptr<Model> run;
};

Foam LoadFoam(int n, const std::filesystem::path& folder)
{
    Foam f;
    foamtest::FoamOptions options;
    options.steps = 1000;
    f.model = benchsupport::WriteAndLoadFoam(folder / ("foam-step-" + std::to_string(n) + ".txt"),
                                             foamtest::FoamText(foamtest::TruncatedOctahedronBlock(n, n, n, 5.0), options));
    if (!f.model) return f;
    f.model->m_HistoryRow = false;
    f.run = std::make_unique<Model>(f.model.get());
    f.run->NumberNodes();
    return f;
}

struct Parts {
    double assembly = 0.0, solve = 0.0, rest = 0.0;
};

// One accepted step of the run loop without its outputs; false when an operation refused.
bool Step(Foam& f, Parts& parts)
{
    Model& run = *f.run;
    CMekonData& m = *f.model;
    const double start = Now();
    m.m_StepScaleFactor = 1.0;
    m.m_CurrentStep = m.GetTimeStep();
    run.m_Renumber = false;
    if (!benchsupport::AssembleStepSystem(run)) return false;
    const double assembled = Now();
    if (!run.SolveStep()) return false;
    const double solved = Now();
    for (std::size_t k = 0; k < m.m_Coordinates.size() && k < m.m_StepDisplacements.size(); ++k)
        m.m_Coordinates[k] += m.m_StepDisplacements[k];
    if (!run.UpdateNodeCoordinates() || !run.ComputeForces(m.m_Controls.m_ActiveStep)) return false;
    run.DeleteElementConstraints();
    run.UpdateFrictionForces();
    if (run.ProcessTopologyChanges() == -1) return false;
    run.CheckBoundaryConditions();
    if (!run.RenumberIfNeeded() || !run.SetUFromNodeMap()) return false;
    m.m_FirstStep = false;
    bool outputFlag = false;
    run.CheckContacts(m.m_StepScaleFactor, outputFlag, false);
    ++m.m_Controls.m_ActiveStep;
    m.m_Controls.m_ActiveTime += m.m_CurrentStep;
    parts.assembly = assembled - start;
    parts.solve = solved - assembled;
    parts.rest = Now() - solved;
    return true;
}

void RunFoam(int n, int repeats, bool stepsOnly, const std::filesystem::path& folder)
{
    Foam f = LoadFoam(n, folder);
    if (!f.model) return;
    const int cells = static_cast<int>(f.model->m_Elements.size());
    Parts parts;
    const double first = Now();
    if (!Step(f, parts)) {
        std::printf("%6d cells: the first step failed: %s\n", cells, f.run->StopReason().c_str());
        return;
    }
    const double firstStep = Now() - first;
    if (!Step(f, parts)) {
        std::printf("%6d cells: a step failed: %s\n", cells, f.run->StopReason().c_str());
        return;
    }
    // The solver alone, on the matrix and right-hand side of that step, of the kind the step chose.
    const StepSystem& system = f.run->GetStepSystem();
    const int size = system.Size();
    std::vector<int> rows, columns;
    std::vector<double> values;
    for (int j = 0; j < size; ++j)
        for (int p = system.ColumnStarts()[static_cast<std::size_t>(j)];
             p < system.ColumnStarts()[static_cast<std::size_t>(j) + 1]; ++p) {
            rows.push_back(system.RowIndices()[static_cast<std::size_t>(p)]);
            columns.push_back(j);
            values.push_back(system.Values()[static_cast<std::size_t>(p)]);
        }
    const std::vector<double> rhs(f.model->m_RightHandSide.begin(), f.model->m_RightHandSide.begin() + size);
    std::vector<double> x(static_cast<std::size_t>(size));
    StepSystem alone;
    alone.SetFactorisation(system.IsSymmetric() ? StepSystem::Factorisation::SymmetricLDLT
                                                : StepSystem::Factorisation::GeneralLU);
    bool aloneOk = !stepsOnly && alone.Compress(size, static_cast<int>(rows.size()), rows.data(), columns.data(),
                                                values.data()) &&
                   alone.Factorize() && alone.Solve(rhs.data(), x.data());
    std::vector<double> steps, assembly, solve, rest, solver, ratios;
    for (int k = 0; k < repeats; ++k) {
        const double start = Now();
        if (!Step(f, parts)) {
            std::printf("%6d cells: a step failed: %s\n", cells, f.run->StopReason().c_str());
            return;
        }
        steps.push_back(Now() - start);
        assembly.push_back(parts.assembly);
        solve.push_back(parts.solve);
        rest.push_back(parts.rest);
        if (!aloneOk) continue;
        for (int pass = 0; pass < 2 && aloneOk; ++pass) {   // an untimed pass first, as a step follows a step
            const double from = Now();
            aloneOk = alone.Factorize() && alone.Solve(rhs.data(), x.data());
            if (pass == 1) solver.push_back(Now() - from);
        }
        if (aloneOk) ratios.push_back(steps.back() / solver.back());
    }
    const double step = Median(steps), mumps = Median(solver);
    std::printf("%6d %8d %-7s %9.4f %9.4f %7.2f %7s   (first step %.3f s; assembly %.4f s, solve in the step %.4f s, "
                "after the solve %.4f s; step over the solver step by step from %.2f to %.2f)\n",
                cells, size, system.LastSolverName(), step, stepsOnly ? NAN : mumps, stepsOnly ? NAN : step / mumps,
                stepsOnly ? "-" : step / mumps <= 1.3 ? "met" : "missed", firstStep, Median(assembly), Median(solve),
                Median(rest), ratios.empty() ? NAN : *std::min_element(ratios.begin(), ratios.end()),
                ratios.empty() ? NAN : *std::max_element(ratios.begin(), ratios.end()));
    if (!stepsOnly && !aloneOk) std::printf("       the solver alone failed: %s", alone.Error().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    MessageLog::Instance()->SetCallback([](std::string, std::int32_t) {}, 0);   // the engine's messages kept out of the table
    std::vector<int> blocks = {5, 7, 9};
    int repeats = 0;
    bool stepsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--blocks=", 9) == 0) {
            blocks = benchsupport::ParseBlockList(argv[i] + 9);
        } else if (std::strncmp(argv[i], "--repeats=", 10) == 0) {
            repeats = std::max(1, std::atoi(argv[i] + 10));
        } else if (std::strcmp(argv[i], "--steps-only") == 0) {
            stepsOnly = true;
        } else {
            std::fprintf(stderr, "usage: bench_FoamStepBench [--blocks=5,7,9] [--repeats=N] [--steps-only]\n");
            return 2;
        }
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvo-foam-step-bench";
    std::filesystem::create_directories(folder);
    std::printf("Processor time per step of a 3D foam with a volume condition on every cell, against the step's "
                "solver alone (analysis reused), seconds; goal: step / solver <= 1.3.\n");
    std::printf("%6s %8s %-7s %9s %9s %7s %7s\n", "cells", "eqs", "solver", "step", "solver", "ratio", "goal");
    std::fflush(stdout);
    for (int n : blocks) RunFoam(n, repeats > 0 ? repeats : n >= 9 ? 5 : 10, stepsOnly, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
