// Watershed segmentation of synthetic membrane images of 1024 x 1024 and 2048 x 2048 pixels
// (bright membranes with a soft ridge between the cells of a jittered grid, about 30 pixels
// across, on a dark background), stage by stage:
//   seeds     PrepareSeedImage (equalisation and medians for 20-pixel cells) + CreateSeeds
//   flood     MarkSeeds + Flood
//   regions   MarkRegions + RemoveIsolatedPixels
//   median    one Median pass (7 x 7) of the imaging kit on the 8-bit image, for scale
// Each benchmark gives milliseconds per run, "labels_hash" (a checksum of the flood's label
// image, which a faster flood must keep) and "peak_MB", the growth of the resident memory
// while the stage runs once in a child process (what the stage itself needs at its peak).
// After the runs a table gives each stage's time beside the median pass and its 2048/1024
// ratio (4 for work linear in the pixels). Run by hand:
//     build/bench/bench_WatershedBench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "images/CImageLoader.h"
#include "images/CWatershedAlg.h"
#include "images/Image.h"
#include "images/ImageFunc.h"
#include "platform/Prompts.h"
#include "tests/images/MembraneImage.h"

namespace {

constexpr int kDiameter = 20;
const char* const kStages[] = {"seeds", "flood", "regions", "median"};

std::unique_ptr<Image> MembraneImage(int side) {
    const std::vector<std::uint8_t> pixels = membranes::MembranePixels(side, static_cast<unsigned>(side));
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, side, side, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image->Set(x, y, pixels[static_cast<std::size_t>(y) * side + x]);
    return image;
}

struct Data {
    std::unique_ptr<Image> image;
    std::map<int, ZPoint> seeds;
    std::unique_ptr<Image> labels;   // flood result before the region marking
};

Data& DataFor(int side) {
    static std::map<int, Data> data;
    Data& d = data[side];
    if (!d.image) {
        d.image = MembraneImage(side);
        korvo::ScriptedPrompts quiet;
        CWatershedAlg alg(&quiet);
        auto seedImage = alg.PrepareSeedImage(*d.image, kDiameter);
        std::vector<WatershedSeed> seeds;
        alg.CreateSeeds(*seedImage, seeds);
        for (const WatershedSeed& s : seeds) {
            ZPoint p;
            p.iden = s.label;
            p.x = static_cast<float>(s.x);
            p.y = static_cast<float>(s.y);
            d.seeds[s.label] = p;
        }
        auto points = d.seeds;
        d.labels = alg.Flood(*alg.MarkSeeds(*d.image, points), points, false);
        d.seeds = points;   // with their border flags
    }
    return d;
}

// One run of a stage.
void RunStage(int stage, Data& d) {
    korvo::ScriptedPrompts quiet;
    CWatershedAlg alg(&quiet);
    switch (stage) {
    case 0: {
        auto seedImage = alg.PrepareSeedImage(*d.image, kDiameter);
        std::vector<WatershedSeed> seeds;
        benchmark::DoNotOptimize(alg.CreateSeeds(*seedImage, seeds));
        break;
    }
    case 1: {
        auto points = d.seeds;
        auto labels = alg.Flood(*alg.MarkSeeds(*d.image, points), points, false);
        benchmark::DoNotOptimize(labels.get());
        break;
    }
    case 2: {
        std::unique_ptr<Image> labels;
        CImageLoader::CopyImage(labels, d.labels.get());
        alg.MarkRegions(*labels, d.seeds);
        CWatershedAlg::RemoveIsolatedPixels(*labels);
        break;
    }
    default: {
        std::unique_ptr<Image> copy;
        CImageLoader::CopyImage(copy, d.image.get());
        ImageFunc().Median(copy.get(), 7);
        break;
    }
    }
}

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The stage once in a child process: its peak resident memory above what it started with.
double StagePeakMegabytes(int stage, Data& d) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Memory the parent freed but kept would be reused without growing the resident set:
        // it goes back to the system first, so that what the stage allocates shows.
        malloc_trim(0);
        // The peak starts from the present: the child inherits the parent's high-water mark.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long before = ResidentKilobytes();
        RunStage(stage, d);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double grown = (usage.ru_maxrss - before) / 1024.0;
        if (write(channel[1], &grown, sizeof grown) != sizeof grown) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    double grown = -1;
    if (read(channel[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

std::map<std::pair<int, int>, double> g_ms;   // (stage, side) -> milliseconds per run

void BM_Watershed(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
    Data& d = DataFor(side);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RunStage(stage, d);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetLabel(kStages[stage]);
    state.counters["peak_MB"] = StagePeakMegabytes(stage, d);
    state.counters["seeds"] = static_cast<double>(d.seeds.size());
    // A checksum of the flood's labels: a change of the flood's speed must leave it alone.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < static_cast<std::size_t>(side) * side; ++i)
        hash = (hash ^ d.labels->GetAt(i)) * 16777619u;
    state.counters["labels_hash"] = static_cast<double>(hash);
    g_ms[{stage, side}] = 1000.0 * seconds / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Watershed)
    ->ArgsProduct({{0, 1, 2, 3}, {1024, 2048}})
    ->ArgNames({"stage", "side"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-8s %12s %12s %14s %14s %10s\n", "stage", "1024 ms", "2048 ms", "1024 x median", "2048 x median",
                "2048/1024");
    for (int stage = 0; stage < 4; ++stage) {
        const auto a = g_ms.find({stage, 1024}), b = g_ms.find({stage, 2048});
        const auto ma = g_ms.find({3, 1024}), mb = g_ms.find({3, 2048});
        if (a == g_ms.end() || b == g_ms.end() || ma == g_ms.end() || mb == g_ms.end()) continue;
        std::printf("%-8s %12.1f %12.1f %14.2f %14.2f %10.2f\n", kStages[stage], a->second, b->second,
                    a->second / ma->second, b->second / mb->second, b->second / a->second);
    }
    benchmark::Shutdown();
    return 0;
}
