// The element pass of a block of n x n x n Brick elements (unit cubes, viscous, nu = 0.3) -
// every element's triplet count and stiffness with its share of the step's triplets - on the
// Gauss formulation (2 x 2 x 2 points) and on the hourglass-controlled formulation, for
// n = 10 and 20. The summary then puts the pass of the 20^3 block beside UMFPACK's solve alone
// of the same system (its bottom face held by stiff springs): the analysis, factorisation and
// solve of a first pass, and the factorisation and solve of a pass that reuses the analysis.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/driver/StepSystem.h"
#include "engine/elements/ECBrick.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Block {
    CMekonData model;
    int n = 0;
    int triplets = 0;
};

// Nodes (i, j, k) at whole-number positions, node index in id order; each brick lists its
// corners in the element's natural table (x = r, y = s, z = t).
std::unique_ptr<Block> MakeBlock(int n, bool stabilised)
{
    auto b = std::make_unique<Block>();
    b->n = n;
    CMekonData& m = b->model;
    m.m_Dimension = 5;
    m.m_DofsPerNode = 3;
    m.AddMaterial(3, "VI1", 1.0, 0.3);
    m.AddElementControl(4, "EB");
    auto* control = dynamic_cast<ECBrick*>(m.m_ElementControls.at("EB").get());
    control->m_GaussPoints = 2;
    control->m_AlternativeStiffness = stabilised ? 1.0 : 0.0;
    const int side = n + 1;
    auto node = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
    int index = 0;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                m.AddNodeXYZ(node(i, j, k), i, j, k);
                m.FindNode(node(i, j, k))->SetNodeIndex(index++);
            }
    int id = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                m.AddElement(6, ++id);
                Element& e = *m.FindElement(id);
                e.m_MaterialName = "VI1";
                e.m_MaterialType = 3;
                e.m_ControlName = "EB";
                e.m_NodeIDs = {node(i, j + 1, k + 1), node(i + 1, j + 1, k + 1), node(i + 1, j + 1, k),
                               node(i, j + 1, k),     node(i, j, k + 1),         node(i + 1, j, k + 1),
                               node(i + 1, j, k),     node(i, j, k)};
            }
    m.m_Controls.m_StepSize = 0.1;
    m.m_CurrentStep = 0.1;
    m.m_TotalDofs = index * 3;
    return b;
}

void ElementPass(Block& b)
{
    CMekonData& m = b.model;
    int total = 0;
    for (auto& [id, e] : m.m_Elements) total += e->GetNumTriplets();
    if (total != b.triplets) {
        m.BeginTriplets(total);
        b.triplets = total;
    }
    m.m_TripletCursor = 0;
    for (auto& [id, e] : m.m_Elements) e->SetStiffnessChecked();
}

void BM_BrickElementPass(benchmark::State& state)
{
    auto b = MakeBlock(static_cast<int>(state.range(0)), state.range(1) != 0);
    ElementPass(*b);
    for (auto _ : state) {
        ElementPass(*b);
        benchmark::DoNotOptimize(b->model.m_TripletValues.data());
    }
    state.counters["bricks"] = static_cast<double>(b->model.m_Elements.size());
    state.counters["per_brick_us"] =
        benchmark::Counter(static_cast<double>(b->model.m_Elements.size()) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrickElementPass)
    ->ArgNames({"n", "stabilised"})
    ->Args({10, 0})
    ->Args({20, 0})
    ->Args({10, 1})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond);

// Best of a few passes, seconds.
double BestPass(Block& b)
{
    ElementPass(b);
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
        const auto start = Clock::now();
        ElementPass(b);
        const double s = Seconds(start);
        if (s < best) best = s;
    }
    return best;
}

void Summary()
{
    const int n = 20;
    for (int stabilised = 0; stabilised < 2; ++stabilised) {
        auto b = MakeBlock(n, stabilised != 0);
        const double pass = BestPass(*b);
        // The assembled triplets plus a stiff spring on every degree of freedom of the bottom face.
        CMekonData& m = b->model;
        std::vector<int> rows(m.m_TripletRows.begin(), m.m_TripletRows.begin() + m.TripletCount());
        std::vector<int> cols(m.m_TripletCols.begin(), m.m_TripletCols.begin() + m.TripletCount());
        std::vector<double> vals(m.m_TripletValues.begin(), m.m_TripletValues.begin() + m.TripletCount());
        const int bottom = (n + 1) * (n + 1) * 3;
        for (int d = 0; d < bottom; ++d) {
            rows.push_back(d);
            cols.push_back(d);
            vals.push_back(1e6);
        }
        std::vector<double> rhs(static_cast<std::size_t>(m.m_TotalDofs), 0.0), x(rhs.size());
        for (std::size_t d = rhs.size() - static_cast<std::size_t>(bottom); d < rhs.size(); d += 3) rhs[d + 2] = 1.0;
        StepSystem s;
        s.SetFactorisation(StepSystem::Factorisation::GeneralLU);
        double first = -1.0, again = -1.0;
        if (s.Compress(m.m_TotalDofs, static_cast<int>(rows.size()), rows.data(), cols.data(), vals.data())) {
            auto start = Clock::now();
            if (s.Factorize() && s.Solve(rhs.data(), x.data())) {
                first = Seconds(start);
                start = Clock::now();
                if (s.Factorize() && s.Solve(rhs.data(), x.data())) again = Seconds(start);
            }
        }
        if (first < 0.0) std::printf("UMFPACK failed: %s\n", s.Error().c_str());
        std::printf("%s Brick block %d^3 (%zu bricks, %d unknowns, %d triplets): element pass %.1f ms "
                    "(%.2f us per brick); UMFPACK alone: first solve %.0f ms, solve reusing the analysis %.0f ms; "
                    "pass / solve = %.3f\n",
                    stabilised ? "hourglass-controlled" : "Gauss 2x2x2", n, m.m_Elements.size(), m.m_TotalDofs,
                    m.TripletCount(), pass * 1e3, pass * 1e6 / static_cast<double>(m.m_Elements.size()),
                    first * 1e3, again * 1e3, again > 0.0 ? pass / again : 0.0);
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
