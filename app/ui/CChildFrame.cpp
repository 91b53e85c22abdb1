#include "app/ui/CChildFrame.h"

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kInitialWidth, kInitialHeight);
}
