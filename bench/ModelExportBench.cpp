// Model tools on honeycomb tissues: the CompuCell3D export of 1,000 and 5,000 cells at 10
// Potts pixels per cell diameter (and of 30 cells at 1,000, with the growth of the peak memory), the import of node and polygon lists of 2,000 and 10,000
// polygons (read, build and the model file written), and random colours with hue separation
// (100 passes over every edge per element) on the 1,000- and 5,000-cell tissues. The summary
// prints each time with its size and the ratio of the larger case to the smaller one against
// the ratio of their sizes. Goal: linear in pixels and polygons (the pixel-to-cell search
// through each cell's own box, never every cell for every pixel).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/io/CompuCellExport.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The process's peak resident memory (VmHWM), which "5" written to /proc/self/clear_refs resets.
double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

std::unique_ptr<CMekonData> MakeTissue(int cells)
{
    auto model = std::make_unique<CMekonData>();
    const int columns = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cells))));
    cell2dtest::BuildHoneycomb(*model, columns, cells / columns);
    return model;
}

// Node and polygon lists of a honeycomb of about `cells` cells in `folder`; the node list's path.
std::string WriteLists(int cells, const fs::path& folder)
{
    auto model = MakeTissue(cells);
    const fs::path nodes = folder / ("honeycomb" + std::to_string(cells) + ".nodes");
    const fs::path polygons = folder / ("honeycomb" + std::to_string(cells) + ".polys");
    std::ofstream n(nodes), p(polygons);
    for (const auto& [id, node] : model->m_Nodes) n << node->m_Current[0] << ' ' << node->m_Current[1] << '\n';
    for (const auto& [id, e] : model->m_Elements) {
        auto& cell = cell2dtest::CellOf(*model, id);
        cell.SetNodesFromEdges();
        for (int node : cell.m_NodeIDs) p << node << ' ';
        p << '\n';
    }
    return nodes.string();
}

std::string PolygonsOf(const std::string& nodes)
{
    return nodes.substr(0, nodes.size() - std::string(".nodes").size()) + ".polys";
}

RandomColorSettings Separated()
{
    RandomColorSettings s;
    s.m_FirstMin = 0;
    s.m_FirstMax = 239;
    s.m_SecondMin = 150;
    s.m_SecondMax = 240;
    s.m_ThirdMin = 90;
    s.m_ThirdMax = 160;
    s.m_HLS = true;
    s.m_Seed = 7;
    s.m_Separation = 40;
    return s;
}

long CountLines(const fs::path& file)
{
    std::ifstream in(file);
    long n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

void PrintRatio(const char* what, double smallSize, double smallTime, double largeSize, double largeTime)
{
    std::printf("  %-28s size x%.2f, time x%.2f\n", what, largeSize / smallSize, largeTime / smallTime);
}

void Summary(const fs::path& folder)
{
    std::printf("%-34s %10s %12s %14s\n", "operation", "size", "time (ms)", "per item (us)");
    double sizes[2] = {}, times[2] = {};
    int k = 0;
    for (int cells : {1000, 5000}) {
        auto model = MakeTissue(cells);
        const auto start = Clock::now();
        std::string error;
        if (!ExportCompuCellPotts(*model, folder.string(), "tissue" + std::to_string(cells), 10.0, 0.25, &error))
            std::printf("export failed: %s\n", error.c_str());
        const double t = Seconds(start);
        const long pixels = CountLines(folder / "Potts10" / ("tissue" + std::to_string(cells) + ".piff")) - 1;
        std::printf("%-34s %10ld %12.1f %14.3f\n", ("export " + std::to_string(cells) + " cells, pixels").c_str(), pixels,
                    t * 1e3, t * 1e6 / static_cast<double>(pixels));
        sizes[k] = static_cast<double>(pixels);
        times[k++] = t;
    }
    PrintRatio("export, by pixels:", sizes[0], times[0], sizes[1], times[1]);
    {
        // A fine grid: 30 cells at 1,000 pixels per cell diameter make a pixel file of more
        // than a gigabyte, which is streamed: the process grows by a few megabytes at most.
        auto model = MakeTissue(30);
        const bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
        const double before = PeakResidentMegabytes();
        const auto start = Clock::now();
        std::string error;
        if (!ExportCompuCellPotts(*model, folder.string(), "fine", 1000.0, 0.25, &error))
            std::printf("export failed: %s\n", error.c_str());
        const double t = Seconds(start);
        const fs::path piff = folder / "Potts1000" / "fine.piff";
        std::error_code ec;
        const double megabytes = static_cast<double>(fs::file_size(piff, ec)) / (1024.0 * 1024.0);
        std::printf("%-34s %10.0f %12.1f   pixel file %.0f MiB, peak memory %s%.1f MiB\n",
                    "export 30 cells at V = 1000, MiB", megabytes, t * 1e3, megabytes, reset ? "+" : "",
                    PeakResidentMegabytes() - (reset ? before : 0.0));
        fs::remove_all(folder / "Potts1000", ec);
    }

    k = 0;
    for (int cells : {2000, 10000}) {
        const std::string nodes = WriteLists(cells, folder);
        const auto start = Clock::now();
        std::string error;
        if (!ImportNodePolygonModel(nodes, PolygonsOf(nodes), 0.0, error)) std::printf("import failed: %s\n", error.c_str());
        const double t = Seconds(start);
        std::printf("%-34s %10d %12.1f %14.3f\n", "import polygons (with the save)", cells, t * 1e3, t * 1e6 / cells);
        sizes[k] = cells;
        times[k++] = t;
    }
    PrintRatio("import, by polygons:", sizes[0], times[0], sizes[1], times[1]);

    k = 0;
    for (int cells : {1000, 5000}) {
        auto model = MakeTissue(cells);
        const auto start = Clock::now();
        model->SetRandomColors(Separated());
        const double t = Seconds(start);
        std::printf("%-34s %10d %12.1f %14.3f\n", "random colours, hue separation", cells, t * 1e3, t * 1e6 / cells);
        sizes[k] = cells;
        times[k++] = t;
    }
    PrintRatio("colours, by cells:", sizes[0], times[0], sizes[1], times[1]);
    std::printf("peak memory %.1f MiB\n", benchsupport::PeakMegabytes());
}

void BM_Export(benchmark::State& state)
{
    const fs::path folder = benchsupport::MakeTempFolder("korvo-export-bench-");
    auto model = MakeTissue(static_cast<int>(state.range(0)));
    for (auto _ : state) ExportCompuCellPotts(*model, folder.string(), "t", 10.0, 0.25);
    fs::remove_all(folder);
}
BENCHMARK(BM_Export)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SeparatedColours(benchmark::State& state)
{
    auto model = MakeTissue(static_cast<int>(state.range(0)));
    for (auto _ : state) model->SetRandomColors(Separated());
}
BENCHMARK(BM_SeparatedColours)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    MessageLog::Instance()->SetCallback(nullptr, 0);
    const fs::path folder = benchsupport::MakeTempFolder("korvo-model-tools-");
    Summary(folder);
    fs::remove_all(folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
