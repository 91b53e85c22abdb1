#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/NaturalSpline2.h"

// An auxiliary straight line of a layer, from (x, y) to (x + dx, y + dy).
struct LayerLine {
    double x = 0.0, y = 0.0, dx = 0.0, dy = 0.0;
};

// An auxiliary circle of a layer.
struct LayerCircle {
    double x = 0.0, y = 0.0, r = 0.0;
};

// One layer of an image: a free-hand curve of points (an id each) through which a natural cubic
// spline is fitted, with auxiliary lines and circles drawn on top. Coordinates are image pixels;
// operations taking a mouse position receive device coordinates and the view's zoom (sx, sy).
// The fitted curve is never stored: every operation fits it anew from the current points.
class CLayerData {
public:
    CLayerData() = default;
    virtual ~CLayerData() = default;

    std::vector<Vector2> m_points;
    std::vector<int> m_pointIds;       // -1 for points made by the program
    std::uint32_t m_colour = 255;      // red in the low byte, then green, blue
    int m_lineWidth = 2;
    int m_vertexSize = 6;              // half side of a point marker in device pixels
    bool m_active = false;
    int m_selected = -1;
    int m_previousSelected = -1;
    bool m_closed = false;
    std::vector<LayerLine> m_lines;
    std::vector<LayerCircle> m_circles;

    // The curve through the points, parameter = point index (a closed layer repeats its first
    // point at the end with periodic ends); null with fewer than 2 points.
    std::unique_ptr<NaturalSpline2> FitSpline() const;
    // trunc(L / 2 + 1) positions evenly spaced by arc length; false (nothing written) with
    // fewer than 2 points.
    bool SampleCurve(int& count, std::vector<Vector2>& points) const;
    // `count` positions evenly spaced by arc length from the start to the end of the curve; one
    // position is the curve's start.
    static std::vector<Vector2> SampleEvenly(const NaturalSpline2& curve, int count);
    // Replaces the points by n + 1 points evenly spaced along the curve, all with id -1.
    bool DivideIntoSegments(int n);
    // True when the curve can be fitted; the layer is not changed.
    bool AddPointsBetween(int count) const;

    void AddPoint(int x, int y, double sx, double sy);
    // Inserts the point beside its nearest point, on the side giving the shorter curve.
    void InsertPoint(int x, int y, double sx, double sy);
    bool DeleteSelectedPoint();
    bool MoveSelectedPoint(int dx, int dy, double sx, double sy);
    bool SetSelectedPointID(int id);
    std::string GetSelectedPointText() const;
    // Index of the point nearest to the click (lowest index on ties), distance in image pixels;
    // -1 and 9999999999 without points.
    int FindNearestPoint(int x, int y, double& distance, double sx, double sy) const;
    // Selects the nearest point when closer than 10 image pixels, else clears the selection.
    // True when the selection changed.
    bool SelectNearestPoint(int x, int y, double sx, double sy);
    // Calls `invalidate` with the device square (left, top, right, bottom) of the selected and
    // the previously selected point's marker; only while the layer is active.
    void InvalidateSelection(const std::function<void(int, int, int, int)>& invalidate, double sx,
                             double sy) const;

    // The fitted curve cut into straight pieces of about 3 pixels of arc length, ends truncated
    // to whole pixels; 0 when the curve cannot be fitted.
    int BuildCurveSegments(std::vector<std::pair<int, int>>& starts, std::vector<std::pair<int, int>>& ends) const;
    // Appends every pixel covered by the curve drawn with the given half thickness (a pixel
    // covered by two pieces appears twice).
    void RasterizeCurve(std::vector<std::pair<int, int>>& out, int thickness) const;

    // True when the index names a point.
    bool IsPointIndex(int index) const { return index >= 0 && index < static_cast<int>(m_points.size()); }

private:
    // Clears selection indices that no longer name a point.
    void DropStaleSelection();
};

// The layers of one image by layer id; the map owns them.
using LayerMap = std::map<int, std::unique_ptr<CLayerData>>;
