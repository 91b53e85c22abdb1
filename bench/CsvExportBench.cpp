// "Export to CSV (All Images)" over 300 images of 1392 x 1040 pixels, each with its
// digitisation file (a 30 x 30 grid of points, 841 quadrilaterals and their edges), opened as
// a document in navigation mode. Beside it the loading alone: every ".O" file of the set
// read into a mesh, which the export does before it writes its tables. The files are hard links to one image and one
// digitisation file. Prints the whole time, the loading time and their ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/SecondsReporter.h"
#include "app/AllImagesCommands.h"
#include "digitizing/CImageEntry.h"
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

constexpr int kImages = 300;
constexpr int kWidth = 1392;
constexpr int kHeight = 1040;

double g_exportSeconds = 0.0;
double g_loadSeconds = 0.0;

fs::path Folder() {
    static const fs::path dir = benchsupport::MakeTempFolder("korvo-csvexport-bench-");
    return dir;
}

std::string ImageName(int i) { return benchsupport::EmbryoName(i, '.', ".tif"); }

void MakeSet() {
    static bool made = false;
    if (made) return;
    made = true;
    benchsupport::WriteEmbryoSet(Folder() / "set", kImages, '.', kWidth, kHeight, true);
}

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

void BM_ExportCsvAllImages(benchmark::State& state) {
    OpenedSet set("profile");
    if (!set.doc) {
        state.SkipWithError("set not opened");
        return;
    }
    for (auto _ : state)
        if (!ExportCsvAllImages(*set.doc)) state.SkipWithError("the export failed");
}

void BM_LoadingAlone(benchmark::State& state) {
    OpenedSet set("profile2");
    if (!set.doc) {
        state.SkipWithError("set not opened");
        return;
    }
    for (auto _ : state) {
        for (const std::string& file : AllImageFiles(*set.doc)) {
            objectdata mesh;
            if (mesh.ReadObjectData(set.doc->GetObjectDataFileName(file)) != 1) state.SkipWithError("a file was not read");
            benchmark::DoNotOptimize(mesh.m_points.size());
        }
    }
}

}  // namespace

BENCHMARK(BM_ExportCsvAllImages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadingAlone)->Unit(benchmark::kMillisecond)->Iterations(3);


int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::SecondsReporter reporter({{"BM_ExportCsvAllImages", &g_exportSeconds}, {"BM_LoadingAlone", &g_loadSeconds}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_exportSeconds > 0.0 && g_loadSeconds > 0.0)
        std::printf("%d images: export %.0f ms in all, loading alone %.0f ms: %.2f x the loading\n", kImages,
                    g_exportSeconds * 1e3, g_loadSeconds * 1e3, g_exportSeconds / g_loadSeconds);
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
