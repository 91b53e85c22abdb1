// Stepping through image sets of 1,000 files: a plain numbered series in one folder (list
// mode), a multi-view set of 100 time points x 10 views, and a slice-and-channel set of 100
// time points x 10 slices. Each run sets a navigator up on a file of the set and steps once
// around the whole set (as a slide show does: CanStepNext, then Next). Reports time per run,
// steps per second and the process's peak resident memory so far (getrusage ru_maxrss).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "images/CSmartNavMultiChan.h"
#include "images/CSmartNavVantascope.h"
#include "platform/Format.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kFrames = 100;
constexpr int kViewsPerFrame = kFiles / kFrames;

using benchsupport::PeakMegabytes;

void Touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).put('x');
}

// The three sets, made once under the temporary folder and removed at exit.
struct Sets {
    std::filesystem::path root;
    std::string listFile, viewFile, sliceFile;

    Sets() {
        root = std::filesystem::temp_directory_path() / ("korvo_imageset_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        for (int i = 1; i <= kFiles; ++i) Touch(root / "list" / korvo::Format("frame-%04d.tif", i));
        for (int f = 0; f < kFrames; ++f)
            for (int v = 0; v < kViewsPerFrame; ++v) {
                // Two P rows of five T each, so that Up and Down have somewhere to go.
                const int t = (v % 5) * 72, p = v < 5 ? 30 : 60;
                Touch(root / "views" / korvo::Format("%04d", f) / korvo::Format("Emb_T%03d_P%03d.%04d.tif", t, p, f));
                Touch(root / "slices" / korvo::Format("%06d", f) / korvo::Format("Stack_Z%03d_C1.%06d.tif", v, f));
            }
        listFile = (root / "list" / "frame-0001.tif").string();
        viewFile = (root / "views" / "0000" / "Emb_T000_P030.0000.tif").string();
        sliceFile = (root / "slices" / "000000" / "Stack_Z000_C1.000000.tif").string();
    }
    ~Sets() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

const Sets& TheSets() {
    static const Sets sets;
    return sets;
}

template <class Navigator>
void StepAround(benchmark::State& state, const std::string& file, int steps) {
    std::string name;
    for (auto _ : state) {
        Navigator nav;
        nav.InitFromFile(file);
        for (int s = 0; s < steps; ++s) {
            if (nav.CanStepNext(1)) nav.Next(1, name);
            benchmark::DoNotOptimize(name.data());
        }
    }
    if (name.empty()) state.SkipWithError("the navigator named no file");
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_ListModeSeries(benchmark::State& state) {
    StepAround<CSmartNavVantascope>(state, TheSets().listFile, kFiles);
}

// Every frame in every view: 10 views x 100 frames.
void BM_MultiViewSet(benchmark::State& state) {
    std::string name;
    for (auto _ : state) {
        CSmartNavVantascope nav;
        nav.InitFromFile(TheSets().viewFile);
        for (int v = 0; v < kViewsPerFrame; ++v) {
            for (int f = 0; f < kFrames; ++f) nav.Next(1, name);
            if (v == 4) nav.Up(name); else nav.Right(name);
            benchmark::DoNotOptimize(name.data());
        }
    }
    if (name.empty()) state.SkipWithError("the navigator named no file");
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(kFiles + kViewsPerFrame) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

// Every slice of every frame, the way a Z stack is read frame by frame.
void BM_SliceAndChannelSet(benchmark::State& state) {
    std::string name;
    std::vector<std::string> all;
    for (auto _ : state) {
        CSmartNavMultiChan nav;
        nav.InitFromFile(TheSets().sliceFile);
        for (int f = 0; f < kFrames; ++f) {
            for (int z = 0; z < kViewsPerFrame; ++z) nav.Down(name);
            for (int z = 0; z < kViewsPerFrame; ++z) nav.Up(name);
            nav.Next(1, name);
            benchmark::DoNotOptimize(name.data());
        }
        nav.ListAllNames(all);
        benchmark::DoNotOptimize(all.data());
    }
    if (name.empty()) state.SkipWithError("the navigator named no file");
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(kFrames * (2 * kViewsPerFrame + 1)) *
                                                       state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ListModeSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiViewSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliceAndChannelSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
