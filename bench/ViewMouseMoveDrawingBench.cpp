// The view's work for one mouse move over a large digitised mesh (the item under the mouse
// described, the nearest point, edge and polygon highlighted, the areas to repaint found)
// beside one full repaint of the mesh. A move should stay far below a repaint: the goal is
// under 2 ms per move at 20,000 points.
//
//   bench_ViewMouseMoveDrawingBench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ViewInput.h"
#include "bench/BenchSupport.h"
#include "digitizing/draw/MeshDrawing.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

// A document whose current image carries a grid of columns x rows quadrilaterals with their
// edges: (columns + 1) x (rows + 1) points 10 pixels apart.
struct MeshDocument {
    explicit MeshDocument(int columns, int rows)
        : folder(benchsupport::MakeTempFolder("korvo_mousemove_")), profile(folder / "Korvo.ini"),
          app(profile, &prompts), doc(app) {
        auto entry = std::make_unique<CImageEntry>();
        objectdata& mesh = entry->m_ObjectData;
        mesh.m_displaySettings = &doc.m_settings;
        mesh.m_prompts = &prompts;
        mesh.CreateStructureGrid(columns, rows, 0, 0, columns * 10, rows * 10);
        mesh.AddAllPolygonEdges();
        mesh.RebuildPointPolygonIndex();
        doc.m_entries.push_back(std::move(entry));
        doc.m_layerMaps.resize(1);
        doc.m_activeLayerIds.assign(1, -1);
        doc.m_currentIndex = 0;
        doc.m_drawWidth = columns * 10 + 10;
        doc.m_drawHeight = rows * 10 + 10;
        doc.m_settings.m_nSelectionKind = 1;
        doc.m_settings.m_nEditOperation = 4;
    }
    ~MeshDocument() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    korvo::Profile profile;
    korvo::ScriptedPrompts prompts;
    CKorvoApp app;
    CKorvoDoc doc;
};

double FullRepaintMilliseconds(const MeshDocument& m) {
    QImage canvas(m.doc.m_drawWidth, m.doc.m_drawHeight, QImage::Format_RGB32);
    const auto start = std::chrono::steady_clock::now();
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    const MeshDrawing::Context context{painter, m.doc.GetCurrentEntry()->m_ObjectData, m.doc.m_settings, 3, nullptr};
    MeshDrawing::DrawMesh(context);
    painter.end();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_MouseMoveOverMesh(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    MeshDocument m(columns, rows);
    ViewInput input(m.doc);
    int k = 0;
    std::size_t repaints = 0;
    for (auto _ : state) {
        // Across the mesh, between and onto points, so the highlight keeps changing.
        const int x = (k * 7) % (columns * 10), y = (k * 13) % (rows * 10);
        ++k;
        const ViewInputResult result = input.MouseMove(x, y);
        repaints += result.repaint.size();
        benchmark::DoNotOptimize(input.ItemText());
    }
    const double repaint = FullRepaintMilliseconds(m);
    state.counters["points"] = static_cast<double>(m.doc.GetCurrentEntry()->m_ObjectData.m_points.size());
    state.counters["full_repaint_ms"] = repaint;
    state.counters["areas_per_move"] = benchmark::Counter(static_cast<double>(repaints), benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}
// 200 x 100 points = 20,000.
BENCHMARK(BM_MouseMoveOverMesh)->Args({49, 49})->Args({199, 99})->Unit(benchmark::kMillisecond);

// The parts of one move at 20,000 points, to see where the time goes: 0 the item text,
// 1 the point highlight, 2 the edge highlight, 3 the polygon highlight.
void BM_MouseMovePart(benchmark::State& state) {
    MeshDocument m(199, 99);
    objectdata& mesh = m.doc.GetCurrentEntry()->m_ObjectData;
    const int part = static_cast<int>(state.range(0));
    int k = 0;
    for (auto _ : state) {
        const int x = (k * 7) % 1990, y = (k * 13) % 990;
        ++k;
        switch (part) {
        case 0: benchmark::DoNotOptimize(mesh.GetCloseItemInfo(x, y)); break;
        case 1: benchmark::DoNotOptimize(mesh.HighlightNearestPoint(x, y)); break;
        case 2: benchmark::DoNotOptimize(mesh.HighlightNearestEdge(x, y)); break;
        default: benchmark::DoNotOptimize(mesh.HighlightNearestPolygon(x, y)); break;
        }
    }
}
BENCHMARK(BM_MouseMovePart)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_FullRepaintOfMesh(benchmark::State& state) {
    MeshDocument m(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(FullRepaintMilliseconds(m));
}
BENCHMARK(BM_FullRepaintOfMesh)->Args({199, 99})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // QPainter on a QImage needs a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
