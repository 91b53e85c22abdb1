#pragma once

#include "foundation/ZPoint.h"

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>

// A feature point held by its area (barycentric) coordinates (s, t) in the triangle of
// three digitised points P0, P1, P2: P = P0 + s·(P1 − P0) + t·(P2 − P0). It keeps s and
// t when those points move and recomputes its own position (the ZPoint x, y) from them.
// s = t = −1: not computed yet; s = t = −10: the triangle was degenerate.
class AreaCoord2D : public ZPoint {
public:
    double s = -1.0;               // along P1 − P0
    double t = -1.0;               // along P2 − P0
    std::uint32_t m_vertex0 = 0;   // point ids of P0, P1, P2
    std::uint32_t m_vertex1 = 0;
    std::uint32_t m_vertex2 = 0;

    AreaCoord2D() = default;
    ~AreaCoord2D() override = default;

    // One record: id, s, t and the three vertex ids, tab-separated, then "\n", in the
    // stream's current number format.
    std::ostream& Write(std::ostream& out) const;

    // The caller has read the record's first token (the id) into token. A token that
    // begins with "##" (the next section) or a stream at its end reads nothing;
    // otherwise s, t and the three vertex ids are read and the rest of the line is
    // read into token and dropped. Returns 1; a malformed record leaves the stream's
    // failure state for the caller.
    int Read(std::istream& in, std::string& token);

    // 0 ≤ s ≤ 1, 0 ≤ t ≤ 1 and 0 ≤ s + t ≤ 1, bounds included.
    bool IsInside() const;

    // Sets x, y from the three vertices looked up by id in the map; false (position
    // (−1, −1)) when any of them is missing. Works on maps keyed by int or unsigned.
    template <class Key>
    bool UpdatePosition(const std::map<Key, ZPoint>& points);

    // s and t of this point's own (x, y) in the triangle P0, P1, P2 (a 2 × 2 solve);
    // s = t = −10 when the triangle's determinant is exactly 0. Vertex ids are not touched.
    void ComputeCoordinates(ZPoint p0, ZPoint p1, ZPoint p2);

private:
    void SetPositionFrom(const ZPoint& p0, const ZPoint& p1, const ZPoint& p2);
};

template <class Key>
bool AreaCoord2D::UpdatePosition(const std::map<Key, ZPoint>& points) {
    x = -1.0f;
    y = -1.0f;
    const auto i0 = points.find(static_cast<Key>(m_vertex0));
    if (i0 == points.end()) return false;
    const auto i1 = points.find(static_cast<Key>(m_vertex1));
    if (i1 == points.end()) return false;
    const auto i2 = points.find(static_cast<Key>(m_vertex2));
    if (i2 == points.end()) return false;
    SetPositionFrom(i0->second, i1->second, i2->second);
    return true;
}
