// The topology pass of the run loop (ages, element checks, the edge scan with neighbour
// exchange and edge splitting, cell behaviours) over honeycombs of 1,000 and 10,000 cells.
// Each of 20 steps first moves every node by a small random offset, as a solve would, so
// that edges become short and are exchanged; only the pass itself is timed. The summary
// prints the time per cell of a pass at both sizes and their ratio (about 1 when the pass is
// linear in the number of cells), with the exchanges made.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "engine/driver/Model.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

constexpr int kSteps = 20;

struct Tissue {
    CMekonData model;
    std::mt19937 random{12345u};
};

std::unique_ptr<Tissue> MakeTissue(int cells)
{
    auto t = std::make_unique<Tissue>();
    const int columns = cells >= 40 ? 40 : 1;
    cell2dtest::BuildHoneycomb(t->model, columns, cells / columns);
    CMekonData& m = t->model;
    // Edges of the honeycomb are 2 and 2.24 long: those moved below 1 exchange, the new edge
    // is 1.5 long; none is split.
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_MinLength = 1.0;
    control.m_NewLength = 1.5;
    control.m_MaxLength = 0.0;
    m.m_CurrentStep = 0.1;
    return t;
}

void Jiggle(Tissue& t)
{
    std::uniform_real_distribution<double> offset(-0.25, 0.25);
    for (auto& [id, node] : t.model.m_Nodes) {
        node->m_Current[0] += offset(t.random);
        node->m_Current[1] += offset(t.random);
    }
}

// Runs the steps; returns the microseconds of the passes alone and counts the exchanges.
double RunSteps(Tissue& t, int& exchanges)
{
    Model driver(&t.model);
    double us = 0.0;
    exchanges = 0;
    for (int step = 0; step < kSteps; ++step) {
        Jiggle(t);
        t.model.m_pOutputVariables->NumNeighbourChange = 0;
        const auto start = std::chrono::steady_clock::now();
        driver.ProcessTopologyChanges();
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        exchanges += t.model.m_pOutputVariables->NumNeighbourChange;
    }
    return us;
}

void BM_TopologyPass(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    int exchanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = MakeTissue(cells);
        state.ResumeTiming();
        const double us = RunSteps(*t, exchanges);
        state.SetIterationTime(us * 1e-6);
    }
    state.counters["cells"] = cells;
    state.counters["exchanges"] = exchanges;
}
BENCHMARK(BM_TopologyPass)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Summary()
{
    const int sizes[2] = {1000, 10000};
    double perCell[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        auto t = MakeTissue(sizes[k]);
        int exchanges = 0;
        const double us = RunSteps(*t, exchanges);
        const double cells = static_cast<double>(t->model.m_Elements.size());
        perCell[k] = us / kSteps / cells;
        std::printf("%6.0f cells: %.3f us per cell per topology pass (%d steps, %d exchanges, %.1f ms per pass)\n",
                    cells, perCell[k], kSteps, exchanges, us / kSteps / 1000.0);
    }
    std::printf("time per cell, 10,000 / 1,000 cells: %.2f (linear: about 1)\n", perCell[1] / perCell[0]);
}

void Quiet(std::string, std::int32_t) {}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The engine log would print every exchange to standard output.
    MessageLog::Instance()->SetCallback(&Quiet, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    return 0;
}
