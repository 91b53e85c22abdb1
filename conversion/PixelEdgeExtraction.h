#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "conversion/CPixEdge.h"
#include "platform/Vector2.h"

class Image;

// The junction blocks of one boundary key: positions as (column, row) in scan order (columns
// left to right, rows top to bottom within a column), each with the ascending distinct labels
// of its 2 x 2 block.
struct PixJunctionRecord {
    PixEdgeKey key;
    std::vector<std::pair<int, int>> positions;
    std::vector<std::vector<int>> labels;
};

// Finds, for every pair of touching labels of a grey label image, the 2 x 2 pixel blocks of
// their shared boundary and of the junctions where further labels join; makes one CPixEdge per
// boundary, one per separate stretch of a boundary that falls apart, hands every edge the
// junction positions of its two ends and has it ordered and resampled.
//
// The block at (column, row) holds the pixels (c, r), (c, r + 1), (c + 1, r), (c + 1, r + 1)
// and its position is (c, r); in the last column and row the block reuses its own pixels. A
// block of exactly two labels lies on their boundary; one of three or more is a junction of
// all of them. Labels are Image::GetRaw values.
class PixelEdgeExtraction {
public:
    using EdgeMap = std::map<PixEdgeKey, CPixEdge>;
    using JunctionMap = std::map<PixEdgeKey, PixJunctionRecord>;
    using Components = std::map<int, std::set<Vector2>>;

    // The image is borrowed and must outlive the extraction's use of it.
    void SetImage(const Image* labels) { m_pImage = labels; }

    // Larger label x 100000000 + smaller label.
    static std::int64_t GetPairKey(int a, int b) { return PixEdgeKey::PairKey(a, b); }
    // The ascending distinct labels of the block at (column, row).
    std::vector<int> GetLabelsAround(int column, int row) const;

    // Returned by ExtractPixelEdges when one of its hooks stopped it.
    static constexpr int kStopped = -2;
    // What a caller is told, and may stop, while the edges are extracted.
    struct Hooks {
        // The fraction of the ordering and resampling done (0 to 1); false stops the work.
        std::function<bool(double)> progress;
        // Asked once every chain is ordered and before any is resampled, when what the
        // polylines will hold can be counted (CPixEdge::SegmentCount); false stops the work.
        std::function<bool(const PixelEdgeExtraction&)> accept;
    };

    // The whole step: scan, split, assign junctions, order and resample every edge with
    // segments of at most `maxSegmentLength` chain steps. -1 with no edge when the length is
    // not above 0 (or too small to resample) or there is no image; kStopped with no edge when
    // a hook stopped it; else 1.
    int ExtractPixelEdges(double maxSegmentLength) { return ExtractPixelEdges(maxSegmentLength, Hooks{}); }
    int ExtractPixelEdges(double maxSegmentLength, const Hooks& hooks);
    // Its stages.
    void ScanLabelImage();
    void SplitDisconnectedEdges();
    Components SplitEdgeComponents(const PixEdgeKey& key);
    void AssignJunctionPixels();

    // Component number (1, 2, ...) of each point of an ascending, duplicate-free list: points
    // closer than 5.0 belong together, and components are numbered in the order of their first
    // point. Indexed uses a grid of 5-pixel cells; Plain grows each component from a frontier
    // by scanning the whole work list, the reference the grid is checked against.
    static std::vector<int> NumberComponents(const std::vector<Vector2>& points, CPixEdge::NearestSearch search);

    void Clear();

    EdgeMap m_Edges;
    JunctionMap m_Junctions;
    // The search used by the chain walk and the component split.
    CPixEdge::NearestSearch m_Search = CPixEdge::NearestSearch::Indexed;

private:
    // The edge's boundary positions and its junction positions, ascending; the junction
    // positions also into `junctionPoints`.
    std::vector<Vector2> EdgePoints(const PixEdgeKey& key, std::set<Vector2>& junctionPoints) const;
    Components SplitEdgeComponents(const PixEdgeKey& key, const std::vector<Vector2>& points,
                                   const std::vector<int>& number, const std::set<Vector2>& junctionPoints);

    const Image* m_pImage = nullptr;
};
