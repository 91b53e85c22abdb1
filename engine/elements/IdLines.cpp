/*
 * Reads and writes id lists that may run over several lines of the model file. Reading takes one
 * line per pass and goes on only while that line held the word CONT; writing puts in the same
 * word, so its output can be read back.
 */
#include "engine/elements/IdLines.h"

#include <cstdint>
#include <string_view>

#include "engine/io/ModelFileInput.h"

namespace {
constexpr std::size_t kIdsPerLine = 20;
}

bool ReadContinuedIds(ModelFileInput& in, std::vector<int>& ids, const std::string& what)
{
    bool more = true;
    while (more && !in.Failed()) {
        more = false;
        const std::string_view rest = in.RestOfLine();
        const int line = in.LineNumber();
        std::size_t pos = 0;
        while (pos < rest.size()) {
            while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\t' || rest[pos] == '\r')) ++pos;
            std::size_t end = pos;
            while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\r') ++end;
            if (end == pos) break;
            const std::string_view word = rest.substr(pos, end - pos);
            pos = end;
            // CONT only sets the flag, so ids that follow it on the same line are still taken.
            if (word == "CONT") {
                more = true;
                continue;
            }
            std::int64_t value = 0;
            if (ParseIntPrefix(word, value) != word.size() || value < 0 || value > INT32_MAX) {
                in.FailAt(line, "expected " + what + ", found '" + std::string(word) + "'");
                return false;
            }
            ids.push_back(static_cast<int>(value));
        }
    }
    return !in.Failed();
}

void WriteContinuedIds(std::ostream& out, const std::vector<int>& ids)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // With 41 ids the break comes before index 20 and index 40. Exactly 20 ids end without
        // CONT, which would make the reader take in the line after the list.
        if (i > 0 && i % kIdsPerLine == 0) out << "  CONT\n\t\t\t";
        out << '\t' << static_cast<unsigned>(ids[i]);
    }
}
