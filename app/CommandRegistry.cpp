/*
 * Keeps commands in a vector, in the order they were added, beside a map from id to position, so
 * lookups by id avoid a scan while menus can walk the list. Execute is where the parts meet: it
 * finds the command, reports one that has no handler, applies the enable rule, then runs the
 * handler. It measures the largest node and element ids of the active model on both sides of that
 * run, and warns through the document's prompts when the command pushed them past what a model
 * file holds.
 */
#include "app/CommandRegistry.h"

#include <algorithm>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "digitizing/CImageEntry.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"
#include "platform/Prompts.h"

namespace {

// The largest node and element ids of the active document's model (-1 when it has none).
struct LargestIds {
    long long node = -1, element = -1;
};

// The document pointer is looked up among the open ones before it is dereferenced, because this
// also runs after a handler, which may have closed the document.
const CMekonData* ActiveModel(const CommandContext& context) {
    if (!context.app || !context.doc) return nullptr;
    const auto& open = context.app->Documents();
    if (std::find(open.begin(), open.end(), context.doc) == open.end()) return nullptr;
    const CImageEntry* entry = context.doc->GetCurrentEntry();
    return entry ? entry->m_pModel.get() : nullptr;
}

LargestIds Largest(const CMekonData* model) {
    LargestIds ids;
    if (!model) return ids;
    // Takes the last key as the largest id, which relies on the container being ordered by id.
    if (!model->m_Nodes.empty()) ids.node = model->m_Nodes.rbegin()->first;
    if (!model->m_Elements.empty()) ids.element = model->m_Elements.rbegin()->first;
    return ids;
}

// New objects take the largest id plus one: past the ids a model file can hold, an element
// id stands for the outside in every edge record, and the save refuses the model. Said at the
// command that made them, not first at the save.
void SayIdsBeyondTheFile(const CommandContext& context, const std::string& command, LargestIds before) {
    const CMekonData* model = ActiveModel(context);
    if (!model) return;
    const LargestIds after = Largest(model);
    const long long lastElement = static_cast<long long>(Cell2D::kNoCell) - 1;
    const long long lastNode = ModelFileReader::kMaxRecordId;
    std::string what;
    // Reports a crossing, not a state: a model that was past the limit before the command gives no
    // further warning. When both kinds cross at once, the element message wins.
    if (after.element > lastElement && before.element <= lastElement)
        what = korvo::Format("element ids up to %lld (a model file holds element ids below %lld, which stands for the "
                             "outside)",
                             after.element, lastElement + 1);
    else if (after.node > lastNode && before.node <= lastNode)
        what = korvo::Format("node ids up to %lld (a model file holds node ids of 0 to %lld)", after.node, lastNode);
    if (what.empty()) return;
    context.doc->Prompts().Warn(command + ": the model's largest ids left no room, and the new objects took " + what +
                                ". The model cannot be saved as it is: open the file again, or free ids by deleting "
                                "the objects of the largest ids first.");
}

}  // namespace

void CommandRegistry::Add(KorvoCommand command) {
    const auto it = m_index.find(command.id);
    if (it != m_index.end()) {
        // Overwrites the whole record, including a handler bound earlier, but keeps its position,
        // so the index stays valid.
        m_commands[it->second] = std::move(command);
        return;
    }
    // The size before the push is the new position: with three commands stored, the fourth gets 3.
    // The id must be read before the command is moved from.
    m_index[command.id] = m_commands.size();
    m_commands.push_back(std::move(command));
}

bool CommandRegistry::Bind(int id, std::function<void(CommandContext&)> handler,
                           std::function<bool(const CommandContext&)> enabled,
                           std::function<bool(const CommandContext&)> checked) {
    const auto it = m_index.find(id);
    if (it == m_index.end()) return false;
    KorvoCommand& command = m_commands[it->second];
    // Assigned even when empty, which makes the command unbuilt again, whereas empty rules below
    // leave the registered ones in place.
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

// The pointer refers into the vector, so adding a new command can invalidate it.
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
    // Tested before the command's own rule, so a document command's rule can count on a non-null
    // document.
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
    // Must come before the enable check, which also refuses unbuilt commands but without a
    // message.
    if (!command->IsBuilt()) {
        korvo::Prompts& prompts = context.app ? context.app->Prompts() : korvo::AppPrompts();
        prompts.Inform(command->menuText + ": not available yet" + (command->tip.empty() ? "" : " (" + command->tip + ")"));
        return false;
    }
    if (!IsEnabled(id, context)) return false;
    // Copied out as plain numbers, since the handler may change or delete the model. Without a
    // model both are -1.
    const LargestIds before = Largest(ActiveModel(context));
    {
        // No two files the command writes end in one: a write whose name leads to a file another
        // of its names was written to (a link at one output's name to another) is refused.
        const korvo::OutputsKeptApart apart("the command " + command->menuText);
        command->handler(context);
    }
    SayIdsBeyondTheFile(context, command->menuText, before);
    return true;
}
