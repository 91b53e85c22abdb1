#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Opening an input file. Only a regular file is read: opening a named pipe waits for a writer
// that may never come (the program hangs), a device may never end or never give anything, and a
// folder reads as an empty file. Every reader of the program asks here before it opens its file,
// as every writer refuses such a name through platform/ReplaceFile.h.
namespace korvo {

// Why `path` is not read: "" when it names a regular file (through any links) or names nothing
// (the opening then fails and tells); else "<path> is <its kind>, not a regular file: it is not
// read", its kind "a named pipe", "a folder", "a device" or "a socket".
std::string InputFileRefusal(const std::string& path);

// The largest text file the program reads (a digitisation, a layer or feature-grid file, a
// table, a profile, a batch or point list): none it writes comes near a gigabyte. A larger
// file of such a kind is damaged or is some other file (a disk image, a sparse file), and
// reading it whole would take all the memory there is.
inline constexpr std::uint64_t kLargestTextFile = std::uint64_t(1) << 30;

// As above, and besides "<path> is <size> (<n> bytes), larger than any <kind> the program
// writes (at most <largest>): it is not read" when the regular file at `path` holds more than
// `largest` bytes. `kind` names the file to the user: "digitisation file", "table".
std::string InputFileRefusal(const std::string& path, std::uint64_t largest, std::string_view kind);

// A count of bytes as a person reads it: "64 GB", "1.5 MB", "812 bytes" (powers of 1024).
std::string ByteSizeText(std::uint64_t bytes);

// The whole regular file at `path` into `data`. False, `data` left as it was, when the name is
// refused as above (a file larger than `largest` bytes among them) or the file cannot be opened
// or read; `why` (when given) then names the path and the cause ("<path> cannot be opened: No
// such file or directory"; "<path> cannot be read: there is not enough memory for its 900 MB").
// The kind of file and its size are checked on the opened file, so a pipe put in its place
// meanwhile is refused as well.
bool ReadInputFile(const std::string& path, std::string& data, std::string* why = nullptr,
                   std::uint64_t largest = kLargestTextFile, std::string_view kind = "text file");

// Reads the regular file at `path` in pieces, never holding more of it than one piece (64 KB),
// for a file of lines of any length (a run's step table, read again by a run going on).
// `each(line, piece, ends)` gets, in order, every piece of every line (`line` counts from 0);
// `ends` is set on the last piece of a line, which holds its "\n" (the file's last line may
// end without one). The name's kind is checked before it is opened and again on the opened
// file, as for ReadInputFile, so a named pipe is never waited on. "" when the file was read to
// its end or `each` returned false to stop; else why not, naming the path ("<path> is a named
// pipe, not a regular file: it is not read", "<path> cannot be opened: ...").
using InputPieceFn = std::function<bool(std::size_t line, std::string_view piece, bool ends)>;
std::string ReadInputPieces(const std::string& path, const InputPieceFn& each);

// As ReadInputPieces, line by line: `each(line, start, cut)` gets every line in order, `start`
// holding its first `longest` bytes without its "\n", `cut` telling that the line is longer;
// `each` returns false to stop. For files whose lines matter only by their start (a table's
// time field, a record's key and number), whatever the length of the rest.
using LineStartFn = std::function<bool(std::size_t line, const std::string& start, bool cut)>;
std::string ReadLineStarts(const std::string& path, std::size_t longest, const LineStartFn& each);

// A word of an input file as a message shows it: a NUL byte inside it written "\0" (printed as
// it is, it would end the message there, and "12\0x" would read as the number 12).
inline std::string ShownWord(std::string_view word) {
    std::string shown;
    for (const char c : word) {
        if (c == '\0') shown += "\\0";
        else shown += c;
    }
    return shown;
}

}  // namespace korvo
