/*
 * Paints a tissue model through a QPainter as a stack of layers, most of them switched by the
 * drawing options. Draw keeps the model, an optional reference model and the painter in members
 * and calls the layer methods in a fixed order, so that later layers cover earlier ones; the layer
 * methods work only while those members are set. Layers look nodes and edges up by id, skip what
 * is not found, and pass model coordinates to helpers that turn them into pixels with
 * ModelToDevice. The options are shared state: the legend code replaces the view transform in them
 * for a while and puts it back. Element colours in the model are borrowed and restored in the same
 * way when cells are coloured by a value.
 */
#include "app/draw/CDrawMekon2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRectF>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCRigidBoundary.h"
#include "engine/boundary/BCStress.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "foundation/HLSToRGB.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

// Ids on the sides of an edge group from this value up count as no cell. The comparisons cast to
// unsigned first, so a negative id such as -1 becomes a huge number and counts as no cell too.
constexpr unsigned kNoCell = 10000001;

QColor ToQColor(std::uint32_t c) { return QColor(MekonColour::Red(c), MekonColour::Green(c), MekonColour::Blue(c)); }

// The colour an element's outline is drawn in: the edge colour of the settings, unless the
// element is filled with that very colour (generated tissues fill their cells with the green
// that is also the default edge colour), when a dark or a light grey that stands out from
// the fill shows the cells apart. The element's own colour is not touched.
std::uint32_t OutlineColour(std::uint32_t edge, std::uint32_t fill) {
    // The usual case: outline and fill differ, so the colour of the settings can be seen.
    if (edge != fill) return edge;
    // Brightness in thousandths, to stay in integers: pure green gives 587 * 255 = 149685, above
    // 128000, and so gets the dark grey outline; pure blue gives 114 * 255 = 29070 and gets the
    // light one.
    const int luma = 299 * MekonColour::Red(fill) + 587 * MekonColour::Green(fill) + 114 * MekonColour::Blue(fill);
    return luma > 128000 ? MekonColour::RGB(40, 40, 40) : MekonColour::RGB(215, 215, 215);
}

// The widest pen drawn as such: the raster engine strokes in 16.16 fixed point, so a pen of
// 32768 or more came out 1 pixel wide. A pen this wide covers any view already.
constexpr int kWidestPen = 16000;

QPen SolidPen(int width, std::uint32_t colour) {
    QPen pen(ToQColor(colour));
    // A negative width becomes 0, which Qt draws as a line one pixel wide whatever the transform;
    // a width of 0 does not hide a line, so callers that want none must not draw.
    pen.setWidth(std::clamp(width, 0, kWidestPen));
    // Round caps and joins close the corners where separately drawn edges of a cell meet.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

std::string Format(const char* fmt, double v) {
    // Meant for short numeric formats: snprintf cuts the text at 63 characters instead of running
    // past the buffer.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

}  // namespace

// Turns the model point, then scales, shifts and rounds it to a whole pixel: x = 3.3 at scale 2
// with offset 10 gives 16.6 and lands on 17. The rounding puts a corner shared by several elements
// on the same pixel for each of them.
QPointF CDrawMekon2D::ModelToDevice(double x, double y) const {
    const CDrawMekon2DOptions& o = *m_pOptions;
    o.RotateModelPoint(x, y);
    return {std::floor(o.m_XScale * x + o.m_XOffset + 0.5), std::floor(o.m_YScale * y + o.m_YOffset + 0.5)};
}

// Takes the ends in model units and the width in pixels, so lines keep their thickness when the
// view is zoomed. The pen stays on the painter afterwards.
void CDrawMekon2D::DrawLine(double x0, double y0, double x1, double y1, int width, std::uint32_t colour) {
    QPainter& p = *m_pPainter;
    // Lines come by the thousand: the pen changes only when it must, and no state is saved
    // per line (every other drawing sets its own pen; Draw restores the painter at its end).
    const QPen pen = SolidPen(width, colour);
    if (p.pen() != pen) p.setPen(pen);
    QPointF a = ModelToDevice(x0, y0), b = ModelToDevice(x1, y1);
    // May move both ends to the border of the view; false means that no part of the line needs
    // drawing.
    if (!ClipToView(p, pen.widthF(), a, b)) return;
    p.drawLine(a, b);
}

// Returns false for a line that is not to be drawn, and otherwise leaves in a and b the ends to
// draw. Both points are in the painter's coordinates, after ModelToDevice.
bool CDrawMekon2D::ClipToView(const QPainter& p, double width, QPointF& a, QPointF& b) {
    // A NaN or infinite end would spoil the comparisons and divisions below, so such a line is
    // dropped first.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return false;
    // Ends within reach of the raster engine's fixed point are drawn as they are; a line that
    // reaches far past the view (a vector at a scale of 1e20) is cut to the view and a margin
    // of its width first: drawn whole, it wrapped round into strokes elsewhere.
    constexpr double kReach = 16000.0;
    const QPaintDevice* device = p.device();
    // Without a device, or with a transform that cannot be inverted, there is no view to cut
    // against and the line is drawn as it is.
    if (!device) return true;
    bool invertible = false;
    // The inverse takes the device's rectangle back into the coordinates a and b are in, which
    // matters when the caller has set a transform on the painter.
    const QTransform toPainter = p.combinedTransform().inverted(&invertible);
    if (!invertible) return true;
    // The margin keeps the cut ends and their round caps out of sight: for an 800 pixel wide
    // device and a pen of 1 the view runs from -3 to 803.
    const double margin = width + 2.0;
    const QRectF view = toPainter.mapRect(QRectF(0, 0, device->width(), device->height()))
                            .adjusted(-margin, -margin, margin, margin);
    const QRectF near = view.adjusted(-kReach, -kReach, kReach, kReach);
    // The common case: both ends are near enough, and the exact rounded pixels are kept. Cutting
    // these lines as well could shift their slope slightly.
    if (near.contains(a) && near.contains(b)) return true;
    // Liang-Barsky against the view with its margin.
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // The visible part of the line is a + t * (b - a) for t from t0 to t1; each border of the view
    // can only narrow that range.
    double t0 = 0.0, t1 = 1.0;
    // One row for each border, left, right, top and bottom: the first number is the speed towards
    // the outside, the second the distance of a from that border, negative when a lies beyond it.
    const double pq[4][2] = {{-dx, a.x() - view.left()},
                             {dx, view.right() - a.x()},
                             {-dy, a.y() - view.top()},
                             {dy, view.bottom() - a.y()}};
    for (const auto& [pk, qk] : pq) {
        // The line runs parallel to this border: it is either wholly beyond it or not limited by
        // it, and dividing by zero is avoided.
        if (pk == 0.0) {
            if (qk < 0.0) return false;
            continue;
        }
        const double t = qk / pk;
        // A negative speed means that the line enters across this border, which raises t0; a
        // positive one means that it leaves, which lowers t1. From (400, 300) to (1e20, 300) with
        // the right border at 803, t1 becomes about 403 / 1e20 and b ends at x = 803.
        if (pk < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        // The line would leave before it enters, so it misses the view.
        if (t0 > t1) return false;
    }
    // Both new ends are measured from the old a, so it is copied before a is overwritten.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// Marks a model point with a square whose size is in device pixels times the size scale, so
// zooming the model does not enlarge it. A half side below 1 draws nothing.
void CDrawMekon2D::DrawSquare(double x, double y, int width, std::uint32_t colour, int half) {
    if (half < 1) return;
    const QPointF c = ModelToDevice(x, y);
    const double hx = half * m_pOptions->m_SizeScaleX, hy = half * m_pOptions->m_SizeScaleY;
    QPainter& p = *m_pPainter;
    p.save();
    p.setPen(SolidPen(width, colour));
    p.drawRect(QRectF(c.x() - hx, c.y() - hy, 2 * hx, 2 * hy));
    p.restore();
}

// Unlike DrawSquare, the radius is in model units and grows with the zoom. A radius below 1 model
// unit is not drawn.
void CDrawMekon2D::DrawCircle(double x, double y, int width, std::uint32_t colour, double radius) {
    if (radius < 1) return;
    const QPointF c = ModelToDevice(x, y);
    // The y scale is negative when model y points up, so the absolute value is needed for a usable
    // radius.
    const double rx = std::fabs(radius * m_pOptions->m_XScale), ry = std::fabs(radius * m_pOptions->m_YScale);
    QPainter& p = *m_pPainter;
    p.save();
    p.setPen(SolidPen(width, colour));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rx, ry);
    p.restore();
}

// Draws the part of the circle around (cx, cy) that runs counter-clockwise on the screen from (sx,
// sy) to (ex, ey). Swapping the two ends therefore gives the other part of the circle.
void CDrawMekon2D::DrawArc(double sx, double sy, double ex, double ey, double cx, double cy, double r, int width,
                           std::uint32_t colour) {
    const QPointF a = ModelToDevice(cx - r, cy + r), b = ModelToDevice(cx + r, cy - r);
    // Which corner is top left depends on the sign of the scales; normalized puts the corners in
    // order for Qt.
    const QRectF box = QRectF(a, b).normalized();
    const QPointF c = box.center();
    const QPointF s = ModelToDevice(sx, sy), e = ModelToDevice(ex, ey);
    // Angles as seen on the screen (y down), counter-clockwise from three o'clock.
    const double a0 = std::atan2(-(s.y() - c.y()), s.x() - c.x()) * 180.0 / M_PI;
    const double a1 = std::atan2(-(e.y() - c.y()), e.x() - c.x()) * 180.0 / M_PI;
    // The angles lie between -180 and 180, so an arc across the nine o'clock position comes out
    // negative: from 170 to -170 gives -340, and one turn more makes it 20. Ends at the same angle
    // give a full circle.
    double span = a1 - a0;
    while (span <= 0) span += 360.0;
    QPainter& p = *m_pPainter;
    p.save();
    p.setPen(SolidPen(width, colour));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: a start of 170 degrees is passed as 2720 and
    // a span of 20 as 320.
    p.drawArc(box, static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround(span * 16)));
    p.restore();
}

// Prepares m_font for a size in points and returns false when the text would be less than one
// pixel high, in which case callers write nothing. The painter's own font is left alone; DrawText
// sets it.
bool CDrawMekon2D::UseFont(int size) {
    QPainter& p = *m_pPainter;
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    // A cell height of size points at the device's resolution.
    const int cell = static_cast<int>(std::floor(size * static_cast<double>(dpi) / 72.0 + 0.5));
    const int pixels = static_cast<int>(cell * m_pOptions->m_SizeScaleX);
    if (pixels < 1) return false;
    // One font per size and device: resolving a font is dearer than drawing its text.
    if (pixels != m_fontPixels || p.device() != m_fontDevice) {
        m_font = QFont("Arial");
        m_font.setPixelSize(pixels);
        m_font.setWeight(QFont::Normal);
        // Kept with the font, because DrawText needs it for each text and measuring it again would
        // undo the gain of the cache.
        m_fontAscent = QFontMetricsF(m_font, p.device()).ascent();
        m_fontPixels = pixels;
        m_fontDevice = p.device();
    }
    return true;
}

// The model point (x, y) becomes the top left corner of the text, while the size is in points and
// does not follow the zoom.
void CDrawMekon2D::DrawText(const std::string& text, int size, std::uint32_t colour, double x, double y) {
    if (!UseFont(size)) return;
    QPainter& p = *m_pPainter;
    const QPointF at = ModelToDevice(x, y);
    p.save();
    p.setFont(m_font);
    p.setPen(ToQColor(colour));
    // Qt places text by its baseline, so the ascent is added to make y the top. The bytes are read
    // as Latin-1, which lets the degree sign of the junction angles be the single byte b0.
    p.drawText(QPointF(at.x(), at.y() + m_fontAscent), QString::fromLatin1(text.c_str()));
    p.restore();
}

// Works on the painter it is given and not on m_pPainter, so it can be called before Draw, as the
// movie writer does for each frame. The right and bottom arguments are one past the last pixel.
void CDrawMekon2D::DrawBackground(QPainter& painter, int left, int top, int right, int bottom) {
    painter.save();
    painter.setPen(SolidPen(1, m_pOptions->m_ColorBackground));
    painter.setBrush(ToQColor(m_pOptions->m_ColorBackground));
    painter.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    painter.restore();
}

// Runs the layers from the bottom up: elements, edge values, nodes, marks, vectors, then legends
// and junction angles. Moving a call changes what covers what. The model is not constant here,
// since drawing may refresh the node lists of its cells and its bounding box. Without a reference
// model the displacement vectors are left out.
void CDrawMekon2D::Draw(QPainter& painter, CMekonData* model, const CMekonData* reference) {
    if (!model) return;
    m_pModel = model;
    m_pReference = reference;
    m_pPainter = &painter;
    painter.save();
    // Set after the save, so that the caller's hints come back with the restore at the end.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const CDrawMekon2DOptions& o = *m_pOptions;
    if (o.m_ShowElements) {
        if (o.m_showElementEdgesOnly) DrawElementOutlines();
        else DrawFilledElements();
    }
    // Comes after the fills, which would otherwise hide the coloured edges.
    if (o.m_drawEdgeSpecial1) DrawEdgeSpecial();
    if (o.m_ShowNodes) DrawNodes();
    if (o.m_showProtrusions) DrawProtrusions();
    if (o.m_drawFitCircles) DrawFitArcs();
    DrawIds();
    DrawHighlightedEdges();
    DrawConditions();
    if (o.m_ShowTonusAsWidth) DrawEdgeWidths();
    DrawNodeVectors();
    if (o.m_drawVectorVectors) DrawVecVectors();
    if (o.m_drawEdgeGroupVectors) DrawEdgeGroupVectors();
    DrawLegends();
    if (o.m_ShowJunctionAngles) DrawJunctionAngles();
    painter.restore();
    // The painter belongs to the caller and may be gone after this call, so no pointer to it is
    // kept.
    m_pPainter = nullptr;
}

// The caller must have checked that the element is a Cell2D, because the cast below is unchecked.
// With skipBoundary the edges on the border of the tissue are left out, which gives the patch its
// ragged rim.
void CDrawMekon2D::DrawCell2DEdges(Element& element, bool skipBoundary) {
    const CDrawMekon2DOptions& o = *m_pOptions;
    // Needed because a pen of width 0 would still draw a line one pixel wide.
    if (o.m_ElementLineThickness == 0) return;
    auto& cell = static_cast<Cell2D&>(element);
    for (int edgeId : cell.m_Edges) {
        auto* edge = dynamic_cast<CSEdge2DA*>(m_pModel->FindEdge(edgeId));
        // Covers both an id that is not in the model and an edge of another type, since a
        // dynamic_cast of null gives null.
        if (!edge) continue;
        if (skipBoundary && edge->IsBoundaryEdge()) continue;
        const Node* a = m_pModel->FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = m_pModel->FindNode(static_cast<int>(edge->m_Node2));
        if (!a || !b) continue;
        DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_ElementLineThickness,
                 o.m_ColorElement);
    }
}

// The outline-only mode: a Cell is traced through its node list, a Cell2D through its edge list.
// Other element types are not drawn in this mode.
void CDrawMekon2D::DrawElementOutlines() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    for (auto& [id, element] : m_pModel->m_Elements) {
        if (!element) continue;
        if (IsOfType<Cell>(element)) {
            std::vector<const Node*> nodes;
            for (int nid : element->m_NodeIDs) nodes.push_back(m_pModel->FindNode(nid));
            // One node that cannot be found drops the whole cell, as joining its neighbours would
            // show an edge that does not exist.
            if (nodes.empty() || std::find(nodes.begin(), nodes.end(), nullptr) != nodes.end()) continue;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const Node* a = nodes[i];
                // The remainder closes the ring: with four nodes, the line from node 3 goes back
                // to node 0.
                const Node* b = nodes[(i + 1) % nodes.size()];
                DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_ElementLineThickness,
                         o.m_ColorElement);
            }
        } else if (IsOfType<Cell2D>(element)) {
            DrawCell2DEdges(*element, o.m_drawElementAsRaggedSubPatch);
        }
    }
}

// Fills the polygon through the element's nodes in the order of m_NodeIDs, so that list must be up
// to date and run round the element. A negative lineWidthOverride means the line width of the
// settings; 0 or more replaces it.
void CDrawMekon2D::FillElement(Element& element, bool outline, int lineWidthOverride) {
    const CDrawMekon2DOptions& o = *m_pOptions;
    QPolygon polygon;
    for (int nid : element.m_NodeIDs) {
        const Node* n = m_pModel->FindNode(nid);
        // Nothing has been painted yet, so an element with a missing node is left out as a whole.
        if (!n) return;
        const QPointF d = ModelToDevice(n->m_Current[0], n->m_Current[1]);
        polygon << QPoint(static_cast<int>(d.x()), static_cast<int>(d.y()));
    }
    if (polygon.isEmpty()) return;
    int r = element.m_Color[0], g = element.m_Color[1], b = element.m_Color[2];
    if (element.m_Selected && o.m_HighlightSelected) {
        // Moves each channel by 30 and stays within 0 to 255: 225 goes up to 255, while 226 goes
        // down to 196.
        auto shift = [](int c) { return c > 225 ? c - 30 : c + 30; };
        r = shift(r); g = shift(g); b = shift(b);
    }
    std::uint32_t fill = MekonColour::RGB(r, g, b);
    // Comes after the selection shift, so a selected element is still told apart when the colours
    // are paled.
    if (o.m_PaleElementColors) fill = MekonColour::Tint(fill, 120, 210);
    int width = lineWidthOverride >= 0 ? lineWidthOverride : o.m_ElementLineThickness;
    // Added to the override as well, so a selected vessel, whose override is 0, gets an outline of
    // width 3.
    if (element.m_Selected && o.m_ThickenSelected) width += 3;
    QPainter& p = *m_pPainter;
    p.save();
    // A pen of width 0 still paints one pixel, so in that case it takes the fill colour and no
    // outline shows.
    if (outline) p.setPen(SolidPen(width, width == 0 ? fill : OutlineColour(o.m_ColorElement, fill)));
    else p.setPen(Qt::NoPen);
    // The hatch paints just its diagonal lines, so whatever was drawn before shows between them.
    if (element.m_Selected && o.m_HatchSelected) p.setBrush(QBrush(ToQColor(fill), Qt::BDiagPattern));
    else p.setBrush(ToQColor(fill));
    p.drawPolygon(polygon);
    p.restore();
}

// Paints the elements in the order of the model's map, choosing by type code what is drawn. Types
// without a case are skipped.
void CDrawMekon2D::DrawFilledElements() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    // Cells coloured by a value are filled without outline; the edges of those filled are drawn
    // over all the fills afterwards (as the element layer draws edges, with its line width), so
    // that no neighbour's fill covers half of a shared edge.
    std::vector<Element*> edgesAfter;
    for (auto& [id, ptr] : m_pModel->m_Elements) {
        if (!ptr) continue;
        Element& e = *ptr;
        switch (e.m_ElementType) {
        case Truss::kTypeCode: {
            if (!o.m_ShowTrusses || e.m_NodeIDs.size() < 2) break;
            const Node* a = m_pModel->FindNode(e.m_NodeIDs[0]);
            const Node* b = m_pModel->FindNode(e.m_NodeIDs[1]);
            if (!a || !b) break;
            // A RigidString gets no line from this branch, but still gets the black one below if
            // its material is TR2.
            if (e.m_Description != "RigidString") {
                // A selected truss is drawn in black, which is colour 0, and two pixels wider.
                if (e.m_Selected)
                    DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1],
                             o.m_TrussLineThickness + 2, 0);
                else
                    DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1],
                             o.m_TrussLineThickness, MekonColour::RGB(e.m_Color[0], e.m_Color[1], e.m_Color[2]));
            }
            if (e.m_MaterialName == "TR2")
                DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_TrussLineThickness, 0);
            break;
        }
        case InterfaceTruss::kTypeCode: {
            auto* t = dynamic_cast<InterfaceTruss*>(&e);
            // An interface truss with a negative m_Birth is not drawn; neither is one in a state
            // other than the three below.
            if (!o.m_ShowTrusses || !t || t->m_Birth < 0 || e.m_NodeIDs.size() < 2) break;
            std::uint32_t colour;
            if (t->m_State == InterfaceTruss::kTether) colour = o.m_ColorTetherInterface;
            else if (t->m_State == InterfaceTruss::kBond) colour = o.m_ColorBondInterface;
            else if (t->m_State == InterfaceTruss::kFree) colour = o.m_ColorFreeInterface;
            else break;
            const Node* a = m_pModel->FindNode(e.m_NodeIDs[0]);
            const Node* b = m_pModel->FindNode(e.m_NodeIDs[1]);
            if (a && b)
                DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_InterfaceLineThickness,
                         colour);
            break;
        }
        case Tri::kTypeCode:
            if (o.m_drawElementSpecial1) {
                const double v = o.m_ElementSpecialIndex == 1   ? e.m_Special2
                                 : o.m_ElementSpecialIndex == 2 ? e.m_Special3
                                                                : e.m_Special1;
                const std::uint32_t c = MekonColour::ScaleColor(v, o, MekonColour::Scale::Element,
                                                                MekonColour::Variant::WithDeadZone);
                // FillElement takes its colour from the element, so the value colour is lent to it
                // for the call. The model's own colour must be put back, or the picture would
                // change the model.
                int saved[3] = {e.m_Color[0], e.m_Color[1], e.m_Color[2]};
                e.SetColor(MekonColour::Red(c), MekonColour::Green(c), MekonColour::Blue(c));
                FillElement(e, true);
                e.SetColor(saved[0], saved[1], saved[2]);
            } else {
                FillElement(e, true);
            }
            break;
        case Quad::kTypeCode:
            if (o.m_ShowQuads) FillElement(e, true);
            break;
        case Cell::kTypeCode: FillElement(e, true); break;
        case Cell2D::kTypeCode: {
            if (e.m_Description == "Yolk" && !o.m_ShowYolk) break;
            if (e.m_Description == "CytoVolume" && !o.m_ShowCytoVolume) break;
            auto& cell = static_cast<Cell2D&>(e);
            // The node list is brought in line with the edges before FillElement walks it; a list
            // left from before a change of neighbours would give a wrong polygon.
            cell.SetNodesFromEdges();
            if (o.m_drawElementSpecial1) {
                double v = o.m_ElementSpecialIndex == 1   ? e.m_Special2
                           : o.m_ElementSpecialIndex == 2 ? e.m_Special3
                                                          : e.m_Special1;
                // The value added or taken away is Special3, although the option is named after
                // Special2; for cells the legend title says Special3 too.
                if (o.m_AddSpecial2) v += e.m_Special3;
                else if (o.m_SubtractSpecial2) v -= e.m_Special3;
                // A cell of value 0, and a border cell of a ragged patch, is not drawn at all:
                // neither fill nor edges.
                if (v == 0) break;
                if (o.m_drawElementAsRaggedSubPatch && cell.HasBoundaryNode()) break;
                // Noted only after both tests above, so that a cell left out gets no edges in the
                // last pass either.
                edgesAfter.push_back(&e);
                const std::uint32_t c = MekonColour::TintPale(MekonColour::ScaleColor(
                    v, o, MekonColour::Scale::Element,
                    o.m_useEdgeSpecialDeadZone ? MekonColour::Variant::WithDeadZone
                                               : MekonColour::Variant::WithoutDeadZone));
                int saved[3] = {e.m_Color[0], e.m_Color[1], e.m_Color[2]};
                e.SetColor(MekonColour::Red(c), MekonColour::Green(c), MekonColour::Blue(c));
                // No outline here, since the edges follow once all cells are filled. The override
                // is left at its default.
                FillElement(e, false);
                e.SetColor(saved[0], saved[1], saved[2]);
            } else if (cell.m_CellType == "Vessel") {
                // An override of 0 gives a vessel an outline in its own fill colour, so its border
                // does not stand out.
                FillElement(e, true, 0);
            } else if (o.m_drawElementAsRaggedSubPatch && cell.HasBoundaryNode()) {
                // A border cell of a ragged patch is not filled; it shows just the edges that are
                // not on the boundary, as stubs around the patch.
                DrawCell2DEdges(e, true);
            } else {
                FillElement(e, true);
            }
            break;
        }
        default: break;
        }
    }
    // Runs after the whole loop, when no further fill can cover an edge. The pointers stay valid
    // because the element map is not changed in between.
    for (Element* cell : edgesAfter) DrawCell2DEdges(*cell, o.m_drawElementAsRaggedSubPatch);
}

// Colours each plane edge by a value: the applied tension, the relative error of the kept value
// against it, or the kept value Special1 itself. An edge whose value comes to 0 is not drawn.
void CDrawMekon2D::DrawEdgeSpecial() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    std::vector<CSEdge2DA*> edges;
    for (auto& [id, edge] : m_pModel->m_Edges)
        if (edge && IsOfType<CSEdge2DA>(edge))
            if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) edges.push_back(e);
    // Long edges go first, so that short ones are drawn over them and are not buried under the
    // thick round ends of their neighbours. The stable sort keeps edges of equal length in map
    // order, so repeated pictures agree.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const CSEdge2DA* a, const CSEdge2DA* b) { return a->m_GCLength > b->m_GCLength; });
    // The picture reads the tonus and keeps nothing of it in the model (no group factor drawn).
    const EdgeTonusReader tonus(*m_pModel);
    for (CSEdge2DA* e : edges) {
        if (o.m_drawElementAsRaggedSubPatch && e->IsBoundaryEdge()) continue;
        double raw;
        if (o.m_useAppliedSource) {
            // What an edge carries is its tonus together with the force of the truss associated
            // with it.
            raw = tonus.Tonus(*e) + e->GetAssociatedTrussForce();
        } else if (o.m_useAppliedError) {
            // An edge that carries nothing applied has no relative error to show.
            const double applied = tonus.Tonus(*e) + e->GetAssociatedTrussForce();
            // In percent of the applied value: 200 applied and 190 kept give 100 * 10 / 200 = 5.
            // An applied value of 0 would divide by zero and counts as no error.
            raw = applied != 0 ? std::fabs(100.0 * (applied - e->m_Special1) / applied) : 0.0;
        } else {
            raw = e->m_Special1;
        }
        if (o.m_AddSpecial2) raw += e->m_Special2;
        else if (o.m_SubtractSpecial2) raw -= e->m_Special2;
        if (raw == 0) continue;
        // A divisor of 0 leaves the value undivided; otherwise a value of 30 with a divisor of 15
        // is coloured as 2. The test for 0 above uses the undivided value.
        const double v = o.m_EdgeSpecialPerLength && e->m_Special1Divisor != 0 ? raw / e->m_Special1Divisor : raw;
        const std::uint32_t colour = MekonColour::TintMedium(MekonColour::ScaleColor(
            v, o, MekonColour::Scale::Edge,
            o.m_useEdgeSpecialDeadZone ? MekonColour::Variant::SplitNoDeadColour
                                       : MekonColour::Variant::WithoutDeadZone));
        const Node* a = m_pModel->FindNode(static_cast<int>(e->m_Node1));
        const Node* b = m_pModel->FindNode(static_cast<int>(e->m_Node2));
        if (!a || !b) continue;
        DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_EdgeSpecial1LineThickness,
                 colour);
    }
}

// Draws one node as a filled disc whose radius is in device pixels times the size scale,
// independent of the zoom.
void CDrawMekon2D::DrawNode(const Node& node) {
    const CDrawMekon2DOptions& o = *m_pOptions;
    std::uint32_t colour = o.m_ColorNode;
    double radius = o.m_NodeSize;
    if (node.m_Selected) {
        // Moves a channel by 150 round the range of 256, so the selected colour is far from the
        // normal one: 0 becomes 150, 200 becomes 50 and 255 becomes 105.
        auto flip = [](int c) { return c <= 105 ? c + 150 : (c - 150 + 256) % 256; };
        colour = MekonColour::RGB(flip(MekonColour::Red(colour)), flip(MekonColour::Green(colour)),
                                  flip(MekonColour::Blue(colour)));
    }
    // Comes after the selection, so a marked or periodic node is yellow and twice as large even
    // when it is selected.
    if (node.m_Marked || node.IsPeriodic()) {
        colour = MekonColour::RGB(255, 255, 0);
        radius *= 2;
    }
    const QPointF c = ModelToDevice(node.m_Current[0], node.m_Current[1]);
    QPainter& p = *m_pPainter;
    p.save();
    // Outlined with a pen of its own, the plain pen a device starts with (black, one pixel):
    // the lines drawn before it leave theirs on the painter, whose width and colour would
    // cover a small node.
    p.setPen(SolidPen(1, 0));
    p.setBrush(ToQColor(colour));
    p.drawEllipse(c, radius * o.m_SizeScaleX, radius * o.m_SizeScaleY);
    p.restore();
}

// Without m_ShowAllNodes just the nodes that elements refer to are drawn, so loose nodes stay
// hidden. A node shared by three elements is painted three times on the same spot, which does not
// alter the picture.
void CDrawMekon2D::DrawNodes() {
    if (m_pOptions->m_ShowAllNodes) {
        for (auto& [id, node] : m_pModel->m_Nodes)
            if (node) DrawNode(*node);
        return;
    }
    for (auto& [id, element] : m_pModel->m_Elements) {
        if (!element) continue;
        for (int nid : element->m_NodeIDs)
            if (const Node* n = m_pModel->FindNode(nid)) DrawNode(*n);
    }
}

// Draws the circle fitted to each edge group that lies between two cells, from its end node m_U1
// to its end node m_U2.
void CDrawMekon2D::DrawFitArcs() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    for (auto& [id, group] : m_pModel->m_EdgeGroups) {
        if (!group) continue;
        if (group->m_I1 == -1 || group->m_I2 == -1) continue;
        // Groups with no cell on one side are left out; see kNoCell for the cast.
        if (static_cast<unsigned>(group->m_I1) >= kNoCell || static_cast<unsigned>(group->m_I2) >= kNoCell) continue;
        const Node* a = m_pModel->FindNode(static_cast<int>(group->m_U1));
        const Node* b = m_pModel->FindNode(static_cast<int>(group->m_U2));
        if (!a || !b) continue;
        // Without a fitted circle, or with a radius above 1000, the arc is replaced by the
        // straight line between the end nodes.
        if (!group->m_Circle || group->m_CircleRadius > 1000) {
            DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_circleLineThickness,
                     o.m_circleLineColour);
            continue;
        }
        const Vector2& c = group->m_CircleCentre;
        // The sign tells which way round the centre leads from a to b by the shorter arc. With the
        // centre at (0, 0), a = (1, 0) and b = (0, 1) it is 1 and the arc runs from a to b; with
        // the ends exchanged it is -1 and the swapped call draws the same quarter. This relies on
        // a negative y scale, where a counter-clockwise turn in the model is one on the screen
        // too.
        const double cross = (a->m_Current[0] - c.X()) * (b->m_Current[1] - c.Y()) -
                             (a->m_Current[1] - c.Y()) * (b->m_Current[0] - c.X());
        if (cross > 0)
            DrawArc(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], c.X(), c.Y(),
                    group->m_CircleRadius, o.m_circleLineThickness, o.m_circleLineColour);
        else
            DrawArc(b->m_Current[0], b->m_Current[1], a->m_Current[0], a->m_Current[1], c.X(), c.Y(),
                    group->m_CircleRadius, o.m_circleLineThickness, o.m_circleLineColour);
    }
}

// Writes the id numbers of nodes, elements, edges and edge groups, each kind under its own option.
// Text positions are model points, so the labels move with the view but keep their size.
void CDrawMekon2D::DrawIds() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    auto id = [](int v) { return std::to_string(v); };
    if (o.m_ShowNodeText)
        for (auto& [eid, element] : m_pModel->m_Elements) {
            if (!element) continue;
            // Goes through the elements, so a node that no element uses gets no number, even when
            // m_ShowAllNodes draws the node.
            for (int nid : element->m_NodeIDs)
                if (const Node* n = m_pModel->FindNode(nid))
                    DrawText(id(nid), o.m_NodeTextSize, o.m_ColorNodeText, n->m_Current[0], n->m_Current[1]);
        }
    if (o.m_ShowElementText)
        for (auto& [eid, element] : m_pModel->m_Elements) {
            if (!element || element->m_NodeIDs.empty()) continue;
            // The label goes to the mean of the corners found; a missing node counts neither in
            // the sum nor in the count, so it does not pull the label towards the origin.
            double x = 0, y = 0;
            int count = 0;
            for (int nid : element->m_NodeIDs)
                if (const Node* n = m_pModel->FindNode(nid)) {
                    x += n->m_Current[0];
                    y += n->m_Current[1];
                    ++count;
                }
            if (count) DrawText(id(eid), o.m_ElementTextSize, o.m_ColorElementText, x / count, y / count);
        }
    if (o.m_ShowEdgeText)
        for (auto& [edgeId, edge] : m_pModel->m_Edges) {
            if (!edge || !IsOfType<CSEdge2DA>(edge)) continue;
            const Node* a = m_pModel->FindNode(static_cast<int>(edge->m_Node1));
            const Node* b = m_pModel->FindNode(static_cast<int>(edge->m_Node2));
            if (a && b)
                DrawText(id(edgeId), o.m_EdgeTextSize, o.m_ColorEdgeText, (a->m_Current[0] + b->m_Current[0]) / 2,
                         (a->m_Current[1] + b->m_Current[1]) / 2);
        }
    if (o.m_ShowEdgeGroupText)
        for (auto& [gid, group] : m_pModel->m_EdgeGroups) {
            if (!group) continue;
            // In the ragged patch the groups on the rim are not drawn, so their numbers are left
            // out as well.
            if (o.m_drawElementAsRaggedSubPatch &&
                (static_cast<unsigned>(group->m_I1) >= kNoCell || static_cast<unsigned>(group->m_I2) >= kNoCell))
                continue;
            DrawText(id(gid), o.m_EdgeTextSize, o.m_ColorEdgeText, group->m_Mid.X(), group->m_Mid.Y());
        }
}

// Draws selected edges, and edges whose m_Desc is kTypeTonus, as broad lines over the picture.
// Selection wins for the colour: an edge that is both gets the element colour and not blue.
void CDrawMekon2D::DrawHighlightedEdges() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    for (auto& [id, edge] : m_pModel->m_Edges) {
        if (!edge || !IsOfType<CSEdge2DA>(edge)) continue;
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e || (!e->m_Selected && e->m_Desc != CSEdge2DA::kTypeTonus)) continue;
        const Node* a = m_pModel->FindNode(static_cast<int>(e->m_Node1));
        const Node* b = m_pModel->FindNode(static_cast<int>(e->m_Node2));
        if (!a || !b) continue;
        DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_ElementLineThickness + 5,
                 e->m_Selected ? o.m_ColorElement : MekonColour::RGB(0, 0, 255));
    }
}

// Draws the boundary conditions: squares on tied nodes, a circle for a rigid boundary and three
// numbers for applied stresses. Other kinds of condition leave no mark.
void CDrawMekon2D::DrawConditions() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    // The box is worked out at the first stress condition and then reused, so models without one
    // do not pay for it.
    bool boxKnown = false;
    for (auto& [name, bc] : m_pModel->m_BoundaryConditions) {
        if (!bc) continue;
        if (auto* tie = ConditionAs<BCEdgeF>(bc.get())) {
            const std::uint32_t yellow = MekonColour::RGB(255, 255, 0);
            // Whole-number division: a node size of 5 gives a half side of 2, and a size of 1
            // gives 0, for which DrawSquare draws nothing.
            const int half = o.m_NodeSize / 2;
            if (const Node* main = m_pModel->FindNode(tie->m_MainNodeID))
                DrawSquare(main->m_Current[0], main->m_Current[1], 2, yellow, half);
            for (int id : tie->m_NodeIDs)
                if (const Node* n = m_pModel->FindNode(id)) DrawSquare(n->m_Current[0], n->m_Current[1], 2, yellow, half);
        } else if (auto* rigid = ConditionAs<BCRigidBoundary>(bc.get())) {
            if (o.m_ShowRigidBoundary)
                DrawCircle(rigid->m_CenterX, rigid->m_CenterY, 2, MekonColour::RGB(0, 255, 0),
                           static_cast<int>(rigid->m_Radius));
        } else if (auto* stress = ConditionAs<BCStress>(bc.get())) {
            if (!boxKnown) {
                m_pModel->CalculateBoundingBox();
                boxKnown = true;
            }
            const CMekonData& m = *m_pModel;
            // The x stress stands at the middle of the right side, the y stress above the middle
            // of the top and the shear stress near the top right corner. The shift of 20 is in
            // model units and so grows with the zoom.
            DrawText(Format("%.1f", stress->m_StressX), 6, 0, m.m_BoxMaxX, (m.m_BoxMinY + m.m_BoxMaxY) / 2);
            DrawText(Format("%.1f", stress->m_StressY), 6, 0, (m.m_BoxMinX + m.m_BoxMaxX) / 2, m.m_BoxMaxY + 20);
            DrawText(Format("%.1f", stress->m_ShearStress), 6, 0, m.m_BoxMaxX, m.m_BoxMaxY + 20);
        }
    }
}

// For callers that hold node ids; the line is left out when either node is not in the model.
void CDrawMekon2D::DrawNodeLine(int node1, int node2, int width, std::uint32_t colour) {
    const Node* a = m_pModel->FindNode(node1);
    const Node* b = m_pModel->FindNode(node2);
    if (a && b) DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], width, colour);
}

// Covers three things in turn: the protrusions of the model, the pseudopods of Cell elements and
// the edges marked as lamellipods. The last two share the pseudopod colour and line width.
void CDrawMekon2D::DrawProtrusions() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    for (auto& [id, protrusion] : m_pModel->m_Protrusions) {
        if (!protrusion) continue;
        const Protrusion& p = *protrusion;
        const std::uint32_t colour = MekonColour::RGB(p.m_Color[0], p.m_Color[1], p.m_Color[2]);
        const Node* n1 = m_pModel->FindNode(p.m_Node1);
        if (!n1) continue;
        DrawLine(n1->m_Current[0], n1->m_Current[1], p.m_Target1.X(), p.m_Target1.Y(), 1, colour);
        // Other kinds have one line from node to target. An edge protrusion adds a second line and
        // joins the two targets, so that together with the edge it frames a four-sided area.
        if (p.m_Kind != Protrusion::kEdge) continue;
        if (const Node* n2 = m_pModel->FindNode(p.m_Node2)) {
            DrawLine(n2->m_Current[0], n2->m_Current[1], p.m_Target2.X(), p.m_Target2.Y(), 1, colour);
            DrawLine(p.m_Target1.X(), p.m_Target1.Y(), p.m_Target2.X(), p.m_Target2.Y(), 1, colour);
        }
    }
    for (auto& [id, element] : m_pModel->m_Elements) {
        auto* cell = element && IsOfType<Cell>(element) ? dynamic_cast<Cell*>(element.get()) : nullptr;
        if (!cell || !cell->m_Pseudopod) continue;
        const Node* a = m_pModel->FindNode(cell->m_PseudopodNode1);
        const Node* b = m_pModel->FindNode(cell->m_PseudopodNode2);
        if (!a || !b) continue;
        DrawLine(a->m_Current[0], a->m_Current[1], b->m_Current[0], b->m_Current[1], o.m_PseudopodLineThickness,
                 o.m_ColorPseudopod);
        if (o.m_ShowPseudopodValue) {
            // The pull of a pseudopod edge: the control's property of the cell's material against
            // the pseudopod's type, times the run's pseudopod tension factor.
            const ECCell* control = cell->CellControl();
            // A cell without a control shows a force of 0.0 instead of failing.
            const double force = (control ? control->GetEdgeProperty(cell->m_MaterialName, cell->m_PseudopodType) : 0.0) *
                                 m_pModel->m_Controls.m_LamValue5;
            DrawText(Format("%.1f", force), o.m_PseudopodTextSize, o.m_ColorPseudopodText,
                     (a->m_Current[0] + b->m_Current[0]) / 2, (a->m_Current[1] + b->m_Current[1]) / 2);
        }
    }
    for (auto& [id, edge] : m_pModel->m_Edges) {
        if (!edge || !IsOfType<CSEdge2DA>(edge)) continue;
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (e && e->m_Lamellipod)
            DrawNodeLine(static_cast<int>(e->m_Node1), static_cast<int>(e->m_Node2), o.m_PseudopodLineThickness,
                         o.m_ColorPseudopod);
    }
}

// Draws the edges once more with a width that follows their tonus or their Special1 value, over
// the thinner lines of the element layer.
void CDrawMekon2D::DrawEdgeWidths() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    const EngineUtil util;
    const int w0 = o.m_ElementLineThickness;
    const EdgeTonusReader tonus(*m_pModel);
    for (auto& [id, edge] : m_pModel->m_Edges) {
        if (!edge) continue;
        double v, low, high;
        if (o.m_Specail1AsWidth) {
            // An edge without a value keeps its plain line from the element layer.
            if (edge->m_Special1 == 0) continue;
            v = edge->m_Special1;
            low = o.m_Special1WidthMin;
            high = o.m_Special1WidthMax;
        } else {
            auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
            if (!e) continue;   // only plane edges carry a tonus
            v = tonus.Tonus(*e);
            low = o.m_TonusWidthMin;
            high = o.m_TonusWidthMax;
        }
        // The width is cut to whole pixels, and SolidPen later limits it to the range 0 to 16000,
        // so an extreme result cannot give an unusable pen.
        const int width = static_cast<int>(util.LinearInterpolate(v, low, high, w0, w0 + o.m_TonusAsWidthRange, false));
        DrawNodeLine(static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2), width, o.m_ColorElement);
    }
}

// Draws a line from p to q in model units and, when head is at least 1, two barbs at q. A vector
// of no length is left out, as it has no direction for the head.
void CDrawMekon2D::DrawVector(double px, double py, double qx, double qy, int width, std::uint32_t colour, int head) {
    if (px == qx && py == qy) return;
    DrawLine(px, py, qx, qy, width, colour);
    if (head < 1) return;
    // The head (its size in model units) sits at the tip of the line just drawn, its barbs
    // alike on either side. The tip and the barbs are not cut to whole model units: on a model
    // of small units (ten units across) that put the head a unit, dozens of pixels, beside the
    // line's end, with both barbs on one side.
    const double dx = qx - px, dy = qy - py;
    const double length = std::hypot(dx, dy);
    if (length == 0) return;
    // The barbs start head / tan(0.8) behind the tip and half a head to either side. For a vector
    // from (0, 0) to (100, 0) with a head of 10 they run from about (90.3, 5) and (90.3, -5) to
    // the tip.
    const double bx = qx - dx * head / (length * std::tan(0.8));
    const double by = qy - dy * head / (length * std::tan(0.8));
    const double ox = -dy * head / (2 * length), oy = dx * head / (2 * length);
    DrawLine(bx + ox, by + oy, qx, qy, width, colour);
    DrawLine(bx - ox, by - oy, qx, qy, width, colour);
}

// Draws the displacement from the reference model and up to three kept vectors of each node. The
// offset is added before scaling, so it is enlarged along with the vector.
void CDrawMekon2D::DrawNodeVectors() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    const double s = o.m_VectorScale, ox = o.m_VectorOffsetX, oy = o.m_VectorOffsetY;
    const int width = o.m_vectorLineThickness, head = o.m_ArrowHeadSize;
    const std::uint32_t colour = o.m_ArrowLineColour;
    if (o.m_drawDisplacementVectors && m_pReference) {
        for (auto& [id, node] : m_pModel->m_Nodes) {
            const Node* r = node ? m_pReference->FindNode(id) : nullptr;
            if (!r) continue;
            const double rx = r->m_Current[0], ry = r->m_Current[1];
            // Starts at the reference position: from x = 10 to a present x = 12, with offset 0 and
            // scale 5, the tip goes to x = 20.
            DrawVector(rx, ry, rx + (node->m_Current[0] - rx + ox) * s, ry + (node->m_Current[1] - ry + oy) * s, width,
                       colour, head);
        }
    }
    // Pairs each option with the node field it shows, so that one loop serves the three fields.
    const struct {
        bool on;
        Vector3 Node::*field;
        bool withMinimum;
    } kinds[] = {{o.m_drawSpecial1Vectors, &Node::m_Special1, true},
                 {o.m_drawSpecial2Vectors, &Node::m_Special2, false},
                 {o.m_drawSpecial3Vectors, &Node::m_Special3, false}};
    for (const auto& kind : kinds) {
        if (!kind.on) continue;
        // The least magnitude applies to Special1 alone. With -1 even a zero vector passes the
        // tests below, and shows if the offset gives it a length.
        const double minimum = kind.withMinimum ? o.m_VectorMinMagnitude : -1.0;
        for (auto& [id, node] : m_pModel->m_Nodes) {
            if (!node) continue;
            const Vector3& v = (*node).*kind.field;
            const double px = node->m_Current[0], py = node->m_Current[1];
            if (!o.m_VectorComponents) {
                // The z part counts towards the magnitude although just x and y are drawn, so a
                // vector that passes may look short.
                if (std::sqrt(v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z()) > minimum)
                    DrawVector(px, py, px + (ox + v.X()) * s, py + (oy + v.Y()) * s, width, colour, head);
                continue;
            }
            // In component mode x and y are tested and drawn separately, each along its own axis
            // from the node.
            if (std::fabs(v.X()) > minimum) DrawVector(px, py, px + (ox + v.X()) * s, py, width, colour, head);
            if (std::fabs(v.Y()) > minimum) DrawVector(px, py, px, py + (oy + v.Y()) * s, width, colour, head);
        }
    }
}

void CDrawMekon2D::DrawVecVectors() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    const double f = o.m_vecvecScaleFactor;
    for (auto& [id, node] : m_pModel->m_Nodes) {
        if (!node) continue;
        const double px = node->m_Current[0], py = node->m_Current[1];
        for (const Vector2* v : {&node->m_Vec1, &node->m_Vec2, &node->m_Vec3}) {
            if (v->X() == 0 && v->Y() == 0) continue;   // not set
            // The last argument asks for no arrow head, so these are plain strokes.
            DrawVector(px, py, px + f * v->X(), py + f * v->Y(), o.m_vecvecLineThickness, o.m_vecvecLineColour, 0);
        }
    }
}

// Shows the residual of each edge group as two equal arrows from its middle in opposite
// directions. A zero residual draws nothing, because DrawVector leaves out vectors of no length.
void CDrawMekon2D::DrawEdgeGroupVectors() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    for (auto& [id, group] : m_pModel->m_EdgeGroups) {
        if (!group) continue;
        const Vector2& m = group->m_Mid;
        const Vector2& r = group->m_PressureResid;
        DrawVector(m.X(), m.Y(), m.X() + r.X(), m.Y() + r.Y(), o.m_vectorLineThickness, o.m_ArrowLineColour,
                   o.m_ArrowHeadSize);
        DrawVector(m.X(), m.Y(), m.X() - r.X(), m.Y() - r.Y(), o.m_vectorLineThickness, o.m_ArrowLineColour,
                   o.m_ArrowHeadSize);
    }
}

// Draws the card, the content (bar, limits and title), or both, as parts asks. DrawLegends calls
// it once for each part, so that no card covers the content of another legend.
void CDrawMekon2D::DrawLegend(bool edgeScale, int left, int width, int top, int height, LegendParts parts) {
    CDrawMekon2DOptions& o = *m_pOptions;
    // The legend is drawn in device pixels.
    const double sx = o.m_XScale, sy = o.m_YScale, ox = o.m_XOffset, oy = o.m_YOffset, turn = o.m_Rotation;
    // Scale 1, no shift and no turn let DrawLine and DrawText take pixel positions directly. The
    // transform belongs to the caller's options, so there must be no return between here and the
    // line that puts it back.
    o.m_XScale = o.m_YScale = 1;
    o.m_XOffset = o.m_YOffset = 0;
    o.m_Rotation = 0;
    const double mn = edgeScale ? o.m_edgeSpecial1Min : o.m_ElemSpecial1Min;
    const double mx = edgeScale ? o.m_edgeSpecial1Max : o.m_ElemSpecial1Max;
    const bool deadZone = edgeScale ? o.m_useEdgeSpecialDeadZone : o.m_useElementSpecialDeadZone;
    const char* format = edgeScale ? "%.1f" : "%.2f";
    const std::string low = Format(format, mn), high = Format(format, mx), title = LegendTitle(edgeScale);
    // The bar and its texts on a white card, readable over a dark image as over a light one.
    if (double right = 0.0, bottom = 0.0;
        parts != LegendParts::Content && LegendExtent(edgeScale, left, width, top, height, right, bottom)) {
        constexpr double pad = 4.0;
        QPainter& p = *m_pPainter;
        p.save();
        p.setPen(QPen(QColor(96, 96, 96), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(QPointF(left - pad, top - pad), QPointF(right + pad, bottom + pad)));
        p.restore();
    }
    for (int i = 0; parts != LegendParts::Card && i < width; ++i) {
        // One line of a pixel's width for each step: with a minimum of 0, a maximum of 2 and a
        // width of 100, step 50 shows the colour of 1.0 and the last step that of 1.98.
        const double v = mn + (mx - mn) * i / width;
        const std::uint32_t c = MekonColour::ScaleColor(
            v, o, edgeScale ? MekonColour::Scale::Edge : MekonColour::Scale::Element,
            deadZone ? MekonColour::Variant::WithDeadZone : MekonColour::Variant::WithoutDeadZone);
        DrawLine(left + i, top, left + i, top + height, 1, edgeScale ? MekonColour::TintMedium(c) : MekonColour::TintPale(c));
    }
    if (parts != LegendParts::Card) {
        // These positions are repeated in LegendExtent, which sizes the card; change both
        // together.
        DrawText(low, 14, 0, left, top + height + 10);
        DrawText(high, 14, 0, left + width, top + height + 10);
        double right = 0.0, bottom = 0.0, titleX = left + width / 2, titleY = top + height + 20;
        // Asks for the title's place so that it agrees with the card. If no font can be had the
        // defaults stay, and DrawText then writes nothing.
        LegendExtent(edgeScale, left, width, top, height, right, bottom, &titleX, &titleY);
        DrawText(title, 14, 0, titleX, titleY);
    }
    o.m_XScale = sx; o.m_YScale = sy; o.m_XOffset = ox; o.m_YOffset = oy; o.m_Rotation = turn;
}

// Measures a legend without drawing it: right and bottom receive the far ends of the bar and its
// texts, and titleX and titleY, when given, the place of the title. It returns false and leaves
// them untouched if the font would be below one pixel.
bool CDrawMekon2D::LegendExtent(bool edgeScale, int left, int width, int top, int height, double& right,
                                double& bottom, double* titleX, double* titleY) {
    if (!UseFont(14)) return false;
    const CDrawMekon2DOptions& o = *m_pOptions;
    const char* format = edgeScale ? "%.1f" : "%.2f";
    const std::string low = Format(format, edgeScale ? o.m_edgeSpecial1Min : o.m_ElemSpecial1Min);
    const std::string high = Format(format, edgeScale ? o.m_edgeSpecial1Max : o.m_ElemSpecial1Max);
    const QFontMetricsF metrics(m_font, m_pPainter->device());
    const auto textWidth = [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromLatin1(text.c_str())); };
    const std::string title = LegendTitle(edgeScale);
    const double line = metrics.height(), labels = top + height + 10;
    // The title goes from the bar's middle on, half a line below the minimum and maximum. On a
    // short bar (a small image's) it would run into the maximum: it then goes a line below
    // them, centred under the bar.
    double x = left + width / 2, y = top + height + 20;
    // True when the title would overlap a label that starts at from: their widths must cross and
    // the title must start above the label's lower end.
    const auto meets = [&](double from, const std::string& text) {
        return from < x + textWidth(title) && x < from + textWidth(text) && y < labels + line;
    };
    // With left 0, width 50 and a title 60 wide, the title spans 25 to 85 and runs into the
    // maximum at 50. It then moves down a line and would be centred at -5, which is raised to 0 so
    // that it does not stick out to the left.
    if (meets(left + width, high) || meets(left, low)) {
        y = labels + line;
        x = std::max(static_cast<double>(left), left + width / 2.0 - textWidth(title) / 2.0);
    }
    right = std::max({left + width + textWidth(high), x + textWidth(title), left + textWidth(low),
                      static_cast<double>(left + width)});
    // The title is the lowest text in either placement, so its lower end is that of the legend.
    bottom = y + line;
    if (titleX) *titleX = x;
    if (titleY) *titleY = y;
    return true;
}

// Names what the colours stand for, following the same options that choose the values in the
// drawing layers; a new value source needs its name here as well.
std::string CDrawMekon2D::LegendTitle(bool edgeScale) const {
    const CDrawMekon2DOptions& o = *m_pOptions;
    std::string title;
    if (edgeScale) {
        // The inferred tensions live in the edges' Special1, the standard errors in Special2.
        title = o.m_useAppliedSource ? "Applied Tensions" : o.m_useAppliedError ? "Tension Error (%)" : "Tensions";
        if (!o.m_useAppliedSource && !o.m_useAppliedError) {
            if (o.m_AddSpecial2) title += " + Special2";
            else if (o.m_SubtractSpecial2) title += " - Special2";
        }
        return title;
    }
    // The inferred pressures live in the cells' Special2; the other values are named as kept.
    title = o.m_ElementSpecialIndex == 1 ? "Pressures" : o.m_ElementSpecialIndex == 2 ? "Special3" : "Special1";
    if (o.m_AddSpecial2) title += " + Special3";
    else if (o.m_SubtractSpecial2) title += " - Special3";
    return title;
}

// Places the edge legend and the cell legend, moves the second if they would collide, and draws
// them. A legend shows only if its own option and the layer it explains are both on.
void CDrawMekon2D::DrawLegends() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    struct Placed {
        bool shown;
        int left, width, top, height;
    };
    auto place = [&](bool shown, int l, int t, int r, int b) {
        Placed p{shown, l, r - l, t, b - t};
        if (o.m_LegendInModelScale) {
            // In model scale the rectangle is enlarged with the view but not shifted with it: at a
            // scale of 0.5, left 20 and right 220 give left 10 and width 100. The y scale may be
            // negative, hence its absolute value.
            p.left = static_cast<int>(l * o.m_XScale);
            p.width = static_cast<int>((r - l) * o.m_XScale);
            p.top = static_cast<int>(t * std::fabs(o.m_YScale));
            p.height = static_cast<int>((b - t) * std::fabs(o.m_YScale));
        }
        return p;
    };
    const Placed tension = place(o.m_showLegend && o.m_drawEdgeSpecial1, o.m_LegendLeft, o.m_LegendTop, o.m_LegendRight,
                                 o.m_LegendBottom);
    Placed pressure = place(o.m_ElSpecialShowLegend && o.m_drawElementSpecial1, o.m_ElLegendLeft, o.m_ElLegendTop,
                            o.m_ElLegendRight, o.m_ElLegendBottom);
    // The maximum of a legend is written from the right end of its bar on: on a narrow image
    // (the inference window's rectangles of a 240-pixel image lie 12 pixels apart) the tension
    // legend's maximum and title ran into the pressure legend's minimum. Where the two legends'
    // bars and texts would meet, the pressure legend goes below the tension legend's card.
    if (double tr = 0.0, tb = 0.0, pr = 0.0, pb = 0.0;
        tension.shown && pressure.shown &&
        LegendExtent(true, tension.left, tension.width, tension.top, tension.height, tr, tb) &&
        LegendExtent(false, pressure.left, pressure.width, pressure.top, pressure.height, pr, pb)) {
        // Two rectangles are apart if one ends before the other begins, sideways or up and down.
        const bool apart = pressure.left >= tr || tension.left >= pr || pressure.top >= tb || tension.top >= pb;
        // Rounded up to clear the texts: a lower end of 150.3 gives 151 + 12 = 163. The cards
        // reach 4 pixels beyond their content, so about 4 pixels or more stay free between them.
        if (!apart) pressure.top = static_cast<int>(std::ceil(tb)) + 12;   // the two cards' margins and a gap
    }
    // Both cards go down before either legend's bar and texts: on a narrow image the two
    // legends' rectangles lie close, and the second card would hide the first legend's
    // maximum and title.
    for (const LegendParts parts : {LegendParts::Card, LegendParts::Content}) {
        if (tension.shown) DrawLegend(true, tension.left, tension.width, tension.top, tension.height, parts);
        if (pressure.shown) DrawLegend(false, pressure.left, pressure.width, pressure.top, pressure.height, parts);
    }
}

// Writes the three angles between the edges at each inner junction of exactly three edges, or
// their difference from 120 degrees.
void CDrawMekon2D::DrawJunctionAngles() {
    const CDrawMekon2DOptions& o = *m_pOptions;
    for (auto& [id, node] : m_pModel->m_Nodes) {
        if (!node) continue;
        const int* edgeSlots = node->m_EdgeSlots;
        // The first three slots must be filled and the fourth empty; a negative slot is an empty
        // one.
        if (edgeSlots[0] < 0 || edgeSlots[1] < 0 || edgeSlots[2] < 0 || edgeSlots[3] >= 0) continue;
        if (node->IsBoundaryNode()) continue;
        const double px = node->m_Current[0], py = node->m_Current[1];
        double u[3][2];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const CSEdge* e = m_pModel->FindEdge(edgeSlots[k]);
            if (!e) { ok = false; break; }
            // The edge may be stored in either direction, so the far end is whichever node is not
            // this one.
            const int far = static_cast<int>(e->m_Node1) == id ? static_cast<int>(e->m_Node2) : static_cast<int>(e->m_Node1);
            const Node* f = m_pModel->FindNode(far);
            if (!f) { ok = false; break; }
            const double dx = f->m_Current[0] - px, dy = f->m_Current[1] - py;
            const double d = std::hypot(dx, dy);
            // Scaled to length 1, so that the dot product below is the cosine of the angle. An
            // edge of almost no length gets a zero direction instead of a division by zero.
            u[k][0] = d > 1e-8 ? dx / d : 0;
            u[k][1] = d > 1e-8 ? dy / d : 0;
        }
        if (!ok) continue;
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pr : pairs) {
            const double* a = u[pr[0]];
            const double* b = u[pr[1]];
            // Rounding can take the product of two unit vectors just past 1, where acos gives NaN;
            // the clamp prevents that.
            const double dot = std::clamp(a[0] * b[0] + a[1] * b[1], -1.0, 1.0);
            double deg = std::fabs(std::acos(dot) * 180.0 / 3.14159265359);
            // An angle of 90 then reads -30.0, and a junction with equal angles reads 0.0 three
            // times.
            if (o.m_JunctionAngleDeviation) deg -= 120.0;
            // The sum of the two directions points between the edges, so the label stands inside
            // its angle. For directions (1, 0) and (0, 1) it goes 11 right of the node and 23 up
            // in model units, where -9 and +3 help to centre the text.
            DrawText(Format("%.1f\xb0", deg), o.m_NodeTextSize, o.m_ColorNodeText, px + 20 * (a[0] + b[0]) - 9,
                     py + 20 * (a[1] + b[1]) + 3);
        }
    }
}
