// The element pass of a step on layers of 3D cells extruded from hexagonal Cell2D tissues of
// 1,000 and 3,000 cells (the extrusion numbers the new nodes and edges from 10000, so a tissue
// keeps its node and edge ids below 10000: a honeycomb of about 3,200 cells at most) - every
// Cell3D's sub-elements, centroid and volume condition, its
// triplet count and its node-spring drag and pressures with their triplets, then the
// constraint clean-up. The summary prints the time per cell and the ratio 3,000 / 1,000 (about 1
// when the pass is linear in the number of cells).

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include "bench/BenchSupport.h"
#include "bench/ElementPass.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "engine/elements/Viscous.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

std::unique_ptr<CMekonData> MakeLayer(int columns, int rows)
{
    auto m = std::make_unique<CMekonData>();
    cell2dtest::BuildHoneycomb(*m, columns, rows);
    if (m->ExtrudeToCell3D(2.0) != 1) {
        std::fprintf(stderr, "the honeycomb did not extrude\n");
        std::exit(1);
    }
    static_cast<Viscous&>(*m->m_Materials.at("VI1")).m_Viscosity = 1.0;
    int index = 0;
    for (auto& [id, node] : m->m_Nodes) node->SetNodeIndex(index++);
    m->m_Controls.m_StepSize = 0.1;
    m->m_CurrentStep = m->m_Controls.m_StepSize;
    m->m_TotalDofs = 3 * index;
    return m;
}

// One element pass; returns the number of 3D cells.
int Pass(CMekonData& m) { return benchsupport::ElementPass(m, 13); }

void BM_ExtrudedLayerElementPass(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    auto m = MakeLayer(50, cells / 50);
    int counted = Pass(*m);
    for (auto _ : state) counted = Pass(*m);
    state.counters["cells"] = counted;
}
BENCHMARK(BM_ExtrudedLayerElementPass)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void Summary()
{
    double perCell[2] = {0.0, 0.0};
    const int sizes[2] = {1000, 3000};
    for (int k = 0; k < 2; ++k) {
        auto m = MakeLayer(50, sizes[k] / 50);
        perCell[k] = benchsupport::TimePerElement(*m, 13, k == 0 ? 20 : 4);
    }
    std::printf("time per cell, 3,000 / 1,000 cells: %.2f (linear: about 1)\n", perCell[1] / perCell[0]);
    std::printf("peak memory: %.1f MiB\n", benchsupport::PeakMegabytes());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Summary();
    return 0;
}
