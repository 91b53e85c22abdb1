#pragma once

#include <string>
#include <string_view>
#include <system_error>

// Writing a file whole through a temporary file beside it that is renamed over the old file
// once complete, so that a failed or interrupted write never costs the file that was there.
// Every writer of the program that replaces a file goes through here:
//
//   - The temporary file is "<file>.tmp<pid>.<n>": the writing process and a counter of its own.
//   - A symbolic link is written through: the file it leads to is replaced and the link stays.
//   - A name that is neither a regular file nor absent (a folder, a device, a pipe, a socket) is
//     refused: renaming over it would put a plain file in its place.
//   - Temporary files of the same file that a writer left when it was ended while writing (its
//     process no longer exists) are removed; never one of a process that is alive. A process
//     looks through a folder once, at its first write there, and at every later write of a file
//     looks again at the temporary files of that file it saw.
namespace korvo {

struct FileReplacement {
    std::string file;        // the file to replace: the path, or the file its links lead to
    std::string temporary;   // the fresh name beside `file` to write first
    std::string error;       // why the path cannot be written; then file and temporary are ""
    explicit operator bool() const { return error.empty(); }
};

// Prepares the write of `path` as above.
FileReplacement PrepareFileReplacement(const std::string& path);

// Puts the complete temporary file in place of the file: it takes the permissions of the file it
// replaces and is renamed over it. False with ec set when the rename failed; the temporary file
// is removed then.
bool FinishFileReplacement(const FileReplacement& replacement, std::error_code& ec);

struct WriteFileResult {
    bool ok = false;
    bool opened = false;   // the temporary file was created: the failure is one of writing it
    int error = 0;         // errno of the failure (0 when there is none to tell)
    std::string message;   // why, naming the path; "" when written
    explicit operator bool() const { return ok; }
};

// Writes data whole as above, flushed to the disk before the rename. With makeFolder a missing
// last folder level of the file is created. Nothing is left behind on a failure.
WriteFileResult WriteFileReplacing(const std::string& path, std::string_view data, bool makeFolder = false);

// The process id in the name of a temporary file of `fileName` (a file name without folder):
// "<fileName>.tmp<pid>.<n>", or "<fileName>.tmp.<pid>.<n>" as earlier versions named some;
// -1 when `name` is neither.
long TemporaryFileWriterPid(std::string_view name, std::string_view fileName);

}  // namespace korvo
