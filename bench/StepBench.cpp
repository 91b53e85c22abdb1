// Whole solve passes of the driver on honeycombs of 1,000, 3,000 and 10,000 Cell2D cells, held
// along their bottom row and pulled at their top row: counting, assembly, conditions,
// right-hand side, UMFPACK solve (symbolic analysis reused, numeric factorisation redone),
// node update and forces. The summary prints, per size, the median time of 10 steps, the
// time of UMFPACK alone on the same matrix (a fresh symbolic analysis, numeric factorisation
// and solve, and the numeric factorisation and solve without the analysis), their ratio, and
// the process's peak memory so far. Goal: a step within 1.5 times UMFPACK alone at 10,000
// cells, and a time per step growing no faster than N^1.2.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <umfpack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Tissue {
    std::unique_ptr<CMekonData> model;
    std::unique_ptr<Model> run;
};

// rows x columns hexagons; the bottom row's nodes held, the top row's nodes pulled upwards.
Tissue MakeTissue(int cells)
{
    Tissue t;
    t.model = std::make_unique<CMekonData>();
    CMekonData& m = *t.model;
    const int columns = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cells))));
    cell2dtest::BuildHoneycomb(m, columns, cells / columns);
    m.m_Controls.m_StepSize = 0.1;
    double yMin = 1e300, yMax = -1e300;
    for (auto& [id, node] : m.m_Nodes) {
        yMin = std::min(yMin, node->m_Current[1]);
        yMax = std::max(yMax, node->m_Current[1]);
    }
    for (auto& [id, node] : m.m_Nodes) {
        const bool bottom = node->m_Current[1] < yMin + 1.5, top = node->m_Current[1] > yMax - 1.5;
        if (!bottom && !top) continue;
        const std::string name = (bottom ? "Hold" : "Pull") + std::to_string(id);
        m.AddBoundaryCondition(BoundaryCondition::kNode, name);
        auto& bc = static_cast<BCNode&>(*m.m_BoundaryConditions.at(name));
        bc.SetDefaults();
        bc.m_NodeID = id;
        if (top) {
            bc.m_Axes[0].m_Kind = BCNode::kFree;
            bc.m_Axes[1].m_Kind = BCNode::kLoad;
            bc.m_Axes[1].m_Value = 0.01;
        }
    }
    t.run = std::make_unique<Model>(t.model.get());
    t.run->NumberNodes();
    return t;
}

// One solve pass as the run loop makes it; false when an operation refused.
bool Step(Tissue& t)
{
    Model& run = *t.run;
    CMekonData& m = *t.model;
    m.m_CurrentStep = m.GetTimeStep();
    run.UpdateElementGeometry();
    run.CountTriplets();
    run.CountConstraintEquations();
    run.AllocateSystem();
    if (!run.ZeroStepVectors() || !run.AssembleStiffness() || !run.SetUFromNodeMap() ||
        !run.ApplyBoundaryConditions() || !run.AssembleRightHandSide() || !run.SolveStep())
        return false;
    for (std::size_t k = 0; k < m.m_Coordinates.size(); ++k) m.m_Coordinates[k] += m.m_StepDisplacements[k];
    run.UpdateNodeCoordinates();
    if (!run.ComputeForces(m.m_Controls.m_ActiveStep)) return false;
    run.DeleteElementConstraints();
    m.m_FirstStep = false;
    ++m.m_Controls.m_ActiveStep;
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Median seconds of UMFPACK alone on the last pass's matrix and right-hand side: with a fresh
// symbolic analysis (first) and with the numeric factorisation and solve only (second).
std::pair<double, double> UmfpackAlone(const Tissue& t, int repeats)
{
    const StepSystem& s = t.run->GetStepSystem();
    const int n = s.Size();
    const std::vector<double>& b = t.model->m_RightHandSide;
    std::vector<double> x(static_cast<std::size_t>(n));
    double control[UMFPACK_CONTROL];
    umfpack_di_defaults(control);
    std::vector<double> full, numericOnly;
    for (int r = 0; r < repeats; ++r) {
        void* symbolic = nullptr;
        void* numeric = nullptr;
        const auto start = Clock::now();
        umfpack_di_symbolic(n, n, s.ColumnStarts().data(), s.RowIndices().data(), s.Values().data(), &symbolic, control,
                            nullptr);
        const auto analysed = Clock::now();
        umfpack_di_numeric(s.ColumnStarts().data(), s.RowIndices().data(), s.Values().data(), symbolic, &numeric,
                           control, nullptr);
        umfpack_di_solve(UMFPACK_A, s.ColumnStarts().data(), s.RowIndices().data(), s.Values().data(), x.data(),
                         b.data(), numeric, control, nullptr);
        full.push_back(Seconds(start));
        numericOnly.push_back(std::chrono::duration<double>(Clock::now() - analysed).count());
        umfpack_di_free_numeric(&numeric);
        umfpack_di_free_symbolic(&symbolic);
    }
    return {Median(full), Median(numericOnly)};
}

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Step(benchmark::State& state)
{
    Tissue t = MakeTissue(static_cast<int>(state.range(0)));
    if (!Step(t)) state.SkipWithError(t.run->StopReason().c_str());
    for (auto _ : state)
        if (!Step(t)) state.SkipWithError(t.run->StopReason().c_str());
    state.counters["cells"] = static_cast<double>(t.model->m_Elements.size());
}
BENCHMARK(BM_Step)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void Summary()
{
    std::printf("%8s %8s %12s %14s %14s %10s %10s %12s\n", "cells", "eqs", "step (ms)", "umf full (ms)",
                "umf num (ms)", "step/full", "step/num", "peak (MiB)");
    double firstCells = 0.0, firstStep = 0.0;
    for (int cells : {1000, 3000, 10000}) {
        Tissue t = MakeTissue(cells);
        if (!Step(t)) {   // the first pass sizes the arrays and makes the analysis
            std::printf("%8d the first step failed: %s\n", cells, t.run->StopReason().c_str());
            continue;
        }
        // Median of 10 steps against the median of 10 runs of UMFPACK alone, interleaved in
        // pairs so that the load of the machine weighs on both alike.
        std::vector<double> steps, fulls, numerics;
        for (int k = 0; k < 10; ++k) {
            const auto start = Clock::now();
            if (!Step(t)) std::printf("step failed: %s\n", t.run->StopReason().c_str());
            steps.push_back(Seconds(start));
            const auto [f, u] = UmfpackAlone(t, 1);
            fulls.push_back(f);
            numerics.push_back(u);
        }
        const double step = Median(steps), full = Median(fulls), numeric = Median(numerics);
        const double n = static_cast<double>(t.model->m_Elements.size());
        std::printf("%8.0f %8d %12.2f %14.2f %14.2f %10.2f %10.2f %12.1f\n", n, t.run->GetStepSystem().Size(),
                    step * 1e3, full * 1e3, numeric * 1e3, step / full, step / numeric,
                    static_cast<double>(PeakMemoryKiB()) / 1024.0);
        if (firstCells == 0.0) {
            firstCells = n;
            firstStep = step;
        } else {
            std::printf("         growth exponent of the step time from %.0f cells: %.2f\n", firstCells,
                        std::log(step / firstStep) / std::log(n / firstCells));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    MessageLog::Instance()->SetCallback(nullptr, 0);
    Summary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
