// The "CellShape" output on 3D foams: the ellipsoid fit of every Cell3D (its corner and face
// centre nodes), which gives Kappa1 and Kappa2. The nodes are moved a little before each
// pass, so that every cell is fitted afresh (a cell whose nodes stayed gives its last fit
// again). For each foam the summary prints the processor time and the wall-clock time of a
// pass, per cell, with the fits on one thread and on every core, with and without the wide
// vectors of the distance iteration; the values of every variant are checked to be the same.
//
//   bench_CellShapeBench [--blocks=2,3,4] [--repeats=N]
//
// --blocks gives the lattice sizes n of the body-centred cubic foams (n^3 + (n-1)^3 cells).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/FoamFiles.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/geometry/DistVector3Ellipsoid3.h"
#include "platform/imaging/Parallel.h"
#include "tests/engine/FoamFixtures.h"

namespace {

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

std::unique_ptr<CMekonData> LoadFoam(int n, const std::filesystem::path& folder)
{
    return benchsupport::WriteAndLoadFoam(folder / ("cell-shape-" + std::to_string(n) + ".txt"),
                                          foamtest::FoamText(foamtest::TruncatedOctahedronBlock(n, n, n, 5.0)));
}

// Pass k moves every node by a small amount of its own (the same for every variant).
void MoveNodes(CMekonData& m, int pass)
{
    for (auto& [id, node] : m.m_Nodes) {
        const double a = 0.01 * std::sin(0.7 * id + 1.3 * pass), b = 0.01 * std::cos(1.1 * id - 0.4 * pass);
        node->m_Current[0] += a;
        node->m_Current[1] += b;
        node->m_Current[2] += a * b * 10.0;
    }
}

struct Variant {
    const char* name;
    int threads;
    bool wide;
};

void RunFoam(int n, int repeats, const std::filesystem::path& folder)
{
    const Variant variants[] = {{"one thread, plain", 1, false}, {"one thread, wide", 1, true},
                                {"every core, wide", 0, true}};
    std::vector<double> reference;
    int cells = 0;
    for (const Variant& v : variants) {
        std::unique_ptr<CMekonData> m = LoadFoam(n, folder);
        if (!m) return;
        cells = 0;
        for (const auto& [id, element] : m->m_Elements) cells += element->m_ElementType == 13;
        korvo::imaging::SetThreadCount(v.threads);
        AxisAlignedEllipsoidDistance::SetWideVectors(v.wide);
        OutputVariables& out = *m->m_pOutputVariables;
        std::vector<double> processor, wall, values;
        for (int pass = 0; pass < repeats; ++pass) {
            MoveNodes(*m, pass);
            const double p0 = ProcessSeconds(), w0 = WallSeconds();
            out.UpdateShapeStatistics3D();
            processor.push_back(ProcessSeconds() - p0);
            wall.push_back(WallSeconds() - w0);
            values.push_back(out.Kappa1_Average);
            values.push_back(out.Kappa2_Average);
        }
        if (reference.empty()) reference = values;
        const bool same = values.size() == reference.size() &&
                          std::memcmp(values.data(), reference.data(), values.size() * sizeof(double)) == 0;
        std::printf("%6d %-18s %10.4f %10.4f %10.2f %10.2f %s\n", cells, v.name, Median(processor), Median(wall),
                    1e3 * Median(processor) / cells, 1e3 * Median(wall) / cells, same ? "same" : "DIFFERENT");
        std::fflush(stdout);
    }
    korvo::imaging::SetThreadCount(0);
    AxisAlignedEllipsoidDistance::SetWideVectors(true);
}

}  // namespace

int main(int argc, char** argv)
{
    MessageLog::Instance()->SetCallback([](std::string, std::int32_t) {}, 0);
    std::vector<int> blocks = {2, 3, 4};
    int repeats = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--blocks=", 9) == 0) {
            blocks = benchsupport::ParseBlockList(argv[i] + 9);
        } else if (std::strncmp(argv[i], "--repeats=", 10) == 0) {
            repeats = std::max(1, std::atoi(argv[i] + 10));
        } else {
            std::fprintf(stderr, "usage: bench_CellShapeBench [--blocks=2,3,4] [--repeats=N]\n");
            return 2;
        }
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvo-cell-shape-bench";
    std::filesystem::create_directories(folder);
    std::printf("One CellShape pass (every cell fitted afresh): processor and wall-clock seconds, and milliseconds "
                "per cell; the values of every variant against the first.\n");
    std::printf("%6s %-18s %10s %10s %10s %10s\n", "cells", "fits", "processor", "wall", "ms/cell", "wall/cell");
    std::fflush(stdout);
    for (int n : blocks) RunFoam(n, repeats, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
