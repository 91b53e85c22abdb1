/*
 * Gives drawing tests a QPainter target whose output can be inspected afterwards. A painter opened
 * on the device reaches its engine, and each override there appends one or more entries to a log
 * the device owns and the engine only refers to. Tests then read that log whole or by kind, in
 * drawing order. Nothing here empties it, so a second painter on the same device adds to what the
 * first left.
 */
#pragma once

// A paint device that draws nothing and records every primitive a painter sends it, in device
// coordinates, with the pen and brush in force: drawing code is checked on what it asks for,
// not on pixels.

#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

struct Primitive {
    // Calls for pixmaps and images are logged too, as "pixmap" and "image".
    std::string kind;   // "line", "ellipse", "polygon", "rect", "path" (arcs), "text"
    QRectF box;         // ellipse, rect and path bounds
    QLineF line;
    QPolygonF polygon;
    QString text;
    QPointF topLeft;    // text: the top-left corner of its cell
    int fontPixels = 0;
    QPen pen;
    QBrush brush;
};

class RecordingPaintEngine : public QPaintEngine {
public:
    explicit RecordingPaintEngine(std::vector<Primitive>& log) : QPaintEngine(AllFeatures), m_log(log) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // State changes need no handling, because Add reads the pen and brush from the painter as each
    // primitive arrives.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { Add("pixmap"); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Add("image").box = r;
    }
    void drawLines(const QLineF* lines, int n) override {
        for (int i = 0; i < n; ++i) Add("line").line = lines[i];
    }
    void drawEllipse(const QRectF& r) override { Add("ellipse").box = r; }
    void drawRects(const QRectF* rects, int n) override {
        for (int i = 0; i < n; ++i) Add("rect").box = rects[i];
    }
    // The mode is dropped, so open polylines and closed polygons both end up as "polygon".
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode) override {
        Primitive& p = Add("polygon");
        for (int i = 0; i < n; ++i) p.polygon << points[i];
    }
    void drawPath(const QPainterPath& path) override { Add("path").box = path.boundingRect(); }
    void drawTextItem(const QPointF& baseline, const QTextItem& item) override {
        Primitive& p = Add("text");
        p.text = item.text();
        p.fontPixels = item.font().pixelSize();
        const QFontMetricsF metrics(item.font());
        // Qt passes the baseline, so the ascent is taken off: baseline y 30 with ascent 12 gives
        // top 18.
        p.topLeft = QPointF(baseline.x(), baseline.y() - metrics.ascent());
    }

private:
    Primitive& Add(const char* kind) {
        Primitive p;
        p.kind = kind;
        if (painter()) {
            p.pen = painter()->pen();
            p.brush = painter()->brush();
        }
        m_log.push_back(p);
        // The reference lasts only until the next Add, since push_back may move the entries.
        // Callers fill it in at once.
        return m_log.back();
    }
    std::vector<Primitive>& m_log;
};

class RecordingPaintDevice : public QPaintDevice {
public:
    RecordingPaintDevice(int width = 2000, int height = 2000) : m_engine(log), m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<Primitive> log;

    std::vector<Primitive> Of(const std::string& kind) const {
        std::vector<Primitive> out;
        for (const auto& p : log)
            if (p.kind == kind) out.push_back(p);
        return out;
    }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return m_width;
        case PdmHeight: return m_height;
        // Millimetres at 96 dpi, 25.4 / 96 in whole numbers. Multiplying first keeps the
        // precision: 2000 pixels give 508000 / 960 = 529.
        case PdmWidthMM: return m_width * 254 / 960;
        case PdmHeightMM: return m_height * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    // Mutable because paintEngine() is const yet returns a non-const pointer. It must stay
    // declared after log, which it refers to.
    mutable RecordingPaintEngine m_engine;
    int m_width, m_height;
};
