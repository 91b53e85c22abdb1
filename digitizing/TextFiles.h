#pragma once

#include <string>
#include <string_view>

#include "platform/ReplaceFile.h"

// Text files of the digitizing data: written whole to a fresh file beside the target and
// renamed over it, so a failed write never costs the old file; read word by word.
namespace korvo {

// Writes data to a temporary file beside path and renames it over path (platform/ReplaceFile.h:
// a link is written through, a name that is not a regular file refused); a missing last folder
// level is created. False (nothing left behind, errno the cause or 0) on any failure, also for an
// empty path.
bool WriteFileAtomically(const std::string& path, const std::string& data);

// The message for a failed write of path: "Cannot open output file: <path> (<cause>)" when the
// file could not be made, "Cannot write output file: <path> (<cause>)" when it was made but not
// filled (a full disk), or the refusal of a name that is not a regular file.
std::string OutputFileMessage(const std::string& path, const WriteFileResult& result);

// The whole file; false when it cannot be opened, is no regular file (a named pipe, a folder:
// platform/InputFile.h), is larger than any text file the program writes, or there is not the
// memory to hold it, with `why` (when given) naming the path and the cause. `kind` names the
// file in the refusal of its size: "digitisation file".
bool ReadWholeFile(const std::string& path, std::string& data, std::string* why = nullptr,
                   std::string_view kind = "text file");

// A cursor over a text read the way a C++ stream reads words, characters and numbers.
class WordReader {
public:
    explicit WordReader(const std::string& text) : m_text(text) {}
    bool AtEnd();                 // only white space is left
    bool Word(std::string& out);  // the next run of non-blank characters
    bool Char(char& out);         // the next non-blank character
    bool Int(long long& out);     // an optionally signed decimal integer, stopping at its end
    bool Double(double& out);     // a real number, stopping at its end
    std::string RestOfLine();     // everything up to the line end, which is passed over
    int Line() const;             // 1-based line of the cursor

private:
    void SkipBlanks();
    const std::string& m_text;
    std::size_t m_pos = 0;
};

}  // namespace korvo
