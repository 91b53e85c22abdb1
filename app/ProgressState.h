#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Progress.h"

class CKorvoApp;

// The state a progress window shows: range, position, status text, the start time and the
// user's Cancel. A worker thread steps it while the window's thread reads it.
class ProgressState : public korvo::Progress {
public:
    ProgressState();

    void SetRange(int lower, int upper, int step) override;
    void Step() override;
    void SetText(const std::string& text) override;
    bool Cancelled() const override { return m_cancelled.load(); }

    // Returns the previous position.
    int SetPos(int pos);
    void Cancel() { m_cancelled = true; }
    // Tests: the state cancels itself once the position reaches `pos` (-1: never).
    void CancelAtPos(int pos) { m_cancelAtPos = pos; }

    int Lower() const { return m_lower.load(); }
    int Upper() const { return m_upper.load(); }
    int Pos() const { return m_pos.load(); }
    std::string Text() const;
    // trunc((pos - lower) * 100 / (upper - lower) + 0.5); 0 for an empty range.
    int Percent() const;
    // The done fraction (pos - lower) / (upper - lower), 0 for an empty range.
    double Fraction() const;
    // "<title> [<percent>%]".
    std::string Caption(const std::string& title) const;
    // The estimated remaining time after `elapsedSeconds`, "" until more than 2 % is done.
    std::string RemainingText(double elapsedSeconds) const;
    double ElapsedSeconds() const;

    // "Less than a second", "%d second%s remaining", "%d minute%s, %d second%s remaining".
    static std::string FormatTime(double seconds);

private:
    std::atomic<int> m_lower{0}, m_upper{100}, m_step{1}, m_pos{0}, m_cancelAtPos{-1};
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_textMutex;
    std::string m_text;
    std::chrono::steady_clock::time_point m_start;
};

// A window that shows a progress state; the window layer makes them.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Lets the window repaint and take the user's Cancel; called often while work runs.
    virtual void Pump() = 0;
};

// One long piece of work of a command under a progress window: the window (when the window
// layer provides one) shows the state; Run does the work on a worker thread and returns when
// it is done, pumping the window meanwhile. Without a window the work still runs on a worker.
class ProgressSession {
public:
    ProgressSession(CKorvoApp& app, const std::string& title);
    ~ProgressSession();
    ProgressState& State() { return *m_state; }
    void Run(const std::function<void(korvo::Progress&)>& work);

private:
    std::string m_title;
    std::unique_ptr<ProgressState> m_state;
    std::unique_ptr<ProgressView> m_view;
};
