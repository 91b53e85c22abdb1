// The image operations of the Image menu, the pre-processing and the batch conversion on large
// pictures, beside OpenCV's nearest equivalents on the same pixels: milliseconds of ours on one
// thread and of OpenCV on one thread, their time ratio (ours / OpenCV: below 1 means ours is
// faster), ours on all cores, and the peak memory of our operation as a multiple of the image's
// bytes (the image itself counted: 2.0 is the image plus one result of its size) and beside the
// image plus its result (1.0: nothing beyond the source and the result).
//
//     bench_ImageOpsBench              2048 x 2048, 8-bit and 16-bit
//     bench_ImageOpsBench --large      also 20,000 x 20,000, 8-bit (about 400 MB per picture)
//     bench_ImageOpsBench --only median,sobel    only the operations whose name holds one of the texts
//     bench_ImageOpsBench --repeats 9  calls per operation (default 5; 2 for the large picture)
//     bench_ImageOpsBench --plain      separable kernels (the Sobel filters) through the plain
//                                      sums over the whole kernel, to compare the two paths
//
// Each call works on a fresh copy of the picture, made before the clock starts, ours and
// OpenCV's taking turns so that both meet the same load of a shared machine. Calls on one
// thread are timed by that thread's processor time, so that waiting for a core on a loaded
// machine does not count; ours on all cores by the wall clock. Times are the median of the
// calls; the ratio is the median of the ratios of the calls side by side.
// Where OpenCV's call is meant to give our very pixels (the Sobel filters), a difference is
// printed. Peak memory is sampled from /proc/self/statm every millisecond while the first call
// runs.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include "platform/imaging/Convolve.h"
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
    // OpenCV's call gives the same pixels as ours: the bench says where they differ.
    bool samePixels = false;
#endif
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the calling thread while `work` runs (its page faults included): what
// a call on one thread costs, which the waits of a loaded machine do not lengthen.
double ThreadSeconds(const std::function<void()>& work) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const double start = now();
    work();
    return now() - start;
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
#define CV_SAME_PIXELS() ops.back().samePixels = true
#else
#define CV(...)
#define CV_SAME_PIXELS()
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
    // Our Sobel Horizontal is OpenCV's derivative down the rows (dy = 1) at scale 1, clamped to
    // the samples' range as OpenCV saturates; Sobel Vertical its derivative along the rows.
    ops.push_back({"sobel horizontal", filter(ImageFunc::kSobelHorizontal)
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::Sobel(s, d, s.depth(), 0, 1, 3, 1, 0, cv::BORDER_REPLICATE); })});
    CV_SAME_PIXELS();
    ops.push_back({"sobel vertical", filter(ImageFunc::kSobelVertical)
                   CV([](const cv::Mat& s, cv::Mat& d) { cv::Sobel(s, d, s.depth(), 1, 0, 3, 1, 0, cv::BORDER_REPLICATE); })});
    CV_SAME_PIXELS();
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
#undef CV_SAME_PIXELS
    return ops;
}

std::string g_only;  // texts separated by commas; empty: every operation

bool Chosen(const std::string& name) {
    if (g_only.empty()) return true;
    for (std::size_t start = 0; start <= g_only.size();) {
        const std::size_t comma = std::min(g_only.find(',', start), g_only.size());
        const std::string text = g_only.substr(start, comma - start);
        if (!text.empty() && name.find(text) != std::string::npos) return true;
        start = comma + 1;
    }
    return false;
}
int g_repeats = 0;

// Peak memory is measured with every large block straight from the system and back to it when
// freed: otherwise freed pictures stay resident and later operations seem to need no memory
// of their own. Times are taken as a long-running program meets them, freed blocks reused:
// a fresh block from the system costs a page fault per 4 kB on first touch (on a virtual
// machine about as long as a whole 3 x 3 filter of the picture), which would time the
// allocator's page size rather than the operation.
void FreshMemory(bool fresh) {
    mallopt(M_MMAP_THRESHOLD, fresh ? 256 * 1024 : 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, fresh ? 256 * 1024 : 1024 * 1024 * 1024);
    if (fresh) malloc_trim(0);
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void Run(int type, int side, int repeats) {
    const std::unique_ptr<Image> original = MakePicture(type, side);
    const double imageBytes = static_cast<double>(original->GetBufferSize());
    std::printf("\n%d x %d, %s (%.0f MB), median of %d calls\n", side, side, type == kImageMono8 ? "8-bit" : "16-bit",
                imageBytes / 1e6, repeats);
    std::printf("%-20s %10s %10s %10s %12s %8s %10s %12s\n", "operation", "ours ms", "OpenCV ms", "ours/CV",
                "ours, cores", "speedup", "peak/image", "peak/(s+r)");
#ifdef KORVO_BENCH_OPENCV
    const cv::Mat source(side, side, type == kImageMono8 ? CV_8U : CV_16U, original->GetBuffer());
#endif
    for (const Operation& op : Operations(type)) {
        if (!Chosen(op.name)) continue;
        double resultBytes = imageBytes;
        double peak = 0.0;
        std::vector<double> ours, all, theirs, ratios;
        std::unique_ptr<Image> lastOurs;
        auto runOurs = [&](int threads, bool measurePeak) {
            korvo::imaging::SetThreadCount(threads);
            std::unique_ptr<Image> work;
            CImageLoader::CopyImage(work, original.get());
            double seconds = 0.0;
            if (measurePeak) {
                FreshMemory(true);
                peak = (imageBytes + PeakExtraBytes([&] { seconds = Seconds([&] { op.ours(work); }); })) / imageBytes;
                if (work) resultBytes = static_cast<double>(work->GetBufferSize());
                FreshMemory(false);
            } else {
                seconds = threads == 1 ? ThreadSeconds([&] { op.ours(work); }) : Seconds([&] { op.ours(work); });
            }
            korvo::imaging::SetThreadCount(0);
            if (threads == 1) lastOurs = std::move(work);
            return seconds;
        };
#ifdef KORVO_BENCH_OPENCV
        const cv::Mat fresh = source.clone();
        cv::Mat out;
        auto runTheirs = [&] {
            cv::setNumThreads(1);
            source.copyTo(fresh);
            out.release();
            return ThreadSeconds([&] { op.opencv(fresh, out); });
        };
#endif
        // A first call of each, untimed, warms the code and the allocator; ours measures its
        // peak memory there, and OpenCV's pixels are compared with ours where they should agree.
        runOurs(1, true);
        std::string difference;
#ifdef KORVO_BENCH_OPENCV
        if (op.opencv) {
            runTheirs();
            if (op.samePixels && lastOurs) {
                const cv::Mat mine(lastOurs->GetHeight(), lastOurs->GetWidth(), out.type(), lastOurs->GetBuffer());
                if (mine.size() != out.size() || cv::norm(mine, out, cv::NORM_INF) != 0.0)
                    difference = "  (OpenCV's pixels differ from ours)";
            }
        }
#endif
        auto round = [&](bool timed) {
            const double one = runOurs(1, false);
            if (timed) ours.push_back(one);
#ifdef KORVO_BENCH_OPENCV
            if (op.opencv) {
                const double other = runTheirs();
                if (timed) {
                    theirs.push_back(other);
                    ratios.push_back(one / other);
                }
            }
#endif
            const double cores = runOurs(0, false);
            if (timed) all.push_back(cores);
        };
        // Untimed rounds first, until the heap stops growing: the memory given back for the
        // peak, and what the heap still grows by, would otherwise be timed as page faults (a
        // round that faults in under a quarter of a picture's pages, or ten rounds at most).
        for (int warm = 0; warm < 10; ++warm) {
            const long before = MinorFaults();
            round(false);
            if (static_cast<double>(MinorFaults() - before) * 4096.0 < imageBytes / 4.0) break;
        }
        for (int r = 0; r < repeats; ++r) round(true);
        const double one = Median(ours), cores = Median(all);
        auto ms = [](double s) { return s * 1e3; };
        if (!theirs.empty())
            std::printf("%-20s %10.2f %10.2f %10.2f %12.2f %8.1f %10.2f %12.2f%s\n", op.name, ms(one), ms(Median(theirs)),
                        Median(ratios), ms(cores), one / cores, peak, peak * imageBytes / (imageBytes + resultBytes),
                        difference.c_str());
        else
            std::printf("%-20s %10.2f %10s %10s %12.2f %8.1f %10.2f %12.2f\n", op.name, ms(one), "-", "-", ms(cores),
                        one / cores, peak, peak * imageBytes / (imageBytes + resultBytes));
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
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            korvo::imaging::SetSeparableKernels(false);
        } else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            g_repeats = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--large] [--only text] [--repeats calls] [--plain]\n", argv[0]);
            return 2;
        }
    }
    FreshMemory(false);
#ifndef KORVO_BENCH_OPENCV
    std::printf("OpenCV not found when this program was built: its columns stay empty.\n");
#endif
    std::printf("cores: %d\n", korvo::imaging::ThreadCount());
    Run(kImageMono8, 2048, g_repeats > 0 ? g_repeats : 5);
    Run(kImageMono16, 2048, g_repeats > 0 ? g_repeats : 5);
    if (large) Run(kImageMono8, 20000, g_repeats > 0 ? g_repeats : 2);
    return 0;
}
