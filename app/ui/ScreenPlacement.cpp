#include "app/ui/ScreenPlacement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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
