#include "app/ui/COutputWndowDlg.h"
#include "app/ui/FormKeys.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "app/ui/CMainFrame.h"
#include "app/ui/ScreenPlacement.h"

COutputWndowDlg::COutputWndowDlg(CMainFrame* owner, int maxLines)
    : QDialog(owner), m_maxLines(std::max(maxLines, 1)), m_owner(owner) {
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName("KorvoOutputWindow");

    m_edit = new QPlainTextEdit(this);
    m_edit->setReadOnly(true);
    // Long lines (a conversion's note, a solver's message with its file) wrap at the window's
    // width, within words only where a path or a number has no place to break.
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Appends are never undone; an undo history would keep every line ever shown.
    m_edit->setUndoRedoEnabled(false);

    auto* clear = new QPushButton(tr("Clear"), this);
    connect(clear, &QPushButton::clicked, this, &COutputWndowDlg::OnClear);
    // An empty window has nothing to clear: the button is greyed until text arrives.
    clear->setEnabled(false);
    connect(m_edit, &QPlainTextEdit::textChanged, clear, [this, clear] { clear->setEnabled(!m_edit->document()->isEmpty()); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));

    auto* row = new QHBoxLayout;
    row->addWidget(clear);
    row->addStretch(1);
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit, 1);
    layout->addLayout(row);
    resize(560, 320);

    // Out of the way of the documents: 800 pixels right of and 620 below the frame's corner,
    // kept on the screen.
    if (owner) {
        move(KeptOnScreen(*owner, owner->geometry().topLeft() + QPoint(800, 620), size()));
    }
}

void COutputWndowDlg::AppendText(const std::string& text) {
    int lineFeeds = 0;
    for (char c : text)
        if (c == '\n') ++lineFeeds;
    QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor(m_edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(all);
    m_lineCount += lineFeeds;
    DropOldLines();
    // Keep the end of the text in view.
    m_edit->verticalScrollBar()->setValue(m_edit->verticalScrollBar()->maximum());
}

std::string COutputWndowDlg::DroppedNotice(long long count, int maxLines) {
    return "[" + std::to_string(count) + (count == 1 ? " earlier line was" : " earlier lines were") +
           " dropped: the window keeps the last " + std::to_string(maxLines) + " lines]";
}

void COutputWndowDlg::DropOldLines() {
    QTextDocument* document = m_edit->document();
    const int notice = m_dropped > 0 ? 1 : 0;
    // The empty block after a closing line feed is where the next line starts, not a line.
    const int open = document->lastBlock().text().isEmpty() ? 1 : 0;
    const int excess = document->blockCount() - notice - open - m_maxLines;
    if (excess <= 0) return;
    QTextCursor cursor(document->findBlockByNumber(notice));
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
    m_dropped += excess;
    const QString text = QString::fromStdString(DroppedNotice(m_dropped, m_maxLines));
    QTextCursor first(document->firstBlock());
    if (notice) {
        first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        first.insertText(text);
    } else {
        first.insertText(text + "\n");
    }
    cursor.endEditBlock();
}

void COutputWndowDlg::OnClear() {
    m_edit->clear();
    m_lineCount = 0;
    m_dropped = 0;
}

std::string COutputWndowDlg::Text() const { return m_edit->toPlainText().toStdString(); }

void COutputWndowDlg::done(int result) {
    QDialog::done(result);
    close();   // modeless: OK and Cancel end the window, as its close box does
}

void COutputWndowDlg::keyReleaseEvent(QKeyEvent* event) {
    if (m_owner) {
        if (QWidget* view = m_owner->ActiveView())
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, event->key(), event->modifiers(),
                                                            event->text(), event->isAutoRepeat(),
                                                            static_cast<quint16>(event->count())));
    }
    QDialog::keyReleaseEvent(event);
}
