/*
 * A document subwindow that deletes itself on closing; the optional check can veto a close, and
 * closing() is sent only once the close is accepted.
 */
#include "app/ui/CChildFrame.h"

#include <QCloseEvent>

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kInitialWidth, kInitialHeight);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_closeCheck && !m_closeCheck()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted()) emit closing();
}
