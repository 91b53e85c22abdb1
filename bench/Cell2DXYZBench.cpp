// The element pass of a step on spherical caps of Cell2DXYZ cells - every cell's frame and area
// with the step's area constraint turned into space, its triplet count, the polygon drag of its
// local coordinates lifted to x, y and z with its triplets, and the constraint clean-up - for
// 1,000 and 10,000 cells. The summary prints the time per cell and the ratio 10,000 / 1,000
// (about 1 when the pass is linear in the number of cells).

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
#include "tests/engine/SphericalCap.h"

namespace {

std::unique_ptr<CMekonData> MakeCap(int cells)
{
    const auto folder = benchsupport::MakeTempFolder("korvo_capbench_");
    const auto path = folder / ("cap" + std::to_string(cells) + ".txt");
    std::ofstream(path) << celltest::SphericalCapText(cells, 0.2);
    auto m = std::make_unique<CMekonData>(path.string());
    if (m->LoadModel(false) != 3) {
        std::fprintf(stderr, "%s\n", m->LastError().c_str());
        std::exit(1);
    }
    std::filesystem::remove_all(folder);
    int index = 0;
    for (auto& [id, node] : m->m_Nodes) node->SetNodeIndex(index++);
    m->m_CurrentStep = m->m_Controls.m_StepSize;
    m->m_TotalDofs = 3 * index;
    return m;
}

// One element pass; returns the number of cells.
int Pass(CMekonData& m) { return benchsupport::ElementPass(m, 17); }

void BM_Cell2DXYZElementPass(benchmark::State& state)
{
    auto m = MakeCap(static_cast<int>(state.range(0)));
    int cells = Pass(*m);
    for (auto _ : state) cells = Pass(*m);
    state.counters["cells"] = cells;
}
BENCHMARK(BM_Cell2DXYZElementPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void Summary()
{
    double perCell[2] = {0.0, 0.0};
    const int sizes[2] = {1000, 10000};
    for (int k = 0; k < 2; ++k) {
        auto m = MakeCap(sizes[k]);
        perCell[k] = benchsupport::TimePerElement(*m, 17, k == 0 ? 50 : 10);
    }
    std::printf("time per cell, 10,000 / 1,000 cells: %.2f (flat: about 1)\n", perCell[1] / perCell[0]);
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
