#include "app/ui/ScreenPlacement.h"

#include <QRect>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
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

namespace {

// Watches a tool window that is just being shown, for a few seconds: once a window manager
// has framed it, it is placed beside the main window, and whenever it then lies partly off the
// screen (a window manager that places the frame after Qt's move, by the inside's old
// position) it is put back at once. A window the user moves stays where it is put, as long
// as it is wholly on the screen.
class FramePlacement : public QObject {
public:
    FramePlacement(QWidget& tool, QPoint offset) : QObject(&tool), m_tool(&tool), m_offset(offset) {
        tool.installEventFilter(this);
        m_watch.setInterval(kEveryMs);
        connect(&m_watch, &QTimer::timeout, this, [this] {
            Check();
            if (++m_looks >= kLooks) deleteLater();
        });
        m_watch.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A move or a new frame size: looked at once the event has done its work.
        if (watched == m_tool && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            QTimer::singleShot(0, this, [this] { Check(); });
        return false;
    }

private:
    static constexpr int kLooks = 80, kEveryMs = 50;   // four seconds

    void Check() {
        if (!m_tool) return;
        QWidget& tool = *m_tool;
        // Before the frame exists the window's position is that of its inside.
        if (tool.frameGeometry() == tool.geometry()) return;
        const QRect frame = tool.frameGeometry();
        const QWidget* main = tool.parentWidget() ? tool.parentWidget()->window() : nullptr;
        const bool onScreen = !main || KeptOnScreen(*main, frame.topLeft(), frame.size()) == frame.topLeft();
        if (m_framed && onScreen) return;
        m_framed = true;
        PlaceBesideMainWindow(tool, m_offset);
    }

    QPointer<QWidget> m_tool;
    QPoint m_offset;
    QTimer m_watch;
    int m_looks = 0;
    bool m_framed = false;
};

}  // namespace

void PlaceBesideMainWindowOnceFramed(QWidget& tool, QPoint offset) {
    PlaceBesideMainWindow(tool, offset);
    new FramePlacement(tool, offset);
}
