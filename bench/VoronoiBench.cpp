// Generates two-dimensional Voronoi tissues of 1,000 and 10,000 cells, plain (four straight
// sides) and periodic (random points), and times each step of the generator beside writing
// the model file alone. The patch grows with the number of cells so that the density of the
// default record (200 cells in 1000 x 1000, spacing 50) is kept.
//
// Each benchmark reports, in milliseconds per generation, the steps
//   points      forming points (drawn, sorted and mirrored, or drawn and tiled)
//   cells       the walk around every cell
//   check       the neighbour check
//   transcribe  cells into elements and shared nodes (and side lengthening)
//   setup       controls, conditions and the conversion to Cell2D
//   write       CMekonData::SaveModel of the result alone
// with each step's ratio to the write ("x_write"). After the runs a table gives each step's
// growth from 1,000 to 10,000 cells and its exponent (growth as N^k; the goal is k <= 1.2).
// Run by hand:
//     build/bench/bench_VoronoiBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi2D.h"

namespace {

const char* const kSteps[] = {"points", "cells", "check", "transcribe", "setup", "write"};

std::string Folder()
{
    static const std::string folder = benchsupport::MakeTempFolder("korvo-voronoi-bench-").string();
    return folder;
}

// kind: 0 plain, 1 periodic.
Voronoi2DParameters Record(int cells, int kind)
{
    Voronoi2DParameters p;
    const double side = 1000.0 * std::sqrt(cells / 200.0);
    p.SetLength(side);
    p.SetWidth(side);
    p.SetNumberOfCells(cells);
    p.Periodic = kind == 1;
    return p;
}

// Mean milliseconds per step, by (kind, cells).
std::map<std::pair<int, int>, std::map<std::string, double>>& Results()
{
    static std::map<std::pair<int, int>, std::map<std::string, double>> results;
    return results;
}

void BM_Generate(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const int cells = static_cast<int>(state.range(1));
    std::map<std::string, double> sums;
    int runs = 0;
    for (auto _ : state) {
        CMekonData model("Generate");
        CVoronoi2D generator(Record(cells, kind), &model, false);
        if (generator.Generate() != 1) {
            state.SkipWithError(generator.LastError().c_str());
            return;
        }
        for (const auto& [step, seconds] : generator.m_StepSeconds) sums[step] += seconds * 1000.0;
        const std::string file = Folder() + "/tissue.txt";
        const auto start = std::chrono::steady_clock::now();
        model.SaveModel(file);
        sums["write"] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    std::map<std::string, double>& mean = Results()[{kind, cells}];
    for (const char* step : kSteps) mean[step] = sums[step] / runs;
    for (const char* step : kSteps) {
        state.counters[std::string(step) + "_ms"] = mean[step];
        if (std::string(step) != "write") state.counters[std::string(step) + "_x_write"] = mean[step] / mean["write"];
    }
    state.SetLabel(kind == 0 ? "plain" : "periodic");
}
BENCHMARK(BM_Generate)
    ->ArgsProduct({{0, 1}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nGrowth from 1,000 to 10,000 cells (exponent k of N^k; goal k <= 1.2):\n");
    for (int kind : {0, 1}) {
        const auto small = Results().find({kind, 1000}), large = Results().find({kind, 10000});
        if (small == Results().end() || large == Results().end()) continue;
        std::printf("%-9s", kind == 0 ? "plain" : "periodic");
        for (const char* step : kSteps) {
            const double a = small->second.at(step), b = large->second.at(step);
            const double ratio = a > 0 ? b / a : 0.0;
            std::printf("  %s %.1fx (k %.2f)", step, ratio, ratio > 0 ? std::log10(ratio) : 0.0);
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(Folder());
    return 0;
}
