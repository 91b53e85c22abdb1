// Correlation tracking of 200 points between two 1024 x 1024 16-bit frames at the tracking
// dialog's default sizes (search region and source template half sizes 20, binning 1, 1/8
// pixel), through the tracking commands' driver: the plain search, the breakout search (0.8,
// refine size 5) and the pyramid search, beside OpenCV's matchTemplate (TM_CCOEFF_NORMED) with
// the same 41 x 41 template over the same +-20 pixel search on the same frames and points.
// The target is the source's smooth texture moved by (3.4, 2.2) pixels.
//
//     bench_TrackingBench               best of 3 passes over the points
//     bench_TrackingBench --repeats N   best of N passes
//     bench_TrackingBench --only NAME   only the search of that name (plain, breakout, pyramid)
//
// Printed per search: ms per point of ours and of OpenCV on one thread, wall-clock and
// processor time (the latter is what a loaded machine disturbs least), their ratios (ours /
// OpenCV), ours on all cores, the worst distance of our tracked points from the applied
// motion, and a fingerprint (FNV-1a of every tracked position and score, bit for bit) of the
// one-thread run and of the all-cores run: a change of any result changes it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PointTracking.h"
#include "digitizing/CImageEntry.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/imaging/Parallel.h"

#ifdef KORVO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSize = 1024;
constexpr int kPoints = 200;
constexpr int kHalf = 20;
constexpr double kMoveX = 3.4, kMoveY = 2.2;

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

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall-clock seconds of `work`; its processor seconds on this thread go to `cpu`.
double Seconds(const std::function<void()>& work, double* cpu = nullptr) {
    const double cpuStart = ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu) *cpu = ThreadSeconds() - cpuStart;
    return wall;
}

std::uint64_t Fingerprint(const std::vector<Point>& results) {
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    };
    for (const Point& p : results) {
        add(&p.m_id, sizeof p.m_id);
        add(&p.m_x, sizeof p.m_x);
        add(&p.m_y, sizeof p.m_y);
        add(&p.m_value, sizeof p.m_value);
    }
    return h;
}

struct Frames {
    CImageEntry source, target;
    std::vector<int> ids;
    Frames() {
        source.m_pImage = Texture(0, 0);
        target.m_pImage = Texture(kMoveX, kMoveY);
        for (int k = 0; k < kPoints; ++k) {
            const int r = k / 20, c = k % 20;
            ZPoint p;
            p.iden = k + 1;
            p.x = static_cast<float>(80 + c * 43);
            p.y = static_cast<float>(80 + r * 86);
            source.m_ObjectData.m_points[p.iden] = p;
            ids.push_back(p.iden);
        }
    }
};

enum Strategy { kPlain, kBreakout, kPyramid };

// One pass of the tracking driver over every point; the target's mesh stays untouched.
std::vector<Point> TrackAll(Frames& f, Strategy strategy, int threads, double* seconds, double* cpu) {
    TrackCall call;
    call.source = &f.source;
    call.target = &f.target;
    call.ids = f.ids;
    call.params.m_source.m_u = call.params.m_search.m_u = Vector2(kHalf, 0);
    call.params.m_source.m_v = call.params.m_search.m_v = Vector2(0, kHalf);
    call.params.SetMatrix(Matrix2::Identity());
    call.params.m_subPixel = 0.125;
    call.options.breakout = strategy == kBreakout;
    call.options.pyramid = strategy == kPyramid;
    call.options.threshold = 0.8;
    call.options.refineSize = 5;
    if (const std::string why = PrepareTrackCall(call); !why.empty()) {
        std::fprintf(stderr, "refused: %s\n", why.c_str());
        std::exit(1);
    }
    korvo::imaging::SetThreadCount(threads);
    {
        QuietStdout quiet;
        *seconds = Seconds([&] { RunTrackCall(call, nullptr); }, cpu);
    }
    korvo::imaging::SetThreadCount(0);
    return call.results;
}

#ifdef KORVO_BENCH_OPENCV
// OpenCV on the same frames (their 10-bit values, as the tracker reads them) and points: the
// 41 x 41 template around the point, matched over the 81 x 81 patch around it in the target.
double OpenCvPass(const cv::Mat& source, const cv::Mat& target, const Frames& f, double* worst, double* cpu) {
    cv::setNumThreads(1);
    *worst = 0.0;
    const double seconds = Seconds([&] {
        for (int id : f.ids) {
            const ZPoint& p = f.source.m_ObjectData.m_points.at(id);
            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            const cv::Mat templ = source(cv::Rect(x - kHalf, y - kHalf, 2 * kHalf + 1, 2 * kHalf + 1));
            const cv::Mat window = target(cv::Rect(x - 2 * kHalf, y - 2 * kHalf, 4 * kHalf + 1, 4 * kHalf + 1));
            cv::Mat scores;
            cv::matchTemplate(window, templ, scores, cv::TM_CCOEFF_NORMED);
            cv::Point best;
            cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &best);
            *worst = std::max(*worst, std::hypot(best.x - kHalf - kMoveX, best.y - kHalf - kMoveY));
        }
    }, cpu);
    return seconds;
}

cv::Mat TenBitFloat(const Image& image) {
    const cv::Mat raw(kSize, kSize, CV_16U, const_cast<std::uint8_t*>(image.GetBuffer()));
    cv::Mat out;
    raw.convertTo(out, CV_32F, 1.0 / 64.0);
    out.forEach<float>([](float& v, const int*) { v = std::floor(v); });
    return out;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int repeats = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--repeats N] [--only plain|breakout|pyramid]\n", argv[0]);
            return 2;
        }
    }
    Frames f;
    const int cores = korvo::imaging::ThreadCount();
#ifdef KORVO_BENCH_OPENCV
    const cv::Mat source = TenBitFloat(*f.source.m_pImage), target = TenBitFloat(*f.target.m_pImage);
#else
    std::printf("OpenCV not found when this program was built: its column stays empty.\n");
#endif
    std::printf("%d points, 1024 x 1024 16-bit, moved by (%.1f, %.1f); half sizes %d, 1/8 pixel; %d cores; best of %d\n",
                kPoints, kMoveX, kMoveY, kHalf, cores, repeats);
    std::printf("%-9s %11s %11s %7s %11s %11s %7s %11s %9s  %-16s %-16s\n", "search", "ours ms/pt", "OpenCV", "ratio",
                "ours cpu", "OpenCV cpu", "ratio", "cores ms/pt", "worst px", "fingerprint 1", "fingerprint all");
    const char* names[] = {"plain", "breakout", "pyramid"};
    std::uint64_t all = 1469598103934665603ull;
    bool same = true;
    for (Strategy s : {kPlain, kBreakout, kPyramid}) {
        if (!only.empty() && only != names[s]) continue;
        double bestOne = 1e300, bestAll = 1e300, bestTheirs = 1e300, theirWorst = 0.0;
        double cpuOne = 1e300, cpuTheirs = 1e300;
        std::vector<Point> one, many;
        for (int r = 0; r < repeats; ++r) {
            double t = 0.0, cpu = 0.0;
            one = TrackAll(f, s, 1, &t, &cpu);
            bestOne = std::min(bestOne, t);
            cpuOne = std::min(cpuOne, cpu);
#ifdef KORVO_BENCH_OPENCV
            bestTheirs = std::min(bestTheirs, OpenCvPass(source, target, f, &theirWorst, &cpu));
            cpuTheirs = std::min(cpuTheirs, cpu);
#endif
            many = TrackAll(f, s, 0, &t, nullptr);
            bestAll = std::min(bestAll, t);
        }
        double worst = 0.0;
        for (const Point& p : one) {
            const ZPoint& q = f.source.m_ObjectData.m_points.at(p.m_id);
            worst = std::max(worst, std::hypot(p.m_x - q.x - kMoveX, p.m_y - q.y - kMoveY));
        }
        const std::uint64_t h1 = Fingerprint(one), hn = Fingerprint(many);
        same = same && h1 == hn;
        all = (all ^ h1) * 1099511628211ull;
        const double ms = 1e3 / kPoints;
        if (bestTheirs < 1e300)
            std::printf("%-9s %11.3f %11.3f %7.2f %11.3f %11.3f %7.2f %11.3f %9.3f  %016llx %016llx\n", names[s],
                        bestOne * ms, bestTheirs * ms, bestOne / bestTheirs, cpuOne * ms, cpuTheirs * ms,
                        cpuOne / cpuTheirs, bestAll * ms, worst, static_cast<unsigned long long>(h1),
                        static_cast<unsigned long long>(hn));
        else
            std::printf("%-9s %11.3f %11s %7s %11.3f %11s %7s %11.3f %9.3f  %016llx %016llx\n", names[s], bestOne * ms,
                        "-", "-", cpuOne * ms, "-", "-", bestAll * ms, worst, static_cast<unsigned long long>(h1),
                        static_cast<unsigned long long>(hn));
        if (s == kPlain && bestTheirs < 1e300) std::printf("%-9s %11s %11s %7s %11s %11s %7s %11s %9.3f\n", "(OpenCV)", "", "", "", "", "", "", "", theirWorst);
        std::fflush(stdout);
    }
    std::printf("fingerprint of all searches: %016llx; one thread and all cores %s\n",
                static_cast<unsigned long long>(all), same ? "agree" : "DIFFER");
    return same ? 0 : 1;
}
