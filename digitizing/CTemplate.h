#pragma once

#include <vector>

#include "platform/Vector2.h"

// One integer pixel location: a column and a row.
class CnPixelLoc {
public:
    CnPixelLoc() = default;
    CnPixelLoc(int x, int y) : m_x(x), m_y(y) {}
    virtual ~CnPixelLoc() = default;
    int m_x = 0;
    int m_y = 0;
};

// A parallelogram given by its centre and two half-axes: the points c + s u + t v with s and t
// in [-1, 1].
class CTemplate {
public:
    CTemplate() = default;
    virtual ~CTemplate() = default;

    Vector2 m_centre;
    Vector2 m_u{10.0, 0.0};
    Vector2 m_v{0.0, 10.0};

    void GetBoundingBox(int& xMin, int& xMax, int& yMin, int& yMax) const;
    // Boundaries count as inside. A first half-axis with x = 0 has no solvable test: every
    // position then counts as inside, so the operations cover the whole bounding box.
    bool IsInside(double x, double y) const;
    // Clears `out` and appends every whole pixel inside, row by row from the top.
    void GetPixelLocations(std::vector<CnPixelLoc>* out) const;

protected:
    // The columns [l, r] of row y that lie inside; false for an empty row.
    bool RowSpan(int y, int xMin, int xMax, int& l, int& r) const;
};
