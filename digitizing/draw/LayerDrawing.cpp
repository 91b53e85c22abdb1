/*
 * Paints the fitted curve, the control points and the helper lines and circles of layers through a
 * QPainter. DrawLayers walks the map and runs the three drawing steps for each layer that is
 * present, so later steps and later layers cover earlier ones. Each step saves the painter first
 * and restores it at the end, so no pen or brush leaks into the next.
 */
#include "digitizing/draw/LayerDrawing.h"

#include <algorithm>

#include <QPainter>
#include <QPen>

namespace LayerDrawing {
namespace {

// Red sits in the lowest byte: 0x00FFFF gives red 255, green 255, blue 0, which is yellow.
QColor ToQColor(std::uint32_t c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

QPen Pen(std::uint32_t colour, int width) {
    QPen pen(ToQColor(colour));
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(std::max(0, width));
    return pen;
}

int Trunc(double v) { return static_cast<int>(v); }

constexpr std::uint32_t kYellow = 0x00FFFF;
constexpr std::uint32_t kGreen = 0x00FF00;

}  // namespace

int DrawCurve(QPainter& painter, const CLayerData& layer, double sx, double sy) {
    std::vector<std::pair<int, int>> starts, ends;
    // Returning before save() keeps the painter's save and restore calls paired.
    if (!layer.BuildCurveSegments(starts, ends)) return 0;
    painter.save();
    painter.setPen(Pen(layer.m_colour, layer.m_lineWidth));
    for (std::size_t i = 0; i < starts.size(); ++i)
        painter.drawLine(Trunc(starts[i].first * sx), Trunc(starts[i].second * sy), Trunc(ends[i].first * sx),
                         Trunc(ends[i].second * sy));
    painter.restore();
    return 1;
}

void DrawPoints(QPainter& painter, const CLayerData& layer, double sx, double sy) {
    if (!layer.m_active || layer.m_points.empty()) return;
    painter.save();
    const int size = layer.m_vertexSize;
    for (std::size_t i = 0; i < layer.m_points.size(); ++i) {
        // Subtracting from white flips each channel, so a yellow 0x00FFFF layer shows its selected
        // point in blue, 0xFF0000.
        const std::uint32_t colour =
            static_cast<int>(i) == layer.m_selected ? 0xFFFFFFu - layer.m_colour : layer.m_colour;
        painter.setPen(Pen(colour, 1));
        painter.setBrush(ToQColor(colour));
        // The position is cut to a whole image pixel before scaling: 10.7 at zoom 2 lands on 20,
        // not 21.
        const int cx = Trunc(Trunc(layer.m_points[i].X()) * sx), cy = Trunc(Trunc(layer.m_points[i].Y()) * sy);
        // The square from centre - size to centre + size, outline included.
        painter.drawRect(cx - size, cy - size, 2 * size, 2 * size);
    }
    painter.restore();
}

void DrawLinesAndCircles(QPainter& painter, const CLayerData& layer, double sx, double sy) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < layer.m_lines.size(); ++i) {
        const LayerLine& l = layer.m_lines[i];
        painter.setPen(i < 2 ? Pen(kYellow, 1) : Pen(kGreen, 2));
        painter.drawLine(Trunc(Trunc(l.x) * sx), Trunc(Trunc(l.y) * sy), Trunc(Trunc(l.x + l.dx) * sx),
                         Trunc(Trunc(l.y + l.dy) * sy));
    }
    painter.setPen(Pen(kGreen, 2));
    for (const LayerCircle& c : layer.m_circles) {
        // The radius follows the horizontal zoom alone, so the shape stays a circle when sx and sy
        // differ.
        const int cx = Trunc(Trunc(c.x) * sx), cy = Trunc(Trunc(c.y) * sy), r = Trunc(Trunc(c.r) * sx);
        painter.drawEllipse(QPoint(cx, cy), r, r);
    }
    painter.restore();
}

void DrawLayers(QPainter& painter, const LayerMap& layers, double sx, double sy) {
    for (const auto& [id, layer] : layers) {
        if (!layer) continue;
        DrawCurve(painter, *layer, sx, sy);
        DrawPoints(painter, *layer, sx, sy);
        DrawLinesAndCircles(painter, *layer, sx, sy);
    }
}

}  // namespace LayerDrawing
