#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/model/TripletBlockRun.h"

// Where the triplets of a solve pass go in the compressed values: every triplet's entry, with
// this mark on the first triplet of each, which starts the entry's sum from zero, so that the
// matrix needs no clearing pass.
constexpr std::uint32_t kFirstOfEntry = 0x80000000u;

// Adds v to the entry a target names; the entry's first triplet adds to zero.
inline void AddToEntry(double* ax, std::uint32_t at, double v)
{
    const std::uint32_t p = at & ~kFirstOfEntry;
    const double sum = (at & kFirstOfEntry) != 0 ? 0.0 : ax[p];
    ax[p] = sum + v;
}

// A block run's triplets added one by one, in triplet order, at their targets (`to`: the run's
// first triplet's).
void ScatterRunByTriplets(const TripletBlockRun& run, const std::uint32_t* to, double* ax);

// The block runs of a stored pattern as pairs of entries next to each other in a column (rows
// eq and eq + 1), which take their two values with one load and one store: the same sums as
// ScatterRunByTriplets, to the last bit. For every run, the first entry of each pair, grouped
// by which two values it takes and whether it is the first contribution to its entries. A run
// whose pairs do not all have that form is not planned: it is scattered triplet by triplet.
class RunPairs {
public:
    // Plans the runs over the triplets' targets (`equations`: the runs' equation list).
    void Plan(const std::vector<TripletBlockRun>& runs, const int* equations, const std::uint32_t* target);
    void Clear();
    // How many runs were planned for, and whether run r was planned.
    std::size_t Count() const { return m_Planned.size(); }
    bool Planned(std::size_t r) const { return m_Planned[r] != 0; }
    // Adds planned run r's blocks into ax.
    void Scatter(const TripletBlockRun& run, std::size_t r, double* ax) const;

private:
    std::vector<std::uint32_t> m_Pairs;
    std::vector<std::uint32_t> m_SegmentEnds;   // kSegments per run
    std::vector<char> m_Planned;
};
