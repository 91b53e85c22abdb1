#include "engine/driver/RunPairs.h"

#include <algorithm>
#include <cstring>

namespace {

// A run's pairs fall into eight groups: the values (0, 1), (2, 3) of the diagonal block or of
// the other block, each as the first contribution to its two entries or added to what they hold.
constexpr std::size_t kSegments = 8;

}  // namespace

// Within a run whose equations lie at least two apart every entry receives one triplet, so its
// triplets may be added in any order; triplets k = 0, 1 (and 2, 3) of a node pair fall on rows
// eq[a] and eq[a] + 1 of one column, next to each other. A pair whose two entries are not both
// first (or both not first) contributions, which only a triplet outside the runs can cause,
// leaves its run to the triplet-by-triplet scatter.
void RunPairs::Plan(const std::vector<TripletBlockRun>& runs, const int* equations, const std::uint32_t* target)
{
    const std::size_t count = runs.size();
    m_Pairs.clear();
    m_SegmentEnds.assign(count * kSegments, 0);
    m_Planned.assign(count, 0);
    std::vector<int> sorted;
    std::vector<std::uint32_t> groups[kSegments];
    for (std::size_t r = 0; r < count; ++r) {
        const TripletBlockRun& run = runs[r];
        const int* eq = equations + run.equations;
        sorted.assign(eq, eq + run.nodes);
        std::sort(sorted.begin(), sorted.end());
        bool planned = true;
        for (std::size_t k = 1; k < sorted.size(); ++k)
            if (sorted[k] - sorted[k - 1] < 2) planned = false;
        for (auto& g : groups) g.clear();
        auto t = static_cast<std::size_t>(run.first);
        for (int a = 0; a < run.nodes && planned; ++a) {
            for (int b = 0; b < run.nodes; ++b) {
                for (std::size_t half = 0; half < 2; ++half, t += 2) {
                    const std::uint32_t u = target[t], w = target[t + 1];
                    if ((w & ~kFirstOfEntry) != (u & ~kFirstOfEntry) + 1 || (u & kFirstOfEntry) != (w & kFirstOfEntry))
                        planned = false;
                    const std::size_t group = (a == b ? 0 : 2) + half + ((u & kFirstOfEntry) != 0 ? 0 : 4);
                    groups[group].push_back(u & ~kFirstOfEntry);
                }
            }
        }
        if (planned) {
            for (std::size_t g = 0; g < kSegments; ++g) {
                // First contributions in twos: an odd group writes its last pair twice.
                if (g < 4 && groups[g].size() % 2 != 0) groups[g].push_back(groups[g].back());
                m_Pairs.insert(m_Pairs.end(), groups[g].begin(), groups[g].end());
                m_SegmentEnds[r * kSegments + g] = static_cast<std::uint32_t>(m_Pairs.size());
            }
            m_Planned[r] = 1;
        } else {
            for (std::size_t g = 0; g < kSegments; ++g)
                m_SegmentEnds[r * kSegments + g] = static_cast<std::uint32_t>(m_Pairs.size());
        }
    }
}

void RunPairs::Clear()
{
    m_Pairs.clear();
    m_SegmentEnds.clear();
    m_Planned.clear();
}

// A planned run: each pair of entries takes its two values with one load and one store, the
// first contributions as 0 + v (what adding to an empty entry gives, -0 included).
void RunPairs::Scatter(const TripletBlockRun& run, std::size_t r, double* ax) const
{
    using Pair = double __attribute__((vector_size(16)));
    const std::uint32_t* const pairs = m_Pairs.data();
    const std::uint32_t* const ends = m_SegmentEnds.data() + r * kSegments;
    const std::uint32_t* at = pairs + (r == 0 ? 0 : ends[-1]);
    Pair d01, d23, o01, o23;
    std::memcpy(&d01, run.values, sizeof d01);
    std::memcpy(&d23, run.values + 2, sizeof d23);
    std::memcpy(&o01, run.values + 4, sizeof o01);
    std::memcpy(&o23, run.values + 6, sizeof o23);
    const Pair zero = {0.0, 0.0};
    const auto write = [&at, ax](const std::uint32_t* end, Pair first) {
        for (; at != end; at += 2) {
            std::memcpy(ax + at[0], &first, sizeof first);
            std::memcpy(ax + at[1], &first, sizeof first);
        }
    };
    const auto add = [&at, ax](const std::uint32_t* end, Pair v) {
        for (; at != end; ++at) {
            Pair sum;
            std::memcpy(&sum, ax + *at, sizeof sum);
            sum += v;
            std::memcpy(ax + *at, &sum, sizeof sum);
        }
    };
    write(pairs + ends[0], zero + d01);
    write(pairs + ends[1], zero + d23);
    write(pairs + ends[2], zero + o01);
    write(pairs + ends[3], zero + o23);
    add(pairs + ends[4], d01);
    add(pairs + ends[5], d23);
    add(pairs + ends[6], o01);
    add(pairs + ends[7], o23);
}

void ScatterRunByTriplets(const TripletBlockRun& run, const std::uint32_t* to, double* ax)
{
    // The blocks in locals: the stores into the matrix could otherwise be taken to change them.
    const double d0 = run.values[0], d1 = run.values[1], d2 = run.values[2], d3 = run.values[3];
    const double o0 = run.values[4], o1 = run.values[5], o2 = run.values[6], o3 = run.values[7];
    const auto block = [&to, ax](double v0, double v1, double v2, double v3) {
        AddToEntry(ax, to[0], v0);
        AddToEntry(ax, to[1], v1);
        AddToEntry(ax, to[2], v2);
        AddToEntry(ax, to[3], v3);
        to += 4;
    };
    for (int a = 0; a < run.nodes; ++a) {
        for (int b = 0; b < a; ++b) block(o0, o1, o2, o3);
        block(d0, d1, d2, d3);
        for (int b = a + 1; b < run.nodes; ++b) block(o0, o1, o2, o3);
    }
}
