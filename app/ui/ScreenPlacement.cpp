#include "app/ui/ScreenPlacement.h"

#include <QRect>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

QPoint KeptOnScreen(const QWidget& near, QPoint wanted, QSize size) {
    const QScreen* screen = near.screen();
    if (!screen) return wanted;
    const QRect room = screen->availableGeometry();
    // The far edges first, then the near ones: a window larger than the screen shows its
    // title bar and its left side.
    wanted.setX(std::max(room.left(), std::min(wanted.x(), room.right() + 1 - size.width())));
    wanted.setY(std::max(room.top(), std::min(wanted.y(), room.bottom() + 1 - size.height())));
    return wanted;
}

void PlaceBesideMainWindow(QWidget& tool, QPoint offset) {
    const QWidget* main = tool.parentWidget() ? tool.parentWidget()->window() : nullptr;
    if (!main) return;
    tool.move(KeptOnScreen(*main, main->frameGeometry().topLeft() + offset, tool.frameGeometry().size()));
}

void PlaceBesideMainWindowOnceFramed(QWidget& tool, QPoint offset) {
    PlaceBesideMainWindow(tool, offset);
    // The frame's size comes from the window manager some moments after the window maps; look
    // for it for two seconds at most.
    constexpr int kLooks = 40, kEveryMs = 50;
    auto* watch = new QTimer(&tool);
    watch->setInterval(kEveryMs);
    QPointer<QWidget> window(&tool);
    auto looks = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, watch, [window, watch, offset, looks] {
        const bool framed = window && window->frameGeometry() != window->geometry();
        if (framed) PlaceBesideMainWindow(*window, offset);
        if (framed || ++*looks >= kLooks) {
            watch->stop();
            watch->deleteLater();
        }
    });
    watch->start();
}
