/*
 * Answers the program's questions without a window. Code that needs an answer asks whatever
 * AppPrompts() returns: the installed object, or else a fallback that prints messages to stderr
 * and declines questions. The scripted kind works from replies queued beforehand: a call first
 * records what was asked, then takes the front of the matching queue, and turns a reply the real
 * prompt could not have given into a cancelled one. Replies must therefore be queued in the order
 * in which the questions sharing a queue will come.
 */
#include "platform/Prompts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/Format.h"

namespace korvo {

// Stands for closing the box without a choice: Cancel if it has that button, else No, else Ok.
// Both implementations of Message() fall back on it.
PromptAnswer DismissAnswer(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
    case PromptButtons::RetryCancel:
        return PromptAnswer::Cancel;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::Ok:
        break;
    }
    return PromptAnswer::Ok;
}

// Together with the four below, makes "cancelled" the answer of a derived class that does not
// supply its own.
std::optional<double> Prompts::AskNumber(const std::string&, double, const std::string&) { return std::nullopt; }

std::optional<unsigned> Prompts::AskId(const std::string&, unsigned) { return std::nullopt; }

std::optional<int> Prompts::ChooseId(const std::string&, const std::vector<int>&) { return std::nullopt; }

std::optional<ValueBoundChoice> Prompts::AskValueBound(const ValueBoundChoice&, int) { return std::nullopt; }

std::optional<std::uint32_t> Prompts::ChooseColour(const std::string&, std::uint32_t) { return std::nullopt; }

namespace {

StandardErrorPrompts& Headless() {
    static StandardErrorPrompts headless;
    return headless;
}

// Not owned: whoever installs an object must keep it alive until it is replaced. Null selects the
// headless fallback.
Prompts* g_appPrompts = nullptr;

// The first queued reply, taken off the queue; `otherwise` when nothing is queued.
template <class T, class U>
T TakeFront(std::deque<T>& queue, U&& otherwise) {
    if (queue.empty()) return T(std::forward<U>(otherwise));
    // Moved out before pop_front(), which destroys the element. In the queues of optionals an
    // element may itself be empty, which scripts a cancelled prompt.
    T first = std::move(queue.front());
    queue.pop_front();
    return first;
}

}  // namespace

Prompts& AppPrompts() { return g_appPrompts ? *g_appPrompts : Headless(); }

void SetAppPrompts(Prompts* prompts) { g_appPrompts = prompts; }

// The old pointer is saved before the new one is set, so scopes nest: when an inner one ends, the
// outer one's prompts are back. They have to end in reverse order of their start.
ScopedAppPrompts::ScopedAppPrompts(Prompts& prompts) : m_previous(g_appPrompts) { g_appPrompts = &prompts; }

ScopedAppPrompts::~ScopedAppPrompts() { g_appPrompts = m_previous; }

PromptAnswer StandardErrorPrompts::Message(const std::string& text, PromptButtons buttons, PromptIcon icon,
                                           const std::string& title) {
    if (icon == PromptIcon::Warning || icon == PromptIcon::Error) ++m_problems;
    if (!title.empty()) std::fprintf(stderr, "%s: ", title.c_str());
    std::fprintf(stderr, "%s", text.c_str());
    // Ends the line just once: text that already ends in a line break gets no second one. The test
    // for empty text comes first because back() needs a character.
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
    return DismissAnswer(buttons);
}

// Nobody is there to answer, so this and the file and folder questions below report a cancelled
// prompt.
std::optional<std::string> StandardErrorPrompts::AskText(const std::string&, const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<std::filesystem::path> StandardErrorPrompts::OpenFile(const std::string&, const std::filesystem::path&,
                                                                    const FileFilter&) {
    return std::nullopt;
}

std::vector<std::filesystem::path> StandardErrorPrompts::OpenFiles(const std::string&, const std::filesystem::path&,
                                                                   const FileFilter&) {
    return {};
}

std::optional<std::filesystem::path> StandardErrorPrompts::SaveFile(const std::string&, const std::filesystem::path&,
                                                                    const FileFilter&) {
    return std::nullopt;
}

std::optional<std::filesystem::path> StandardErrorPrompts::ChooseFolder(const std::string&,
                                                                        const std::filesystem::path&) {
    return std::nullopt;
}

std::vector<std::string> ScriptedPrompts::Messages() const {
    std::vector<std::string> out;
    for (const Asked& a : m_history)
        if (a.kind == Kind::Message) out.push_back(a.text);
    return out;
}

namespace {

bool Offers(PromptButtons buttons, PromptAnswer answer) {
    switch (buttons) {
    case PromptButtons::Ok: return answer == PromptAnswer::Ok;
    case PromptButtons::OkCancel: return answer == PromptAnswer::Ok || answer == PromptAnswer::Cancel;
    case PromptButtons::YesNo: return answer == PromptAnswer::Yes || answer == PromptAnswer::No;
    case PromptButtons::YesNoCancel:
        return answer == PromptAnswer::Yes || answer == PromptAnswer::No || answer == PromptAnswer::Cancel;
    case PromptButtons::RetryCancel: return answer == PromptAnswer::Retry || answer == PromptAnswer::Cancel;
    }
    return false;
}

}  // namespace

// A queued answer that is none of the box's buttons could not have come from it: the box
// counts as closed without a choice.
PromptAnswer ScriptedPrompts::Message(const std::string& text, PromptButtons buttons, PromptIcon icon,
                                      const std::string& title) {
    m_history.push_back({Kind::Message, text, title, buttons, icon});
    // The queued answer is used up even when the box does not offer it: Cancel queued for a
    // yes-or-no box is removed and No returned.
    const PromptAnswer answer = TakeFront(m_answers, DismissAnswer(buttons));
    return Offers(buttons, answer) ? answer : DismissAnswer(buttons);
}

std::optional<std::string> ScriptedPrompts::AskText(const std::string& prompt, const std::string&,
                                                    const std::string& title) {
    // Recorded before the queue is consulted, so a prompt that gets no reply still shows in the
    // history. The proposed text is not kept.
    m_history.push_back({Kind::Text, prompt, title});
    return TakeFront(m_texts, std::nullopt);
}

// One queue serves OpenFile(), SaveFile() and ChooseFolder(), so a path goes to whichever of them
// asks next.
std::optional<std::filesystem::path> ScriptedPrompts::NextPath() {
    return TakeFront(m_paths, std::nullopt);
}

std::optional<std::filesystem::path> ScriptedPrompts::OpenFile(const std::string& title,
                                                               const std::filesystem::path& folder,
                                                               const FileFilter&) {
    m_history.push_back({Kind::OpenFile, title, folder.string()});
    return NextPath();
}

std::vector<std::filesystem::path> ScriptedPrompts::OpenFiles(const std::string& title,
                                                              const std::filesystem::path& folder,
                                                              const FileFilter&) {
    m_history.push_back({Kind::OpenFiles, title, folder.string()});
    // An entry is a whole selection of files, kept apart from the single paths; with nothing
    // queued the result is an empty list, as for a cancelled prompt.
    return TakeFront(m_pathLists, std::vector<std::filesystem::path>{});
}

std::optional<std::filesystem::path> ScriptedPrompts::SaveFile(const std::string& title,
                                                               const std::filesystem::path& suggested,
                                                               const FileFilter&) {
    m_history.push_back({Kind::SaveFile, title, suggested.string()});
    return NextPath();
}

std::optional<std::filesystem::path> ScriptedPrompts::ChooseFolder(const std::string& title,
                                                                   const std::filesystem::path& start) {
    m_history.push_back({Kind::Folder, title, start.string()});
    return NextPath();
}

// Shared by AskNumber(), AskId() and ChooseId(), which then apply their own limits to the number.
std::optional<double> ScriptedPrompts::NextNumber() { return TakeFront(m_numbers, std::nullopt); }

// A queued number the prompt's field would refuse (no finite number) counts as cancelled.
std::optional<double> ScriptedPrompts::AskNumber(const std::string& prompt, double initial, const std::string& title) {
    m_history.push_back({Kind::Number, prompt, title.empty() ? Format("%g", initial) : title});
    const std::optional<double> n = NextNumber();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// A queued number that is not a whole number of 0 or more could not have come from the id
// prompt: it counts as cancelled.
std::optional<unsigned> ScriptedPrompts::AskId(const std::string& title, unsigned initial) {
    m_history.push_back({Kind::Id, title, Format("%u", initial)});
    const std::optional<double> n = NextNumber();
    // The range is checked before the cast, since converting a double that does not fit into an
    // unsigned is undefined. 4294967295 passes, 2.5 fails at floor(), and so does NaN, which
    // compares unequal to everything.
    if (!n || *n < 0 || *n > 4294967295.0 || std::floor(*n) != *n) return std::nullopt;
    return static_cast<unsigned>(*n);
}

// Only an offered id can be chosen; anything else counts as cancelled.
std::optional<int> ScriptedPrompts::ChooseId(const std::string& title, const std::vector<int>& ids) {
    m_history.push_back({Kind::IdChoice, title, ids.empty() ? std::string() : Format("%d", ids.front())});
    const std::optional<double> n = NextNumber();
    if (!n) return std::nullopt;
    // The ids are turned into doubles, not the number into an int, so 2.5 cannot match id 2; a
    // double holds a 32-bit int exactly.
    const auto found = std::find_if(ids.begin(), ids.end(), [&](int id) { return double(id) == *n; });
    if (found == ids.end()) return std::nullopt;
    return *found;
}

// A queued choice the prompt could not give (no finite value, a bound other than "Minimum"
// or "Maximum", an index it does not offer) counts as cancelled.
std::optional<ValueBoundChoice> ScriptedPrompts::AskValueBound(const ValueBoundChoice& initial, int count) {
    m_history.push_back({Kind::ValueBound, Format("%g", initial.m_value), Format("%d", count)});
    const std::optional<ValueBoundChoice> choice = TakeFront(m_choices, std::nullopt);
    if (!choice || !std::isfinite(choice->m_value) || (choice->m_which != 0 && choice->m_which != 1)) return std::nullopt;
    // With a count of 3 the indices 0 to 2 pass; with a count of 0 or less, index 0 alone still
    // passes.
    if (choice->m_index < 0 || choice->m_index >= std::max(count, 1)) return std::nullopt;
    return choice;
}

// A queued colour beyond 0x00FFFFFF names no colour the chooser shows: cancelled.
std::optional<std::uint32_t> ScriptedPrompts::ChooseColour(const std::string& title, std::uint32_t initial) {
    // At least six hexadecimal digits, padded with zeros: 255 is recorded as "0000FF".
    m_history.push_back({Kind::Colour, title, Format("%06X", initial)});
    const std::optional<std::uint32_t> colour = TakeFront(m_colours, std::nullopt);
    if (!colour || *colour > 0xFFFFFFu) return std::nullopt;
    return colour;
}

}  // namespace korvo
