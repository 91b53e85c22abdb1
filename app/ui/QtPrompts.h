/*
 * Declares the Qt implementation of korvo::Prompts, so code written against that interface can ask
 * the user something without including Qt. The object's one piece of state is the parent window,
 * which each dialog is opened over. SetParent can change it at any time, and the next prompt uses
 * the new window.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Prompts.h"

// The prompts of the workbench as modal Qt dialogs: message boxes, the text, number and id
// prompts, and the file, folder and colour pickers. Dialogs open over the parent window
// (the main frame once there is one).
class QtPrompts : public korvo::Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    // Default arguments follow the static type of the object, not the override that runs, so the
    // defaults here should agree with those of korvo::Prompts.
    korvo::PromptAnswer Message(const std::string& text, korvo::PromptButtons buttons = korvo::PromptButtons::Ok,
                                korvo::PromptIcon icon = korvo::PromptIcon::None,
                                const std::string& title = {}) override;
    std::optional<std::string> AskText(const std::string& prompt, const std::string& initial = {},
                                       const std::string& title = {}) override;
    std::optional<std::filesystem::path> OpenFile(const std::string& title, const std::filesystem::path& folder,
                                                  const korvo::FileFilter& filter = {}) override;
    // Returns a plain vector rather than an optional, so an empty one means that nothing was
    // chosen.
    std::vector<std::filesystem::path> OpenFiles(const std::string& title, const std::filesystem::path& folder,
                                                 const korvo::FileFilter& filter = {}) override;
    std::optional<std::filesystem::path> SaveFile(const std::string& title, const std::filesystem::path& suggested,
                                                  const korvo::FileFilter& filter = {}) override;
    std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    std::optional<double> AskNumber(const std::string& prompt, double initial, const std::string& title = {}) override;
    std::optional<unsigned> AskId(const std::string& title, unsigned initial) override;
    std::optional<int> ChooseId(const std::string& title, const std::vector<int>& ids) override;
    std::optional<korvo::ValueBoundChoice> AskValueBound(const korvo::ValueBoundChoice& initial, int count) override;
    std::optional<std::uint32_t> ChooseColour(const std::string& title, std::uint32_t initial) override;

private:
    // A QPointer turns null when the widget is destroyed, so a later prompt opens without a parent
    // instead of using a dead window.
    QPointer<QWidget> m_parent;
};
