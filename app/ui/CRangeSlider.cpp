/*
 * Draws a two-thumb slider and turns mouse and key events into calls on m_state, which holds the
 * range, the thumb boxes and the drag. The press and key handlers refresh the layout from the
 * current widget size, pass the input on and ask for a repaint; painting then reads everything
 * back from the same state. A drag starts in the press handler, is followed by moves while
 * m_tracking is set, and ends in the release handler. Changes come back through the notify
 * callback as rangeChanged.
 */
#include "app/ui/CRangeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

CRangeSlider::CRangeSlider(QWidget* parent, bool horizontal) : QWidget(parent) {
    m_state.m_horizontal = horizontal ? 1 : 0;
    m_state.notify = [this](int code) { emit rangeChanged(code); };
    setFocusPolicy(Qt::StrongFocus);
}

void CRangeSlider::SetBounds(double a, double b) {
    m_state.SetBounds(a, b);
    update();
}

void CRangeSlider::SetSelectedRange(double left, double right) {
    m_state.SetSelectedRange(left, right);
    update();
}

void CRangeSlider::NormalizeRange() { m_state.NormalizeRange(); }

void CRangeSlider::resizeEvent(QResizeEvent*) { m_state.DoLayout(width(), height()); }

namespace {
using Rect = CRangeSliderState::Rect;

// A control laid out across is painted with x and y exchanged.
QRect ToQt(const Rect& r, bool horizontal) {
    // Rect is taken as half-open while QRect's two-point constructor includes both corners, hence
    // the - 1: left 10 and right 20 become columns 10 to 19.
    return horizontal ? QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1))
                      : QRect(QPoint(r.top, r.left), QPoint(r.bottom - 1, r.right - 1));
}

QPoint P(int u, int v, bool horizontal) { return horizontal ? QPoint(u, v) : QPoint(v, u); }
}  // namespace

void CRangeSlider::paintEvent(QPaintEvent*) {
    const bool horizontal = m_state.m_horizontal != 0;
    const CRangeSliderState::Layout l = m_state.DoLayout(width(), height());
    const int t = l.thumb, h = horizontal ? height() : width();
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QColor face = palette().color(QPalette::Button);
    const auto thumb = [&](const Rect& box, bool dragged, bool pointsRight) {
        painter.setPen(Qt::black);
        painter.setBrush(face);
        // The outline on the box's own last column and row: a stroked QRect reaches one pixel
        // past its right and bottom edges, which would cover the track beside the thumb.
        painter.drawRect(ToQt(box, horizontal).adjusted(0, 0, -1, -1));
        // Light left and top edges with dark right and bottom ones make the thumb look raised; a
        // dragged thumb goes without them.
        if (!dragged) {
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(P(box.left + 1, 1, horizontal), P(box.left + 1, h - 2, horizontal));
            painter.drawLine(P(box.left + 1, 1, horizontal), P(box.right - 2, 1, horizontal));
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(P(box.right - 2, 1, horizontal), P(box.right - 2, h - 2, horizontal));
            painter.drawLine(P(box.left + 1, h - 2, horizontal), P(box.right - 2, h - 2, horizontal));
        }
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        // a is the base of the triangle and b its tip: with t = 12, a right-pointing one runs from
        // left + 4 to left + 8, a left-pointing one back from left + 8 to left + 4.
        const int a = box.left + (pointsRight ? t / 3 : 2 * t / 3), b = box.left + (pointsRight ? 2 * t / 3 : t / 3);
        const QPoint triangle[] = {P(a, h / 3, horizontal), P(a, 2 * h / 3, horizontal), P(b, h / 2, horizontal)};
        painter.drawPolygon(triangle, 3);
    };
    const bool tracking = m_state.m_tracking != 0;
    thumb(l.leftBox, tracking && m_state.m_trackedPart == CRangeSliderState::kLeftThumb, true);
    thumb(l.rightBox, tracking && m_state.m_trackedPart == CRangeSliderState::kRightThumb, false);
    if (l.band.right > l.band.left) painter.fillRect(ToQt(l.band, horizontal), Qt::white);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = ToQt(l.band, horizontal).adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus();
    m_state.DoLayout(width(), height());
    const QPoint p = event->position().toPoint();
    // The last argument is the extent across the slider's axis. The grab is taken only when Press
    // returns true, and lasts until mouseReleaseEvent lets it go.
    if (m_state.Press(p.x(), p.y(), m_state.m_horizontal ? height() : width())) grabMouse();
    update();
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_state.m_tracking) return;
    const QPoint p = event->position().toPoint();
    m_state.Move(p.x(), p.y());
    update();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Another button's release must not end the drag, and without a drag there is no grab to give
    // back.
    if (event->button() != Qt::LeftButton || !m_state.m_tracking) return;
    m_state.Release();
    releaseMouse();
    update();
}

void CRangeSlider::keyPressEvent(QKeyEvent* event) {
    const bool horizontal = m_state.m_horizontal != 0;
    const int back = horizontal ? Qt::Key_Left : Qt::Key_Up, forward = horizontal ? Qt::Key_Right : Qt::Key_Down;
    // Ctrl combinations and keys of the other axis go to QWidget, which leaves them for the
    // parent.
    if ((event->key() != back && event->key() != forward) || (event->modifiers() & Qt::ControlModifier))
        return QWidget::keyPressEvent(event);
    m_state.DoLayout(width(), height());
    m_state.Key(event->key() == back ? -1 : 1, event->modifiers() & Qt::ShiftModifier);
    update();
}
