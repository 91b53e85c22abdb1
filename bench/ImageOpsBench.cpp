// The image operations of the Image menu, the pre-processing and the batch conversion on large
// pictures, beside OpenCV's nearest equivalents on the same pixels: Mpixel/s of ours on one
// thread, of OpenCV on one thread, their ratio (ours / OpenCV, above 1 means ours is faster),
// ours on all cores, and the peak memory of our operation as a multiple of the image's bytes
// (the image itself counted: 2.0 is the image plus one result of its size) and beside the
// image plus its result (1.0: nothing beyond the source and the result).
//
//     bench_ImageOpsBench            2048 x 2048, 8-bit and 16-bit
//     bench_ImageOpsBench --large    also 20,000 x 20,000, 8-bit (about 400 MB per picture)
//     bench_ImageOpsBench --only median    only the operations whose name holds the text
//
// Times are the best of 15 runs (2 for the large picture), each on a fresh copy.
// Peak memory is sampled from /proc/self/statm every millisecond while the operation runs.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "images/CImageLoader.h"
#include "images/CProcessImage.h"
#include "images/Image.h"
#include "images/ImageFunc.h"
#include "images/ImageMono16.h"
#include "platform/imaging/Parallel.h"

#ifdef KORVO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Highest resident size while `work` runs, less the size before it.
double PeakExtraBytes(const std::function<void()>& work) {
    const double before = ResidentBytes();
    std::atomic<bool> running{true};
    std::atomic<double> peak{before};
    std::thread sampler([&] {
        while (running) {
            const double now = ResidentBytes();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    const double after = ResidentBytes();
    running = false;
    sampler.join();
    return std::max(peak.load(), after) - before;
}

// Smooth blobs plus noise, so the filters see realistic value spreads.
std::unique_ptr<Image> MakePicture(int type, int side) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, type, kFormatTiff, side, side, 0);
    std::mt19937 gen(2026);
    std::uniform_int_distribution<int> noise(-10, 10);
    const int top = type == kImageMono16 ? 65535 : 255;
    std::vector<double> column(static_cast<std::size_t>(side));
    for (int c = 0; c < side; ++c) column[c] = std::sin(c * 0.013);
    for (int r = 0; r < side; ++r) {
        const double cr = std::cos(r * 0.021);
        for (int c = 0; c < side; ++c) {
            const double v = 0.5 + 0.3 * column[c] * cr + noise(gen) * 0.004;
            const auto sample = static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * top);
            if (type == kImageMono8)
                image->GetBuffer()[image->GetIndex(c, r)] = static_cast<std::uint8_t>(sample);
            else
                static_cast<ImageMono16&>(*image).GetBuffer16()[image->GetIndex(c, r)] = sample;
        }
    }
    return image;
}

struct Operation {
    const char* name;
    std::function<void(std::unique_ptr<Image>&)> ours;
#ifdef KORVO_BENCH_OPENCV
    // Null when OpenCV has no equivalent for this sample type.
    std::function<void(const cv::Mat&, cv::Mat&)> opencv;
#endif
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#ifdef KORVO_BENCH_OPENCV
cv::Mat KernelMat(int type, double strength) {
    double norm = 1.0;
    const korvo::imaging::Kernel2D k = ImageFunc::BuildKernel(type, strength, norm);
    cv::Mat m(k.rows, k.cols, CV_32F);
    // filter2D correlates; our filters convolve: the kernel turned by half a turn.
    for (int r = 0; r < k.rows; ++r)
        for (int c = 0; c < k.cols; ++c) m.at<float>(k.rows - 1 - r, k.cols - 1 - c) = static_cast<float>(k.weights[r * k.cols + c] / norm);
    return m;
}

cv::Mat RotationMatrix(int w, int h, double degrees, cv::Size& size) {
    const cv::Point2f centre(static_cast<float>(w / 2), static_cast<float>(h / 2));
    cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    const cv::Rect2f box = cv::RotatedRect(cv::Point2f(), cv::Size2f(static_cast<float>(w), static_cast<float>(h)), static_cast<float>(degrees)).boundingRect2f();
    m.at<double>(0, 2) += box.width / 2.0 - centre.x;
    m.at<double>(1, 2) += box.height / 2.0 - centre.y;
    size = cv::Size(static_cast<int>(std::ceil(box.width)), static_cast<int>(std::ceil(box.height)));
    return m;
}
#endif

std::vector<Operation> Operations(int type) {
    const bool eight = type == kImageMono8;
    (void)eight;
    std::vector<Operation> ops;
    auto filter = [](int kind) {
        return [kind](std::unique_ptr<Image>& image) { ImageFunc().Filter(image.get(), kind, 0.5); };
    };
#ifdef KORVO_BENCH_OPENCV
    auto filter2D = [](int kind) {
        const cv::Mat k = KernelMat(kind, 0.5);
        return [k](const cv::Mat& src, cv::Mat& dst) { cv::filter2D(src, dst, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); };
    };
#define CV(...) , __VA_ARGS__
#else
#define CV(...)
#endif
    ops.push_back({"median 3x3", [](std::unique_ptr<Image>& i) { ImageFunc().Median(i.get(), 3); }
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 3); })});
    ops.push_back({"median 5x5", [](std::unique_ptr<Image>& i) { ImageFunc().Median(i.get(), 5); }
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 5); })});
    ops.push_back({"median 7x7", [](std::unique_ptr<Image>& i) { ImageFunc().Median(i.get(), 7); }
                   CV(eight ? std::function<void(const cv::Mat&, cv::Mat&)>([](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 7); }) : nullptr)});
    ops.push_back({"blur 5x5", filter(ImageFunc::kBlur) CV(filter2D(ImageFunc::kBlur))});
    ops.push_back({"unsharp mask 5x5", filter(ImageFunc::kUnsharpMask) CV(filter2D(ImageFunc::kUnsharpMask))});
    ops.push_back({"sharpen 3x3", filter(ImageFunc::kSharpen) CV(filter2D(ImageFunc::kSharpen))});
    ops.push_back({"sobel horizontal", filter(ImageFunc::kSobelHorizontal)
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::Sobel(s, d, -1, 0, 1, 3, -1.0, 0, cv::BORDER_REPLICATE); })});
    ops.push_back({"sobel vertical", filter(ImageFunc::kSobelVertical)
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::Sobel(s, d, -1, 1, 0, 3, -1.0, 0, cv::BORDER_REPLICATE); })});
    ops.push_back({"rotate 10 (whole)", [](std::unique_ptr<Image>& i) { ImageFunc().Rotate(i.get(), 10, false); }
                   CV([](const cv::Mat& s, cv::Mat& d) {
                       cv::Size size;
                       const cv::Mat m = RotationMatrix(s.cols, s.rows, 10, size);
                       cv::warpAffine(s, d, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
                   })});
    ops.push_back({"rotate 30 (keep)", [](std::unique_ptr<Image>& i) { ImageFunc().Rotate(i.get(), 30, true); }
                   CV([](const cv::Mat& s, cv::Mat& d) {
                       const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(s.cols / 2), static_cast<float>(s.rows / 2)), 30, 1.0);
                       cv::warpAffine(s, d, m, s.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
                   })});
    ops.push_back({"scale x1.5", [](std::unique_ptr<Image>& i) { ImageFunc().Scale(i.get(), 1.5, 1.5); }
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::resize(s, d, cv::Size(), 1.5, 1.5, cv::INTER_LINEAR); })});
    ops.push_back({"scale x0.5", [](std::unique_ptr<Image>& i) { ImageFunc().Scale(i.get(), 0.5, 0.5); }
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::resize(s, d, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR); })});
    ops.push_back({"bin 2 (average)", [](std::unique_ptr<Image>& i) {
                       std::unique_ptr<Image> out;
                       CImageLoader::BinImage(i.get(), out, 2, false, true);
                       i = std::move(out);
                   } CV([](const cv::Mat& s, cv::Mat& d) { cv::resize(s, d, cv::Size(), 0.5, 0.5, cv::INTER_AREA); })});
    ops.push_back({"pad 100/50", [](std::unique_ptr<Image>& i) {
                       const int margins[4] = {100, 0, 50, 0};
                       std::unique_ptr<Image> out;
                       CImageLoader::PadImage(out, i.get(), margins, 0);
                       i = std::move(out);
                   } CV([](const cv::Mat& s, cv::Mat& d) { cv::copyMakeBorder(s, d, 0, 0, 100, 50, cv::BORDER_CONSTANT, 0); })});
    ops.push_back({"crop to middle", [](std::unique_ptr<Image>& i) {
                       int rect[4] = {i->GetWidth() / 4, i->GetHeight() / 4, 3 * i->GetWidth() / 4, 3 * i->GetHeight() / 4};
                       std::unique_ptr<Image> out;
                       CImageLoader::CropImage(out, i.get(), rect);
                       i = std::move(out);
                   } CV([](const cv::Mat& s, cv::Mat& d) { d = s(cv::Rect(s.cols / 4, s.rows / 4, s.cols / 2, s.rows / 2)).clone(); })});
    ops.push_back({"balance 60/70/40", [](std::unique_ptr<Image>& i) { ImageFunc().AdjustBrightnessContrast(i.get(), 60, 70, 40); }
                   CV(eight ? std::function<void(const cv::Mat&, cv::Mat&)>([](const cv::Mat& s, cv::Mat& d) {
                       cv::Mat lut(1, 256, CV_8U);
                       for (int v = 0; v < 256; ++v) lut.at<std::uint8_t>(v) = static_cast<std::uint8_t>(255 - v);
                       cv::LUT(s, lut, d);
                   }) : nullptr)});
    ops.push_back({"equalise histogram", [](std::unique_ptr<Image>& i) { ImageFunc().HistogramEqualization(i.get(), 0, 0, 1, 1); }
                   CV(eight ? std::function<void(const cv::Mat&, cv::Mat&)>([](const cv::Mat& s, cv::Mat& d) { cv::equalizeHist(s, d); }) : nullptr)});
    ops.push_back({"statistics", [](std::unique_ptr<Image>& i) {
                       float mean, variance, min, max, median;
                       ImageFunc().RegionStatistics(i.get(), mean, variance, min, max, median, 0, 0, 0, 0, false);
                   } CV([](const cv::Mat& s, cv::Mat& d) {
                       // Ours gives mean, variance, min, max and the median: OpenCV's mean and
                       // deviation, extremes, and the histogram a median is read from.
                       cv::Scalar mean, deviation;
                       cv::meanStdDev(s, mean, deviation);
                       double lo, hi;
                       cv::minMaxLoc(s, &lo, &hi);
                       const int channels[] = {0};
                       const int bins[] = {s.depth() == CV_8U ? 256 : 65536};
                       const float range[] = {0.0f, s.depth() == CV_8U ? 256.0f : 65536.0f};
                       const float* ranges[] = {range};
                       cv::calcHist(&s, 1, channels, cv::Mat(), d, 1, bins, ranges);
                   })});
    ops.push_back({"median special 3", [](std::unique_ptr<Image>& i) { ImageFunc().MedianSpecial(i.get(), 3); }
                   CV(nullptr)});
#undef CV
    return ops;
}

std::string g_only;

void Run(int type, int side, int repeats) {
    const std::unique_ptr<Image> original = MakePicture(type, side);
    const double imageBytes = static_cast<double>(original->GetBufferSize());
    const double mpixels = static_cast<double>(side) * side / 1e6;
    std::printf("\n%d x %d, %s (%.0f MB)\n", side, side, type == kImageMono8 ? "8-bit" : "16-bit", imageBytes / 1e6);
    std::printf("%-20s %12s %12s %8s %12s %8s %10s %12s\n", "operation", "ours Mpx/s", "OpenCV Mpx/s", "ratio",
                "ours, cores", "speedup", "peak/image", "peak/(s+r)");
#ifdef KORVO_BENCH_OPENCV
    const cv::Mat source(side, side, type == kImageMono8 ? CV_8U : CV_16U, original->GetBuffer());
#endif
    for (const Operation& op : Operations(type)) {
        if (!g_only.empty() && std::string(op.name).find(g_only) == std::string::npos) continue;
        // Ours on one thread and OpenCV on one thread take turns, so both meet the same
        // load of a shared machine; each keeps its best time.
        double resultBytes = imageBytes;
        double peak = 0.0, bestOurs = 1e300, bestAll = 1e300, bestTheirs = 1e300;
        auto runOurs = [&](int threads, bool measurePeak) {
            korvo::imaging::SetThreadCount(threads);
            std::unique_ptr<Image> work;
            CImageLoader::CopyImage(work, original.get());
            double seconds = 0.0;
            if (measurePeak) {
                peak = (imageBytes + PeakExtraBytes([&] { seconds = Seconds([&] { op.ours(work); }); })) / imageBytes;
                if (work) resultBytes = static_cast<double>(work->GetBufferSize());
            } else {
                seconds = Seconds([&] { op.ours(work); });
            }
            korvo::imaging::SetThreadCount(0);
            return seconds;
        };
        for (int r = 0; r < repeats; ++r) {
            bestOurs = std::min(bestOurs, runOurs(1, r == 0));
#ifdef KORVO_BENCH_OPENCV
            if (op.opencv) {
                cv::setNumThreads(1);
                cv::Mat out;
                bestTheirs = std::min(bestTheirs, Seconds([&] { op.opencv(source, out); }));
            }
#endif
            bestAll = std::min(bestAll, runOurs(0, false));
        }
        const double one = mpixels / bestOurs, all = mpixels / bestAll;
        const double theirs = bestTheirs < 1e300 ? mpixels / bestTheirs : 0.0;
        if (theirs > 0.0)
            std::printf("%-20s %12.1f %12.1f %8.2f %12.1f %8.1f %10.2f %12.2f\n", op.name, one, theirs, one / theirs,
                        all, all / one, peak, peak * imageBytes / (imageBytes + resultBytes));
        else
            std::printf("%-20s %12.1f %12s %8s %12.1f %8.1f %10.2f %12.2f\n", op.name, one, "-", "-", all, all / one,
                        peak, peak * imageBytes / (imageBytes + resultBytes));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            large = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            g_only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--large] [--only text]\n", argv[0]);
            return 2;
        }
    }
    // Every large block straight from the system and back to it when freed: otherwise freed
    // pictures stay resident and later operations seem to need no memory of their own.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
#ifndef KORVO_BENCH_OPENCV
    std::printf("OpenCV not found when this program was built: its columns stay empty.\n");
#endif
    std::printf("cores: %d\n", korvo::imaging::ThreadCount());
    Run(kImageMono8, 2048, 15);
    Run(kImageMono16, 2048, 15);
    if (large) Run(kImageMono8, 20000, 2);
    return 0;
}
