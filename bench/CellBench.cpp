// The element pass of a step on honeycombs of node-based Cell elements - every element's
// geometry update (centroid node, sub-triangles, area, the step's area constraint), triplet
// count, shape stiffness with its triplets and edge tensions, and the constraint clean-up -
// for 500 and 2,000 cells. The summary prints the time per cell and the ratio 2,000 / 500
// (about 1 when the pass is linear in the number of cells).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ElementPass.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/CellHoneycomb.h"

namespace {

std::unique_ptr<CMekonData> MakeTissue(int cells)
{
    const int columns = cells >= 40 ? 20 : 1;
    const auto folder = benchsupport::MakeTempFolder("korvo_cellbench_");
    const auto path = folder / ("honeycomb" + std::to_string(cells) + ".txt");
    std::ofstream(path) << celltest::CellHoneycombText(cells / columns, columns, 0.1);
    auto m = std::make_unique<CMekonData>(path.string());
    if (m->LoadModel(false) != 3) {
        std::fprintf(stderr, "%s\n", m->LastError().c_str());
        std::exit(1);
    }
    std::filesystem::remove_all(folder);
    int index = 0;
    for (auto& [id, node] : m->m_Nodes) node->SetNodeIndex(index++);
    m->m_CurrentStep = m->m_Controls.m_StepSize;
    m->m_TotalDofs = 2 * index;
    m->m_TonusForces.assign(static_cast<std::size_t>(m->m_TotalDofs), 0.0);
    return m;
}

// One element pass; returns the number of cells.
int Pass(CMekonData& m) { return benchsupport::ElementPass(m, 3); }

void BM_CellElementPass(benchmark::State& state)
{
    auto m = MakeTissue(static_cast<int>(state.range(0)));
    Pass(*m);   // builds the sub-triangles
    int cells = 0;
    for (auto _ : state) cells = Pass(*m);
    state.counters["cells"] = cells;
}
BENCHMARK(BM_CellElementPass)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Processor time of the calling thread (s): unlike the wall clock it leaves out the time other
// programs of a shared machine take, which made the 2,000-cell pass look slower per cell.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void Summary()
{
    double perCell[2] = {0.0, 0.0};
    const int sizes[2] = {500, 2000};
    for (int k = 0; k < 2; ++k) {
        auto m = MakeTissue(sizes[k]);
        int cells = Pass(*m);
        // The median of rounds of passes, each round about as long for both sizes.
        const int passes = 20000 / sizes[k];
        std::vector<double> rounds;
        for (int r = 0; r < 9; ++r) {
            const double start = ThreadSeconds();
            for (int p = 0; p < passes; ++p) cells = Pass(*m);
            rounds.push_back((ThreadSeconds() - start) * 1e6 / passes / cells);
        }
        std::sort(rounds.begin(), rounds.end());
        perCell[k] = rounds[rounds.size() / 2];
        std::printf("%6d cells: %.3f us per cell per element pass (processor time, median of %zu rounds)\n", cells,
                    perCell[k], rounds.size());
    }
    std::printf("time per cell, 2,000 / 500 cells: %.2f (flat: about 1)\n", perCell[1] / perCell[0]);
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
