// The commands over every file of a set, on sets the size biophysicists bring:
//
//   EdgeIntensities     "Get Edge Pixel Intensities" over 100 images of 2048 x 2048 pixels,
//                       each digitised with about 500 edges (a 16 x 17 grid of points and its
//                       quadrilaterals); beside it LoadImagesAlone, the loading of the same
//                       images and digitisations that the command does first. The counter
//                       "x_load" is the command's time over the loading's (goal: 1.5 at most).
//   ExportCsvAllFiles   "Export to CSV (All Files)" over 100 models of 1,000 Voronoi cells.
//   CheckAndFixMeshes   "Check And Fix Meshes" over the same 100 models.
//
// Each reports the time per file ("ms_per_file"), the share of it spent loading
// ("load_share", measured by loading the set alone) and the peak resident memory ("peak_MiB").
// The files of a set are hard links to one image, digitisation or model, written once into a
// temporary folder that the program removes. Run by hand:
//     build/bench/bench_SeriesCommandsBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AllImagesCommands.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/SeriesCommands.h"
#include "bench/BenchSupport.h"
#include "digitizing/objectdata.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "meshgen/CVoronoi2D.h"
#include "platform/Format.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 100;
constexpr int kSide = 2048;
constexpr int kCells = 1000;

fs::path Folder() {
    static const fs::path dir = benchsupport::MakeTempFolder("korvo-series-bench-");
    return dir;
}

std::string Name(const char* stem, int i, const char* extension) {
    return korvo::Format("%s.%04d%s", stem, i, extension);
}

// 100 images with their digitisations, all hard links to the first.
void MakeImages() {
    static bool made = false;
    if (made) return;
    made = true;
    const fs::path set = Folder() / "images";
    fs::create_directories(set / "ObjectData");
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, kSide, kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) image->Set(x, y, static_cast<std::uint16_t>((x * 7 + y * 3) % 4096));
    CImageLoader loader;
    loader.SaveImage(image.get(), (set / Name("emb", 0, ".tif")).string(), 75, false);
    objectdata mesh;
    constexpr int kCols = 16, kRows = 17;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kCols; ++i) {
            ZPoint p;
            p.iden = 1 + i + j * kCols;
            p.x = static_cast<float>(100 + i * 120);
            p.y = static_cast<float>(60 + j * 115);
            mesh.m_points[p.iden] = p;
        }
    for (int j = 0; j + 1 < kRows; ++j)
        for (int i = 0; i + 1 < kCols; ++i) {
            ZPoly quad(1 + i + j * kCols);
            const int a = 1 + i + j * kCols;
            quad.pointIds = {a, a + 1, a + 1 + kCols, a + kCols};
            mesh.m_polygons.push_back(quad);
        }
    mesh.AddAllPolygonEdges();
    mesh.WriteObjectData((set / "ObjectData" / Name("emb", 0, ".O")).string());
    for (int k = 1; k < kFiles; ++k) {
        fs::create_hard_link(set / Name("emb", 0, ".tif"), set / Name("emb", k, ".tif"));
        fs::create_hard_link(set / "ObjectData" / Name("emb", 0, ".O"), set / "ObjectData" / Name("emb", k, ".O"));
    }
}

// 100 models of a Voronoi tissue of 1,000 cells, hard links to the first.
void MakeModels() {
    static bool made = false;
    if (made) return;
    made = true;
    const fs::path set = Folder() / "models";
    fs::create_directories(set);
    Voronoi2DParameters settings;
    // The generator's own proportions: 200 cells to a 1000 x 1000 square.
    const double side = 1000.0 * std::sqrt(kCells / 200.0);
    settings.SetLength(side);
    settings.SetWidth(side);
    settings.SetNumberOfCells(kCells);
    CMekonData model((set / Name("run", 0, ".txt")).string());
    CVoronoi2D generator(settings, &model, false);
    if (generator.Generate() != 1) std::fprintf(stderr, "the tissue was not generated: %s\n", generator.LastError().c_str());
    WriteModelFile(model, model.m_FileName, false);
    std::printf("models of %zu elements, %zu edges\n", model.m_Elements.size(), model.m_Edges.size());
    for (int k = 1; k < kFiles; ++k) fs::create_hard_link(set / Name("run", 0, ".txt"), set / Name("run", k, ".txt"));
}

struct OpenedSet {
    explicit OpenedSet(const fs::path& first, const std::string& profileFolder)
        : profile(Folder() / profileFolder / "Korvo.ini"), app(profile, &prompts) {
        doc = app.OpenDocumentFile(first.string());
    }
    korvo::Profile profile;
    korvo::ScriptedPrompts prompts;
    CKorvoApp app;
    CKorvoDoc* doc = nullptr;
};

// Seconds to load every file of the document's set as the commands do.
double LoadAlone(CKorvoDoc& doc, bool pixels) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : AllImageFiles(doc)) {
        std::string error;
        auto entry = LoadSeriesEntry(doc, file, pixels, error);
        benchmark::DoNotOptimize(entry.get());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Work>
void Measure(benchmark::State& state, CKorvoDoc& doc, bool pixels, Work work) {
    double seconds = 0.0, load = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) state.SkipWithError("the command failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        load += LoadAlone(doc, pixels);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_file"] = seconds / n / kFiles * 1e3;
    state.counters["load_share"] = seconds > 0 ? load / seconds : 0.0;
    state.counters["x_load"] = load > 0 ? seconds / load : 0.0;
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

void BM_EdgeIntensities(benchmark::State& state) {
    MakeImages();
    OpenedSet set(Folder() / "images" / Name("emb", 0, ".tif"), "p1");
    if (!set.doc) return state.SkipWithError("set not opened");
    Measure(state, *set.doc, true, [&] { return EdgePixelIntensitiesAll(*set.doc, 5, 0).done == kFiles; });
}

void BM_ExportCsvAllFiles(benchmark::State& state) {
    MakeModels();
    OpenedSet set(Folder() / "models" / Name("run", 0, ".txt"), "p2");
    if (!set.doc) return state.SkipWithError("set not opened");
    Measure(state, *set.doc, false, [&] { return ExportCsvAllFiles(*set.doc).done == kFiles; });
}

void BM_CheckAndFixMeshes(benchmark::State& state) {
    MakeModels();
    OpenedSet set(Folder() / "models" / Name("run", 0, ".txt"), "p3");
    if (!set.doc) return state.SkipWithError("set not opened");
    Measure(state, *set.doc, false, [&] { return CheckAndFixMeshesAll(*set.doc, false).done == kFiles; });
}

}  // namespace

BENCHMARK(BM_EdgeIntensities)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportCsvAllFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CheckAndFixMeshes)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
