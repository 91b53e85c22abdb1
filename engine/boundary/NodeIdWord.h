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
