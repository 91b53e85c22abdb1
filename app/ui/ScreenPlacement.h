#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Where a window of `size` (its frame) goes when it would like its corner at `wanted`: the
// nearest place where it lies wholly on the screen of `near` (the main window), or its
// left and top edges on the screen when it is larger. `wanted` itself without a screen.
QPoint KeptOnScreen(const QWidget& near, QPoint wanted, QSize size);
