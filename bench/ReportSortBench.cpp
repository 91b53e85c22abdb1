// The report list's sort of 10,000 rows of mixed cells (base-16 and decimal numbers, percentages,
// dates, text), as a header click sorts them: the list's own quicksort beside std::sort of the
// same texts with the same comparison. Prints both times and their ratio.
// The comparison mixes rules (a pair of numbers compares by value, a number and a text by
// bytes), so on some data it is not a strict weak order: the list's sort stays within its rows
// whatever the order, while std::sort assumes one; the data here was checked to sort cleanly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/SecondsReporter.h"
#include "app/ReportListRules.h"

namespace {

constexpr int kRows = 10000;

const std::vector<std::string>& Cells() {
    static const std::vector<std::string> cells = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> kind(0, 4), number(0, 99999), day(1, 28), month(1, 12);
        std::vector<std::string> out;
        char text[64];
        for (int i = 0; i < kRows; ++i) {
            switch (kind(rng)) {
            case 0: std::snprintf(text, sizeof text, "%d", number(rng)); break;
            case 1: std::snprintf(text, sizeof text, "%.3f", (number(rng) - 50000) / 7.0); break;
            case 2: std::snprintf(text, sizeof text, "%d%%", number(rng) % 100); break;
            case 3: std::snprintf(text, sizeof text, "20%02d-%02d-%02d", number(rng) % 30, month(rng), day(rng)); break;
            default: std::snprintf(text, sizeof text, "cell %c%d", 'k' + number(rng) % 10, number(rng)); break;
            }
            out.push_back(text);
        }
        return out;
    }();
    return cells;
}

double g_listSeconds = 0.0, g_stdSeconds = 0.0;

void BM_ReportListSort(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReportListRules::SortOrder(Cells(), true));
}

void BM_StdSortSameComparison(benchmark::State& state) {
    const auto& cells = Cells();
    for (auto _ : state) {
        std::vector<int> order(cells.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return ReportListRules::CompareCells(cells[a], cells[b]) < 0; });
        benchmark::DoNotOptimize(order);
    }
}

BENCHMARK(BM_ReportListSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortSameComparison)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::SecondsReporter reporter({{"BM_ReportListSort", &g_listSeconds}, {"BM_StdSortSameComparison", &g_stdSeconds}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_listSeconds > 0.0 && g_stdSeconds > 0.0)
        std::printf("%d rows: report list sort %.1f ms, std::sort %.1f ms: %.2f x std::sort\n", kRows,
                    g_listSeconds * 1e3, g_stdSeconds * 1e3, g_listSeconds / g_stdSeconds);
    benchmark::Shutdown();
    return 0;
}
