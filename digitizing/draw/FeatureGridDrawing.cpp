/*
 * Paints a mesh's feature layer with Qt: circles at its points, lines between them and dots for
 * its button sets. Each drawing function does nothing while its display switch is off, and lines
 * and buttons also need the mesh to have a feature grid. The grid holds only point ids, so those
 * two look up positions in a map built from the placed points and leave out ids not found there.
 * Positions are multiplied by the zoom, and the painter's state is saved and restored around the
 * drawing.
 */
#include "digitizing/draw/FeatureGridDrawing.h"

#include <cmath>
#include <map>

#include <QPainter>
#include <QPen>

#include "digitizing/Settings.h"
#include "digitizing/FGrid.h"
#include "digitizing/objectdata.h"

namespace FeatureGridDrawing {
namespace {

// Red is the low byte: 0x00FFFF gives red 255, green 255, blue 0, which is yellow.
QColor ToQColor(std::uint32_t c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

QPen Pen(const QColor& colour, int width) {
    QPen pen(colour);
    pen.setWidth(std::max(0, width));
    return pen;
}

int Trunc(double v) { return static_cast<int>(v); }

std::map<int, AreaCoord2D> PlacedById(const objectdata& mesh) {
    std::map<int, AreaCoord2D> byId;
    for (const AreaCoord2D& p : mesh.PlacedFeaturePoints()) byId.emplace(p.iden, p);   // the first of one id
    return byId;
}

}  // namespace

void DrawFeaturePoints(QPainter& painter, const objectdata& mesh, const Settings& settings, const Style& style) {
    if (!settings.m_bShowFeaturePoints) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const float zx = static_cast<float>(settings.m_dZoomX), zy = static_cast<float>(settings.m_dZoomY);
    for (const AreaCoord2D& p : mesh.PlacedFeaturePoints()) {
        painter.setPen(Pen(ToQColor(p.selected ? style.selectedFeatureColour : style.featureColour), style.featureLineWidth));
        // Only the centre follows the zoom; the circle keeps its radius at every scale.
        painter.drawEllipse(QPoint(Trunc(p.x * zx), Trunc(p.y * zy)), style.featureRadius, style.featureRadius);
    }
    painter.restore();
}

void DrawFeatureLines(QPainter& painter, const objectdata& mesh, const Settings& settings, const Style& style) {
    if (!settings.m_bShowFeatureLines || !mesh.m_featureGrid) return;
    const std::map<int, AreaCoord2D> placed = PlacedById(mesh);
    const float zx = static_cast<float>(settings.m_dZoomX), zy = static_cast<float>(settings.m_dZoomY);
    painter.save();
    for (const FGridLine& line : mesh.m_featureGrid->m_lines) {
        const int width = Trunc(line.width);
        // A width of 0.6 truncates to 0 and hides the line; the test is needed because Qt draws a
        // zero-width pen one pixel wide.
        if (width == 0) continue;
        painter.setPen(Pen(QColor(line.red & 255, line.green & 255, line.blue & 255), width));
        // Written as j + 1 < size because size - 1 would wrap round for an empty list.
        for (std::size_t j = 0; j + 1 < line.ids.size(); ++j) {
            const auto b = placed.find(line.ids[j + 1]), a = placed.find(line.ids[j]);
            // A missing point drops both segments that touch it; its neighbours are not joined
            // directly.
            if (a == placed.end() || b == placed.end()) continue;
            // Shortened by the feature radius at both ends, as the mesh's point lines are.
            const float ax = a->second.x * zx, ay = a->second.y * zy, bx = b->second.x * zx, by = b->second.y * zy;
            const int Ax = Trunc(ax), Ay = Trunc(ay), Bx = Trunc(bx), By = Trunc(by);
            const float L = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
            // Points at the same place have no direction, and the division by L below would fail.
            if (L == 0.0f) continue;
            const double g = style.featureRadius;
            // From (0, 0) to (30, 40) L is 50; with radius 5 the offsets are 3 and 4, so the line
            // runs from (3, 4) to (27, 36). Adding 0.5 before floor rounds to the nearest pixel
            // for negative offsets too.
            const int ox = static_cast<int>(std::floor((Bx - Ax) * g / L + 0.5));
            const int oy = static_cast<int>(std::floor((By - Ay) * g / L + 0.5));
            painter.drawLine(Ax + ox, Ay + oy, Bx - ox, By - oy);
        }
    }
    painter.restore();
}

void DrawFeatureButtons(QPainter& painter, const objectdata& mesh, const Settings& settings) {
    if (!settings.m_bShowFeatureButtons || !mesh.m_featureGrid) return;
    const std::map<int, AreaCoord2D> placed = PlacedById(mesh);
    const float zx = static_cast<float>(settings.m_dZoomX), zy = static_cast<float>(settings.m_dZoomY);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const FGridButton& set : mesh.m_featureGrid->m_buttons) {
        // Half the size, truncated, is the ellipse's radius: size 9 gives 4.
        const int r = Trunc(set.size * 0.5);
        // A pen as wide as the radius makes the dot look solid.
        painter.setPen(Pen(QColor(set.red & 255, set.green & 255, set.blue & 255), r));
        for (const int id : set.ids) {
            const auto p = placed.find(id);
            if (p == placed.end()) continue;
            painter.drawEllipse(QPoint(Trunc(p->second.x * zx), Trunc(p->second.y * zy)), r, r);
        }
    }
    painter.restore();
}

}  // namespace FeatureGridDrawing
