#include "app/LayerRegion.h"

#include <memory>

#include "app/CKorvoDoc.h"

std::vector<double> FirstLayerPolygon(const CKorvoDoc& doc, int index) {
    if (index < 0 || index >= static_cast<int>(doc.m_layerMaps.size())) return {};
    const LayerMap& layers = doc.m_layerMaps[static_cast<std::size_t>(index)];
    if (layers.empty() || !layers.begin()->second) return {};
    int count = 0;
    double* points = nullptr;
    if (!layers.begin()->second->SampleCurve(count, points) || !points) return {};
    const std::unique_ptr<double[]> owned(points);   // the sampled array is the caller's to free
    return std::vector<double>(points, points + 2 * static_cast<std::size_t>(count > 0 ? count : 0));
}
