// Reading, checking and writing the digitisation file of a large mesh: a grid of
// quadrilateral cells with jittered corners, written once without its edges section so
// that reading also rebuilds the edges along every polygon side. Prints the time and the
// peak resident memory per size and the ratio between 20,000 and 2,000 polygons (10 for
// linear growth).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/JitteredGridMesh.h"
#include "digitizing/objectdata.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
    double seconds = 0.0;   // mean wall time of one read-check-write
    long peakKiB = 0;       // resident high-water mark during the runs
    long baseKiB = 0;       // resident memory before them
};
std::map<int, Measure> g_measures;

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return 0;
}

// Resets the resident high-water mark to the current size (Linux 4.0 and later).
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

fs::path Folder() {
    static const fs::path dir = benchsupport::MakeTempFolder("korvo-mesh-bench-");
    return dir;
}

// A grid of columns x rows quadrilaterals, 10 pixels apart, corners moved by up to 2.
std::string MakeMeshFile(int polygons) {
    int columns = 1;
    while (columns * columns * 2 < polygons) ++columns;
    const int rows = (polygons + columns - 1) / columns;
    objectdata mesh = benchsupport::JitteredGridMesh(columns, rows, polygons, 0.9, 100.0);
    const std::string path = (Folder() / ("mesh" + std::to_string(polygons) + ".O")).string();
    if (mesh.WriteObjectData(path) != 1) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return path;
}

void BM_ReadCheckWrite(benchmark::State& state) {
    const int polygons = static_cast<int>(state.range(0));
    const std::string in = MakeMeshFile(polygons);
    const std::string out = (Folder() / ("out" + std::to_string(polygons) + ".O")).string();
    Measure& m = g_measures[polygons];
    malloc_trim(0);   // hand the generator's memory back, so the peak shows the runs' own
    m.baseKiB = StatusKiB("VmRSS");
    ResetPeak();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        objectdata mesh;
        if (mesh.ReadObjectData(in) != 1) state.SkipWithError("read failed");
        mesh.DeletePolygonsWithMissingPoints();
        mesh.RemoveDanglingEdges();
        mesh.CalculatePolyCenters();
        mesh.CalculatePolyAreas();
        if (mesh.WriteObjectData(out) != 1) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(mesh.m_edges.size());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    m.seconds = total / static_cast<double>(state.iterations());
    m.peakKiB = StatusKiB("VmHWM");
    state.counters["polygons"] = polygons;
    state.counters["peak_MiB"] = m.peakKiB / 1024.0;
    state.counters["us_per_polygon"] = m.seconds * 1e6 / polygons;
}
BENCHMARK(BM_ReadCheckWrite)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [n, m] : g_measures)
        std::printf("%6d polygons: %8.2f ms per read-check-write, peak resident %7.1f MiB (%.1f MiB above the start)\n",
                    n, m.seconds * 1e3, m.peakKiB / 1024.0, (m.peakKiB - m.baseKiB) / 1024.0);
    if (g_measures.count(2000) && g_measures.count(20000)) {
        const Measure &a = g_measures[2000], &b = g_measures[20000];
        std::printf("ratio 20000 / 2000 polygons: time %.2f, memory above the start %.2f (linear: 10)\n",
                    b.seconds / a.seconds,
                    static_cast<double>(b.peakKiB - b.baseKiB) / std::max(1L, a.peakKiB - a.baseKiB));
    }
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
