#pragma once

#include <functional>
#include <span>

#include "app/CommandRegistry.h"

// One row of a table of document commands: its id, its menu text and the document's handler.
struct DocumentCommandRow {
    int id;
    const char* menuText;
    void (CKorvoDoc::*handler)();
};

// Adds every row of `rows` to the registry as a document command, in table order, each enabled
// by the one rule `enabled`.
void AddDocumentCommands(CommandRegistry& registry, std::span<const DocumentCommandRow> rows,
                         const std::function<bool(const CommandContext&)>& enabled);
