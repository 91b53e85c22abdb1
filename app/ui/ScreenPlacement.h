#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Where a window of `size` (its frame) goes when it would like its corner at `wanted`: the
// nearest place where it lies wholly on the screen of `near` (the main window), or its
// left and top edges on the screen when it is larger. `wanted` itself without a screen.
QPoint KeptOnScreen(const QWidget& near, QPoint wanted, QSize size);

// Moves a tool window to the main window's corner (its frame) + `offset`, kept on the screen;
// the main window is the window of the tool's parent. Nothing without a parent.
void PlaceBesideMainWindow(QWidget& tool, QPoint offset);
