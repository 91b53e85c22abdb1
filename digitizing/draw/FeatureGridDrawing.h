#pragma once

#include <cstdint>

class QPainter;
class objectdata;
struct Settings;

// Draws the application's feature grid as placed on one image's mesh, at the zoom of the
// document's settings. Feature points whose vertex ids the mesh lacks are not drawn, nor the
// line pieces and dots that need them. Each call draws nothing when its display flag is off.
namespace FeatureGridDrawing {

struct Style {
    int featureRadius = 3;
    int featureLineWidth = 1;
    std::uint32_t featureColour = 0x00FFFF;           // yellow
    std::uint32_t selectedFeatureColour = 0x00FF00;   // green
};

void DrawFeaturePoints(QPainter& painter, const objectdata& mesh, const Settings& settings, const Style& style);
void DrawFeatureLines(QPainter& painter, const objectdata& mesh, const Settings& settings, const Style& style);
void DrawFeatureButtons(QPainter& painter, const objectdata& mesh, const Settings& settings);

}  // namespace FeatureGridDrawing
