/*
 * Paints a push button in colours its owner supplies and keeps the hover state that chooses
 * between them. A mouse move sets m_hovering and starts a timer, whose ticks compare the cursor
 * with the button's rectangle and clear the state once it lies outside. Painting only reads that
 * state, so a change of it is followed by update().
 */
#include "app/ui/CColorButton.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// 0x0000FF gives red 255, and 0xFF0000 gives blue 255; the top byte is ignored.
QColor ToQColor(std::uint32_t c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }
}  // namespace

void CColorControl::SetColors(std::uint32_t text, std::uint32_t background, std::uint32_t hoverText,
                              std::uint32_t hoverBackground) {
    m_textColour = text;
    m_backgroundColour = background;
    m_hoverTextColour = hoverText;
    m_hoverBackgroundColour = hoverBackground;
}

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setMouseTracking(true);
}

void CColorButton::SetSwatch(std::uint32_t colour) {
    SetColors(0x000000, colour, 0x000000, colour);
    update();
}

void CColorButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const int edge = 2;   // the frame's edge width and height
    const QRect face = rect().adjusted(edge, edge, -edge, -edge);
    const std::uint32_t background =
        !isEnabled() ? m_disabledBackgroundColour : (m_hovering ? m_hoverBackgroundColour : m_backgroundColour);
    painter.fillRect(face, ToQColor(background));
    if (text().isEmpty()) return;

    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(text()), h = metrics.height();
    // Whole-pixel centring: a face from 2 to 97 has its middle at 50, and a text 31 wide starts at
    // 50 - 15 = 35.
    int x = (face.left() + face.right() + 1) / 2 - w / 2, y = (face.top() + face.bottom() + 1) / 2 - h / 2;
    if (isDown()) {
        ++x;
        ++y;
    }
    const QRect box(x, y, w, h);
    if (!isEnabled()) {
        // Embossed: a light copy one pixel down and right under the grey text.
        painter.setPen(Qt::white);
        painter.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, text());
        painter.setPen(ToQColor(m_disabledTextColour));
    } else {
        painter.setPen(ToQColor(m_hovering ? m_hoverTextColour : m_textColour));
    }
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text());
}

void CColorButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_hovering) {
        m_hovering = 1;
        update();
        // Zero means that no timer runs, so further moves do not start a second one.
        if (!m_timer) m_timer = startTimer(m_hoverPeriod);
    }
    QPushButton::mouseMoveEvent(event);
}

void CColorButton::timerEvent(QTimerEvent* event) {
    // Any tick checks whether the mouse has left.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_hovering = 0;
        // The timer lives only as long as the hovering; the next mouse move starts it again.
        if (m_timer) killTimer(m_timer);
        m_timer = 0;
        update();
    }
    QPushButton::timerEvent(event);
}
