#pragma once

// The console reporter of the benches that print a ratio of two of their runs: it reports as
// usual and keeps, for each name prefix it was given, the adjusted real time per iteration of
// the last run whose name begins with it, in seconds (the runs' unit is milliseconds).

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

class SecondsReporter : public benchmark::ConsoleReporter {
public:
    // Each pair: a benchmark name prefix and where its seconds go.
    explicit SecondsReporter(std::vector<std::pair<std::string, double*>> keep) : m_keep(std::move(keep)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const auto& [prefix, seconds] : m_keep)
                if (run.benchmark_name().rfind(prefix, 0) == 0) *seconds = run.GetAdjustedRealTime() / 1e3;
    }

private:
    std::vector<std::pair<std::string, double*>> m_keep;
};

}  // namespace benchsupport
