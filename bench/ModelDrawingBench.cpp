// Repainting the view: a 3,000-cell Cell2D honeycomb in tension colours with its cell ids and
// the tension legend, plus a digitised mesh of 20,000 points (grid edges between them), into a
// 2000 x 2000 image, next to QPainter drawing as many plain one-pixel lines as that repaint
// draws. Prints the median time of each over several repaints and their ratio; the goal for
// the repaint is under 100 ms. Runs offscreen; no window is needed.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/Settings.h"
#include "app/draw/CDrawMekon2D.h"
#include "digitizing/draw/MeshDrawing.h"
#include "digitizing/objectdata.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

constexpr int kSide = 2000;
int g_repeats = 7;   // KORVO_BENCH_REPEATS overrides (1 for a profiler run)

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double MedianMilliseconds(F&& paint) {
    std::vector<double> times;
    for (int k = 0; k < g_repeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        paint();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

// A grid of about `count` points 13 pixels apart, each joined to its right and lower neighbour.
objectdata MakeMesh(int count, int& edges) {
    objectdata mesh;
    int columns = 1;
    while (columns * columns < count) ++columns;
    int id = 0;
    for (int k = 0; k < count; ++k) {
        ZPoint p;
        p.iden = ++id;
        p.x = 10.0f + 13.0f * static_cast<float>(k % columns);
        p.y = 10.0f + 13.0f * static_cast<float>(k / columns);
        mesh.m_points[p.iden] = p;
    }
    edges = 0;
    for (int k = 0; k < count; ++k) {
        const int a = k + 1;
        if ((k + 1) % columns != 0 && k + 1 < count) {
            ++edges;
            mesh.m_edges[edges] = ZEdge{edges, a, a + 1};
        }
        if (k + columns < count) {
            ++edges;
            mesh.m_edges[edges] = ZEdge{edges, a, a + columns};
        }
    }
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);   // fonts for the ids and the legend
    if (const char* repeats = std::getenv("KORVO_BENCH_REPEATS")) g_repeats = std::max(1, std::atoi(repeats));

    // 55 x 55 hexagons: 3,025 cells.
    CMekonData model;
    cell2dtest::BuildHoneycomb(model, 55, 55);
    int k = 0;
    for (auto& [id, edge] : model.m_Edges) edge->m_Special1 = -37.0 + (k++ * 37) % 363;
    model.CalculateBoundingBox();
    CDrawMekon2DOptions options;
    options.m_drawEdgeSpecial1 = true;
    options.m_EdgeSpecialPerLength = false;
    options.m_ShowElementText = true;
    options.m_showLegend = true;
    const double s = (kSide - 100) / std::max(model.m_BoxMaxX - model.m_BoxMinX, model.m_BoxMaxY - model.m_BoxMinY);
    options.m_XScale = s;
    options.m_YScale = -s;
    options.m_XOffset = 50 - model.m_BoxMinX * s;
    options.m_YOffset = 50 + model.m_BoxMaxY * s;

    int meshEdges = 0;
    const objectdata mesh = MakeMesh(20000, meshEdges);
    Settings settings;

    QImage picture(kSide, kSide, QImage::Format_RGB32);
    const double repaint = MedianMilliseconds([&] {
        QPainter painter(&picture);
        CDrawMekon2D drawing(&options);
        drawing.DrawBackground(painter, 0, 0, kSide, kSide);
        drawing.Draw(painter, &model);
        std::string fault;
        MeshDrawing::DrawMesh({painter, mesh, settings, 3, &fault});
    });

    // The two halves on their own, to see where the time goes.
    const double modelOnly = MedianMilliseconds([&] {
        QPainter painter(&picture);
        CDrawMekon2D drawing(&options);
        drawing.Draw(painter, &model);
    });
    const double meshOnly = MedianMilliseconds([&] {
        QPainter painter(&picture);
        std::string fault;
        MeshDrawing::DrawMesh({painter, mesh, settings, 3, &fault});
    });

    // As many plain lines as the repaint draws: every model edge (outline and tension colour),
    // the legend's 350 lines and the mesh's edges.
    const int lines = 2 * static_cast<int>(model.m_Edges.size()) + 350 + meshEdges;
    const double plain = MedianMilliseconds([&] {
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::black, 1));
        for (int n = 0; n < lines; ++n) {
            const int y = n % kSide, x = (n * 7) % (kSide - 20);
            painter.drawLine(x, y, x + 13, y);
        }
    });

    std::printf("model: %zu Cell2D cells, %zu edges; mesh: %zu points, %d edges; image %d x %d\n",
                model.m_Elements.size(), model.m_Edges.size(), mesh.m_points.size(), meshEdges, kSide, kSide);
    std::printf("repaint (tension colours, ids, legend, mesh): %8.1f ms (median of %d; goal < 100 ms)\n", repaint,
                g_repeats);
    std::printf("  of which the model alone:                %8.1f ms\n", modelOnly);
    std::printf("  of which the mesh alone:                 %8.1f ms\n", meshOnly);
    std::printf("QPainter, %d plain lines:                  %8.1f ms\n", lines, plain);
    std::printf("ratio repaint / plain lines:               %8.2f\n", plain > 0 ? repaint / plain : 0.0);
    return 0;
}
