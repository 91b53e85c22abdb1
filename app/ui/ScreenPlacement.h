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

// PlaceBesideMainWindow for a tool window that is just being shown: placed at once, and again
// once a window manager has framed it. Before the frame exists the window's position is that
// of its inside, so the title bar a window manager then adds above it could lie above the
// screen. For a few seconds after, a frame that lands partly off the screen (the window
// manager placing it after that move) is put back. Without a window manager (no frame
// appears) the first placement stays.
void PlaceBesideMainWindowOnceFramed(QWidget& tool, QPoint offset);
