#pragma once

#include <cstddef>

// The check of the compressed matrix of a solve pass, column by column: every column's largest
// magnitude, whether an entry is not finite, the copy of the lower triangle for the symmetric
// factorisation, and the largest difference of an entry above the diagonal and its mirror,
// relative to the larger scale of their two columns (see StepSystem::CheckEntries).

// What the sweep over the compressed columns reads and writes.
struct EntrySweep {
    std::size_t n;
    const int* ap;
    const int* diagonalStart;
    const int* ai;
    const double* ax;
    const int* mirror;
    double* columnScale;
    double* lower;
};

struct SweepResult {
    double notFinite;   // zero while every entry is finite
    double worst;
};

SweepResult SweepColumns(const EntrySweep& c);
