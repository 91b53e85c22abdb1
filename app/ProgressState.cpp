/*
 * Carries progress from a worker thread to the thread that shows it. The numbers are atomics and
 * the text sits behind a mutex, so they can be read while the work goes on. Percentage, caption
 * and remaining time are worked out from range and position at each call. Run pumps the view on
 * the calling thread until the worker is done, then joins it and passes on its exception.
 */
#include "app/ProgressState.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "app/CKorvoApp.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"

ProgressState::ProgressState() : m_start(std::chrono::steady_clock::now()) {}

void ProgressState::SetRange(int lower, int upper, int step) {
    m_lower = lower;
    m_upper = upper;
    m_step = step;
}

// The position is stored before the limit is checked, and a negative limit turns the check off.
// With a limit of 3, moving to 2 passes and moving to 3 sets the cancel flag.
int ProgressState::SetPos(int pos) {
    const int previous = m_pos.exchange(pos);
    const int at = m_cancelAtPos.load();
    if (at >= 0 && pos >= at) m_cancelled = true;
    return previous;
}

void ProgressState::Step() { SetPos(m_pos.load() + m_step.load()); }

void ProgressState::SetText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_text = text;
}

std::string ProgressState::Text() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_text;
}

int ProgressState::Percent() const {
    const int lower = m_lower.load(), upper = m_upper.load();
    if (lower >= upper) return 0;
    // Not clamped, unlike Fraction: in the range 0 to 200, position 33 gives 16.5 + 0.5 = 17 and
    // position 210 gives 105.
    return static_cast<int>((m_pos.load() - lower) * 100.0 / (upper - lower) + 0.5);
}

double ProgressState::Fraction() const {
    const int lower = m_lower.load(), upper = m_upper.load();
    if (lower >= upper) return 0.0;
    return std::clamp((m_pos.load() - lower) / static_cast<double>(upper - lower), 0.0, 1.0);
}

std::string ProgressState::Caption(const std::string& title) const {
    return korvo::Format("%s [%d%%]", title.c_str(), Percent());
}

std::string ProgressState::RemainingText(double elapsedSeconds) const {
    const double f = Fraction();
    if (!(f > 0.02)) return {};
    // A quarter done after 30 s puts the whole at 120 s, which leaves 90 s.
    return FormatTime(elapsedSeconds / f * (1.0 - f));
}

double ProgressState::ElapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::string ProgressState::FormatTime(double seconds) {
    const int s = static_cast<int>(std::fmod(seconds, 60.0));
    auto plural = [](int n) { return n == 1 ? "" : "s"; };
    if (seconds >= 60.0) {
        const int m = static_cast<int>(seconds / 60.0);
        return korvo::Format("%d minute%s, %d second%s remaining", m, plural(m), s, plural(s));
    }
    if (s > 0) return korvo::Format("%d second%s remaining", s, plural(s));
    return "Less than a second";
}

ProgressSession::ProgressSession(CKorvoApp& app, const std::string& title)
    : m_title(title), m_state(std::make_unique<ProgressState>()) {
    if (app.m_prepareProgress) app.m_prepareProgress(*m_state);
    if (app.m_makeProgressView) m_view = app.m_makeProgressView(title, *m_state);
}

// Members go in reverse order of declaration, so the view is destroyed before the state it was
// made with.
ProgressSession::~ProgressSession() = default;

void ProgressSession::Run(const std::function<void(korvo::Progress&)>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        // The outputs the work writes on its thread are kept apart as the command's are.
        const korvo::OutputsKeptApart apart("\"" + m_title + "\"");
        try {
            work(*m_state);
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after a caught exception too; otherwise the loop below would never end.
        done = true;
    });
    while (!done.load()) {
        if (m_view) m_view->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(m_view ? 15 : 1));
    }
    // Must precede the rethrow: leaving with a joinable thread would terminate the program.
    worker.join();
    if (m_view) m_view->Pump();
    if (failure) std::rethrow_exception(failure);
}
