// Checks and fixes a stack of 50 slice meshes of about 2,000 edges each (Cell2D models converted
// from 512 x 512 Voronoi label images whose seeds drift a little from slice to slice), beside
// loading and saving the same models alone. The slices are converted once and written into a
// temporary folder; every iteration reads them back, so both benchmarks start from files.
//
//   LoadAndSave      load every slice, save it into a folder ("MekonSlices")
//   LoadCheckAndFix  load every slice, CCheckFixMesh::CheckAndFixMeshes (which matches every
//                    slice to the first, splits the edges at their shape points and saves)
//
// The counter "x_load_save" of the second is its time over the first's (goal: 2 at most).
// Run by hand:
//     build/bench/bench_CheckFixMeshBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "conversion/CCheckFixMesh.h"
#include "conversion/CWatershedToModel.h"
#include "digitizing/objectdata.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Prompts.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 512;
constexpr int kCells = 700;   // about 2,000 edges
constexpr int kSlices = 50;

// Seeds on a jittered grid, each moved by `drift` pixels times a fixed random direction: the
// slices of one tissue. Every pixel takes the label of its nearest seed.
std::unique_ptr<Image> Slice(double drift)
{
    const int inner = kSide - 4;
    const int cols = static_cast<int>(std::lround(std::sqrt(static_cast<double>(kCells))));
    const int rows = (kCells + cols - 1) / cols;
    const double cw = static_cast<double>(inner) / cols, ch = static_cast<double>(inner) / rows;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0.2, 0.8), turn(-1.0, 1.0);
    std::vector<double> sx, sy;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const double dx = turn(random), dy = turn(random);
            sx.push_back(2 + (i + jitter(random)) * cw + drift * dx);
            sy.push_back(2 + (j + jitter(random)) * ch + drift * dy);
        }
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, kSide, kSide, 0);
    for (int r = 2; r < kSide - 2; ++r)
        for (int c = 2; c < kSide - 2; ++c) {
            const int gi = std::min(cols - 1, static_cast<int>((c - 2) / cw));
            const int gj = std::min(rows - 1, static_cast<int>((r - 2) / ch));
            double best = 1e300;
            int label = 0;
            for (int j = std::max(0, gj - 2); j <= std::min(rows - 1, gj + 2); ++j)
                for (int i = std::max(0, gi - 2); i <= std::min(cols - 1, gi + 2); ++i) {
                    const std::size_t s = static_cast<std::size_t>(i + j * cols);
                    const double d = (sx[s] - c) * (sx[s] - c) + (sy[s] - r) * (sy[s] - r);
                    if (d < best) {
                        best = d;
                        label = static_cast<int>(s) + 1;
                    }
                }
            image->Set(c, r, static_cast<std::uint16_t>(label));
        }
    return image;
}

// The model files of the slices, converted once.
const std::vector<std::string>& SliceFiles()
{
    static std::vector<std::string> files;
    if (!files.empty()) return files;
    const fs::path folder = benchsupport::MakeTempFolder("korvo-checkfix-bench-");
    for (int k = 0; k < kSlices; ++k) {
        auto labels = Slice(0.05 * k);
        objectdata digitisation;
        std::unique_ptr<CMekonData> model;
        CWatershedToModel conversion;
        korvo::ScriptedPrompts quiet;
        conversion.SetPrompts(&quiet);
        conversion.ConvertToModel(labels.get(), &digitisation, model, 4.0, k);
        const std::string path = (folder / ("slice" + std::to_string(1000 + k) + ".txt")).string();
        model->m_FileName = path;
        model->m_HistoryRow = false;
        model->SaveModel(path);
        files.push_back(path);
    }
    return files;
}

std::vector<std::unique_ptr<CMekonData>> LoadAll()
{
    std::vector<std::unique_ptr<CMekonData>> models;
    for (const std::string& file : SliceFiles()) {
        auto model = std::make_unique<CMekonData>(file);
        model->LoadModel(false);
        model->m_HistoryRow = false;
        models.push_back(std::move(model));
    }
    return models;
}

double& LoadSaveSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

void LoadAndSave(benchmark::State& state)
{
    std::size_t edges = 0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto models = LoadAll();
        for (auto& model : models) {
            const fs::path file(model->m_FileName);
            fs::create_directories(file.parent_path() / "MekonSlices");
            model->SaveModel((file.parent_path() / "MekonSlices" / file.filename()).string());
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        edges = models.front()->m_Edges.size();
    }
    LoadSaveSeconds() = total / static_cast<double>(state.iterations());
    state.counters["edges_per_slice"] = static_cast<double>(edges);
    state.counters["peak_MB"] = benchsupport::PeakMegabytes();
}

void LoadCheckAndFix(benchmark::State& state)
{
    std::size_t edges = 0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto models = LoadAll();
        edges = models.front()->m_Edges.size();
        std::vector<CMekonData*> list;
        for (auto& model : models) list.push_back(model.get());
        CCheckFixMesh fix;
        if (fix.CheckAndFixMeshes(list, false, false) != 1) state.SkipWithError(fix.LastError().c_str());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["edges_per_slice"] = static_cast<double>(edges);
    if (LoadSaveSeconds() > 0.0) state.counters["x_load_save"] = seconds / LoadSaveSeconds();
    state.counters["peak_MB"] = benchsupport::PeakMegabytes();
}

BENCHMARK(LoadAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadCheckAndFix)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
