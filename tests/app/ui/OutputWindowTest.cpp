#include "app/ui/COutputWndowDlg.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "tests/app/ui/WidgetApplication.h"

namespace {

TEST(OutputWindow, LinesAppendContinueAndClear) {
    EnsureWidgetApplication();
    COutputWndowDlg window(nullptr);
    EXPECT_EQ(window.windowTitle(), "Korvo Output Window");

    window.AppendText("a\nb\n");
    EXPECT_EQ(window.LineCount(), 2);
    EXPECT_EQ(window.Text(), "a\nb\n");
    window.AppendText("c");   // no line feed: continues as the last line
    window.AppendText("d\r\n");
    EXPECT_EQ(window.Text(), "a\nb\ncd\n");
    EXPECT_EQ(window.LineCount(), 3);
    EXPECT_EQ(window.Edit()->document()->blockCount(), 4);   // three lines and the empty one after

    window.OnClear();
    EXPECT_EQ(window.Text(), "");
    EXPECT_EQ(window.LineCount(), 0);
    window.AppendText("after\n");
    EXPECT_EQ(window.Text(), "after\n");
}

}  // namespace
