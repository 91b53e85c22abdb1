// Stepping a document through an image set: 500 grey 16-bit images of 1392 x 1040 pixels,
// each with its digitisation file (a 30 x 30 grid of points, 841 quadrilaterals and their
// edges), opened
// as a document in navigation mode and stepped forward one image at a time. Beside it the
// plain read of the same files through the image loader, the floor of a step. The files are
// hard links to one image and one digitisation file, so the set costs the disk one image.
// Prints the mean time of each and their ratio, and the medians of reads and steps taken in
// turn, which a busy machine disturbs less (goal: a step within 1.3 plain reads).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include "bench/SecondsReporter.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "bench/BenchSupport.h"
#include "bench/EmbryoImageSet.h"
#include "digitizing/objectdata.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 500;
constexpr int kWidth = 1392;
constexpr int kHeight = 1040;

double g_stepSeconds = 0.0;
double g_readSeconds = 0.0;

fs::path Folder() {
    static const fs::path dir = benchsupport::MakeTempFolder("korvo-docstep-bench-");
    return dir;
}

std::string ImageName(int i) { return benchsupport::EmbryoName(i, '-', ".tif"); }

// Writes the set once.
void MakeSet() {
    static bool made = false;
    if (made) return;
    made = true;
    benchsupport::WriteEmbryoSet(Folder() / "set", kImages, '-', kWidth, kHeight, false);
}

void BM_PlainRead(benchmark::State& state) {
    MakeSet();
    CImageLoader loader;
    std::unique_ptr<Image> image;
    int i = 0;
    for (auto _ : state) {
        const int result = loader.LoadImage(image, (Folder() / "set" / ImageName(i)).string());
        if (result != CImageLoader::kLoaded) state.SkipWithError("image not read");
        benchmark::DoNotOptimize(image.get());
        i = (i + 1) % kImages;
    }
}

// An application with its own profile, and the set opened as a document at its first image.
struct OpenedSet {
    explicit OpenedSet(const std::string& profileFolder)
        : profile(Folder() / profileFolder / "Korvo.ini"), app(profile, &prompts) {
        MakeSet();
        doc = app.OpenDocumentFile((Folder() / "set" / ImageName(0)).string());
    }
    korvo::Profile profile;
    korvo::ScriptedPrompts prompts;
    CKorvoApp app;
    CKorvoDoc* doc = nullptr;
};

void BM_DocumentStep(benchmark::State& state) {
    OpenedSet set("profile");
    CKorvoDoc* doc = set.doc;
    if (!doc) {
        state.SkipWithError("set not opened");
        return;
    }
    for (auto _ : state) {
        doc->StepNextImage();
        benchmark::DoNotOptimize(doc->GetCurrentEntry());
    }
    const CImageEntry* entry = doc->GetCurrentEntry();
    if (!entry || !entry->m_pImage || entry->m_ObjectData.m_points.size() != 900 || !set.prompts.Messages().empty())
        state.SkipWithError("a step did not load its image and digitisation");
    state.counters["entries"] = doc->GetEntryCount();
}

// Reads and steps taken in turn, so that both see the same load of a busy machine; the
// medians of each are reported.
double g_stepMedian = 0.0;
double g_readMedian = 0.0;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_StepBesideRead(benchmark::State& state) {
    OpenedSet set("profile2");
    CKorvoDoc* doc = set.doc;
    if (!doc) {
        state.SkipWithError("set not opened");
        return;
    }
    CImageLoader loader;
    std::unique_ptr<Image> image;
    std::vector<double> steps, reads;
    int i = 1;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto a = Clock::now();
        loader.LoadImage(image, (Folder() / "set" / ImageName(i)).string());
        const auto b = Clock::now();
        doc->StepNextImage();
        const auto c = Clock::now();
        reads.push_back(std::chrono::duration<double>(b - a).count());
        steps.push_back(std::chrono::duration<double>(c - b).count());
        i = (i + 1) % kImages;
    }
    g_stepMedian = Median(steps);
    g_readMedian = Median(reads);
    state.counters["step_ms"] = g_stepMedian * 1e3;
    state.counters["read_ms"] = g_readMedian * 1e3;
}

}  // namespace

BENCHMARK(BM_StepBesideRead)->Unit(benchmark::kMillisecond)->Iterations(kImages);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(kImages);
BENCHMARK(BM_DocumentStep)->Unit(benchmark::kMillisecond)->Iterations(kImages);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::SecondsReporter reporter({{"BM_PlainRead", &g_readSeconds}, {"BM_DocumentStep", &g_stepSeconds}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_readSeconds > 0.0 && g_stepSeconds > 0.0)
        std::printf("means:   step %.2f ms, plain read %.2f ms: %.2f x the read\n", g_stepSeconds * 1e3,
                    g_readSeconds * 1e3, g_stepSeconds / g_readSeconds);
    if (g_readMedian > 0.0 && g_stepMedian > 0.0)
        std::printf("medians, taken in turn: step %.2f ms, plain read %.2f ms: %.2f x the read (goal 1.3 x or less)\n",
                    g_stepMedian * 1e3, g_readMedian * 1e3, g_stepMedian / g_readMedian);
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
