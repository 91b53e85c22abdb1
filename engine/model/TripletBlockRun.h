#pragma once

#include <cstddef>

// A run of the step's triplets given by two 2 x 2 blocks instead of entry by entry: the polygon
// drag of a cell over its n nodes. Node pair (a, b), in the order a = 0..n-1, then b = 0..n-1,
// holds the four triplets first + 4 (a n + b) + k, k = 0..3, at row eq[a] + (k & 1), column
// eq[b] + (k >> 1), with the value values[k] when a == b and values[4 + k] otherwise. Every
// equation of a run is numbered (not negative). The triplet arrays are not written over a
// run's span: whoever reads the triplets of a step that holds runs reads these too.
struct TripletBlockRun {
    int first = 0;       // index of the run's first triplet
    int nodes = 0;       // n
    int equations = 0;   // index of eq[0] in the run list's equations
    double values[8] = {};
};

// The runs of one step, in ascending order of their first triplet, and their equations.
struct TripletBlockRuns {
    const TripletBlockRun* runs = nullptr;
    std::size_t count = 0;
    const int* equations = nullptr;
    std::size_t equationCount = 0;

    // Writes every run's triplets into the arrays (which hold at least the runs' spans).
    void Expand(int* rows, int* columns, double* values) const
    {
        for (std::size_t r = 0; r < count; ++r) {
            const TripletBlockRun& run = runs[r];
            const int* eq = equations + run.equations;
            auto t = static_cast<std::size_t>(run.first);
            for (int a = 0; a < run.nodes; ++a)
                for (int b = 0; b < run.nodes; ++b)
                    for (int k = 0; k < 4; ++k, ++t) {
                        rows[t] = eq[a] + (k & 1);
                        columns[t] = eq[b] + (k >> 1);
                        values[t] = run.values[a == b ? k : 4 + k];
                    }
        }
    }
};
