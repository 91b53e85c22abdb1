#pragma once

#include <string>
#include <vector>

namespace korvo {

// What a long loop reports to and asks of whoever shows its progress: the range of its
// steps, one step done, a status text, and whether the user has asked it to stop. A loop
// may run off the window's thread: implementations are safe to call from one worker while
// the window reads them.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void SetRange(int lower, int upper, int step) = 0;
    virtual void Step() = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual bool Cancelled() const = 0;
};

// A progress for tests: records what the loop reported and cancels once a given number of
// steps is done.
class ScriptedProgress : public Progress {
public:
    explicit ScriptedProgress(int cancelAfterSteps = -1) : m_cancelAfter(cancelAfterSteps) {}
    void SetRange(int lower, int upper, int step) override {
        m_lower = lower;
        m_upper = upper;
        m_step = step;
    }
    void Step() override {
        ++m_steps;
        if (m_cancelAfter >= 0 && m_steps >= m_cancelAfter) m_cancelled = true;
    }
    void SetText(const std::string& text) override { m_texts.push_back(text); }
    bool Cancelled() const override { return m_cancelled; }

    int Steps() const { return m_steps; }
    const std::vector<std::string>& Texts() const { return m_texts; }
    int m_lower = 0, m_upper = 0, m_step = 0;

private:
    int m_cancelAfter;
    int m_steps = 0;
    bool m_cancelled = false;
    std::vector<std::string> m_texts;
};

}  // namespace korvo
