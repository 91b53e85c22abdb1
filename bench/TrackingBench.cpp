// Correlation tracking of 200 points between two 1024 x 1024 16-bit images at the tracking
// dialog's default sizes (search region and source template half sizes 20, binning 1, 1/8
// pixel): the plain search, the breakout search (0.8, refine size 5) and the pyramid search.
// Reported: time per point, its ratio to the plain search's, and bilinear samples per second.
// The target is the source's smooth texture moved by (3.4, 2.2) pixels.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "digitizing/CNCCTracker.h"
#include "images/CImageLoader.h"

namespace {

constexpr int kSize = 1024;
constexpr int kPoints = 200;

std::unique_ptr<Image> Texture(double dx, double dy) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, kSize, kSize, 1000.0f, 1000.0f, 0);
    struct Wave {
        double kx, ky, phase;
    };
    std::vector<Wave> waves;
    unsigned state = 7;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFF) / 65535.0;
    };
    for (int k = 0; k < 12; ++k) waves.push_back({(next() - 0.5) * 0.5, (next() - 0.5) * 0.5, next() * 6.283});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double v = 0;
            for (const Wave& w : waves) v += std::sin(w.kx * (x - dx) + w.ky * (y - dy) + w.phase);
            image->Set(x, y, static_cast<std::uint16_t>(32768 + 2500 * v));
        }
    return image;
}

struct Fixture {
    std::unique_ptr<Image> source = Texture(0, 0), target = Texture(3.4, 2.2);
    std::vector<Point> points;
    CSearchParam params;
    Fixture() {
        for (int k = 0; k < kPoints; ++k) {
            const int r = k / 20, c = k % 20;
            // Physical units: the map's origin is the image's middle.
            points.emplace_back(k + 1, 80 + c * 43 - 512.0, 80 + r * 86 - 512.0, -1.0);
        }
        params.m_source.m_u = params.m_search.m_u = Vector2(20, 0);
        params.m_source.m_v = params.m_search.m_v = Vector2(0, 20);
        params.SetMatrix(Matrix2::Identity());
        params.m_subPixel = 0.125;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The tracker writes a line per point to standard output: sent to /dev/null while timing.
struct QuietStdout {
    int saved;
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

enum Strategy { kPlain, kBreakout, kPyramid };
double g_plainSecondsPerPoint = 0.0;   // from the plain search, which runs first

void BM_Track(benchmark::State& state) {
    const Strategy strategy = static_cast<Strategy>(state.range(0));
    Fixture& f = Shared();
    CNCCTracker tracker;
    double worst = 0.0;
    std::int64_t points = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        QuietStdout quiet;
        for (auto _ : state) {
            for (const Point& p : f.points) {
                CSearchParam params = f.params;
                params.m_source.m_centre = params.m_search.m_centre = Vector2(p.m_x, p.m_y);
                Point result;
                switch (strategy) {
                    case kPlain: tracker.TrackPoint(f.source.get(), f.target.get(), &params, p, &result, false, 0.8, true); break;
                    case kBreakout: tracker.TrackPointWiderSearch(f.source.get(), f.target.get(), &params, p, &result, 0.8, 5); break;
                    case kPyramid: tracker.TrackPointAdaptive(f.source.get(), f.target.get(), &params, p, &result, false, 0.8, 5); break;
                }
                worst = std::max(worst, std::hypot(result.m_x - p.m_x - 3.4, result.m_y - p.m_y - 2.2));
                benchmark::DoNotOptimize(result);
            }
            points += kPoints;
        }
    }
    const double perPoint =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(points);
    if (strategy == kPlain) g_plainSecondsPerPoint = perPoint;
    if (g_plainSecondsPerPoint > 0.0) state.counters["ratio_to_plain"] = perPoint / g_plainSecondsPerPoint;
    state.counters["s_per_point"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(tracker.SampleCount()), benchmark::Counter::kIsRate);
    state.counters["worst_error_px"] = worst;
    state.SetLabel(strategy == kPlain ? "plain" : strategy == kBreakout ? "breakout 0.8, refine 5" : "pyramid");
}

}  // namespace

BENCHMARK(BM_Track)->Arg(kPlain)->Arg(kBreakout)->Arg(kPyramid)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
