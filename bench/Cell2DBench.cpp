// Cell2D tissues of 1,000 and 10,000 hexagonal cells (a generated honeycomb, saved as a model
// file and loaded back): the time to load the file, and the time to compute every cell's
// area, centroid and neighbour list. The summary prints both times at the two sizes, the
// ratios 10,000 / 1,000 (about 10 when the work is linear in the number of cells) and the
// peak resident memory (getrusage ru_maxrss).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/Cell2DFixtures.h"

namespace fs = std::filesystem;

namespace {

using benchsupport::PeakMegabytes;

const fs::path& Folder()
{
    static const fs::path folder = benchsupport::MakeTempFolder("korvo_cell2d_bench_");
    return folder;
}

// Columns x rows of the honeycomb of a given cell count.
void Grid(int cells, int& columns, int& rows)
{
    columns = cells == 1000 ? 40 : 100;
    rows = cells / columns;
}

// The honeycomb of `cells` cells as a model file, made once per size.
const std::string& ModelFile(int cells)
{
    static std::map<int, std::string> files;
    auto it = files.find(cells);
    if (it != files.end()) return it->second;
    CMekonData model;
    int columns = 0, rows = 0;
    Grid(cells, columns, rows);
    cell2dtest::BuildHoneycomb(model, columns, rows);
    const std::string path = (Folder() / ("honeycomb_" + std::to_string(cells) + ".txt")).string();
    if (model.SaveModel(path) != 3) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return files.emplace(cells, path).first->second;
}

struct Totals {
    double load = 0, measure = 0;
    std::size_t cells = 0, neighbourLinks = 0;
};
std::map<int, Totals> g_totals;

void BM_LoadHoneycomb(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    const std::string& path = ModelFile(cells);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CMekonData model(path);
        const int status = model.LoadModel(false);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (status != 3) state.SkipWithError(model.LastError().c_str());
        if (static_cast<int>(model.m_Elements.size()) != cells) state.SkipWithError("wrong cell count");
    }
    g_totals[cells].load = total / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = PeakMegabytes();
}

// Area, centroid and neighbour list of every cell of the loaded honeycomb.
void BM_MeasureEveryCell(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    CMekonData model(ModelFile(cells));
    if (model.LoadModel(false) != 3) {
        state.SkipWithError(model.LastError().c_str());
        return;
    }
    double total = 0;
    std::size_t links = 0;
    for (auto _ : state) {
        links = 0;
        double areaSum = 0, xSum = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& [id, element] : model.m_Elements) {
            auto& cell = static_cast<Cell2D&>(*element);
            cell.m_NodeIDs.clear();   // as after a topology change: the node list is rebuilt
            areaSum += cell.CalculateArea();
            xSum += cell.GetCentroid().x;
            const std::set<int> neighbours = cell.GetNeighbourIDs(false);
            links += neighbours.size();
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(areaSum);
        benchmark::DoNotOptimize(xSum);
    }
    // Every hexagon has area 12; interior cells have 6 neighbours.
    Totals& t = g_totals[cells];
    t.measure = total / static_cast<double>(state.iterations());
    t.cells = model.m_Elements.size();
    t.neighbourLinks = links;
    state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_LoadHoneycomb)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureEveryCell)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [cells, t] : g_totals)
        std::printf("%6d cells: load %.2f ms, area + centroid + neighbours %.2f ms (%zu neighbour links)\n", cells,
                    t.load * 1e3, t.measure * 1e3, t.neighbourLinks);
    const auto small = g_totals.find(1000), large = g_totals.find(10000);
    if (small != g_totals.end() && large != g_totals.end()) {
        if (small->second.load > 0)
            std::printf("load ratio 10000 / 1000: %.2f\n", large->second.load / small->second.load);
        if (small->second.measure > 0)
            std::printf("measure ratio 10000 / 1000: %.2f\n", large->second.measure / small->second.measure);
    }
    std::printf("peak memory: %.1f MB\n", PeakMegabytes());
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return 0;
}
