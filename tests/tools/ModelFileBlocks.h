#pragma once

// Reading what a model or digitisation file holds, as a test looks at it: the lines of one of
// its blocks and the words of a line.

#include <sstream>
#include <string>
#include <vector>

namespace korvoprogram {

// The lines of a file's block that starts with the line `head`, up to the blank line after it;
// none when the file has no such block.
inline std::vector<std::string> Block(const std::string& text, const std::string& head) {
    std::vector<std::string> lines;
    const std::size_t at = text.find(head + "\n");
    if (at == std::string::npos) return lines;
    std::istringstream in(text.substr(at + head.size() + 1));
    for (std::string line; std::getline(in, line) && !line.empty();) lines.push_back(line);
    return lines;
}

// The words of a line (runs without blanks or tabs).
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace korvoprogram
