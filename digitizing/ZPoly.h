#pragma once

#include <vector>

// One polygon (cell) of a digitised mesh: point ids in order around it; the closing side
// runs from the last point back to the first, which is not repeated. Polygons are
// addressed by their index in the mesh's polygon list; the id is a label.
class ZPoly {
public:
    std::vector<int> pointIds;
    int id = 0;
    bool selected = false;   // not stored in the file
    int centreX = 0;         // mean x of the points, truncated toward zero (pixels)
    int centreY = 0;         // mean y of the points, truncated toward zero
    double area0 = 1.0;      // reference area, pixels^2
    double area = 1.0;       // current area, pixels^2
    int r = 177;             // fill colour
    int g = 241;
    int b = 0;

    ZPoly() = default;
    explicit ZPoly(int polygonId) : id(polygonId) {}
    ZPoly(const ZPoly&) = default;
    ZPoly& operator=(const ZPoly&) = default;
    ZPoly(ZPoly&&) noexcept = default;
    ZPoly& operator=(ZPoly&&) noexcept = default;
    virtual ~ZPoly() = default;

    // The id at index k, wrapping once in either direction (k in -n .. 2n-1).
    // Precondition: the polygon has at least one point.
    int GetPointId(int k) const;
    // Index of the first occurrence of the id, -1 when absent.
    int FindPointIndex(int pointId) const;
    // Distance from the integer centre to (x, y), from the exact integer sum of squares.
    double DistanceToCentre(int x, int y) const;
    // Inserts ids that run geometrically from point a toward point b: directly after a
    // when b follows a around the polygon, otherwise reversed directly after b. Nothing
    // changes when a or b is not in the polygon.
    void InsertBetween(int a, int b, const std::vector<int>& ids);
};
