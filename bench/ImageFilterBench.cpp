// Filters on a 2048 x 2048 microscope-sized picture: median 3x3 and 5x5, histogram
// equalisation and a 30-degree rotation. Each run reports its time and the process's peak
// resident memory so far (getrusage ru_maxrss).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "bench/BenchSupport.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "images/ImageFunc.h"

namespace {

// Each picture holds 2048 * 2048 = 4,194,304 pixels, about 4.19 Mpixel, which is the amount of
// work the rate counter below credits to one iteration.
constexpr int kSide = 2048;

// Smooth blobs plus noise, so the filters see realistic value spreads.
std::unique_ptr<Image> MakePicture(int type) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, type, kFormatTiff, kSide, kSide, 0);
    // The fixed seed gives every benchmark of the same pixel type identical noise, so their times
    // stay comparable from run to run.
    std::mt19937 gen(2026);
    std::normal_distribution<double> noise(0.0, 0.04);
    const double top = type == kImageMono16 ? 65535.0 : 255.0;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // The waves span 0.2 to 0.8 and the noise has no bound, so the clamp is needed before
            // scaling: a negative or too large value would not convert to 16 bits in a defined
            // way. A v of 0.5 becomes 127 in 8 bits and 32767 in 16, as the cast truncates.
            const double v = 0.5 + 0.3 * std::sin(c * 0.013) * std::cos(r * 0.021) + noise(gen);
            image->Set(c, r, static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * top));
        }
    return image;
}

using benchsupport::PeakMegabytes;

// The operation gets the owning pointer, not the bare image, because AdaptiveEqualization takes
// the pointer itself. It must leave an image in it, since the buffer is read right after the call.
template <class Operation>
void RunOnFreshCopies(benchmark::State& state, int type, Operation operation) {
    const std::unique_ptr<Image> original = MakePicture(type);
    std::unique_ptr<Image> work;
    for (auto _ : state) {
        // Without a new copy each time, the second iteration would filter an already filtered
        // picture. The pause keeps the copying out of the measured time.
        state.PauseTiming();
        CImageLoader::CopyImage(work, original.get());
        state.ResumeTiming();
        operation(work);
        benchmark::DoNotOptimize(work->GetBuffer());
    }
    state.counters["peak_MB"] = PeakMegabytes();
    // The total over all iterations is divided by the measured time: 10 iterations are about 41.9
    // Mpixel, so 0.5 s would give about 84.
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * state.iterations() / 1e6,
                                                     benchmark::Counter::kIsRate);
}

void BM_Median3x3_8bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono8, [](std::unique_ptr<Image>& image) { ImageFunc().Median(image.get(), 3); });
}
void BM_Median5x5_8bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono8, [](std::unique_ptr<Image>& image) { ImageFunc().Median(image.get(), 5); });
}
void BM_Median3x3_16bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono16, [](std::unique_ptr<Image>& image) { ImageFunc().Median(image.get(), 3); });
}
void BM_Median5x5_16bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono16, [](std::unique_ptr<Image>& image) { ImageFunc().Median(image.get(), 5); });
}
void BM_Median15x15_16bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono16, [](std::unique_ptr<Image>& image) { ImageFunc().Median(image.get(), 15); });
}
void BM_HistogramEqualization_8bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono8, [](std::unique_ptr<Image>& image) {
        ImageFunc().HistogramEqualization(image.get(), 0, 0, 1, 1);
    });
}
void BM_AdaptiveEqualization_8bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono8, [](std::unique_ptr<Image>& image) {
        ImageFunc().AdaptiveEqualization(image, 100, 255, 128, 128);
    });
}
void BM_Rotate30_8bit(benchmark::State& state) {
    RunOnFreshCopies(state, kImageMono8, [](std::unique_ptr<Image>& image) { ImageFunc().Rotate(image.get(), 30, false); });
}

}  // namespace

// The peak counter never falls within a process, so a benchmark further down this list also shows
// the peak of those run before it.
BENCHMARK(BM_Median3x3_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median5x5_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median3x3_16bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median5x5_16bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median15x15_16bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramEqualization_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveEqualization_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate30_8bit)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
