#pragma once

#include <QWidget>

#include "app/CRangeSliderState.h"

// A slider with two thumbs that selects a sub-range of a real interval. Every change is sent
// as rangeChanged(code): 0 the left end moved, 1 the right end, 2 the band. Owners read the
// range from State().
class CRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CRangeSlider(QWidget* parent = nullptr, bool horizontal = true);

    void SetBounds(double a, double b);
    void SetSelectedRange(double left, double right);
    void NormalizeRange();
    const CRangeSliderState& State() const { return m_state; }

signals:
    void rangeChanged(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CRangeSliderState m_state;
};
