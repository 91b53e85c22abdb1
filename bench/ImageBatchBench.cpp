// Batch image conversion: 100 grey 16-bit TIFF files of 1392 x 1040 pixels converted to TIFF
// with binning 2, the median filter and histogram equalisation (through the application's
// conversion, pre-processing included, all its steps off), timed per file beside a plain read
// and write of the same file. And one balance of a 2048 x 2048 16-bit image from its copy, as
// every slider move of the balance dialog runs it (goal: under 50 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CKorvoApp.h"
#include "bench/BenchSupport.h"
#include "images/CBatchFileConversionDlg.h"
#include "images/CImageLoader.h"
#include "images/CProcessImage.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 100;
constexpr int kWidth = 1392;
constexpr int kHeight = 1040;

fs::path Folder() {
    static const fs::path dir = benchsupport::MakeTempFolder("korvo-batch-bench-");
    return dir;
}

std::string Name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.tif", i);
    return name;
}

std::unique_ptr<Image> Picture(int width, int height) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->Set(x, y, static_cast<std::uint16_t>(((x * 7 + y * 13) ^ (x * y)) & 0x0FFF));
    image->SetSignificantBits(12);
    return image;
}

// The source folder: one file written, the others hard links to it.
void MakeSources() {
    static bool made = false;
    if (made) return;
    made = true;
    fs::create_directories(Folder() / "in");
    CImageLoader loader;
    const fs::path first = Folder() / "in" / Name(0);
    loader.SaveImage(Picture(kWidth, kHeight).get(), first.string(), 75, false);
    for (int i = 1; i < kFiles; ++i) fs::create_hard_link(first, Folder() / "in" / Name(i));
}

// One read and one write of a source file (LZW), per iteration: the floor of a conversion.
void BM_PlainReadWrite(benchmark::State& state) {
    MakeSources();
    fs::create_directories(Folder() / "plain");
    CImageLoader loader;
    std::unique_ptr<Image> image;
    int i = 0;
    for (auto _ : state) {
        if (loader.LoadImage(image, (Folder() / "in" / Name(i)).string()) != CImageLoader::kLoaded ||
            loader.SaveImage(image.get(), (Folder() / "plain" / Name(i)).string(), 50, true) != CImageLoader::kSaved)
            state.SkipWithError("a file was not read or written");
        i = (i + 1) % kFiles;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BatchConversion(benchmark::State& state) {
    MakeSources();
    const fs::path profileFolder = Folder() / "profile";
    korvo::Profile profile(profileFolder / "Korvo.ini");
    korvo::ScriptedPrompts prompts;
    CKorvoApp app(profile, &prompts);
    CBatchFileConversionDlg options;
    options.m_strSourceFolder = (Folder() / "in").string();
    options.m_strDestinationFolder = (Folder() / "out").string();
    options.m_bSameAsSource = 0;
    options.m_bOverwriteExisting = 1;
    options.m_nOutputType = CBatchFileConversionDlg::kTiff;
    options.m_nBinning = 1;   // "2"
    options.m_bMedian = 1;
    options.m_bEqualizeHistogram = 1;
    int converted = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BatchConversionReport report = app.BatchConvert(options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        converted = report.m_nConverted;
    }
    if (converted != kFiles) state.SkipWithError("not every file was converted");
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["ms_per_file"] = seconds * 1e3 / static_cast<double>(state.iterations() * kFiles);
}

void BM_BalanceApply(benchmark::State& state) {
    std::unique_ptr<Image> copy = Picture(2048, 2048);
    std::unique_ptr<Image> image;
    CImageLoader::CopyImage(image, copy.get());
    CProcessImage process(image.get());
    int brightness = 40;
    for (auto _ : state) {
        process.AdjustBalance(copy.get(), brightness, 70, 60);
        brightness = 40 + (brightness + 1) % 20;   // each move a new table
        benchmark::DoNotOptimize(image->GetBuffer());
    }
}

}  // namespace

BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond)->Iterations(kFiles);
BENCHMARK(BM_BatchConversion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BalanceApply)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
