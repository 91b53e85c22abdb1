#pragma once

#include <vector>

// One row of a command table: id, menu text, accelerator ("" for none).
struct KorvoCommandRow {
    int id;
    const char* menuText;
    const char* accelerator;
};

// The document's command table in menu order.
const std::vector<KorvoCommandRow>& DocumentCommandRows();
