// A 300-frame movie of 1024 x 1024 16-bit images, written with Motion-JPEG frames (the
// settings' default codec falls back to it) and uncompressed 8-bit frames. Each run reports
// its time, the file size and the process's peak resident memory so far (getrusage
// ru_maxrss). Eight distinct images are cycled through the 300 frames, so the peak memory
// is the writer's own plus 16 MB of source images.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "images/CAviCreator.h"
#include "images/CImageLoader.h"

namespace {

constexpr int kSide = 1024;
constexpr int kFrames = 300;
constexpr int kDistinct = 8;

using benchsupport::PeakMegabytes;

// Drifting cells: a smooth pattern that moves a little from image to image, 12 significant bits.
std::vector<std::unique_ptr<Image>> MakeImages() {
    std::vector<std::unique_ptr<Image>> images(kDistinct);
    for (int k = 0; k < kDistinct; ++k) {
        CImageLoader::CreateImage(images[k], kImageMono16, kFormatTiff, kSide, kSide, 0);
        images[k]->SetSignificantBits(12);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const double v = 0.5 + 0.25 * std::sin((c + 3 * k) * 0.05) * std::cos((r - 2 * k) * 0.04) +
                                 0.2 * std::sin((c + r) * 0.003);
                images[k]->Set(c, r, static_cast<std::uint16_t>(v * 4095));
            }
    }
    return images;
}

void WriteMovie(benchmark::State& state, int codec) {
    static const std::vector<std::unique_ptr<Image>> images = MakeImages();
    std::vector<const Image*> frames(kFrames);
    for (int k = 0; k < kFrames; ++k) frames[k] = images[k % kDistinct].get();
    AviSettings settings;
    settings.m_nCodec = codec;
    settings.m_nBinning = 1;
    const std::filesystem::path movie =
        std::filesystem::temp_directory_path() / ("korvo-moviebench-" + std::to_string(::getpid()) + ".avi");
    double bytes = 0;
    for (auto _ : state) {
        CAviCreator creator;
        if (creator.WriteOverlayFrames(movie.string(), frames, settings) != CAviCreator::kWritten) {
            state.SkipWithError(creator.GetLastError().c_str());
            break;
        }
        bytes = static_cast<double>(std::filesystem::file_size(movie));
    }
    std::filesystem::remove(movie);
    state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void BM_Movie300x1024_MotionJpeg(benchmark::State& state) { WriteMovie(state, 6); }
void BM_Movie300x1024_Uncompressed(benchmark::State& state) { WriteMovie(state, 0); }

}  // namespace

BENCHMARK(BM_Movie300x1024_MotionJpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Movie300x1024_Uncompressed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
