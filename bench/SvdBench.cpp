// Times the library's svd and pseudoinverse on random m x n matrices beside LAPACK's dgesvd
// (thin U and V^T, the same job as svd) on the same matrix. Run by hand:
//     build/bench/bench_SvdBench
// The LAPACK side uses as many threads as OpenBLAS is given (OPENBLAS_NUM_THREADS); the
// library's own svd is single-threaded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/MatrixLib.h"

extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
                        const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
                        double* work, const int* lwork, int* info, std::size_t jobuLen, std::size_t jobvtLen);

namespace {

Matrix RandomMatrix(int rows, int cols) {
    std::mt19937_64 rng(20261212u + static_cast<unsigned>(rows) * 7919u + static_cast<unsigned>(cols));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Matrix m(rows, cols);
    double* d = m.data();
    for (std::size_t i = 0; i < static_cast<std::size_t>(rows) * cols; ++i) d[i] = uniform(rng);
    return m;
}

void BM_Svd(benchmark::State& state) {
    const Matrix A = RandomMatrix(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Matrix U, V;
    Diagonal S;
    for (auto _ : state) {
        svd(A, U, S, V);
        benchmark::DoNotOptimize(S[0]);
    }
}

void BM_Pseudoinverse(benchmark::State& state) {
    const Matrix A = RandomMatrix(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Matrix P = pseudoinverse(A);
        benchmark::DoNotOptimize(P.data());
    }
}

void BM_LapackDgesvd(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Matrix A = RandomMatrix(m, n);
    // LAPACK is column-major: the column-major copy of A is its transpose in row-major.
    const Matrix At = transpose(A);
    std::vector<double> a(At.data(), At.data() + static_cast<std::size_t>(m) * n);
    std::vector<double> s(static_cast<std::size_t>(n)), u(static_cast<std::size_t>(m) * n),
        vt(static_cast<std::size_t>(n) * n);
    const char job = 'S';
    int lwork = -1, info = 0;
    double query = 0;
    dgesvd_(&job, &job, &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    for (auto _ : state) {
        std::copy(At.data(), At.data() + static_cast<std::size_t>(m) * n, a.begin());   // dgesvd overwrites A
        dgesvd_(&job, &job, &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, work.data(), &lwork,
                &info, 1, 1);
        benchmark::DoNotOptimize(s.data());
    }
    if (info != 0) state.SkipWithError("dgesvd did not converge");
}

}  // namespace

// The two smaller sizes repeat as often as the library likes; 3000 x 2000 runs once.
#define KORVO_SVD_BENCH(fn)                                                                   \
    BENCHMARK(fn)->Args({200, 100})->Args({1000, 500})->Unit(benchmark::kMillisecond);          \
    BENCHMARK(fn)->Args({3000, 2000})->Iterations(1)->Unit(benchmark::kMillisecond)

KORVO_SVD_BENCH(BM_Svd);
KORVO_SVD_BENCH(BM_Pseudoinverse);
KORVO_SVD_BENCH(BM_LapackDgesvd);

BENCHMARK_MAIN();
