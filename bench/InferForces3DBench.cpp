// The three-dimensional force inference (InferForces3D) on the junctions of jittered hexagonal
// tissues, tilted out of the plane as junction lines followed through three slices are, with
// the options "Create Triplets" sets (condition number, standard errors, residuals): the sparse
// solve beside the dense reference it replaced (the whole 3J x E matrix and a full singular
// value decomposition), on the same input. The largest tissue, 33 x 32 cells (1,984
// junctions, about 3,000 tensions), is the size of three slices of a 1,000-cell tissue; the
// sparse solve alone also runs on 4,000 and 16,000 cells to show how it grows.
//
// Run by hand (each alone, for its peak memory):
//     /usr/bin/time -v build/bench/bench_InferForces3DBench --benchmark_filter='Sparse/33'
//     /usr/bin/time -v build/bench/bench_InferForces3DBench --benchmark_filter='Dense/33'

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "engine/model/MessageLog.h"
#include "inference/InferForces3D.h"
#include "tests/inference/InferForces3DDense.h"
#include "tests/inference/JitteredJunctions.h"

namespace {

struct Tissue {
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
};

const Tissue& TissueOf(int columns, int rows) {
    static std::map<std::pair<int, int>, Tissue> made;
    Tissue& t = made[{columns, rows}];
    if (t.junctions.empty()) jittered::MakeTissue(columns, rows, 0.2, 0.15, 11, t.junctions, t.interfaces);
    return t;
}

EquilibraOptions Options() {
    EquilibraOptions o;
    o.m_ConditionNumbers = o.m_StandardErrors = o.m_Residuals = true;
    o.m_OutputFileName = (std::filesystem::temp_directory_path() /
                          ("korvo-infer3d-bench-" + std::to_string(::getpid()) + ".csv"))
                             .string();
    return o;
}

template <bool Dense>
void BM_Infer(benchmark::State& state) {
    const Tissue& tissue = TissueOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const EquilibraOptions o = Options();
    int told = 0;
    for (auto _ : state) {
        auto junctions = tissue.junctions;
        auto interfaces = tissue.interfaces;
        std::string error;
        const int result = Dense ? InferForces3DDense(junctions, interfaces, o, &error)
                                 : InferForces3D(junctions, interfaces, o, &error, nullptr, [&](double) { ++told; });
        if (result != 1) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(o.m_OutputFileName);
    state.counters["junctions"] = static_cast<double>(tissue.junctions.size());
    state.counters["tensions"] = static_cast<double>(tissue.interfaces.size());
    if (!Dense) state.counters["progress_calls"] = static_cast<double>(told) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Infer, false)
    ->Name("Sparse")
    ->Args({10, 10})
    ->Args({20, 20})
    ->Args({33, 32})
    ->Args({64, 64})
    ->Args({128, 128})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_Infer, true)
    ->Name("Dense")
    ->Args({10, 10})
    ->Args({20, 20})
    ->Args({33, 32})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    // The engine log would print every line of the inference.
    MessageLog::Instance()->SetCallback([](std::string, std::int32_t) {}, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
