// Timings of the heavy geometry-kit paths: linear interpolation over a Delaunay
// triangulation of scattered points onto a grid (the velocity grids of a run), and the
// ellipsoid fit of a large point cloud (the shape of a 3D cell). Peak memory is the
// process's resident high-water mark (getrusage ru_maxrss, in MiB).

#include "foundation/EllipsoidFit.h"
#include "platform/geometry/DelaunayInterp2.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

double PeakResidentMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;   // ru_maxrss is in KiB on Linux
}

double Uniform(std::uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(s >> 11) / double(1ull << 53);
}

// range(2) = 1 shares one triangulation between the two components (the interpolator
// only borrows it); 0 builds one per component.
void BM_DelaunayInterpolationOntoGrid(benchmark::State& state) {
    const int n = int(state.range(0)), grid = int(state.range(1));
    const bool shared = state.range(2) != 0;
    std::uint64_t seed = 2024;
    std::vector<Vector2> pts(n);
    std::vector<double> vx(n), vy(n);
    for (int i = 0; i < n; ++i) {
        pts[i] = {1000.0 * Uniform(seed), 800.0 * Uniform(seed)};
        vx[i] = std::sin(pts[i].x / 100.0);
        vy[i] = std::cos(pts[i].y / 80.0);
    }
    std::vector<double> gx(std::size_t(grid) * grid), gy(gx.size());
    for (auto _ : state) {
        // Two triangulations, one per velocity component, as the grid writer makes them.
        const Delaunay2 dx(n, pts.data(), 0.0001);
        const Delaunay2 dy(shared ? 0 : n, pts.data(), 0.0001);
        const IntpLinearNonuniform2 ix(dx, vx.data()), iy(shared ? dx : dy, vy.data());
        for (int j = 0; j < grid; ++j)
            for (int i = 0; i < grid; ++i) {
                const Vector2 p(1000.0 * i / (grid - 1), 800.0 * j / (grid - 1));
                double a = 0.0, b = 0.0;
                if (!ix.Evaluate(p, a)) a = 0.0;
                if (!iy.Evaluate(p, b)) b = 0.0;
                gx[std::size_t(j) * grid + i] = a;
                gy[std::size_t(j) * grid + i] = b;
            }
        benchmark::DoNotOptimize(gx.data());
        benchmark::DoNotOptimize(gy.data());
    }
    state.counters["points"] = n;
    state.counters["grid_points"] = double(grid) * grid;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_DelaunayInterpolationOntoGrid)->Args({100000, 200, 0})->Args({100000, 200, 1})->Unit(benchmark::kMillisecond);

void BM_EllipsoidFit(benchmark::State& state) {
    const int n = int(state.range(0));
    // Points near an ellipsoid of semi-axes 12, 8, 5, turned and moved, with noise.
    const Matrix3 r = RotationFromAngles(0.4, 1.0, 0.6);
    const double e[3] = {12.0, 8.0, 5.0};
    const Vector3 c(30.0, -12.0, 7.0);
    std::uint64_t seed = 99;
    std::vector<Vector3> pts;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n, rho = std::sqrt(1.0 - z * z), a = golden * i;
        const double noise = 1.0 + 0.02 * (Uniform(seed) - 0.5);
        pts.push_back(c + r * (Vector3(e[0] * rho * std::cos(a), e[1] * rho * std::sin(a), e[2] * z) * noise));
    }
    double energy = 0.0, axes[3] = {0, 0, 0};
    for (auto _ : state) {
        Vector3 centre;
        Matrix3 rot;
        double ax, ay, az;
        energy = FitEllipsoid(n, pts.data(), centre, rot, axes, ax, ay, az);
        benchmark::DoNotOptimize(energy);
    }
    state.counters["points"] = n;
    state.counters["mean_distance"] = energy / n;
    state.counters["semi_axis_0"] = axes[0];
    state.counters["semi_axis_1"] = axes[1];
    state.counters["semi_axis_2"] = axes[2];
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_EllipsoidFit)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
