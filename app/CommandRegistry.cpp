#include "app/CommandRegistry.h"

#include "app/CKorvoApp.h"
#include "platform/Prompts.h"

void CommandRegistry::Add(KorvoCommand command) {
    const auto it = m_index.find(command.id);
    if (it != m_index.end()) {
        m_commands[it->second] = std::move(command);
        return;
    }
    m_index[command.id] = m_commands.size();
    m_commands.push_back(std::move(command));
}

bool CommandRegistry::Bind(int id, std::function<void(CommandContext&)> handler,
                           std::function<bool(const CommandContext&)> enabled,
                           std::function<bool(const CommandContext&)> checked) {
    const auto it = m_index.find(id);
    if (it == m_index.end()) return false;
    KorvoCommand& command = m_commands[it->second];
    command.handler = std::move(handler);
    if (enabled) command.enabled = std::move(enabled);
    if (checked) command.checked = std::move(checked);
    return true;
}

bool CommandRegistry::SetTip(int id, std::string tip) {
    const auto it = m_index.find(id);
    if (it == m_index.end()) return false;
    m_commands[it->second].tip = std::move(tip);
    return true;
}

const KorvoCommand* CommandRegistry::Find(int id) const {
    const auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_commands[it->second];
}

const KorvoCommand* CommandRegistry::FindByText(std::string_view menuText, CommandOwner owner) const {
    for (const KorvoCommand& command : m_commands)
        if (command.owner == owner && command.menuText == menuText) return &command;
    return nullptr;
}

bool CommandRegistry::IsEnabled(int id, const CommandContext& context) const {
    const KorvoCommand* command = Find(id);
    if (!command || !command->IsBuilt()) return false;
    if (command->owner == CommandOwner::Document && !context.doc) return false;
    return command->enabled ? command->enabled(context) : true;
}

bool CommandRegistry::IsChecked(int id, const CommandContext& context) const {
    const KorvoCommand* command = Find(id);
    if (!command || !command->checked) return false;
    return command->checked(context);
}

std::optional<std::string> CommandRegistry::MenuText(int id, const CommandContext& context) const {
    const KorvoCommand* command = Find(id);
    if (!command || !command->text) return std::nullopt;
    return command->text(context);
}

bool CommandRegistry::Execute(int id, CommandContext& context) const {
    const KorvoCommand* command = Find(id);
    if (!command) return false;
    if (!command->IsBuilt()) {
        korvo::Prompts& prompts = context.app ? context.app->Prompts() : korvo::AppPrompts();
        prompts.Inform(command->menuText + ": not available yet" + (command->tip.empty() ? "" : " (" + command->tip + ")"));
        return false;
    }
    if (!IsEnabled(id, context)) return false;
    command->handler(context);
    return true;
}
