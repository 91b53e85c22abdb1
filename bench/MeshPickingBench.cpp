// What the view asks the digitised mesh on every mouse move: the point, edge and polygon
// under the mouse (the highlight searches) and the triplet nearest to it. A grid mesh of
// quadrilateral cells with jittered corners and the edges along their sides, 2,000 and 20,000
// points; the mouse walks a fixed path across it. Per call times; the view's budget for a
// whole mouse move is about 2 ms.

#include <benchmark/benchmark.h>

#include "bench/JitteredGridMesh.h"
#include "digitizing/objectdata.h"

namespace {

objectdata MakeMesh(int points) {
    int columns = 1;
    while ((columns + 1) * (columns + 1) < points) ++columns;
    objectdata mesh = benchsupport::JitteredGridMesh(columns, columns, columns * columns);
    mesh.CalculatePolyCenters();
    mesh.AddAllPolygonEdges();
    mesh.RebuildPointPolygonIndex();
    return mesh;
}

// The mouse's path: a diagonal sweep in device units at zoom 1.
struct MousePath {
    int extent;
    int k = 0;
    void Next(int& x, int& y) {
        k = (k + 7) % extent;
        x = k;
        y = (k * 3) % extent;
    }
};

void BM_HighlightNearestPoint(benchmark::State& state) {
    objectdata mesh = MakeMesh(static_cast<int>(state.range(0)));
    MousePath path{static_cast<int>(mesh.m_points.rbegin()->second.x)};
    int x = 0, y = 0;
    for (auto _ : state) {
        path.Next(x, y);
        benchmark::DoNotOptimize(mesh.HighlightNearestPoint(x, y));
    }
}

void BM_HighlightNearestEdge(benchmark::State& state) {
    objectdata mesh = MakeMesh(static_cast<int>(state.range(0)));
    MousePath path{static_cast<int>(mesh.m_points.rbegin()->second.x)};
    int x = 0, y = 0;
    for (auto _ : state) {
        path.Next(x, y);
        benchmark::DoNotOptimize(mesh.HighlightNearestEdge(x, y));
    }
    state.counters["edges"] = static_cast<double>(mesh.m_edges.size());
}

void BM_HighlightNearestPolygon(benchmark::State& state) {
    objectdata mesh = MakeMesh(static_cast<int>(state.range(0)));
    MousePath path{static_cast<int>(mesh.m_points.rbegin()->second.x)};
    int x = 0, y = 0;
    for (auto _ : state) {
        path.Next(x, y);
        benchmark::DoNotOptimize(mesh.HighlightNearestPolygon(x, y));
    }
}

}  // namespace

BENCHMARK(BM_HighlightNearestPoint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighlightNearestEdge)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighlightNearestPolygon)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
