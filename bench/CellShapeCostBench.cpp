// What the "CellShape" output costs a run: the ellipsoid fit alone, and the wall-clock time of
// `mekon-run` with the step table asking for "CellShape" over the same run without it, on
//   - a 100-cell foam from `korvo-voronoi3d`: 100 points uniform in a 1000 cube, drawn as
//     Python's random.Random(7).uniform(0, 1000) draws them (x, y, z of each point in turn),
//     10 steps;
//   - the row of three box cells of the engine's tests (tests/data/engine/foam/cube-row.txt),
//     101 steps.
// Both runs write the same files but for the table's two columns, so the difference is the fit.
//
//   bench_CellShapeCostBench [--repeats=N] [--fit-passes=N] [--fit-only]
//
// Last, each cell's fit following its valleys from pass to pass is compared with the full search
// on the same points: of all fits and of the followed ones, how many agree to the last bit and to
// 1e-9, how many end lower or higher.
//
// KORVO_BENCH_MEKON_RUN=path times the runs of another mekon-run (an earlier build) instead.
// Run it on a quiet machine: the runs are timed by the wall clock, median of N (default 3).

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/elements/Element.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EllipsoidFit.h"

namespace fs = std::filesystem;

namespace {

// Python's random.Random(seed) for a small non-negative integer seed: the Mersenne Twister seeded
// by init_by_array([seed]), random() of 53 bits from two draws.
class PythonRandom {
public:
    explicit PythonRandom(std::uint32_t seed)
    {
        m_state[0] = 19650218u;
        for (int i = 1; i < 624; ++i)
            m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
        const std::uint32_t key[1] = {seed};
        int i = 1, j = 0;
        for (int k = 624; k > 0; --k) {
            m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1664525u)) + key[j] +
                         static_cast<std::uint32_t>(j);
            ++i;
            ++j;
            if (i >= 624) {
                m_state[0] = m_state[623];
                i = 1;
            }
            if (j >= 1) j = 0;
        }
        for (int k = 623; k > 0; --k) {
            m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1566083941u)) -
                         static_cast<std::uint32_t>(i);
            ++i;
            if (i >= 624) {
                m_state[0] = m_state[623];
                i = 1;
            }
        }
        m_state[0] = 0x80000000u;
    }

    double Random()
    {
        const std::uint32_t a = Next() >> 5, b = Next() >> 6;
        return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
    }

    double Uniform(double a, double b) { return a + (b - a) * Random(); }

private:
    std::uint32_t Next()
    {
        if (m_index >= 624) {
            for (int k = 0; k < 624; ++k) {
                const std::uint32_t y = (m_state[k] & 0x80000000u) | (m_state[(k + 1) % 624] & 0x7fffffffu);
                m_state[k] = m_state[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
            }
            m_index = 0;
        }
        std::uint32_t y = m_state[m_index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    std::array<std::uint32_t, 624> m_state{};
    int m_index = 624;
};

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The model text with its step count and the step table's list.
std::string WithControls(const std::string& source, int steps, bool cellShape)
{
    std::istringstream in(source);
    std::string text;
    bool list = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("NumberSteps", 0) == 0) line = "NumberSteps\t" + std::to_string(steps);
        if (line.rfind("OutputVariables", 0) == 0) {
            line = cellShape ? "OutputVariables CellShape" : "OutputVariables";
            list = true;
        }
        text += line + "\n";
    }
    if (!list) text += cellShape ? "OutputVariables CellShape\n" : "OutputVariables\n";
    return text;
}

// Wall-clock seconds of one `mekon-run` of the model, in a folder of its own.
double TimeRun(const fs::path& folder, const std::string& text, bool& ok)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path model = folder / "model.txt";
    WriteAll(model, text);
    // KORVO_BENCH_MEKON_RUN names another mekon-run to time (an earlier build, say).
    const char* other = std::getenv("KORVO_BENCH_MEKON_RUN");
    const std::string program = other && *other ? other : MEKON_RUN_PATH;
    const std::string command = "cd " + Quoted(folder) + " && " + Quoted(program) + " model.txt >/dev/null 2>&1";
    const double start = WallSeconds();
    ok = std::system(command.c_str()) == 0;
    return WallSeconds() - start;
}

struct Model {
    const char* name;
    std::string text;
    int steps;
};

// Each node moved by about 1e-3, differently at every pass.
void MoveNodes(CMekonData& model, int pass)
{
    for (auto& [id, node] : model.m_Nodes) {
        node->m_Current[0] += 1e-3 * std::sin(0.7 * id + 1.3 * pass);
        node->m_Current[1] += 1e-3 * std::cos(1.1 * id - 0.4 * pass);
    }
}

// Every Cell3D's fit of the model's points, `passes` times, the nodes moved a little before each
// pass (so that every fit is made afresh): milliseconds per fit.
double FitAlone(const fs::path& folder, const Model& m, int passes, int& cells)
{
    fs::create_directories(folder);
    const fs::path file = folder / "fit.txt";
    WriteAll(file, m.text);
    CMekonData model(file.string());
    if (model.LoadModel(false) != 3) {
        std::printf("%s: %s\n", m.name, model.LastError().c_str());
        return NAN;
    }
    cells = 0;
    double seconds = 0.0, sink = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
        MoveNodes(model, pass);
        for (const auto& [id, element] : model.m_Elements) {
            auto* cell = dynamic_cast<Cell3D*>(element.get());
            if (!cell) continue;
            if (pass == 0) ++cells;
            const std::vector<Vector3> points = cell->EllipsoidFitPoints();
            double r1 = 0.0, r2 = 0.0;
            const double start = WallSeconds();
            Cell3D::FitRatios(points, r1, r2);
            seconds += WallSeconds() - start;
            sink += r1 + r2;
        }
    }
    if (!std::isfinite(sink)) std::printf("(a fit gave no number)\n");
    return cells > 0 ? 1e3 * seconds / (cells * passes) : NAN;
}

// How a fit that follows its cell's valleys (each cell keeping its EllipsoidFitMemory, as a run
// does) compares with the full search on the same points: over `passes` passes, the nodes moved
// a little before each, every fit made both ways.
struct Agreement {
    int followed = 0;           // fits made by following the remembered valleys
    int same = 0;               // of those, equal to the full search's to 1e-9 (energy and semi-axes)
    int bitSame = 0;            // of those, equal to the full search's to the last bit (energy and semi-axes)
    int fits = 0;               // every fit compared, the full searches the memory made too
    int lower = 0, higher = 0;  // lower or higher energy than the full search's (by more than 1e-9)
    double mostHigher = 0.0, mostLower = 0.0;   // the largest relative energy differences either way
    double worstAxes = 0.0;     // the largest difference of the sorted semi-axes, over the largest
    // The full search against itself from one pass to the next: how many of its fits jumped by more
    // than a thousandth of the cell in a semi-axis, of how many compared, and the largest jump.
    int fullCompared = 0, fullJumps = 0;
    double fullWorst = 0.0;
};

Agreement CompareFollowed(const fs::path& folder, const Model& m, int passes)
{
    Agreement a;
    fs::create_directories(folder);
    const fs::path file = folder / "follow.txt";
    WriteAll(file, m.text);
    CMekonData model(file.string());
    if (model.LoadModel(false) != 3) return a;
    std::map<int, EllipsoidFitMemory> memories;
    std::map<int, std::array<double, 3>> fullBefore;   // each cell's full-search semi-axes, sorted
    for (int pass = 0; pass <= passes; ++pass) {
        if (pass > 0) MoveNodes(model, pass);
        for (const auto& [id, element] : model.m_Elements) {
            auto* cell = dynamic_cast<Cell3D*>(element.get());
            if (!cell) continue;
            const std::vector<Vector3> points = cell->EllipsoidFitPoints();
            const int count = static_cast<int>(points.size());
            EllipsoidFitMemory& memory = memories[id];
            const int warmBefore = memory.warmFits;
            Vector3 c1, c2;
            Matrix3 r1, r2;
            double s1[3], s2[3], x, y, z;
            const double e1 = FitEllipsoid(count, points.data(), c1, r1, s1, x, y, z, &memory);
            const double e2 = FitEllipsoid(count, points.data(), c2, r2, s2, x, y, z);
            std::sort(s1, s1 + 3);
            std::sort(s2, s2 + 3);
            if (const auto before = fullBefore.find(id); before != fullBefore.end()) {
                double jump = 0.0;
                for (int i = 0; i < 3; ++i) jump = std::max(jump, std::fabs(s2[i] - before->second[i]) / s2[2]);
                ++a.fullCompared;
                a.fullJumps += jump > 1e-3;
                a.fullWorst = std::max(a.fullWorst, jump);
            }
            fullBefore[id] = {s2[0], s2[1], s2[2]};
            ++a.fits;
            if (memory.warmFits == warmBefore) continue;   // a full search: the same fit
            ++a.followed;
            if (e1 == e2 && s1[0] == s2[0] && s1[1] == s2[1] && s1[2] == s2[2]) ++a.bitSame;
            double axes = 0.0;
            for (int i = 0; i < 3; ++i) axes = std::max(axes, std::fabs(s1[i] - s2[i]) / s2[2]);
            a.worstAxes = std::max(a.worstAxes, axes);
            const double energy = (e1 - e2) / std::fabs(e2);
            if (energy < -1e-9) ++a.lower;
            else if (energy > 1e-9) ++a.higher;
            a.mostHigher = std::max(a.mostHigher, energy);
            a.mostLower = std::min(a.mostLower, energy);
            if (std::fabs(energy) <= 1e-9 && axes <= 1e-9) ++a.same;
        }
    }
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    MessageLog::Instance()->SetCallback([](std::string, std::int32_t) {}, 0);
    int repeats = 3, fitPasses = 3;
    bool fitOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--repeats=", 10) == 0) {
            repeats = std::max(1, std::atoi(argv[i] + 10));
        } else if (std::strcmp(argv[i], "--fit-only") == 0) {
            fitOnly = true;
        } else if (std::strncmp(argv[i], "--fit-passes=", 13) == 0) {
            fitPasses = std::max(1, std::atoi(argv[i] + 13));
        } else {
            std::fprintf(stderr, "usage: bench_CellShapeCostBench [--repeats=N] [--fit-passes=N] [--fit-only]\n");
            return 2;
        }
    }
    const fs::path folder = benchsupport::MakeTempFolder("korvo-cell-shape-cost-");

    // The foam: the points as Python draws them, grown by korvo-voronoi3d.
    PythonRandom random(7);
    std::string points;
    char line[128];
    for (int k = 0; k < 100; ++k) {
        const double x = random.Uniform(0, 1000), y = random.Uniform(0, 1000), z = random.Uniform(0, 1000);
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", x, y, z);
        points += line;
    }
    WriteAll(folder / "foam.pts", points);
    const std::string grow = Quoted(KORVO_VORONOI3D_PATH) + " " + Quoted(folder / "foam.pts") + " " +
                             Quoted(folder / "foam.txt") + " >/dev/null 2>&1";
    if (std::system(grow.c_str()) != 0) {
        std::printf("korvo-voronoi3d made no foam\n");
        fs::remove_all(folder);
        return 1;
    }
    const Model models[] = {{"100-cell foam", ReadAll(folder / "foam.txt"), 10},
                            {"cube row", ReadAll(KORVO_CUBE_ROW), 101}};

    std::printf("The ellipsoid fit alone (every Cell3D of the model, fitted afresh), and mekon-run with and without "
                "\"CellShape\" (wall clock, median of %d runs).\n",
                repeats);
    std::printf("%-14s %6s %10s %6s %12s %12s %8s\n", "model", "cells", "ms/fit", "steps", "without (s)", "with (s)",
                "ratio");
    std::fflush(stdout);
    for (const Model& m : models) {
        int cells = 0;
        const double perFit = FitAlone(folder / "fit", m, fitPasses, cells);
        std::vector<double> with, without;
        bool ok = true;
        for (int r = 0; r < repeats && ok && !fitOnly; ++r) {
            bool a = false, b = false;
            without.push_back(TimeRun(folder / "without", WithControls(m.text, m.steps, false), a));
            with.push_back(TimeRun(folder / "with", WithControls(m.text, m.steps, true), b));
            ok = a && b;
        }
        if (!ok) std::printf("%-14s: a run failed\n", m.name);
        const double w = Median(with), wo = Median(without);
        std::printf("%-14s %6d %10.3f %6d %12.3f %12.3f %8.2f\n", m.name, cells, perFit, m.steps, wo, w, w / wo);
        std::fflush(stdout);
    }
    // A followed fit can end in another valley than the full search: where the cell's valleys lie
    // within parts in 10^8 of each other, or where the full search misses the valley followed
    // (its 21 searches end wherever their paths lead; a lower valley can lie between them). The
    // full search's own fits, from one pass to the next, show how far its valley jumps as the
    // nodes move by a hair.
    std::printf("\nFollowed fits against the full search on the same points (%d passes, nodes moved 1e-3 before "
                "each); energies relative to the full search's:\n"
                "%-14s %5s %8s %8s %9s %6s %6s %11s %11s %11s   %s\n",
                fitPasses, "model", "fits", "followed", "bitsame", "same1e-9", "lower", "higher", "most lower",
                "most higher", "worst axes", "full search's jumps over 1e-3 (worst)");
    for (const Model& m : models) {
        const Agreement a = CompareFollowed(folder / "follow", m, fitPasses);
        std::printf("%-14s %5d %8d %8d %9d %6d %6d %11.3g %11.3g %11.3g   %d of %d (%.3g)\n", m.name, a.fits,
                    a.followed, a.bitSame, a.same,
                    a.lower, a.higher, a.mostLower, a.mostHigher, a.worstAxes, a.fullJumps, a.fullCompared,
                    a.fullWorst);
    }
    std::printf("peak memory %.1f MiB\n", benchsupport::PeakMegabytes());
    fs::remove_all(folder);
    return 0;
}
