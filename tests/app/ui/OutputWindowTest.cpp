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
