/*
 * Flattens the curve of a slot's first layer into alternating x and y values, giving an empty
 * vector when a check or the sampling fails.
 */
#include "app/LayerRegion.h"


#include "app/CKorvoDoc.h"

std::vector<double> FirstLayerPolygon(const CKorvoDoc& doc, int index) {
    if (index < 0 || index >= static_cast<int>(doc.m_layerMaps.size())) return {};
    const LayerMap& layers = doc.m_layerMaps[static_cast<std::size_t>(index)];
    // An entry can hold a null layer, so test it before SampleCurve.
    if (layers.empty() || !layers.begin()->second) return {};
    int count = 0;
    std::vector<Vector2> points;
    if (!layers.begin()->second->SampleCurve(count, points)) return {};
    std::vector<double> polygon;
    polygon.reserve(2 * points.size());
    for (const Vector2& p : points) {
        polygon.push_back(p.X());
        polygon.push_back(p.Y());
    }
    return polygon;
}
