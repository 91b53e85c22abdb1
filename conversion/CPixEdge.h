#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/Vector2.h"

// The identity of one boundary between two labels of a label image.
//
// `value` is the key the boundary has always had: the pair key (larger label x 100000000 +
// smaller label) plus part x 10000 for the part-th separate stretch of a split boundary. With
// labels below 10000 these values are unique and their order is the order of the edge map.
// With larger labels a part value can equal the pair key of another pair (same larger label,
// smaller label higher by part x 10000), so the key also carries the pair and the part
// themselves: two boundaries never share a key, and keys sort by value first.
struct PixEdgeKey {
    std::int64_t value = 0;
    std::int64_t pair = 0;   // larger label x 100000000 + smaller label
    int part = 0;            // 0 the whole boundary, k >= 1 its k-th separate stretch

    static PixEdgeKey Of(int labelA, int labelB, int part = 0);
    // Pair key of two labels, in either order.
    static std::int64_t PairKey(int labelA, int labelB);

    friend auto operator<=>(const PixEdgeKey&, const PixEdgeKey&) = default;
};

// The shared boundary of two labelled regions of a label image, held in pixel positions
// (x = column, y = row, y downwards). Filled with the 2 x 2 block positions where exactly the
// two labels meet, offered the junction positions where further labels join, then ordered
// into a chain from one end to the other and resampled into a polyline whose first and last
// points become model nodes and whose inner points become the edge's shape points.
//
// Every position set is ordered by the bytes of the two stored doubles (Vector2's operator<),
// not numerically: "the first position" of a set is the first in that order, and ties of the
// nearest-position search go to the position first in that order.
//
// Calling order: construct, add boundary positions, at most two AddJunctionPixel calls,
// OrderPixelChain, ResampleChain, then read the polyline and the end labels.
class CPixEdge {
public:
    static constexpr int kUnset = -1;
    static constexpr double kNoDistance = 1e10;   // FindNearestPixel with no position left
    // The most segments ResampleChain makes of one boundary: a length that asks for more is refused.
    static constexpr double kMaxSegments = 1e7;

    // How OrderPixelChain finds the nearest remaining position. Both give the same chain;
    // the plain scan is the reference the indexed search is checked against.
    enum class NearestSearch { Indexed, Plain };

    CPixEdge() = default;
    CPixEdge(PixEdgeKey key, int firstLabel, int secondLabel);
    CPixEdge(const CPixEdge&) = default;
    CPixEdge& operator=(const CPixEdge&) = default;
    virtual ~CPixEdge();

    // Offers one junction position with the ascending distinct labels of its pixel block: it
    // joins end 1, joins end 2 or is dropped, and sets the end labels on first use.
    void AddJunctionPixel(const std::vector<int>& labels, const Vector2& position);
    // Builds the chain (every second boundary position, walking from end 1) and the two end
    // points; empties the boundary positions.
    void OrderPixelChain(NearestSearch search = NearestSearch::Indexed);
    // Replaces the chain by the polyline of end 1, resampled chain points and end 2, with
    // segments of at most `maxSegmentLength` chain steps. -1 and nothing changed when the
    // length is not above 0 (or so small that the polyline would not fit in memory), else 1.
    int ResampleChain(double maxSegmentLength);
    // The number of segments ResampleChain makes of the ordered chain with that length (a
    // number past what it takes, or an infinity, for a length it refuses), and the length of
    // the path from end 1 along the chain to end 2, in pixels: what the polyline will cost is
    // known before it is made.
    double SegmentCount(double maxSegmentLength) const;
    double ChainLength() const;
    // The boundary position nearest to `point` (ties: the first in the byte order) and its
    // distance; kNoDistance and `nearest` untouched when there is none.
    double FindNearestPixel(const Vector2& point, Vector2& nearest) const;

    // True when the edge has both ends: end-2 labels, or a closed loop without junction.
    bool HasBothEnds() const { return m_B1 != kUnset || m_A1 == kUnset; }

    PixEdgeKey m_Key;
    int m_Label1 = kUnset;                // the smaller label
    int m_Label2 = kUnset;                // the larger label
    std::set<Vector2> m_Pixels;           // boundary positions
    std::set<Vector2> m_End1Pixels;
    std::set<Vector2> m_End2Pixels;
    int m_A1 = kUnset, m_A2 = kUnset;     // third (and fourth) label at end 1
    int m_B1 = kUnset, m_B2 = kUnset;     // third (and fourth) label at end 2
    std::vector<Vector2> m_Polyline;      // the chain, then the resampled polyline
    Vector2 m_End1Point;
    Vector2 m_End2Point;
    std::vector<int> m_NodeIDs;           // node of the polyline's first point, then its last
};

// Euclidean distance of two positions, the one formula every nearest search uses so that
// indexed and plain searches compare the very same doubles.
inline double PixelDistance(const Vector2& a, const Vector2& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
