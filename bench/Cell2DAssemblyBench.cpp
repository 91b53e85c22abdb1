// One assembly pass of a Cell2D tissue - every cell's geometry update, triplet count, drag
// matrix with its share of the step's triplets, and viscous forces - over honeycombs of
// 1,000 and 10,000 hexagonal cells. The summary prints the time per cell at these sizes and at
// 40,000 cells, the ratios 10,000 / 1,000 and 40,000 / 10,000 (about 1 when the pass is linear
// in the number of cells and the data stay in the same level of the memory), and the number of
// heap allocations of a pass after the first (0 when every element reuses its scratch); then
// the same for the other drag formulations on a grid of four-node cells.

// The counting operator new below hands out malloc memory and its deletes free it; GCC
// cannot see that pairing through the standard containers' inlined deallocations.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

// Counts the heap allocations of the whole program (the pass runs on this thread alone).
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Tissue {
    CMekonData model;
    int triplets = 0;
};

std::unique_ptr<Tissue> MakeTissue(int cells)
{
    auto t = std::make_unique<Tissue>();
    const int columns = cells / 40 > 0 ? 40 : 1;
    cell2dtest::BuildHoneycomb(t->model, columns, cells / columns);
    CMekonData& m = t->model;
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    m.m_Controls.m_StepSize = 0.1;
    m.m_CurrentStep = 0.1;
    m.m_TotalDofs = index * 2;
    m.m_BodyForces.assign(static_cast<std::size_t>(m.m_TotalDofs), 0.0);
    m.m_TonusForces.assign(static_cast<std::size_t>(m.m_TotalDofs), 0.0);
    m.m_ViscousForces.assign(static_cast<std::size_t>(m.m_TotalDofs), 0.0);
    m.m_StepDisplacements.assign(static_cast<std::size_t>(m.m_TotalDofs), 1e-3);
    return t;
}

// A grid of columns x rows unit squares (four-node cells), numbered and sized as MakeTissue's.
std::unique_ptr<Tissue> MakeSquareTissue(int columns, int rows)
{
    using cell2dtest::AddEdge;
    using cell2dtest::kOutside;
    auto t = std::make_unique<Tissue>();
    CMekonData& m = t->model;
    cell2dtest::PrepareModel(m);
    auto node = [columns](int i, int j) { return 1 + i + j * (columns + 1); };
    auto cell = [columns, rows](int i, int j) {
        return i >= 0 && i < columns && j >= 0 && j < rows ? 1 + i + j * columns : kOutside;
    };
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) cell2dtest::AddNode(m, node(i, j), i, j);
    // Each edge runs the way its first cell walks it counter-clockwise.
    std::vector<std::vector<int>> sides(static_cast<std::size_t>(columns * rows), std::vector<int>(4));
    int edge = 0;
    auto side = [&sides](int c, int k, int id) {
        if (c != kOutside) sides[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(k)] = id;
    };
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i < columns; ++i) {   // the bottom side of the cell above, top of the one below
            const int above = cell(i, j), below = cell(i, j - 1);
            ++edge;
            if (above != kOutside) AddEdge(m, edge, node(i, j), node(i + 1, j), above, below);
            else AddEdge(m, edge, node(i + 1, j), node(i, j), below, kOutside);
            side(above, 0, edge);
            side(below, 2, edge);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i <= columns; ++i) {   // the right side of the cell on the left, left of the one on the right
            const int left = cell(i - 1, j), right = cell(i, j);
            ++edge;
            if (left != kOutside) AddEdge(m, edge, node(i, j), node(i, j + 1), left, right);
            else AddEdge(m, edge, node(i, j + 1), node(i, j), right, kOutside);
            side(left, 1, edge);
            side(right, 3, edge);
        }
    for (int c = 1; c <= columns * rows; ++c) cell2dtest::AddCell(m, c, sides[static_cast<std::size_t>(c - 1)]);
    m.RebuildNodeEdgeLookup();
    int index = 0;
    for (auto& [id, n] : m.m_Nodes) n->SetNodeIndex(index++);
    m.m_Controls.m_StepSize = 0.1;
    m.m_CurrentStep = 0.1;
    m.m_TotalDofs = index * 2;
    for (auto* v : {&m.m_BodyForces, &m.m_TonusForces, &m.m_ViscousForces}) v->assign(static_cast<std::size_t>(index * 2), 0.0);
    m.m_StepDisplacements.assign(static_cast<std::size_t>(index * 2), 1e-3);
    return t;
}

// One pass as the driver runs it, up to the solve and after it; the triplet arrays are sized
// once (the count of a fixed tissue does not change from step to step).
void AssemblyPass(Tissue& t)
{
    CMekonData& m = t.model;
    for (auto& [id, e] : m.m_Elements) e->UpdateGeometry();
    int total = 0;
    for (auto& [id, e] : m.m_Elements) total += e->GetNumTriplets();
    if (total != t.triplets) {
        m.BeginTriplets(total);
        t.triplets = total;
    }
    m.m_TripletCursor = 0;
    for (auto& [id, e] : m.m_Elements) e->SetStiffnessChecked();
    for (auto& [id, e] : m.m_Elements) e->AddElementForce();
}

void BM_Cell2DAssembly(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    auto t = MakeTissue(cells);
    AssemblyPass(*t);   // the first step sizes every scratch
    for (auto _ : state) {
        AssemblyPass(*t);
        benchmark::DoNotOptimize(t->model.m_TripletValues.data());
    }
    state.counters["cells"] = static_cast<double>(t->model.m_Elements.size());
    state.counters["per_cell_ns"] = benchmark::Counter(static_cast<double>(t->model.m_Elements.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_Cell2DAssembly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Time per cell of each phase of one pass (best of a few passes), microseconds.
void PhaseTimes(Tissue& t, double perCell[4])
{
    CMekonData& m = t.model;
    const double cells = static_cast<double>(m.m_Elements.size());
    for (int k = 0; k < 4; ++k) perCell[k] = 1e300;
    for (int r = 0; r < 5; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto lap = [&start, cells](double& best) {
            const auto now = std::chrono::steady_clock::now();
            const double us = std::chrono::duration<double, std::micro>(now - start).count() / cells;
            if (us < best) best = us;
            start = now;
        };
        for (auto& [id, e] : m.m_Elements) e->UpdateGeometry();
        lap(perCell[0]);
        int total = 0;
        for (auto& [id, e] : m.m_Elements) total += e->GetNumTriplets();
        benchmark::DoNotOptimize(total);
        lap(perCell[1]);
        m.m_TripletCursor = 0;
        for (auto& [id, e] : m.m_Elements) e->SetStiffnessChecked();
        lap(perCell[2]);
        for (auto& [id, e] : m.m_Elements) e->AddElementForce();
        lap(perCell[3]);
    }
}

// Time per cell (best of a few passes) and allocations of a pass after the first.
// A warm-up pass, the heap allocations of the pass after it, then the best of five timed
// passes in microseconds.
void MeasurePasses(Tissue& t, long long& allocations, double& best)
{
    AssemblyPass(t);
    const long long before = g_allocations.load();
    AssemblyPass(t);
    allocations = g_allocations.load() - before;
    best = 1e300;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        AssemblyPass(t);
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
}

void Summary()
{
    double perCell[3] = {0, 0, 0};
    long long allocations[3] = {0, 0, 0};
    const int sizes[3] = {1000, 10000, 40000};
    for (int k = 0; k < 3; ++k) {
        auto t = MakeTissue(sizes[k]);
        double best = 0.0;
        MeasurePasses(*t, allocations[k], best);
        perCell[k] = best / static_cast<double>(t->model.m_Elements.size());
        std::printf("%6zu cells: %.3f us per cell per assembly pass, %lld heap allocations in a pass after the first\n",
                    t->model.m_Elements.size(), perCell[k], allocations[k]);
        double phases[4];
        PhaseTimes(*t, phases);
        std::printf("        geometry %.3f, counts %.3f, stiffness %.3f, viscous forces %.3f us per cell\n", phases[0],
                    phases[1], phases[2], phases[3]);
    }
    std::printf("time per cell, 10,000 / 1,000 cells: %.2f (flat: about 1)\n", perCell[1] / perCell[0]);
    // The data of 1,000 cells (about 5 kB each: the cell, its share of nodes and edges, and its
    // 2.3 kB of triplets; the polygon drag itself is two 2 x 2 blocks) fits the processor's
    // private cache, that of 10,000 does not; between two tissues that both outgrow it the
    // ratio shows how the pass itself scales.
    std::printf("time per cell, 40,000 / 10,000 cells: %.2f (both beyond the private cache; flat: about 1)\n",
                perCell[2] / perCell[1]);

    // The other formulations of the drag on 1,000 four-node cells: the viscous quadrilateral
    // (UseQuadStiffness), the equal-coefficient drag and the fan of triangles, whose temporary
    // centre node enters the model and leaves it again in every cell's step.
    const struct {
        const char* name;
        bool ECCell::*flag;
    } modes[] = {{"quadrilateral", &ECCell::m_UseQuadStiffness},
                 {"uniform drag", &ECCell::m_UseAnisoStiffness},
                 {"triangle fan", &ECCell::m_UseTriStiffness}};
    for (const auto& mode : modes) {
        auto t = MakeSquareTissue(40, 25);
        auto& control = static_cast<ECCell&>(*t->model.m_ElementControls.at("CellControl"));
        control.*mode.flag = true;
        control.m_PlaneState = 0;   // plane stress: the fan's triangles have a viscous matrix
        long long allocations = 0;
        double best = 0.0;
        MeasurePasses(*t, allocations, best);
        std::printf("%6zu square cells, %s: %.3f us per cell per pass, %lld heap allocations in a pass after the "
                    "first\n",
                    t->model.m_Elements.size(), mode.name, best / static_cast<double>(t->model.m_Elements.size()),
                    allocations);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    return 0;
}
