#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Message boxes, questions, text prompts and file pickers go through this interface, so
// that application logic never talks to a window system. The Qt implementation lives with
// the windows; ScriptedPrompts answers from a queue and records what was asked (tests,
// batch runs).
namespace korvo {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

// The answer a prompt gives when the user closes it without choosing (Escape, the
// window's close box): Cancel where there is a Cancel button, otherwise No for yes/no,
// otherwise Ok.
PromptAnswer DismissAnswer(PromptButtons buttons);

// A file-picker filter in Qt's notation, e.g. "Digitisation files (*.O);;All files (*)".
using FileFilter = std::string;

// The answer of the value prompt that also asks for a bound and a data index.
struct ValueBoundChoice {
    double m_value = 0.0;
    int m_which = 0;   // 0 "Minimum", 1 "Maximum"
    int m_index = 0;   // data index, 0 .. count - 1
    bool operator==(const ValueBoundChoice&) const = default;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with the given buttons; returns the button chosen.
    virtual PromptAnswer Message(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                                 PromptIcon icon = PromptIcon::None, const std::string& title = {}) = 0;
    // One line of text; nullopt when cancelled.
    virtual std::optional<std::string> AskText(const std::string& prompt, const std::string& initial = {},
                                               const std::string& title = {}) = 0;
    // An existing file to open; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> OpenFile(const std::string& title,
                                                          const std::filesystem::path& folder,
                                                          const FileFilter& filter = {}) = 0;
    // Several existing files (multi-selection); empty when cancelled.
    virtual std::vector<std::filesystem::path> OpenFiles(const std::string& title,
                                                         const std::filesystem::path& folder,
                                                         const FileFilter& filter = {}) = 0;
    // A file name to save under, which may not exist yet; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> SaveFile(const std::string& title,
                                                          const std::filesystem::path& suggested,
                                                          const FileFilter& filter = {}) = 0;
    // An existing folder; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                              const std::filesystem::path& start) = 0;

    // The small modal prompts of the commands. The defaults here dismiss (nullopt): an
    // implementation without windows has nobody to ask.
    // A real number under a prompt text, starting from `initial`.
    virtual std::optional<double> AskNumber(const std::string& prompt, double initial, const std::string& title = {});
    // A whole number of 0 or more (an id) under a window title.
    virtual std::optional<unsigned> AskId(const std::string& title, unsigned initial);
    // One of the offered ids; the first is shown first. Nothing to offer dismisses.
    virtual std::optional<int> ChooseId(const std::string& title, const std::vector<int>& ids);
    // A value, "Minimum" or "Maximum", and a data index out of 0 .. count - 1 (an initial
    // index outside that range is shown as 0).
    virtual std::optional<ValueBoundChoice> AskValueBound(const ValueBoundChoice& initial, int count);
    // A colour as 0x00BBGGRR (red in the low byte).
    virtual std::optional<std::uint32_t> ChooseColour(const std::string& title, std::uint32_t initial);

    // Shorthands for the common message boxes.
    void Inform(const std::string& text) { Message(text, PromptButtons::Ok, PromptIcon::Information); }
    void Warn(const std::string& text) { Message(text, PromptButtons::Ok, PromptIcon::Warning); }
    void Error(const std::string& text) { Message(text, PromptButtons::Ok, PromptIcon::Error); }
    // Yes, No or Cancel.
    PromptAnswer Question(const std::string& text) {
        return Message(text, PromptButtons::YesNoCancel, PromptIcon::Question);
    }
    // True only for Yes.
    bool AskYesNo(const std::string& text) {
        return Message(text, PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes;
    }
};

// The prompts used where no owner passed its own: the application installs its window
// prompts at start-up. Until then (and in headless programs) messages go to standard
// error and every question is dismissed (see DismissAnswer; pickers and text prompts are
// cancelled). The pointer is borrowed; passing nullptr restores the headless default.
Prompts& AppPrompts();
void SetAppPrompts(Prompts* prompts);

// Without a window system: every message goes to standard error as it comes, every
// question is dismissed (DismissAnswer) and every picker or text prompt cancelled. The
// prompts of headless programs, and of the workbench when nobody is there to answer.
class StandardErrorPrompts : public Prompts {
public:
    PromptAnswer Message(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                         PromptIcon icon = PromptIcon::None, const std::string& title = {}) override;
    std::optional<std::string> AskText(const std::string& prompt, const std::string& initial = {},
                                       const std::string& title = {}) override;
    std::optional<std::filesystem::path> OpenFile(const std::string& title, const std::filesystem::path& folder,
                                                  const FileFilter& filter = {}) override;
    std::vector<std::filesystem::path> OpenFiles(const std::string& title, const std::filesystem::path& folder,
                                                 const FileFilter& filter = {}) override;
    std::optional<std::filesystem::path> SaveFile(const std::string& title, const std::filesystem::path& suggested,
                                                  const FileFilter& filter = {}) override;
    std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    // Warnings and errors told so far.
    int Problems() const { return m_problems; }

private:
    int m_problems = 0;
};

// Answers from queues filled in advance and records every prompt. A prompt with no
// queued answer of its kind is dismissed (DismissAnswer, or cancelled); so is one whose
// queued answer it could not have given to a user (a button it does not show, a number its
// field refuses, an id or index it does not offer), the answer used up.
class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Message, Text, OpenFile, OpenFiles, SaveFile, Folder, Number, Id, IdChoice, ValueBound, Colour };
    struct Asked {
        Kind kind = Kind::Message;
        std::string text;        // message text, text prompt, or picker title
        std::string title;       // message title; picker folder or suggested path
        PromptButtons buttons = PromptButtons::Ok;
        PromptIcon icon = PromptIcon::None;
    };

    void QueueAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
    void QueueText(std::optional<std::string> text) { m_texts.push_back(std::move(text)); }
    // One queue serves OpenFile, SaveFile and ChooseFolder in the order they are asked.
    void QueuePath(std::optional<std::filesystem::path> path) { m_paths.push_back(std::move(path)); }
    void QueuePaths(std::vector<std::filesystem::path> paths) { m_pathLists.push_back(std::move(paths)); }
    // One queue serves AskNumber, AskId and ChooseId (whole numbers for the last two).
    void QueueNumber(std::optional<double> number) { m_numbers.push_back(number); }
    void QueueValueBound(std::optional<ValueBoundChoice> choice) { m_choices.push_back(choice); }
    void QueueColour(std::optional<std::uint32_t> colour) { m_colours.push_back(colour); }

    const std::vector<Asked>& History() const { return m_history; }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> Messages() const;
    void ClearHistory() { m_history.clear(); }

    PromptAnswer Message(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                         PromptIcon icon = PromptIcon::None, const std::string& title = {}) override;
    std::optional<std::string> AskText(const std::string& prompt, const std::string& initial = {},
                                       const std::string& title = {}) override;
    std::optional<std::filesystem::path> OpenFile(const std::string& title, const std::filesystem::path& folder,
                                                  const FileFilter& filter = {}) override;
    std::vector<std::filesystem::path> OpenFiles(const std::string& title, const std::filesystem::path& folder,
                                                 const FileFilter& filter = {}) override;
    std::optional<std::filesystem::path> SaveFile(const std::string& title, const std::filesystem::path& suggested,
                                                  const FileFilter& filter = {}) override;
    std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    std::optional<double> AskNumber(const std::string& prompt, double initial, const std::string& title = {}) override;
    std::optional<unsigned> AskId(const std::string& title, unsigned initial) override;
    std::optional<int> ChooseId(const std::string& title, const std::vector<int>& ids) override;
    std::optional<ValueBoundChoice> AskValueBound(const ValueBoundChoice& initial, int count) override;
    std::optional<std::uint32_t> ChooseColour(const std::string& title, std::uint32_t initial) override;

private:
    std::optional<std::filesystem::path> NextPath();
    std::optional<double> NextNumber();

    std::deque<PromptAnswer> m_answers;
    std::deque<std::optional<std::string>> m_texts;
    std::deque<std::optional<std::filesystem::path>> m_paths;
    std::deque<std::vector<std::filesystem::path>> m_pathLists;
    std::deque<std::optional<double>> m_numbers;
    std::deque<std::optional<ValueBoundChoice>> m_choices;
    std::deque<std::optional<std::uint32_t>> m_colours;
    std::vector<Asked> m_history;
};

// Installs prompts as the application's for the lifetime of the guard and restores the
// previous ones afterwards.
class ScopedAppPrompts {
public:
    explicit ScopedAppPrompts(Prompts& prompts);
    ~ScopedAppPrompts();
    ScopedAppPrompts(const ScopedAppPrompts&) = delete;
    ScopedAppPrompts& operator=(const ScopedAppPrompts&) = delete;

private:
    Prompts* m_previous;
};

}  // namespace korvo
