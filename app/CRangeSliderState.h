#pragma once

#include <functional>

// The state and arithmetic of the two-thumb range slider, without a window: bounds, the
// selected range, the layout of its thumbs and band, dragging and arrow keys. Every change tells
// the owner through `notify` with a code: 0 the left end moved, 1 the right end, 2 the band.
// Keeps lower <= left <= right <= upper, except that SetSelectedRange keeps a reversed pair
// whose ends both lie within the bounds.
class CRangeSliderState {
public:
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };
    enum Part { kLeftThumb = 0, kRightThumb = 1, kBand = 2 };

    double m_min = 0.0, m_max = 1.0;     // bounds
    double m_left = 0.0, m_right = 1.0;  // selected range
    int m_arrowSize = 10;                // thumb size, set by Layout
    int m_horizontal = 1;
    int m_tracking = 0;
    int m_trackedPart = kLeftThumb;
    Rect m_leftRect, m_rightRect;        // hit rectangles as last laid out
    int m_travel = 0;                    // client length minus two thumbs
    int m_dragX = 0, m_dragY = 0;        // where the grabbed part was taken, from its centre

    std::function<void(int)> notify;

    // Swaps reversed bounds, then NormalizeRange.
    void SetBounds(double a, double b);
    // Stored as given (not swapped), then NormalizeRange.
    void SetSelectedRange(double left, double right);
    void NormalizeRange();

    // The painted layout for a client of width x height: thumb size, travel, the two thumb
    // boxes (their hit rectangles are stored) and the band between them.
    struct Layout {
        int thumb = 0, travel = 0;
        Rect leftBox, rightBox, band;
    };
    Layout DoLayout(int width, int height);

    // Mouse: a press picks the part under it (left thumb, right thumb, band) and starts tracking;
    // true when a part was hit. A move while tracking sends a notification; a release stops.
    bool Press(int x, int y, int clientHeight);
    void Move(int x, int y);
    void Release() { m_tracking = 0; }
    // Arrow keys: -1 left (up), +1 right (down); shift moves the right end only.
    void Key(int direction, bool shift);

private:
    int Pos(double v) const;
    void Notify(int code) {
        if (notify) notify(code);
    }
};
