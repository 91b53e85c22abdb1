/*
 * Turns each table row into a KorvoCommand owned by the document and adds it to the registry.
 */
#include "app/DocumentCommandTable.h"

#include "app/CKorvoDoc.h"

void AddDocumentCommands(CommandRegistry& registry, std::span<const DocumentCommandRow> rows,
                         const std::function<bool(const CommandContext&)>& enabled) {
    for (const DocumentCommandRow& c : rows) {
        KorvoCommand command;
        command.id = c.id;
        command.menuText = c.menuText;
        command.owner = CommandOwner::Document;
        // The lambda keeps its own copy of the member pointer; context.doc must be set when it
        // runs.
        const auto handler = c.handler;
        command.handler = [handler](CommandContext& context) { (context.doc->*handler)(); };
        command.enabled = enabled;
        registry.Add(command);
    }
}
