#include "app/ui/COutputWndowDlg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <string>

#include "conversion/CCheckFixMesh.h"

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

// A window bound to three lines: the oldest go first and its first line counts them; a line
// still open counts as one; "Clear" forgets the count.
TEST(OutputWindow, DroppedLinesAreCountedInTheFirstLine) {
    EnsureWidgetApplication();
    COutputWndowDlg window(nullptr, 3);
    window.AppendText("a\nb\nc\n");
    EXPECT_EQ(window.Text(), "a\nb\nc\n");
    window.AppendText("d\ne\n");
    EXPECT_EQ(window.Text(), "[2 earlier lines were dropped: the window keeps the last 3 lines]\nc\nd\ne\n");
    EXPECT_EQ(window.DroppedLines(), 2);
    EXPECT_EQ(window.LineCount(), 5);
    window.AppendText("f");
    EXPECT_EQ(window.Text(), "[3 earlier lines were dropped: the window keeps the last 3 lines]\nd\ne\nf");
    window.AppendText("g\n");
    EXPECT_EQ(window.Text(), "[3 earlier lines were dropped: the window keeps the last 3 lines]\nd\ne\nfg\n");
    window.OnClear();
    window.AppendText("h\n");
    EXPECT_EQ(window.Text(), "h\n");
    EXPECT_EQ(window.DroppedLines(), 0);
    EXPECT_EQ(COutputWndowDlg::DroppedNotice(1, 3), "[1 earlier line was dropped: the window keeps the last 3 lines]");
}

// The widest line the window lays out, and the width it has for it.
struct Widths {
    qreal widest = 0;
    int room = 0;
};
Widths LaidOut(const COutputWndowDlg& window) {
    Widths w;
    w.room = window.Edit()->viewport()->width();
    for (QTextBlock block = window.Edit()->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int k = 0; layout && k < layout->lineCount(); ++k) w.widest = std::max(w.widest, layout->lineAt(k).naturalTextWidth());
    }
    return w;
}

// A conversion's note and a path without a space are longer than the window is wide: both
// wrap at its width, in its first size and maximised, and read as they were written.
TEST(OutputWindow, LongLinesWrapAtTheWindowsWidth) {
    EnsureWidgetApplication();
    COutputWndowDlg window(nullptr);
    window.show();
    const std::string path = "/data/embryos/2026-03-14/stack" + std::string(300, 'x') + "/MekonSlices/epi.txt";
    const std::string text = "Convert Watershed To Cell2D: " + UnheldModelNote(path) + "\n" + path + "\n";
    window.AppendText(text);
    EXPECT_EQ(window.Text(), text);
    EXPECT_EQ(window.LineCount(), 2);
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "first size");
        if (maximised) window.showMaximized();
        QCoreApplication::processEvents();
        const Widths w = LaidOut(window);
        EXPECT_GT(w.room, 0);
        EXPECT_LE(w.widest, w.room);
        EXPECT_EQ(window.Edit()->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(window.Edit()->document()->firstBlock().layout()->lineCount(), 1);
    }
}

}  // namespace
