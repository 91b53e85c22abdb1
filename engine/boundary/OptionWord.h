#pragma once

#include <string>
#include <string_view>

#include "engine/io/ModelFileInput.h"

// The next word of a condition record whose options may stand on its own line or on the lines
// after it (line breaks play no part in them), without taking it. The word "CONT" where the
// record's line ends in it is taken and passed over. `onRecordLine` tells whether the word
// stands on the record's line, or on the line a "CONT" carried it to: there a word that is no
// option can only be a mistyped one, while on a later line it begins the next record. Empty at
// the end of the file.
inline std::string PeekOptionWord(ModelFileInput& in, bool& onRecordLine)
{
    bool continued = false;
    for (;;) {
        std::string word;
        bool sameLine = false;
        in.PeekWords([&](std::string_view next, bool same) {
            word = next;
            sameLine = same;
            return false;
        });
        onRecordLine = sameLine || continued;
        if (word != "CONT" || !onRecordLine) return word;
        in.ReadWord(word, "CONT");
        continued = true;
    }
}
