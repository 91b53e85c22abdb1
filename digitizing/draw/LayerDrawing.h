#pragma once

#include "digitizing/CLayerData.h"

class QPainter;

// Draws layers over the view at the zoom (sx, sy): device = image × zoom, truncated to whole
// pixels. Pens are solid; every pen and brush is set for the call and the painter restored.
namespace LayerDrawing {

// The curve as short straight pieces in the layer's colour and width; 0 when it cannot be fitted.
int DrawCurve(QPainter& painter, const CLayerData& layer, double sx, double sy);
// Filled squares of half side m_vertexSize on the points, only for the active layer; the
// selected point in the inverse colour.
void DrawPoints(QPainter& painter, const CLayerData& layer, double sx, double sy);
// The auxiliary lines (the first two yellow and thin, later ones green) and circles (green).
void DrawLinesAndCircles(QPainter& painter, const CLayerData& layer, double sx, double sy);
// Every layer of an image in id order: curve, points, then lines and circles.
void DrawLayers(QPainter& painter, const LayerMap& layers, double sx, double sy);

}  // namespace LayerDrawing
