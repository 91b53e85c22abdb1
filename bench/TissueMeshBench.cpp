// The two outside-library tissue generators beside the libraries alone:
//   triangle  a circular outline of 1,000 points meshed into about 100,000 triangles through
//             the exchange files (poly written, korvo-triangle run, node and element files
//             read) and built into a Tri model, beside korvo-triangle alone on the same poly
//             file (goal: at most 30 % added);
//   voronoi3d 10,164 jittered grid points grown into a 3-D tissue (ghost points, qhull, the
//             cells and faces, ids and colours), beside qhull alone on the same points and
//             ghosts (goal: the whole under 2 s).
// After the runs both ratios are printed. Run by hand (korvo-triangle is taken from the
// build's tools folder):
//     build/bench/bench_TissueMeshBench
#include <benchmark/benchmark.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CGenerateTriangleDlg.h"
#include "bench/BenchSupport.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi3D.h"
#include "meshgen/Mesh2D.h"
#include "platform/ChildProcess.h"
#include "platform/CrtRandom.h"

namespace {

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

std::string Folder()
{
    static const std::string folder = benchsupport::MakeTempFolder("korvo-tissue-mesh-bench-").string();
    return folder;
}

std::string Mesher()
{
    std::string folder;
    korvo::ExecutableFolder(folder);
    return folder + "../tools/korvo-triangle";
}

// A circle of radius 1000 through 1,000 points; triangles of at most 47 fill it with about
// 100,000.
Mesh2D::Points Outline()
{
    Mesh2D::Points points;
    for (int k = 0; k < 1000; ++k) {
        const double a = 2.0 * M_PI * k / 1000.0;
        points.push_back({1000.0 * std::cos(a), 1000.0 * std::sin(a)});
    }
    return points;
}
constexpr double kArea = 47.0, kAngle = 24.0;

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TriangleThroughTheExchange(benchmark::State& state)
{
    CGenerateTriangleDlg dialog;
    dialog.m_Boundary = Outline();
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Mesh2D mesh;
        if (!mesh.Triangulate(Folder(), dialog.m_Boundary, {}, {}, kArea, kAngle, dialog.m_Vertices, dialog.m_Triangles,
                              {Mesher(), {}})) {
            state.SkipWithError(mesh.LastError().c_str());
            return;
        }
        auto model = std::make_unique<CMekonData>("Generate");
        dialog.BuildModel(*model);
        triangles = model->m_Elements.size();
        Seconds()["triangle whole"] = Since(start);
        // The old model goes when the next replaces it, not as part of the generation.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

void BM_TriangleMesherAlone(benchmark::State& state)
{
    const std::string poly = Folder() + "/alone.poly";
    Mesh2D mesh;
    mesh.WritePolyFile(poly, Outline(), {}, {});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const korvo::ChildOutcome run = korvo::RunChildProcess({Mesher(), Mesh2D::Switches(kArea, kAngle), poly});
        if (!run.Succeeded()) {
            state.SkipWithError(run.Failure("korvo-triangle").c_str());
            return;
        }
        Seconds()["triangle mesher"] = Since(start);
    }
}

std::vector<Vector3> Grid()
{
    korvo::CrtSrand(5);
    std::vector<Vector3> points;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 22; ++j)
            for (int k = 0; k < 22; ++k)
                points.push_back({i * 100.0 + (korvo::CrtRand() / 32767.0 - 0.5) * 30.0,
                                  j * 100.0 + (korvo::CrtRand() / 32767.0 - 0.5) * 30.0,
                                  k * 100.0 + (korvo::CrtRand() / 32767.0 - 0.5) * 30.0});
    return points;
}

void BM_Voronoi3DTissue(benchmark::State& state)
{
    const std::vector<Vector3> points = Grid();
    std::size_t cells = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CVoronoi3D generator;
        auto model = std::make_unique<CMekonData>("Generate");
        if (!generator.BuildTissue(points, *model)) {
            state.SkipWithError(generator.LastError().c_str());
            return;
        }
        cells = model->m_Elements.size();
        Seconds()["voronoi3d whole"] = Since(start);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["peak_MiB"] = benchsupport::PeakMegabytes();
}

void BM_QhullAlone(benchmark::State& state)
{
    std::vector<Vector3> all;
    CVoronoi3D().AddBoundaryGhostPoints(Grid(), all);
    std::vector<double> array;
    const int n = CVoronoi3D::CopyPointsToArray(array, all);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* discard = std::fopen("/dev/null", "w");
        qhT qhData;
        qhT* qh = &qhData;
        qh_zero(qh, discard);
        char command[] = "qhull v Qbb Fv p FN C-1e-6";
        const int code = qh_new_qhull(qh, 3, n, array.data(), False, command, discard, discard);
        qh_freeqhull(qh, !qh_ALL);
        int curLong = 0, totLong = 0;
        qh_memfreeshort(qh, &curLong, &totLong);
        std::fclose(discard);
        if (code != 0) {
            state.SkipWithError("qhull failed");
            return;
        }
        Seconds()["voronoi3d qhull"] = Since(start);
    }
}

}  // namespace

BENCHMARK(BM_TriangleThroughTheExchange)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TriangleMesherAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Voronoi3DTissue)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QhullAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& s = Seconds();
    auto ratio = [&](const char* whole, const char* alone) {
        const auto a = s.find(whole), b = s.find(alone);
        if (a == s.end() || b == s.end() || b->second <= 0) return;
        std::printf("%-10s %.3f s beside %.3f s alone: ratio %.2f (%+.0f %%)\n", whole, a->second, b->second,
                    a->second / b->second, (a->second / b->second - 1.0) * 100.0);
    };
    std::printf("\nLast run of each (goals: triangle at most +30 %%, voronoi3d whole under 2 s):\n");
    ratio("triangle whole", "triangle mesher");
    ratio("voronoi3d whole", "voronoi3d qhull");
    std::filesystem::remove_all(Folder());
    return 0;
}
