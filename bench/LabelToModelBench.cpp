// Converts 2048 x 2048 16-bit label images into Cell2D models and times each phase of the
// conversion beside reading the label TIFF alone. The labels are a Voronoi tessellation of
// seeds on a jittered grid (500, 4,000 and 5,000 cells) inside a two-pixel frame of label 0,
// the outside; the images are written once as LZW TIFFs into a temporary folder.
//
// Each benchmark reports, in milliseconds per conversion, the phases
//   read      CImageLoader::LoadImage of the TIFF
//   clean     RemoveIsolatedPixels
//   scan      boundary and junction blocks of every label pair
//   split     separate stretches and junction ends
//   chain     chain walk and resampling of every edge
//   model     assembly of the Cell2D model
// with each phase's ratio to the read ("x_read"), and the total. After the runs a table gives
// the growth of each phase from 500 to 5,000 cells. Run by hand:
//     build/bench/bench_LabelToModelBench
#include <benchmark/benchmark.h>


#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "conversion/CWatershedToModel.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/Image.h"

namespace {

constexpr int kSide = 2048;
constexpr double kMaxSegmentLength = 4.0;
const char* const kPhases[] = {"read", "clean", "scan", "split", "chain", "model"};
constexpr int kPhaseCount = 6;

std::string Folder()
{
    static const std::string folder = benchsupport::MakeTempFolder("korvo-label-bench-").string();
    return folder;
}

// Seeds on a jittered grid of about `cells` points, one label each (1, 2, ...); every pixel
// takes the label of its nearest seed, found among the grid cells around it.
std::unique_ptr<Image> VoronoiLabels(int cells)
{
    const int inner = kSide - 4;
    const int cols = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cells))));
    const int rows = (cells + cols - 1) / cols;
    const double cw = static_cast<double>(inner) / cols, ch = static_cast<double>(inner) / rows;
    std::mt19937 random(static_cast<unsigned>(cells));
    std::uniform_real_distribution<double> jitter(0.1, 0.9);
    struct Seed {
        double x, y;
        int label;
    };
    std::vector<Seed> seeds;
    std::vector<int> seedAt(static_cast<std::size_t>(cols * rows), -1);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            if (static_cast<int>(seeds.size()) == cells) break;
            seedAt[static_cast<std::size_t>(i + j * cols)] = static_cast<int>(seeds.size());
            seeds.push_back({2 + (i + jitter(random)) * cw, 2 + (j + jitter(random)) * ch,
                             static_cast<int>(seeds.size()) + 1});
        }
    }
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, kSide, kSide, 0);
    for (int r = 2; r < kSide - 2; ++r) {
        for (int c = 2; c < kSide - 2; ++c) {
            const int gi = std::min(cols - 1, static_cast<int>((c - 2) / cw));
            const int gj = std::min(rows - 1, static_cast<int>((r - 2) / ch));
            double best = 1e300;
            int label = 0;
            for (int dj = -2; dj <= 2; ++dj) {
                for (int di = -2; di <= 2; ++di) {
                    const int i = gi + di, j = gj + dj;
                    if (i < 0 || j < 0 || i >= cols || j >= rows) continue;
                    const int s = seedAt[static_cast<std::size_t>(i + j * cols)];
                    if (s < 0) continue;
                    const double dx = seeds[static_cast<std::size_t>(s)].x - c, dy = seeds[static_cast<std::size_t>(s)].y - r;
                    const double d = dx * dx + dy * dy;
                    if (d < best) {
                        best = d;
                        label = seeds[static_cast<std::size_t>(s)].label;
                    }
                }
            }
            image->Set(c, r, static_cast<std::uint16_t>(label));
        }
    }
    return image;
}

std::string LabelFile(int cells)
{
    const std::string path = Folder() + "/labels" + std::to_string(cells) + ".tif";
    if (!std::filesystem::exists(path)) {
        CImageLoader loader;
        const auto image = VoronoiLabels(cells);
        loader.SaveImage(image.get(), path, 100, true);
    }
    return path;
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Mean phase times (ms) of the last run of each cell count, for the growth table.
std::map<int, std::vector<double>>& Results()
{
    static std::map<int, std::vector<double>> results;
    return results;
}

void BM_LabelImageToModel(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    const std::string path = LabelFile(cells);
    std::vector<double> sum(kPhaseCount, 0.0);
    std::size_t edges = 0, modelCells = 0;
    int runs = 0;
    for (auto _ : state) {
        CImageLoader loader;
        std::unique_ptr<Image> image;
        const auto t0 = Clock::now();
        loader.LoadImage(image, path);
        const auto t1 = Clock::now();
        std::unique_ptr<CMekonData> model;
        CWatershedToModel conversion;
        conversion.SetImage(image.get());
        conversion.SetModelSlot(&model);
        conversion.RemoveIsolatedPixels();
        const auto t2 = Clock::now();
        PixelEdgeExtraction& x = conversion.Extraction();
        x.ScanLabelImage();
        const auto t3 = Clock::now();
        x.SplitDisconnectedEdges();
        const auto t4 = Clock::now();
        for (auto& [key, edge] : x.m_Edges) {
            edge.OrderPixelChain();
            edge.ResampleChain(kMaxSegmentLength);
        }
        const auto t5 = Clock::now();
        conversion.BuildModel(0.0);
        const auto t6 = Clock::now();
        const double t[] = {Ms(t0, t1), Ms(t1, t2), Ms(t2, t3), Ms(t3, t4), Ms(t4, t5), Ms(t5, t6)};
        for (int i = 0; i < kPhaseCount; ++i) sum[static_cast<std::size_t>(i)] += t[i];
        edges = model->m_Edges.size();
        modelCells = model->m_Elements.size();
        ++runs;
        benchmark::DoNotOptimize(model.get());
    }
    std::vector<double> mean(kPhaseCount);
    double total = 0.0;
    for (int i = 0; i < kPhaseCount; ++i) {
        mean[static_cast<std::size_t>(i)] = sum[static_cast<std::size_t>(i)] / runs;
        if (i > 0) total += mean[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < kPhaseCount; ++i) {
        state.counters[std::string(kPhases[i]) + "_ms"] = mean[static_cast<std::size_t>(i)];
        if (i > 0) state.counters[std::string(kPhases[i]) + "_x_read"] = mean[static_cast<std::size_t>(i)] / mean[0];
    }
    state.counters["convert_ms"] = total;
    state.counters["convert_x_read"] = total / mean[0];
    state.counters["cells"] = static_cast<double>(modelCells);
    state.counters["edges"] = static_cast<double>(edges);
    Results()[cells] = mean;
}

BENCHMARK(BM_LabelImageToModel)->Arg(500)->Arg(4000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& results = Results();
    std::printf("\nphase      ");
    for (const auto& [cells, mean] : results) std::printf("%8d cells  x read", cells);
    std::printf("   growth 500 -> 5000\n");
    auto row = [&](const char* name, auto value) {
        std::printf("%-10s ", name);
        for (const auto& [cells, mean] : results) std::printf("%11.1f ms %7.2f", value(mean), value(mean) / mean[0]);
        if (results.count(500) && results.count(5000)) {
            std::printf("   %6.2f", value(results.at(5000)) / value(results.at(500)));
        }
        std::printf("\n");
    };
    for (int i = 0; i < kPhaseCount; ++i) {
        row(kPhases[i], [i](const std::vector<double>& m) { return m[static_cast<std::size_t>(i)]; });
    }
    row("convert", [](const std::vector<double>& m) {
        double total = 0.0;
        for (int i = 1; i < kPhaseCount; ++i) total += m[static_cast<std::size_t>(i)];
        return total;
    });
    std::filesystem::remove_all(Folder());
    return 0;
}
