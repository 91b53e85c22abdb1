// The image-based inference over a set of 20 segmented images of 1024 x 1024 pixels (16-bit
// label TIFFs of a Voronoi tissue of about 400 cells each, the outside around it): "Create All"
// (classify, mesh, save) and "Solve All" (read each mesh, solve, save), each beside reading
// the images (or the meshes) alone. Times in milliseconds per set, with the ratio to the read
// alone and the peak memory. The images are written once into a temporary folder. Run by hand:
//     build/bench/bench_ImageInferenceBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "conversion/ImageInference.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 1024;
constexpr int kImages = 20;
// One grid cell is 1024 / 20 = 51.2 pixels wide.
constexpr int kGrid = 20;   // seeds on a jittered 20 x 20 grid: 400 cells

// Message sink handed to MessageLog in main; it drops the text, so no console output mixes with
// the benchmark table.
void Quiet(std::string, std::int32_t) {}

// Nearest-seed labels over a jittered grid (the seeds of the 3 x 3 grid cells around a pixel
// are searched); pixels within 24 of the border are the outside (label 1).
std::unique_ptr<Image> Labels(unsigned seed)
{
    std::mt19937 random(seed);
    // Staying within 0.15 to 0.85 keeps each seed inside its own grid cell, with seeds of
    // neighbouring columns or rows at least 0.3 of a cell, about 15 pixels, apart.
    std::uniform_real_distribution<double> jitter(0.15, 0.85);
    const double cell = static_cast<double>(kSide) / kGrid;
    std::vector<double> xs(kGrid * kGrid), ys(kGrid * kGrid);
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            xs[j * kGrid + i] = (i + jitter(random)) * cell;
            ys[j * kGrid + i] = (j + jitter(random)) * cell;
        }
    std::unique_ptr<Image> image;
    // The loops below never write the 24-pixel border, so its label 1 has to come from the last
    // argument here.
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, kSide, kSide, 1);
    for (int r = 24; r < kSide - 24; ++r)
        for (int c = 24; c < kSide - 24; ++c) {
            // With c from 24 to 999 the column index runs from 0 to 19 (999 / 51.2 = 19.5), so the
            // pixel's own cell is always a valid one and best is always set by a real seed.
            const int gi = static_cast<int>(c / cell), gj = static_cast<int>(r / cell);
            int best = 0;
            double bestDistance = 1e300;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const int i = gi + di, j = gj + dj;
                    // Without this test a column of -1 would not only leave the grid but could
                    // alias a seed of the row above: i = -1, j = 1 gives k = 19.
                    if (i < 0 || j < 0 || i >= kGrid || j >= kGrid) continue;
                    const int k = j * kGrid + i;
                    // Squared distances order the seeds just as true distances do, so no square
                    // root is needed. On a tie the seed met first wins.
                    const double d = (xs[k] - c) * (xs[k] - c) + (ys[k] - r) * (ys[k] - r);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = k;
                    }
                }
            // Seeds 0 to 399 become labels 2 to 401, which leaves 1 to the outside alone.
            image->Set(c, r, static_cast<std::uint16_t>(2 + best));
        }
    return image;
}

const fs::path& Root()
{
    static const fs::path root = benchsupport::MakeTempFolder("korvo-ibfi-bench-");
    return root;
}

const std::vector<std::string>& Images()
{
    // Built on the first call only; later calls return the same list in the same order. Seeds 1 to
    // 20 make the pictures differ from each other yet repeat from run to run.
    static std::vector<std::string> files = [] {
        std::vector<std::string> made;
        fs::create_directories(Root() / "seg");
        for (int k = 0; k < kImages; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "emb.%03d.tif", k + 1);
            const fs::path path = Root() / "seg" / name;
            CImageLoader().SaveImage(Labels(static_cast<unsigned>(k + 1)).get(), path.string(), 75, true);
            made.push_back(path.string());
        }
        return made;
    }();
    return files;
}

// Read times in milliseconds, left by ReadImages and ReadMeshes as the divisors for CreateAll and
// SolveAll. They stay 0 if the read benchmark has not run.
double g_readImages = 0.0, g_readMeshes = 0.0;

void ReadImages(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::string& file : Images()) {
            // Declared inside the loop so that each picture is freed before the next is read and
            // the peak reflects one picture at a time.
            std::unique_ptr<Image> image;
            CImageLoader().LoadImage(image, file);
            benchmark::DoNotOptimize(image.get());
        }
        g_readImages = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ms"] = g_readImages;
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

// CreateAll and SolveAll both start from a new object with the same settings, so no state passes
// between them except the files under Root().
CImageInference Inference()
{
    CImageInference inference;
    inference.m_workingDirectory = Root().string();
    inference.m_options.m_ExcludeOutsideEdges = true;
    return inference;
}

void CreateAll(benchmark::State& state)
{
    double ms = 0.0;
    int done = 0;
    for (auto _ : state) {
        CImageInference inference = Inference();
        const auto start = Clock::now();
        done = inference.CreateAll(Images(), {}).done;
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ms"] = ms;
    state.counters["meshes"] = done;
    // Reading in 200 ms and creating in 3000 ms gives 15. If a filter left ReadImages out, the
    // ratio is reported as 0 instead of dividing by zero.
    state.counters["x_read"] = g_readImages > 0 ? ms / g_readImages : 0.0;
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

void ReadMeshes(benchmark::State& state)
{
    // These meshes are the output of CreateAll, which therefore has to run earlier in the same
    // process, as the folder is new for each run.
    const std::string folder = (Root() / "Meshes" / "Mesh001").string();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::string& file : Images()) {
            std::string error;
            auto model = CImageInference::LoadMesh(folder, fs::path(file).filename().string(), error);
            benchmark::DoNotOptimize(model.get());
        }
        g_readMeshes = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ms"] = g_readMeshes;
}

void SolveAll(benchmark::State& state)
{
    double ms = 0.0;
    int done = 0;
    for (auto _ : state) {
        CImageInference inference = Inference();
        // The new object knows nothing of the earlier CreateAll, so it is pointed at that mesh
        // folder by hand.
        inference.m_currentMeshFolder = (Root() / "Meshes" / "Mesh001").string();
        const auto start = Clock::now();
        done = inference.SolveAll({}).done;
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ms"] = ms;
    state.counters["solved"] = done;
    state.counters["x_read"] = g_readMeshes > 0 ? ms / g_readMeshes : 0.0;
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

}  // namespace

// The order of these four lines matters: each read supplies the divisor for the step after it, and
// CreateAll supplies the meshes for the last two. One iteration each keeps the long steps from
// being repeated.
BENCHMARK(ReadImages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMeshes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SolveAll)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    MessageLog::CreateWithoutFile(&Quiet, 0);
    benchmark::Initialize(&argc, argv);
    // Writes the pictures before any clock starts; otherwise the first benchmark to call Images()
    // would count their making in its own time.
    Images();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, a failed clean-up does not throw after the results are printed.
    std::error_code ec;
    fs::remove_all(Root(), ec);
    return 0;
}
