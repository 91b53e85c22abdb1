/*
 * Converts selected values to pixel rectangles, and mouse or key input back to values. DoLayout
 * stores the thumb size, the travel and the hit rectangles. Press tests against those rectangles,
 * while Move and Key turn pixels into values with the stored travel, so a layout has to come
 * first.
 */
#include "app/CRangeSliderState.h"

#include <utility>

void CRangeSliderState::SetBounds(double a, double b) {
    if (a > b) std::swap(a, b);
    m_min = a;
    m_max = b;
    NormalizeRange();
}

void CRangeSliderState::SetSelectedRange(double left, double right) {
    m_left = left;
    m_right = right;
    NormalizeRange();
}

void CRangeSliderState::NormalizeRange() {
    // A range wholly below the bounds collapses onto the lower one: with bounds 0 to 1, the pair
    // -3, -2 becomes 0, 0. The listener gets code 0 while the right end is still -2, then code 1.
    if (m_min > m_left) {
        m_left = m_min;
        Notify(0);
        if (m_left > m_right) {
            m_right = m_left;
            Notify(1);
        }
    }
    if (m_max < m_right) {
        m_right = m_max;
        Notify(1);
        if (m_right < m_left) {
            m_left = m_right;
            Notify(0);
        }
    }
}

int CRangeSliderState::Pos(double v) const {
    if (m_max == m_min) return 0;
    // Adding 0.5 before the cast rounds to the nearest pixel; with bounds 0 to 1 and a travel of
    // 200, 0.255 gives 51.
    return static_cast<int>(m_travel * (v - m_min) / (m_max - m_min) + 0.5);
}

CRangeSliderState::Layout CRangeSliderState::DoLayout(int width, int height) {
    // Horizontal in its own coordinates: a vertical control passes its height as width.
    const int h = m_horizontal ? height : width;
    const int length = m_horizontal ? width : height;
    Layout l;
    l.thumb = h * 3 / 4;
    l.travel = length - 2 * l.thumb;
    m_arrowSize = l.thumb;
    // Has to be set before the Pos calls below, which scale by it.
    m_travel = l.travel;
    const int pl = Pos(m_left), pr = Pos(m_right), t = l.thumb;
    l.leftBox = {pl, 0, pl + t, h};
    // The right box starts one thumb further along, so the two boxes touch instead of overlapping
    // when both ends are equal.
    l.rightBox = {pr + t, 0, pr + 2 * t, h};
    l.band = {pl + t + 1, 1, pr + t, h - 1};
    m_leftRect = {l.leftBox.left + 1, l.leftBox.top + 1, l.leftBox.right - 2, l.leftBox.bottom - 2};
    m_rightRect = {l.rightBox.left + 1, l.rightBox.top + 1, l.rightBox.right - 2, l.rightBox.bottom - 2};
    return l;
}

bool CRangeSliderState::Press(int x, int y, int clientHeight) {
    if (m_tracking) return false;
    const int u = m_horizontal ? x : y, v = m_horizontal ? y : x;
    const Rect band{m_leftRect.right + 1, 0, m_rightRect.left - 1, clientHeight};
    const Rect* parts[] = {&m_leftRect, &m_rightRect, &band};
    for (int part = 0; part < 3; ++part) {
        const Rect& r = *parts[part];
        if (!r.Contains(u, v)) continue;
        m_tracking = 1;
        m_trackedPart = part;
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Keeping the pointer's offset from the centre stops the part from jumping to the pointer
        // on the first Move.
        m_dragX = u - cx;
        m_dragY = v - cy;
        return true;
    }
    return false;
}

void CRangeSliderState::Move(int x, int y) {
    if (!m_tracking || m_travel == 0) return;
    const int m = (m_horizontal ? x : y) - m_dragX;
    const int t = m_arrowSize;
    const double span = m_max - m_min, L = m_travel;
    int code = 0;
    switch (m_trackedPart) {
    case kLeftThumb:
        // m is the thumb's centre, so half a thumb comes off to undo the layout: thumb 15, travel
        // 200, bounds 0 to 1 and m 57 give (57 - 7) / 200 = 0.25.
        m_left = m_min + (m - t / 2) / L * span;
        if (m_left > m_right) m_left = m_right;
        if (m_left < m_min) m_left = m_min;
        code = 0;
        break;
    case kRightThumb: {
        const double old = m_right;
        m_right = m_min + (m - (3 * t) / 2) / L * span;
        if (m_right < m_left) m_right = m_left;
        if (m_right > m_max) m_right = m_max;
        code = m_right != old ? 1 : 0;
        break;
    }
    default: {
        // The width d is kept at both limits: a range 0.2 wide centred on 0.05 would start at
        // -0.05, and becomes 0 to 0.2.
        const double d = m_right - m_left;
        const double c = m_min + (m - t) / L * span;
        m_left = c - d / 2;
        m_right = c + d / 2;
        if (m_left <= m_min) {
            m_left = m_min;
            m_right = m_min + d;
        }
        if (m_right >= m_max) {
            m_right = m_max;
            m_left = m_max - d;
        }
        code = 2;
        break;
    }
    }
    Notify(code);
}

void CRangeSliderState::Key(int direction, bool shift) {
    if (m_travel <= 0) return;
    const double s = (m_max - m_min) / m_travel;
    if (s == 0.0) return;
    int il = static_cast<int>((m_left - m_min) / s + 0.5), ir = static_cast<int>((m_right - m_min) / s + 0.5);
    if (shift) {
        ir += direction;
        if (ir < il) ir = il;
    } else {
        il += direction;
        ir += direction;
    }
    // A step that would leave the travel is dropped whole, so the range is not squeezed against a
    // bound.
    if (il >= 0 && ir <= m_travel) {
        m_left = m_min + il * s;
        m_right = m_min + ir * s;
    }
    Notify(shift ? 0 : 2);
}
