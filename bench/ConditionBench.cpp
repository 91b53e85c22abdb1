// The boundary-condition pass of a step on patches of square Cell2D cells with straight sides
// (the four edge-normal sides, three corners and a far-field stress), of 1,000 and 10,000
// cells: every condition counts its matrix entries and equations, the system is sized, and
// every condition applies itself inside its share, as the driver does it. Before each step
// every node moves by a small random offset, as a solve would, so the sides are straightened
// anew. Only the pass is timed. The summary prints the time per cell at both sizes and their
// ratio (about 1 when the pass is linear in the number of cells).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/SidedPatch.h"

namespace {

constexpr int kSteps = 20;

struct Patch {
    CMekonData model;
    std::mt19937 random{4242u};
};

std::unique_ptr<Patch> MakePatch(int columns, int rows)
{
    auto p = std::make_unique<Patch>();
    sidedpatch::Build(p->model, columns, rows, 10.0, 0.05);
    int index = 0;
    for (auto& [id, node] : p->model.m_Nodes) node->SetNodeIndex(index++);
    p->model.m_TotalDofs = index * p->model.m_DofsPerNode;
    p->model.m_CurrentStep = 1.0;
    return p;
}

void Jiggle(Patch& p)
{
    std::uniform_real_distribution<double> offset(-0.05, 0.05);
    for (auto& [id, node] : p.model.m_Nodes) {
        node->m_Current[0] += offset(p.random);
        node->m_Current[1] += offset(p.random);
    }
}

// One pass: counts, sizing, every condition applied in its share. Returns the entries added.
int ConditionPass(CMekonData& m)
{
    int triplets = 0, equations = 0;
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        triplets += bc->GetNumTriplets();
        equations += bc->GetNumEquations();
    }
    const auto dofs = static_cast<std::size_t>(m.m_TotalDofs);
    m.m_RightHandSide.assign(dofs + static_cast<std::size_t>(equations), 0.0);
    m.m_BodyForces.assign(dofs, 0.0);
    m.m_EquationCursor = 0;
    m.m_pOutputVariables->ClearRegisters();
    m.BeginTriplets(triplets);
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        m.BeginTripletShare(bc->GetNumTriplets(), BoundaryCondition::TypeWord(bc->m_Type), -1, bc->m_Name);
        bc->Apply();
        m.EndTripletShare();
    }
    return m.TripletCount();
}

// Microseconds of kSteps passes.
double RunPasses(Patch& p, int& entries)
{
    double us = 0.0;
    for (int step = 0; step < kSteps; ++step) {
        Jiggle(p);
        const auto start = std::chrono::steady_clock::now();
        entries = ConditionPass(p.model);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    return us;
}

const int kShapes[2][2] = {{40, 25}, {100, 100}};   // columns, rows: 1,000 and 10,000 cells

void BM_ConditionPass(benchmark::State& state)
{
    const int* shape = kShapes[state.range(0)];
    int entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = MakePatch(shape[0], shape[1]);
        state.ResumeTiming();
        state.SetIterationTime(RunPasses(*p, entries) * 1e-6 / kSteps);
    }
    state.counters["cells"] = shape[0] * shape[1];
    state.counters["entries"] = entries;
}
BENCHMARK(BM_ConditionPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

void Summary()
{
    double perCell[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        auto p = MakePatch(kShapes[k][0], kShapes[k][1]);
        int entries = 0;
        RunPasses(*p, entries);   // warm-up
        const double us = RunPasses(*p, entries);
        const double cells = static_cast<double>(kShapes[k][0] * kShapes[k][1]);
        perCell[k] = us / kSteps / cells;
        std::printf("%6.0f cells: %.4f us per cell per condition pass (%.1f us per pass, %d matrix entries)\n", cells,
                    perCell[k], us / kSteps, entries);
    }
    std::printf("time per cell, 10,000 / 1,000 cells: %.2f (linear: about 1)\n", perCell[1] / perCell[0]);
}

void Quiet(std::string, std::int32_t) {}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MessageLog::Instance()->SetCallback(&Quiet, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    return 0;
}
