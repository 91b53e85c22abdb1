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
    const char* paired;   // 1: the column is swept with the next (the wide sweep)
    std::size_t entries;
};

struct SweepResult {
    double notFinite;   // zero while every entry is finite
    double worst;
};

// The plain sweep, and the same sweep four entries per instruction (AVX2, on a processor that
// has them), which gives the same result to the last bit.
SweepResult SweepColumnsPlain(const EntrySweep& c);
SweepResult SweepColumnsWide(const EntrySweep& c);
bool ProcessorHasAvx2();

// The sweep a pass uses: the wide one where the processor has AVX2, unless the plain one is
// chosen (KORVO_PLAIN_PATHS "sweep", or StepSystem::SetWideInstructions).
SweepResult SweepColumns(const EntrySweep& c);
