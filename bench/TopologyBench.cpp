// The topology pass of the run loop (ages, element checks, the edge scan with neighbour
// exchange and edge splitting, cell behaviours) over honeycombs of 1,000 and 10,000 cells.
// Each of 20 steps first moves every node by a small random offset, as a solve would, so
// that edges become short and are exchanged; only the pass itself is timed. The summary
// prints the time per cell of a pass at both sizes and their ratio (about 1 when the pass is
// linear in the number of cells), with the exchanges made, and the same at 40,000 and 80,000
// cells: a tissue of 1,000 cells fits the processor's private cache and one of 10,000 does
// not, so the first ratio also holds the slower memory; the second compares two tissues that
// both outgrow it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

constexpr int kSteps = 20;

struct Tissue {
    CMekonData model;
    std::mt19937 random{12345u};
};

std::unique_ptr<Tissue> MakeTissue(int cells)
{
    auto t = std::make_unique<Tissue>();
    const int columns = cells >= 40 ? 40 : 1;
    cell2dtest::BuildHoneycomb(t->model, columns, cells / columns);
    CMekonData& m = t->model;
    // Edges of the honeycomb are 2 and 2.24 long: those moved below 1 exchange, the new edge
    // is 1.5 long; none is split.
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_MinLength = 1.0;
    control.m_NewLength = 1.5;
    control.m_MaxLength = 0.0;
    m.m_CurrentStep = 0.1;
    return t;
}

void Jiggle(Tissue& t)
{
    std::uniform_real_distribution<double> offset(-0.25, 0.25);
    for (auto& [id, node] : t.model.m_Nodes) {
        node->m_Current[0] += offset(t.random);
        node->m_Current[1] += offset(t.random);
    }
}

// Runs the steps; returns the microseconds of the passes alone and counts the exchanges.
double RunSteps(Tissue& t, int& exchanges)
{
    Model driver(&t.model);
    double us = 0.0;
    exchanges = 0;
    for (int step = 0; step < kSteps; ++step) {
        Jiggle(t);
        t.model.m_pOutputVariables->NumNeighbourChange = 0;
        const auto start = std::chrono::steady_clock::now();
        driver.ProcessTopologyChanges();
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        exchanges += t.model.m_pOutputVariables->NumNeighbourChange;
    }
    return us;
}

void BM_TopologyPass(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    int exchanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = MakeTissue(cells);
        state.ResumeTiming();
        const double us = RunSteps(*t, exchanges);
        state.SetIterationTime(us * 1e-6);
    }
    state.counters["cells"] = cells;
    state.counters["exchanges"] = exchanges;
}
BENCHMARK(BM_TopologyPass)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A whole run: the honeycomb (scaled to edges of 10 and 11.2) as a model file of viscous
// cells with line tension, held along its left side and pulled on its right, with neighbour
// exchange below 7 (new edges 8 long), run for 20 steps through the driver.
std::string WriteRunModel(int cells, const std::filesystem::path& folder)
{
    CMekonData m;
    cell2dtest::BuildHoneycomb(m, 40, cells / 40);
    const double scale = 5.0;
    double xmin = 1e300, xmax = -1e300;
    for (auto& [id, n] : m.m_Nodes) {
        xmin = std::min(xmin, n->m_Current[0]);
        xmax = std::max(xmax, n->m_Current[0]);
    }
    const std::filesystem::path file = folder / ("honeycomb" + std::to_string(cells) + ".txt");
    std::ofstream out(file);
    out.precision(15);
    out << "Honeycomb for the topology benchmark\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n";
    out << "BEGIN_NODES\n";
    for (auto& [id, n] : m.m_Nodes) {
        const double x = n->m_Current[0] * scale, y = n->m_Current[1] * scale;
        out << id << '\t' << x << '\t' << y << '\t' << x << '\t' << y << '\n';
    }
    out << "\nBEGIN_ALLEDGES\n";
    for (auto& [id, e] : m.m_Edges) {
        const auto& edge = static_cast<const CSEdge2DA&>(*e);
        out << id << "\tEdge2D\t" << edge.m_Node1 << '\t' << edge.m_Node2 << '\t' << edge.m_Cell1 << '\t'
            << edge.m_Cell2 << "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " << id << '\n';
    }
    out << "\nBEGIN_ELEMENTS\n";
    for (auto& [id, el] : m.m_Elements) {
        auto& cell = static_cast<Cell2D&>(*el);
        cell.SetNodesFromEdges();
        const double area = cell.GetPolygonArea() * scale * scale;
        out << id << "\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t" << area
            << "\tArea\t" << area << "\tAge\t0\n\tEdges";
        for (int e : cell.m_Edges) out << '\t' << e;
        out << '\n';
    }
    out << "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n";
    out << "\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t7\t8\tVolumeConstraint\t1\nNormal\tMedium\n1\t1\n\t0\n";
    out << "\nBEGIN_BOUNDARY_CONDITIONS\n";
    for (auto& [id, n] : m.m_Nodes) {
        if (n->m_Current[0] < xmin + 0.5) out << "Left" << id << "\tNode\t" << id << "\tDX\t0\tDY\t0\n";
        if (n->m_Current[0] > xmax - 0.5) out << "Right" << id << "\tNode\t" << id << "\tFX\t0.3\tNY\n";
    }
    out << "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" << kSteps << "\nOutputEvery\t1000000\nRandomSeed\t777\n";
    return file.string();
}

// Seconds of the whole run; the exchanged node pairs of the run.
double RunModel(int cells, std::size_t& exchanged, bool& ok)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvo_topology_bench_" + std::to_string(cells));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CMekonData model(WriteRunModel(cells, folder));
    ok = model.LoadModel(false) == 3;
    double seconds = 0.0;
    if (ok) {
        Model driver(&model);
        const auto start = std::chrono::steady_clock::now();
        ok = driver.Run() == 1;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) std::printf("the run of %d cells stopped: %s\n", cells, driver.StopReason().c_str());
    }
    exchanged = model.m_ExchangedNodePairs.size();
    std::filesystem::remove_all(folder);
    return seconds;
}

void Summary()
{
    // 40,000 and 80,000 cells as well: past the size where a tissue leaves the processor's
    // private cache the time per cell of a linear pass stays flat.
    const int sizes[4] = {1000, 10000, 40000, 80000};
    double perCell[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        auto t = MakeTissue(sizes[k]);
        int exchanges = 0;
        const double us = RunSteps(*t, exchanges);
        const double cells = static_cast<double>(t->model.m_Elements.size());
        perCell[k] = us / kSteps / cells;
        std::printf("%6.0f cells: %.3f us per cell per topology pass (%d steps, %d exchanges, %.1f ms per pass)\n",
                    cells, perCell[k], kSteps, exchanges, us / kSteps / 1000.0);
    }
    std::printf("time per cell, 10,000 / 1,000 cells: %.2f (linear: about 1)\n", perCell[1] / perCell[0]);
    std::printf("time per cell, 80,000 / 40,000 cells: %.2f (both beyond the private cache)\n",
                perCell[3] / perCell[2]);

    double runPerCell[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        std::size_t exchanged = 0;
        bool ok = false;
        const double seconds = RunModel(sizes[k], exchanged, ok);
        runPerCell[k] = seconds * 1e6 / kSteps / sizes[k];
        std::printf("%6d cells, whole run of %d steps%s: %.3f s, %.3f us per cell per step, %zu node pairs exchanged\n",
                    sizes[k], kSteps, ok ? "" : " (stopped early)", seconds, runPerCell[k], exchanged);
    }
    std::printf("whole-run time per cell and step, 10,000 / 1,000 cells: %.2f\n", runPerCell[1] / runPerCell[0]);
}

void Quiet(std::string, std::int32_t) {}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The engine log would print every exchange to standard output.
    MessageLog::Instance()->SetCallback(&Quiet, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    return 0;
}
