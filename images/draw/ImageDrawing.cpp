/*
 * Paints an image and its marker with a QPainter. DrawImage has a display bitmap built, wraps its
 * rows in a QImage, stretches that onto the destination and then draws the marker, converted to
 * destination pixels, on top. The outline functions it calls share one pattern: refuse width 0,
 * hold a PenScope while drawing, and let its destructor restore the painter.
 */
#include "images/draw/ImageDrawing.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QVector>

// Takes the channels from the low byte up, the reverse of Qt's own QRgb order: 0x00FF8000 gives
// red 0, green 128, blue 255.
QColor ColourOf(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

namespace {

// Selects a solid pen and a hollow brush for the lifetime of the object, then puts back
// what the painter had.
class PenScope {
public:
    PenScope(QPainter& painter, std::uint32_t colour, int width) : m_painter(painter) {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        // The flat cap ends a line exactly at its end points; a square or round cap would lengthen
        // it by half the pen width.
        m_painter.setPen(QPen(ColourOf(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        m_painter.setBrush(Qt::NoBrush);
    }
    ~PenScope() { m_painter.restore(); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    QPainter& m_painter;
};

}  // namespace

int DrawImage(const Image* image, QPainter& painter, bool show, int destWidth, int destHeight, int warmth,
              const ImageMarker* marker) {
    DisplayBitmap bitmap;
    // This return must come before the image is used below, since a missing image ends here.
    if (!BuildDisplayBitmap(image, destWidth, destHeight, bitmap)) return 0;
    const int dw = destWidth < 1 ? image->GetWidth() : destWidth;
    const int dh = destHeight < 1 ? image->GetHeight() : destHeight;
    const QRectF target(0, 0, dw, dh);
    // The bitmap is built even when hidden, because its height is the return value. The marker is
    // left out too.
    if (!show) {
        painter.fillRect(target, Qt::black);
        return bitmap.height;
    }
    // The QImage only borrows the rows; they outlive it.
    QImage view;
    if (bitmap.bitsPerPixel == 8) {
        view = QImage(bitmap.bits, bitmap.width, bitmap.height, static_cast<qsizetype>(bitmap.stride),
                      QImage::Format_Indexed8);
        const auto palette = WarmthPalette(warmth);
        QVector<QRgb> table(256);
        // QRgb keeps alpha in the top byte; without setting it to 0xFF, palette entries could come
        // out transparent.
        for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | palette[i];
        view.setColorTable(table);
    } else {
        view = QImage(bitmap.bits, bitmap.width, bitmap.height, static_cast<qsizetype>(bitmap.stride),
                      QImage::Format_BGR888);
    }
    painter.save();
    // Without smoothing an enlarged image shows its pixels as plain blocks instead of blending
    // neighbours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, view, QRectF(0, 0, bitmap.width, bitmap.height));
    painter.restore();

    if (marker) {
        const ImageMarker m = MarkerInDestination(*marker, image->GetWidth(), image->GetHeight(), dw, dh);
        for (const auto& cross : m.cross)
            if (cross.show)
                DrawCrosshair(painter, cross.x, cross.y, m.crossRadius, cross.selected ? m.selectedColour : m.crossColour,
                              m.crossWidth);
        if (m.showBox) DrawBox(painter, m.boxX, m.boxY, m.boxHalfWidth, m.boxHalfHeight, m.boxColour, m.boxWidth);
    }
    return bitmap.height;
}

bool DrawCircle(QPainter& painter, double x, double y, double radius, std::uint32_t colour, int width) {
    // Qt takes a pen of width 0 as a one-pixel cosmetic pen, not as no pen, so 0 has to be turned
    // away before the PenScope is made.
    if (width == 0) return false;
    PenScope pen(painter, colour, width);
    painter.drawEllipse(QPointF(x, y), radius, radius);
    return true;
}

bool DrawLine(QPainter& painter, double x1, double y1, double x2, double y2, std::uint32_t colour, int width) {
    if (width == 0) return false;
    PenScope pen(painter, colour, width);
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    return true;
}

bool DrawBox(QPainter& painter, double x, double y, double halfWidth, double halfHeight, std::uint32_t colour,
             int width) {
    if (width == 0) return false;
    PenScope pen(painter, colour, width);
    painter.drawRect(QRectF(QPointF(x - halfWidth, y - halfHeight), QPointF(x + halfWidth, y + halfHeight)));
    return true;
}

bool DrawCrosshair(QPainter& painter, double x, double y, double radius, std::uint32_t colour, int width) {
    if (width == 0) return false;
    DrawCircle(painter, x, y, radius, colour, width);
    // DrawCircle has already restored the painter, so the arms need a pen scope of their own.
    PenScope pen(painter, colour, width);
    // With radius 10 the right arm runs from x + 4 to x + 12, crossing the circle. At radius 2 the
    // arms shrink to points, and below that they run inwards.
    const double reach = radius + 2;
    painter.drawLine(QPointF(x + 4, y), QPointF(x + reach, y));
    painter.drawLine(QPointF(x - 4, y), QPointF(x - reach, y));
    painter.drawLine(QPointF(x, y + 4), QPointF(x, y + reach));
    painter.drawLine(QPointF(x, y - 4), QPointF(x, y - reach));
    return true;
}
