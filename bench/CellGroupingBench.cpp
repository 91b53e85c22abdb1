// Groups the cells of a stack of 30 slice models across the slices, for slices of 300 and of
// 1,000 square cells whose inner nodes wander a little from slice to slice, beside loading the
// same slices alone. The slices are written once into a temporary folder; every iteration
// reads them back, so both benchmarks start from files.
//
//   LoadSlices    load the 30 slice models
//   GroupSlices   load them and CCellGroupingAlg::GroupCellsAcrossSlices (log and both 3-D
//                 views included)
//   GroupingSteps the steps of the grouping one by one on loaded slices, each its own counter
//                 in milliseconds, to show which of them grows faster than the cells
//
// Counters of GroupSlices: "log_ms" the run time the grouping log reports, "x_load" the time
// over loading alone, and on the 1,000-cell run "growth" the log time over that of the
// 300-cell run (the cells grow 3.3 times: goal near 3.3, near-linear) and "growth_total" the
// same for the whole run (views and forming points included).
// Run by hand:
//     build/bench/bench_CellGroupingBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "conversion/CCellGroupingAlg.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "tests/conversion/SliceModels.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlices = 30;

struct Shape {
    int nx, ny;
};

Shape ShapeFor(int cells) { return cells <= 300 ? Shape{15, 20} : Shape{25, 40}; }

// The slice files of a stack of `cells` cells per slice, written on first use.
const std::vector<std::string>& SliceFiles(int cells)
{
    static std::map<int, std::vector<std::string>> made;
    static const fs::path folder = benchsupport::MakeTempFolder("korvo_grouping_bench_");
    auto& files = made[cells];
    if (!files.empty()) return files;
    const Shape shape = ShapeFor(cells);
    fs::create_directories(folder / std::to_string(cells));
    std::mt19937 random(11);
    std::uniform_real_distribution<double> step(-1.5, 1.5);
    std::vector<Vector2> offset(static_cast<std::size_t>((shape.nx + 1) * (shape.ny + 1)));
    for (int s = 0; s < kSlices; ++s) {
        for (Vector2& o : offset) o += Vector2(step(random), step(random));
        const std::string name = (folder / std::to_string(cells) / korvo::Format("slice.%02d.txt", s)).string();
        auto model = slicemodels::GridModel(shape.nx, shape.ny, 30.0, Vector2(50, 50), [&](int i, int j, Vector2 p) {
            if (i == 0 || j == 0 || i == shape.nx || j == shape.ny) return p;
            return p + offset[static_cast<std::size_t>(j * (shape.nx + 1) + i)];
        });
        model->SaveModel(name);
        files.push_back(name);
    }
    return files;
}

std::vector<std::unique_ptr<CMekonData>> Load(const std::vector<std::string>& files)
{
    std::vector<std::unique_ptr<CMekonData>> models;
    for (const std::string& f : files) {
        auto m = std::make_unique<CMekonData>(f);
        m->LoadModel(false);
        models.push_back(std::move(m));
    }
    return models;
}

double LoggedMilliseconds(const fs::path& folder)
{
    std::ifstream in(folder / "CellGroupingLog.txt");
    std::string line;
    std::getline(in, line);
    const std::string head = "Time To Run (mS) = ";
    return line.rfind(head, 0) == 0 ? std::stod(line.substr(head.size())) : -1.0;
}

std::map<int, double> g_loadMs, g_logMs, g_totalMs;

void LoadSlices(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    const auto& files = SliceFiles(cells);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto models = Load(files);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(models.data());
    }
    g_loadMs[cells] = total / static_cast<double>(state.iterations());
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

void GroupSlices(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    const auto& files = SliceFiles(cells);
    const fs::path folder = fs::path(files.front()).parent_path();
    double logged = 0.0, total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto models = Load(files);
        std::vector<CMekonData*> list;
        for (auto& m : models) list.push_back(m.get());
        CCellGroupingAlg alg;
        alg.GroupCellsAcrossSlices(list, 8.0, folder.string());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        logged += LoggedMilliseconds(folder);
    }
    const double n = static_cast<double>(state.iterations());
    g_logMs[cells] = logged / n;
    g_totalMs[cells] = total / n;
    state.counters["log_ms"] = logged / n;
    if (g_loadMs.count(cells) && g_loadMs[cells] > 0.0) state.counters["x_load"] = total / n / g_loadMs[cells];
    if (cells > 300 && g_logMs.count(300) && g_logMs[300] > 0.0) state.counters["growth"] = g_logMs[cells] / g_logMs[300];
    if (cells > 300 && g_totalMs.count(300) && g_totalMs[300] > 0.0)
        state.counters["growth_total"] = g_totalMs[cells] / g_totalMs[300];
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

// The steps of a grouping run one by one on loaded slices, each its own counter (ms), to show
// which of them grows faster than the cells.
void GroupingSteps(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    const auto& files = SliceFiles(cells);
    std::map<std::string, double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto models = Load(files);
        std::vector<CMekonData*> list;
        for (auto& m : models) list.push_back(m.get());
        state.ResumeTiming();
        CCellGroupingAlg alg;
        auto step = [&](const char* name, auto&& work) {
            const auto start = std::chrono::steady_clock::now();
            work();
            ms[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        step("build", [&] { alg.BuildContoursFromModels(list); });
        step("candidates", [&] {
            alg.ComputeAreaStatistics();
            alg.FindCandidates();
        });
        step("score", [&] { alg.ScoreTriplets(8.0); });
        for (double t = 0.9; t >= 0.2; t -= 0.1) {
            step("seed", [&] { alg.SeedGroups(t, 0.3, 0.0); });
            step("grow", [&] { alg.GrowGroupsFully(t - 0.4, 0.0); });
            step("count", [&] { benchmark::DoNotOptimize(alg.CountGroupedContours()); });
        }
        step("attach", [&] {
            while (alg.AttachLooseContours(8.0, 0.02)) {
            }
        });
        step("free", [&] { CCellGroupingAlg gone; std::swap(gone.Contours(), alg.Contours()); });
    }
    for (const auto& [name, total] : ms) state.counters[name] = total / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(GroupingSteps)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSlices)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupSlices)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
