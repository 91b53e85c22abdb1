#pragma once

#include <QMdiSubWindow>
#include <functional>

// The frame of every document window in the main frame's MDI area. A new one asks for
// 912 x 632 pixels; the start-up shows the active one maximised.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 912;
    static constexpr int kInitialHeight = 632;

    explicit CChildFrame(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kInitialWidth, kInitialHeight}; }

    // Asked before the window closes; false keeps it open (unsaved work the user keeps).
    void SetCloseCheck(std::function<bool()> check) { m_closeCheck = std::move(check); }

signals:
    // The user closes the window (its document goes with it).
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> m_closeCheck;
};
