#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Vector2.h"

// One layer of an image: a curve of points fitted over the image, drawn in its colour.
class CLayerData {
public:
    CLayerData() = default;
    virtual ~CLayerData() = default;

    std::uint32_t m_crColour = 255;   // red in the low byte, green, blue
    int m_nLineWidth = 1;
    int m_nNodeRadius = 3;
    std::vector<Vector2> m_points;

    // The distance from (x / xScale, y / yScale) to the nearest point of the layer;
    // 9999999999.0 for a layer without points.
    double FindNearestPoint(double x, double y, double xScale, double yScale) const;
    // Samples the layer's spline through its points. Not built yet: false, with count and
    // points untouched.
    bool SampleCurve(int& count, double*& points) const;
};

// The layers of one image by layer id; the map owns them.
using LayerMap = std::map<int, std::unique_ptr<CLayerData>>;
