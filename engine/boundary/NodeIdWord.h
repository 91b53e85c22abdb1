#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/ModelFileInput.h"
#include "engine/model/MessageLog.h"

// A node id word of a condition record. Its leading digits (with a sign) are the id, and a word
// with none is id 0, which names no node: the condition then says so as for any missing node,
// and the rest of the file still loads. Anything else in the word is reported here, naming the
// file, the record's line and the word, so that a typing slip is not taken silently.
inline int NodeIdFromWord(std::string_view word, const ModelFileInput& in, int line, const std::string& condition)
{
    std::int64_t id = 0;
    const std::size_t used = ParseIntPrefix(word, id);
    const bool inRange = used > 0 && id >= INT32_MIN && id <= INT32_MAX;
    if (!inRange) id = 0;
    if (!inRange || used != word.size()) {
        MessageLog::Instance()->Write("WARNING " + in.FileName() + ": line " + std::to_string(line) + ": the node word '" +
                                      std::string(word) + "' of the condition " + condition + " is read as node id " +
                                      std::to_string(id) + "\n");
    }
    return static_cast<int>(id);
}

// A node id that stands as a word of its own right after the record's type word (the first
// end of a chain, the main node of an edge force): read as NodeIdFromWord when the word is on
// the record's line. A record that ends before it is refused naming `what`, as the next line's
// words belong to the next record.
inline bool ReadNodeIdOnLine(ModelFileInput& in, int& id, const char* what, const std::string& condition)
{
    bool onLine = false;
    in.PeekWords([&](std::string_view, bool sameLine) {
        onLine = sameLine;
        return false;
    });
    if (!onLine) return in.ReadInt(id, what);
    std::string word;
    if (!in.ReadWord(word, what)) return false;
    id = NodeIdFromWord(word, in, in.LineNumber(), condition);
    return true;
}
