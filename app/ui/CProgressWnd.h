#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "app/ProgressState.h"

class QLabel;
class QPushButton;

namespace korvo {
class Profile;
}

// A progress bar that draws itself and writes the estimated remaining time across the bar,
// in the highlight-text colour over the filled part and the window-text colour elsewhere.
class TProgressTimeToComplete : public QWidget {
    Q_OBJECT
public:
    TProgressTimeToComplete(const ProgressState& state, bool smooth, QWidget* parent);
    double Fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {220, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ProgressState& m_state;
    bool m_smooth;
    double m_fraction = 0.0;
};

// The progress window: a captioned pop-up with a status text, the bar and a Cancel button
// (Esc too), optionally modal over the application. Its caption is "<title> [<n>%]". It shows
// a ProgressState that a worker steps (Pump refreshes it), or its own state stepped by a loop
// on the window's thread (SetPos, Step, PumpMessages). Its place on the screen is kept in the
// profile ("Settings", "X" and "Y") and restored when it lies on a screen.
class CProgressWnd : public QWidget, public ProgressView {
    Q_OBJECT
public:
    CProgressWnd(QWidget* parent, const QString& title, ProgressState& state, korvo::Profile* profile,
                 bool smooth = true);
    // A window with its own state.
    CProgressWnd(QWidget* parent, const QString& title, korvo::Profile* profile, bool smooth = true);
    ~CProgressWnd() override;

    // Disables the application's other windows until the window is destroyed.
    void BeginModal();
    void Pump() override;

    void SetRange(int lower, int upper, int step);
    int SetPos(int pos);
    int Step();
    void SetText(const QString& text);
    bool Cancelled() const { return m_state.Cancelled(); }
    // Repaints and takes the user's input; Esc cancels when cancelOnEscape.
    void PumpMessages(bool cancelOnEscape = true);

    ProgressState& State() { return m_state; }
    // Saves a picture of the window to `file` at the first refresh once work is under way.
    void SetPicture(const QString& file) { m_picture = file; }
    QString TextShown() const;
    TProgressTimeToComplete* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Build(bool smooth);
    void Refresh();
    void OnCancel();
    void SavePosition();
    void RestorePosition();

    std::unique_ptr<ProgressState> m_ownState;
    ProgressState& m_state;
    korvo::Profile* m_profile;
    QString m_title;
    QLabel* m_text = nullptr;
    TProgressTimeToComplete* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancelOnEscape = true;
    int m_percent = -1;
    QString m_picture;
};
