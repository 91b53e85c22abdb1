/*
 * Draws an overlay straight onto one RGB movie frame: first the title, if a GUI application
 * provides fonts, then circles, then lines, so that the shapes lie over the title.
 */
#include "images/draw/AviFramePainter.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "images/draw/ImageDrawing.h"

void AviFramePainter::Paint(std::uint8_t* rgb, int width, int height, std::size_t stride, const AviFramePaint& paint) {
    // The QImage wraps the caller's buffer without copying it, so everything painted lands in
    // `rgb` itself.
    QImage frame(rgb, width, height, static_cast<qsizetype>(stride), QImage::Format_RGB888);
    QPainter painter(&frame);
    // Fonts exist only inside a Qt GUI application; without one the title is left out.
    const bool fonts = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (fonts && paint.m_bTitle && !paint.m_strTitle.empty()) {
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(paint.m_nFontPixels > 0 ? paint.m_nFontPixels : 1);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(ColourOf(paint.m_crFont));
        // The rectangle reaches far past the frame because drawText clips to it: at width 640 and
        // title x 600 it spans 600 to 2240, and only the frame's edge cuts the text.
        painter.drawText(QRect(paint.m_nTitleX, paint.m_nTitleY, width + 1000, height + 1000),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(paint.m_strTitle));
    }
    for (const AviFramePaint::Circle& c : paint.m_circles)
        DrawCircle(painter, c.x, c.y, c.radius, paint.m_crLine, paint.m_nLineWidth);
    for (const AviFramePaint::Line& l : paint.m_lines)
        DrawLine(painter, l.x1, l.y1, l.x2, l.y2, paint.m_crLine, paint.m_nLineWidth);
}
