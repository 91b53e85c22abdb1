/*
 * Checks that a CChildFrame shown inside a QMdiArea takes the size it asks for.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>

#include "app/ui/CChildFrame.h"
#include "tests/app/ui/WidgetApplication.h"

TEST(ChildFrame, ANewDocumentWindowAsksFor912By632) {
    EnsureWidgetApplication();
    QMdiArea area;
    area.resize(1400, 1000);
    auto* child = new CChildFrame;
    child->setWidget(new QLabel("document"));
    // The area becomes the parent and deletes the frame with itself.
    area.addSubWindow(child);
    child->show();
    EXPECT_EQ(child->size(), QSize(912, 632));
    EXPECT_EQ(child->sizeHint(), QSize(912, 632));
}
