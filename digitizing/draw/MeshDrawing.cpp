/*
 * Paints the points, edges, polygon outlines, labels, triplets, rectangles and per-point glyphs of
 * a mesh through a QPainter. The drawing calls check their display flag, look up the points they
 * need by id and hand the positions to a few shared primitives. Lines between mesh points go
 * through PointLine, which leaves its pen set and so relies on a KeepState in the caller; free
 * lines and text go through PlainLine and TextAt, which restore the painter themselves. Mesh and
 * settings are only read, and the one thing passed back is the first fault text.
 */
#include "digitizing/draw/MeshDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include "digitizing/Settings.h"
#include "digitizing/objectdata.h"

namespace MeshDrawing {
namespace {

QColor ToQColor(std::uint32_t c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

QPen Pen(int width, std::uint32_t colour) {
    QPen pen(ToQColor(colour));
    // Negative widths are raised to 0, which Qt still draws as a line one pixel wide.
    pen.setWidth(std::max(0, width));
    return pen;
}

int Trunc(double v) { return static_cast<int>(v); }

// Keeps the painter's state for the length of one drawing call: the primitives inside set
// only what changes, without saving the state per point or line.
struct KeepState {
    explicit KeepState(QPainter& p) : painter(p) { painter.save(); }
    ~KeepState() { painter.restore(); }
    QPainter& painter;
};

// Changes the pen only when it differs, since long runs of lines share one. The pen stays set
// afterwards, so callers hold a KeepState.
void UsePen(QPainter& painter, int width, std::uint32_t colour) {
    const QPen pen = Pen(width, colour);
    if (painter.pen() != pen) painter.setPen(pen);
}

void Fault(const Context& c, const char* text) {
    // Only the first text is kept, and a null fault pointer means the caller does not want it.
    if (c.fault && c.fault->empty()) *c.fault = text;
}

// A line between two points, stopped short at both ends by the feature radius.
void PointLine(const Context& c, const ZPoint& a, const ZPoint& b, std::uint32_t colour, int width) {
    // Width 0 means no line here; passed on to Qt it would still give a thin one.
    if (width == 0) return;
    const float zx = static_cast<float>(c.settings.m_dZoomX), zy = static_cast<float>(c.settings.m_dZoomY);
    const float ax = a.x * zx, ay = a.y * zy, bx = b.x * zx, by = b.y * zy;
    const int Ax = Trunc(ax), Ay = Trunc(ay), Bx = Trunc(bx), By = Trunc(by);
    const float L = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    if (L == 0.0f) return;   // both ends on one spot: nothing to show
    const double g = c.featureRadius;
    // Splits the gap along the line's direction, rounded to the nearest pixel. From (0, 0) to (30,
    // 40) with radius 3, L is 50, so ox = floor(1.8 + 0.5) = 2 and oy = floor(2.4 + 0.5) = 2, and
    // the line runs from (2, 2) to (28, 38).
    const int ox = static_cast<int>(std::floor((Bx - Ax) * g / L + 0.5));
    const int oy = static_cast<int>(std::floor((By - Ay) * g / L + 0.5));
    UsePen(c.painter, width, colour);
    c.painter.drawLine(Ax + ox, Ay + oy, Bx - ox, By - oy);
}

// Device coordinates this far out are off any window; a segment reaching past them is cut
// there along its own direction, so that a glyph scaled by a huge factor still points the way
// it should instead of to a corner (converting such a value to int is not defined).
constexpr double kFarDevice = 1 << 24;

// Cuts the segment to the square of kFarDevice around the origin, keeping its direction;
// false when it has no finite end or lies wholly outside.
bool CutToFarSquare(double& x1, double& y1, double& x2, double& y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    double t0 = 0.0, t1 = 1.0;
    const double dx = x2 - x1, dy = y2 - y1;
    // Two finite ends can still differ by more than a double holds, so the differences are checked
    // as well.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    // Liang-Barsky against -far <= x, y <= far.
    const double p[4] = {-dx, dx, -dy, dy};
    // q is the distance from the first end to each border of the square, in the order left, right,
    // top, bottom; a negative value means that end is outside that border.
    const double q[4] = {x1 + kFarDevice, kFarDevice - x1, y1 + kFarDevice, kFarDevice - y1};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this border: it is wholly outside or the border does not
        // limit it, and dividing by p would fail.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        // r is the fraction of the segment at which it crosses the border. Negative p means
        // entering, which raises t0; positive p means leaving, which lowers t1. From x = 0 to x =
        // 2^25 at y = 0, the right border gives r = 0.5, so x2 becomes 2^24.
        const double r = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    // The new start waits in ax and ay because the new end is still computed from the old x1 and
    // y1.
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
    x2 = x1 + t1 * dx, y2 = y1 + t1 * dy;
    x1 = ax, y1 = ay;
    return true;
}

void PlainLine(const Context& c, double x1, double y1, double x2, double y2, std::uint32_t colour, int width) {
    // Zoom is applied before the cut, because the limit is in device pixels and the later
    // conversion to int depends on it.
    x1 *= c.settings.m_dZoomX, x2 *= c.settings.m_dZoomX;
    y1 *= c.settings.m_dZoomY, y2 *= c.settings.m_dZoomY;
    if (!CutToFarSquare(x1, y1, x2, y2)) return;
    c.painter.save();
    c.painter.setPen(Pen(width, colour));
    c.painter.drawLine(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2));
    c.painter.restore();
}

void TextAt(const Context& c, const std::string& text, int x, int y, std::uint32_t colour, int pointSize) {
    const int dpi = c.painter.device() ? c.painter.device()->logicalDpiY() : 96;
    // A point is 1/72 inch, so size 12 at 96 dpi gives 16 pixels and at 120 dpi gives 20. Sizes
    // that round to less than one pixel draw nothing.
    const int pixels = static_cast<int>(std::floor(pointSize * static_cast<double>(dpi) / 72.0 + 0.5));
    if (pixels < 1) return;
    QFont font("Arial");
    font.setPixelSize(pixels);
    c.painter.save();
    c.painter.setFont(font);
    c.painter.setPen(ToQColor(colour));
    const QFontMetricsF metrics(font, c.painter.device());
    // Qt places text by its baseline; adding the ascent makes y the top of the text for the
    // callers.
    c.painter.drawText(QPointF(x, y + metrics.ascent()), QString::fromStdString(text));
    c.painter.restore();
}

void Vertex(const Context& c, const ZPoint& p) {
    const Settings& s = c.settings;
    // Highlighting wins over selection, and the first point picked for a new edge is shown in the
    // same way as the highlighted one.
    const bool highlighted = p.iden == c.mesh.m_highlightedPoint || p.iden == c.mesh.m_pendingEdgePoint;
    const int r = highlighted ? s.m_nHighlightRadius : s.m_nVertexRadius;
    const std::uint32_t colour =
        highlighted ? s.m_crHighlightColor : (p.selected ? s.m_crSelectedVertexColor : s.m_crVertexColor);
    const int cx = Trunc(p.x * static_cast<float>(s.m_dZoomX)), cy = Trunc(p.y * static_cast<float>(s.m_dZoomY));
    UsePen(c.painter, s.m_nLineWidth, colour);
    c.painter.drawEllipse(QPoint(cx, cy), r, r);
}

}  // namespace

void DrawPoints(const Context& c) {
    if (!c.settings.m_bShowPoints) return;
    KeepState keep(c.painter);
    // Vertex sets only the pen, so without this the circles would be filled by whatever brush the
    // painter came with.
    c.painter.setBrush(Qt::NoBrush);
    for (const auto& [id, p] : c.mesh.m_points) Vertex(c, p);
}

void DrawLines(const Context& c) {
    if (!c.settings.m_bShowLines) return;
    KeepState keep(c.painter);
    const objectdata& m = c.mesh;
    for (const auto& [id, e] : m.m_edges) {
        const ZPoint* a = m.FindPoint(e.first);
        const ZPoint* b = m.FindPoint(e.second);
        if (!a || !b) {
            Fault(c, "Inconsistant Mesh DrawLines\n");
            continue;
        }
        // Ordinary edges have a fixed yellow and width 2; the line colour and width of the
        // settings serve the highlighted polygon below.
        PointLine(c, *a, *b, 0x00FFFF, 2);
    }
    // m_highlightedPolygon is a position in m_polygons, not a polygon id, so it is checked against
    // the current size. The outline is painted after the edges to lie on top of them.
    if (m.m_highlightedPolygon >= 0 && m.m_highlightedPolygon < static_cast<int>(m.m_polygons.size())) {
        const auto& ids = m.m_polygons[m.m_highlightedPolygon].pointIds;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const ZPoint* a = m.FindPoint(ids[i]);
            // The modulo joins the last point back to the first and so closes the outline.
            const ZPoint* b = m.FindPoint(ids[(i + 1) % ids.size()]);
            if (!a || !b) {
                Fault(c, "Inconsistant Mesh DrawLines\n");
                continue;
            }
            PointLine(c, *a, *b, c.settings.m_crLineColor, c.settings.m_nLineWidth + 2);
        }
    }
}

// Repaints the selected edges in their own colour. DrawMesh does not call this, and DrawLines
// would paint over it if it ran afterwards.
void DrawSelectedEdges(const Context& c) {
    if (!c.settings.m_bShowLines) return;
    KeepState keep(c.painter);
    for (const auto& [id, e] : c.mesh.m_edges) {
        if (!e.selected) continue;
        const ZPoint* a = c.mesh.FindPoint(e.first);
        const ZPoint* b = c.mesh.FindPoint(e.second);
        if (!a || !b) {
            Fault(c, "Inconsistant Mesh DrawSelectedEdges\n");
            continue;
        }
        PointLine(c, *a, *b, c.settings.m_crSelectedEdgeColor, c.settings.m_nLineWidth);
    }
}

void DrawHighlightedEdges(const Context& c) {
    if (!c.settings.m_bShowLines || c.mesh.m_highlightedEdge == -1) return;
    // The highlighted edge is named by id, so one that has since been deleted is simply not found
    // and draws nothing, without a fault.
    const auto it = c.mesh.m_edges.find(c.mesh.m_highlightedEdge);
    if (it == c.mesh.m_edges.end()) return;
    const ZPoint* a = c.mesh.FindPoint(it->second.first);
    const ZPoint* b = c.mesh.FindPoint(it->second.second);
    if (!a || !b) {
        Fault(c, "Inconsistant Mesh DrawHighlightedEdges\n");
        return;
    }
    KeepState keep(c.painter);
    PointLine(c, *a, *b, c.settings.m_crSelectedEdgeColor, c.settings.m_nLineWidth + 2);
}

// Needs no KeepState because TextAt restores the painter after each label.
void DrawPointLabels(const Context& c) {
    const Settings& s = c.settings;
    if (!s.m_bShowPointLabels) return;
    for (const auto& [id, p] : c.mesh.m_points) {
        const int cx = Trunc(p.x * static_cast<float>(s.m_dZoomX)), cy = Trunc(p.y * static_cast<float>(s.m_dZoomY));
        // The label starts right of the circle and above its centre: a vertex at (100, 100) with
        // radius 4 gets its text's top left corner at (106, 92).
        TextAt(c, std::to_string(p.iden), cx + s.m_nVertexRadius + 2, cy - 2 * s.m_nVertexRadius, s.m_crNodeTextColor,
               s.m_nNodeTextPointSize);
    }
}

void DrawPolygonLabels(const Context& c) {
    const Settings& s = c.settings;
    if (!s.m_bShowPolygonLabels && !s.m_bShowPolygonArea && !s.m_bShowPolygonAreaRatio) return;
    const int size = s.m_nPolygonTextPointSize;
    for (const ZPoly& poly : c.mesh.m_polygons) {
        char text[96];
        // A polygon without a reference area shows ratio 0 instead of dividing by zero. Area 150
        // against 100 reads "150, (1.50)" when both values are shown.
        const double ratio = poly.area0 != 0 ? poly.area / poly.area0 : 0.0;
        if (s.m_bShowPolygonArea && s.m_bShowPolygonAreaRatio) std::snprintf(text, sizeof text, "%.0f, (%.2f)", poly.area, ratio);
        else if (s.m_bShowPolygonArea) std::snprintf(text, sizeof text, "%.0f", poly.area);
        else if (s.m_bShowPolygonAreaRatio) std::snprintf(text, sizeof text, "%.2f", ratio);
        else std::snprintf(text, sizeof text, "%d", poly.id);
        // Moves the text left and up by half its point size, as a rough centring that ignores the
        // length of the text: centre 50 at zoom 2 with size 12 starts at 94.
        const int x = Trunc(Trunc(poly.centreX * s.m_dZoomX) - size / 2.0);
        const int y = Trunc(Trunc(poly.centreY * s.m_dZoomY) - size / 2.0);
        TextAt(c, text, x, y, s.m_crPolygonTextColor, size);
    }
}

void DrawTriplets(const Context& c) {
    const Settings& s = c.settings;
    if (!s.m_bShowTriplets) return;
    KeepState keep(c.painter);
    for (const ZTri& t : c.mesh.m_triplets) {
        const ZPoint* centre = c.mesh.FindPoint(t.centre);
        // Triplets with a missing centre are skipped without a fault, and below a missing arm
        // drops only its own line.
        if (!centre) continue;
        const int width = t.selected ? s.m_nLineWidth + 2 : s.m_nLineWidth;
        for (int arm : {t.arm1, t.arm2, t.arm3})
            if (const ZPoint* a = c.mesh.FindPoint(arm)) PointLine(c, *a, *centre, s.m_crLineColor, width);
    }
}

// The corners are image coordinates, scaled inside PlainLine, and may come in any order because
// the four sides are drawn one by one.
void DrawRect(const Context& c, int x1, int y1, int x2, int y2, int width) {
    if (!c.settings.m_bShowSelectionRect) return;
    const std::uint32_t k = c.settings.m_crRectColor1;
    PlainLine(c, x1, y1, x2, y1, k, width);
    PlainLine(c, x2, y1, x2, y2, k, width);
    PlainLine(c, x2, y2, x1, y2, k, width);
    PlainLine(c, x1, y2, x1, y1, k, width);
}

void DrawStoredRect(const Context& c, int x1, int y1, int x2, int y2) {
    if (!c.settings.m_bShowStoredRects) return;
    const std::uint32_t k = c.settings.m_crRectColor2;
    PlainLine(c, x1, y1, x2, y1, k, 1);
    PlainLine(c, x2, y1, x2, y2, k, 1);
    PlainLine(c, x2, y2, x1, y2, k, 1);
    PlainLine(c, x1, y2, x1, y1, k, 1);
}

void DrawPointStrains(const Context& c) {
    const Settings& s = c.settings;
    if (!s.m_bShowPointValues) return;
    // The fewest values a point must hold before its glyph is read. Kinds 3 and 4 leave it at 0
    // and check the size themselves, since they can draw with part of the values.
    std::size_t needed = 0;
    switch (s.m_nMiscType) {
        case 0: {
            int largest = 0;
            for (int i : s.m_nMiscIndex) largest = std::max(largest, i);
            // Kind 0 picks its values by index, so indices 0, 1, 2 and 5 need six values.
            needed = static_cast<std::size_t>(largest) + 1;
            break;
        }
        case 1: needed = 2; break;
        case 2: needed = 4; break;
        default: needed = 0; break;
    }
    const std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
    auto rateText = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f", v);
        return std::string(buffer) + " %/hr";
    };
    auto text = [&](const std::string& t, double x, double y) {
        TextAt(c, t, Trunc(x * s.m_dZoomX), Trunc(y * s.m_dZoomY), kWhite, 12);
    };
    KeepState keep(c.painter);
    for (const auto& [id, p] : c.mesh.m_points) {
        const std::vector<double>& m = p.misc;
        if (m.size() < needed) continue;
        const double px = p.x, py = p.y;
        switch (s.m_nMiscType) {
            case 0: {
                bool usable = true;
                // The size check above covers only the upper end; a negative index has to be
                // refused here before it is used on the vector.
                for (int i : s.m_nMiscIndex) usable = usable && i >= 0;
                if (!usable) break;
                const double ux = m[s.m_nMiscIndex[0]], uy = m[s.m_nMiscIndex[1]];
                const double vx = m[s.m_nMiscIndex[2]], vy = m[s.m_nMiscIndex[3]];
                // The corners are the point plus and minus u and v, listed in order round the
                // shape. With u = (10, 0) and v = (0, 5) about (100, 100) they are (110, 105),
                // (110, 95), (90, 95) and (90, 105).
                const double corners[4][2] = {{px + ux + vx, py + uy + vy},
                                              {px + ux - vx, py + uy - vy},
                                              {px - ux - vx, py - uy - vy},
                                              {px - ux + vx, py - uy + vy}};
                for (int k = 0; k < 4; ++k) {
                    const double* a = corners[k];
                    const double* b = corners[(k + 1) % 4];
                    PlainLine(c, a[0], a[1], b[0], b[1], s.m_crMiscColor, s.m_nMiscLineWidth);
                }
                break;
            }
            case 1:
                // The cross has a fixed size of 200 image units per arm whatever the rates are;
                // only the text carries the values.
                PlainLine(c, px - 200, py, px + 200, py, s.m_crMiscColor, 5);
                PlainLine(c, px, py - 200, px, py + 200, s.m_crMiscColor, 5);
                text(rateText(m[0]), px + 205, py);
                text(rateText(m[1]), px, py - 250);
                break;
            case 2: {
                double ex = m[2], ey = m[3];
                const double length = std::sqrt(ex * ex + ey * ey);
                // A direction too short to normalise is set to zero, which shrinks both axes onto
                // the point while the rates are still written.
                if (length < 1e-8) {
                    ex = ey = 0.0;
                } else {
                    ex /= length;
                    ey /= length;
                }
                // The second axis is the first turned by a right angle: (3, 4) normalises to (0.6,
                // 0.8) and gives (-0.8, 0.6).
                const double fx = -ey, fy = ex;
                // Each half axis is 15 image units per unit of rate, so a rate of 2 reaches 30
                // units to either side. A negative rate swaps the ends without changing the line,
                // so the colour has to show the sign.
                const double a1x = px + 15 * m[0] * ex, a1y = py + 15 * m[0] * ey;
                const double a2x = px + 15 * m[1] * fx, a2y = py + 15 * m[1] * fy;
                PlainLine(c, a1x, a1y, px - 15 * m[0] * ex, py - 15 * m[0] * ey, m[0] > 0 ? kRed : kBlue, 5);
                PlainLine(c, a2x, a2y, px - 15 * m[1] * fx, py - 15 * m[1] * fy, m[1] > 0 ? kRed : kBlue, 5);
                text(rateText(m[0]), a1x + 5, a1y);
                text(rateText(m[1]), a2x + 5, a2y);
                break;
            }
            case 3:
                // Each vector is drawn only if both its values exist, so a point with four values
                // shows two vectors.
                if (m.size() >= 2)
                    PlainLine(c, px, py, px + s.m_dVector1Scale * m[0], py + s.m_dVector1Scale * m[1], s.m_crMiscColor,
                              s.m_nMiscLineWidth);
                if (m.size() >= 4)
                    PlainLine(c, px, py, px + s.m_dVector2Scale * m[2], py + s.m_dVector2Scale * m[3], s.m_crMiscColor,
                              s.m_nMiscLineWidth);
                if (m.size() >= 6)
                    PlainLine(c, px, py, px + s.m_dVector2Scale * m[4], py + s.m_dVector2Scale * m[5], s.m_crMiscColor,
                              s.m_nMiscLineWidth);
                break;
            case 4:
                // The two values are the far end's own image position, not an offset from the
                // point.
                if (m.size() >= 2) PlainLine(c, px, py, m[0], m[1], s.m_crMiscColor, 5);
                break;
            default: break;
        }
    }
}

// Each call tests its own display flag, and what is drawn later covers what came before.
void DrawMesh(const Context& c) {
    DrawLines(c);
    DrawPoints(c);
    DrawPointLabels(c);
    DrawPolygonLabels(c);
    DrawTriplets(c);
}

}  // namespace MeshDrawing
