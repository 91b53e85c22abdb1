#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QPlainTextEdit;
class QPushButton;
class CMainFrame;

// The modeless "Korvo Output Window": the running text output of the workbench, the lines
// of the simulation's message log among them. The main frame owns the only one and writes to
// it through CMainFrame::WriteOutput and ClearOutput; closing it (its close box, "Clear" aside,
// OK or Cancel) destroys it, and the next write opens a fresh one.
class COutputWndowDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Korvo Output Window";
    // Lines the window holds. A text view keeps layout data for every line it holds, and a
    // long run logs for days: without a bound the window alone would use up the memory. The
    // oldest lines go first, and the window's first line says how many went.
    static constexpr int kMaxLines = 200000;

    // `owner` is the main frame that created the window (may be null in tests); `maxLines`
    // the lines it keeps.
    explicit COutputWndowDlg(CMainFrame* owner, int maxLines = kMaxLines);

    // Appends a text that may hold several lines: each "\n" ends a line, a text without one
    // continues the last line. A "\r" before a "\n" is dropped (the window's own line ends).
    void AppendText(const std::string& text);
    // Empties the window (the "Clear" button).
    void OnClear();

    // The whole text, lines separated by "\n".
    std::string Text() const;
    // Lines appended since the last clear (the "\n" counted).
    int LineCount() const { return m_lineCount; }
    // Lines dropped from the start since the last clear to keep the window within its lines.
    long long DroppedLines() const { return m_dropped; }
    // The first line of a window that dropped `count` lines.
    static std::string DroppedNotice(long long count, int maxLines);

    QPlainTextEdit* Edit() const { return m_edit; }

protected:
    void done(int result) override;
    // Key releases also go to the active view, so the view's keys keep working while the
    // output window has the focus.
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Drops the oldest lines past the bound and keeps the notice of them first.
    void DropOldLines();

    QPlainTextEdit* m_edit = nullptr;
    int m_lineCount = 0;
    int m_maxLines;
    long long m_dropped = 0;
    QPointer<CMainFrame> m_owner;
};
