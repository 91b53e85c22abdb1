#pragma once

class CMekonData;

// The model's mean edge length (CMekonData::GetAverageEdgeLength) held through a sweep in
// which no edge changes its length between the reads: the neighbour-change scan of a pass
// between two of its changes. While a hold on a model is alive on the calling thread, the
// GlobalAvg control lengths of that model's 2D edges (CSEdge2DA::GetControlLength1/2 and the
// neighbour-change check) read the held mean, so a scan over E edges sums the edge lengths
// once instead of once per edge (E^2 length evaluations). The held value is that same sum in
// the same order, computed at the first read after the hold began or after Refresh, so every
// result is exactly what it is without the hold.
//
// The holder promises that nothing moves a node, or adds, removes or re-attaches an edge,
// between a read and the next Refresh:
//     MeanEdgeLengthHold hold(model);
//     for (...) {                        // every edge's check reads the held mean
//         if (edge->CheckNeighbourChange() == 1) {
//             ExchangeNeighbours(...);   // moves nodes, changes edges
//             hold.Refresh();            // the next read sums the edges again
//         }
//     }
// Holds nest (an inner hold on the thread is in force until it ends, then the outer again).
// Neither copied nor moved; a hold must end on the thread that began it.
class MeanEdgeLengthHold {
public:
    explicit MeanEdgeLengthHold(const CMekonData& model);
    ~MeanEdgeLengthHold();
    MeanEdgeLengthHold(const MeanEdgeLengthHold&) = delete;
    MeanEdgeLengthHold& operator=(const MeanEdgeLengthHold&) = delete;

    // After an edge's length may have changed: the next read sums the edges again.
    void Refresh() { m_Known = false; }

    // The mean edge length of `model`: held when the innermost hold alive on this thread is a
    // hold on `model`, otherwise summed now (CMekonData::GetAverageEdgeLength).
    static double MeanOf(const CMekonData& model);

private:
    const CMekonData* m_pModel;
    MeanEdgeLengthHold* m_pOuter;   // the hold in force before this one, restored at the end
    double m_Mean = 0.0;
    bool m_Known = false;           // m_Mean is the sum of the current edges
};
