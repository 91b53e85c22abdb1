/*
 * Puts each prompt on screen as a blocking dialog and turns its result into standard C++ types, so
 * callers see no Qt types. Text goes in through the Q helpers, and chosen paths come back through
 * PathOf. Cancelling is reported as an empty optional, by OpenFiles as an empty list, and by
 * Message as one of its answers. Nothing is kept between calls except the parent window.
 */
#include "app/ui/QtPrompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "app/ui/DoublePromptFancyForm.h"
#include "app/ui/DoublePromptForm.h"
#include "app/ui/IDPromptForm.h"
#include "app/ui/IDSelectForm.h"
#include "platform/PathUtil.h"

using korvo::PromptAnswer;
using korvo::PromptButtons;
using korvo::PromptIcon;

namespace {

// Passes the length explicitly, so text containing a zero byte is not cut short there. The bytes
// are taken as UTF-8.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString Q(const std::filesystem::path& path) { return Q(path.string()); }
// A chosen path, made absolute here, once: the program moves its current folder to each file
// it opens, so a relative name would later name another file.
std::filesystem::path PathOf(const QString& text) {
    return std::filesystem::path(korvo::AbsolutePath(text.toStdString()));
}
// An empty title would leave the window without a useful caption, so the program's name stands in.
QString TitleOr(const std::string& title) { return title.empty() ? QStringLiteral("Korvo") : Q(title); }

}  // namespace

// Builds the box from the two enums, runs it, then maps the clicked Qt button back to a
// PromptAnswer. A button added to the first mapping also needs a case in the last switch, or it
// would be answered as a dismissal.
PromptAnswer QtPrompts::Message(const std::string& text, PromptButtons buttons, PromptIcon icon,
                                const std::string& title) {
    QMessageBox box(m_parent);
    box.setWindowTitle(TitleOr(title));
    box.setText(Q(text));
    switch (icon) {
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::None: break;
    }
    // Starting from Ok means the box has a button to close it even if the value matches none of
    // the cases.
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    switch (buttons) {
    case PromptButtons::Ok: shown = QMessageBox::Ok; break;
    case PromptButtons::OkCancel: shown = QMessageBox::Ok | QMessageBox::Cancel; break;
    case PromptButtons::YesNo: shown = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case PromptButtons::RetryCancel: shown = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(shown);
    box.exec();
    // Without a clicked button standardButton gives NoButton, which falls to the default;
    // DismissAnswer then picks the answer from the set of buttons that was offered.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Retry: return PromptAnswer::Retry;
    default: return korvo::DismissAnswer(buttons);
    }
}

std::optional<std::string> QtPrompts::AskText(const std::string& prompt, const std::string& initial,
                                              const std::string& title) {
    // The flag tells a cancelled prompt from an empty line that was accepted: the first gives
    // nullopt, the second an empty string.
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, TitleOr(title), Q(prompt), QLineEdit::Normal, Q(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<std::filesystem::path> QtPrompts::OpenFile(const std::string& title, const std::filesystem::path& folder,
                                                         const korvo::FileFilter& filter) {
    const QString chosen = QFileDialog::getOpenFileName(m_parent, TitleOr(title), Q(folder), Q(filter));
    // Qt returns an empty string when the picker is cancelled. The test must come before PathOf,
    // which would otherwise be asked to make an absolute path out of nothing.
    if (chosen.isEmpty()) return std::nullopt;
    return PathOf(chosen);
}

std::vector<std::filesystem::path> QtPrompts::OpenFiles(const std::string& title, const std::filesystem::path& folder,
                                                        const korvo::FileFilter& filter) {
    std::vector<std::filesystem::path> paths;
    // Cancelling yields an empty list, so the loop does not run and the caller gets an empty
    // vector. There is no optional to test here.
    for (const QString& chosen : QFileDialog::getOpenFileNames(m_parent, TitleOr(title), Q(folder), Q(filter)))
        paths.push_back(PathOf(chosen));
    return paths;
}

std::optional<std::filesystem::path> QtPrompts::SaveFile(const std::string& title,
                                                         const std::filesystem::path& suggested,
                                                         const korvo::FileFilter& filter) {
    // The suggestion may hold a file name as well as a folder; Qt opens the folder and fills in
    // the name. Qt's picker also asks before an existing file is chosen, as no option turns that
    // off.
    const QString chosen = QFileDialog::getSaveFileName(m_parent, TitleOr(title), Q(suggested), Q(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return PathOf(chosen);
}

std::optional<std::filesystem::path> QtPrompts::ChooseFolder(const std::string& title,
                                                             const std::filesystem::path& start) {
    const QString chosen = QFileDialog::getExistingDirectory(m_parent, TitleOr(title), Q(start));
    if (chosen.isEmpty()) return std::nullopt;
    return PathOf(chosen);
}

std::optional<double> QtPrompts::AskNumber(const std::string& prompt, double initial, const std::string& title) {
    // The form lives on the stack, so its value has to be taken before the function returns. The
    // id and value bound prompts below work the same way.
    DoublePromptForm form(prompt, initial, title, m_parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Value();
}

std::optional<unsigned> QtPrompts::AskId(const std::string& title, unsigned initial) {
    IDPromptForm form(title, initial, m_parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Id();
}

std::optional<int> QtPrompts::ChooseId(const std::string& title, const std::vector<int>& ids) {
    // With nothing to choose from, no form is shown. The caller therefore gets nullopt both for an
    // empty list and for a cancelled choice.
    if (ids.empty()) return std::nullopt;
    IDSelectForm form(title, ids, m_parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Selected();
}

std::optional<korvo::ValueBoundChoice> QtPrompts::AskValueBound(const korvo::ValueBoundChoice& initial, int count) {
    DoublePromptFancyForm form(initial, count, m_parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Choice();
}

std::optional<std::uint32_t> QtPrompts::ChooseColour(const std::string& title, std::uint32_t initial) {
    // Colours are packed with red in the lowest byte, then green, then blue. For example
    // 0x0000FF80 opens the picker at red 128, green 255, blue 0. The top byte is ignored on the
    // way in and is zero in the result.
    const QColor start(static_cast<int>(initial & 0xFF), static_cast<int>((initial >> 8) & 0xFF),
                       static_cast<int>((initial >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(start, m_parent, TitleOr(title));
    // An invalid colour is how Qt reports a cancelled picker; black is a valid choice and passes
    // this test.
    if (!chosen.isValid()) return std::nullopt;
    return static_cast<std::uint32_t>(chosen.red()) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
           (static_cast<std::uint32_t>(chosen.blue()) << 16);
}
