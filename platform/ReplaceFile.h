#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

// Writing a file whole through a temporary file beside it that is renamed over the old file
// once complete, so that a failed or interrupted write never costs the file that was there.
// Every writer of the program that replaces a file goes through here:
//
//   - The temporary file is "<file>.tmpL<pid>.<n>": the writing process and a counter of its
//     own. It is made when the write is prepared, and its writer holds a lock on it (flock) until
//     the file is put in place or given up; the kernel lets go of the lock when the writer ends.
//     A file name too long to take that suffix within the 255 bytes a name may have gives
//     "<its first 212 bytes>~<16 hex digits of a hash of the whole name>.tmpL<pid>.<n>".
//   - A symbolic link is written through: the file it leads to is replaced and the link stays.
//   - A name that is neither a regular file nor absent (a folder, a device, a pipe, a socket) is
//     refused: renaming over it would put a plain file in its place.
//   - A file the user may not write (a read-only file, another user's file) is refused, as a
//     shell's redirect refuses it, unless the caller asks to replace it (the user said so).
//   - Temporary files of the same file that a writer left when it was ended while writing are
//     removed: one of the form above that no writer holds, whatever its process id. Never one
//     whose writer still holds its lock (a writer in another container or on another machine,
//     whose process id means nothing here), nor one this user cannot open to look at its lock,
//     nor one of an earlier version's form ("<file>.tmp<pid>.<n>", "<file>.tmp.<pid>.<n>", some
//     written without a lock) whose process is alive. A process looks through a folder at its
//     first write there and again whenever the folder changed since it last looked or wrote
//     there (the time noted before its own change), and at every write of a file looks at the
//     temporary files of that file it saw.
namespace korvo {

// Whether a file the user may not write is replaced.
enum class ReadOnlyFile { Refuse, Replace };

// The writer's hold on its temporary file (its lock); removes the temporary file when the
// replacement is given up without being finished.
class TemporaryFileHold;

struct FileReplacement {
    std::string file;        // the file to replace: the path, or the file its links lead to
    std::string temporary;   // the fresh name beside `file` to write first (made empty, held)
    std::string error;       // why the path cannot be written; then file and temporary are ""
    bool readOnly = false;   // refused because the user may not write the file
    int createError = 0;     // errno when the temporary file could not be made ahead (the write tells)
    std::shared_ptr<TemporaryFileHold> hold;
    explicit operator bool() const { return error.empty(); }
};

// Prepares the write of `path` as above.
FileReplacement PrepareFileReplacement(const std::string& path, ReadOnlyFile readOnly = ReadOnlyFile::Refuse);

// Puts the complete temporary file in place of the file: it takes the permissions of the file it
// replaces and is renamed over it. False with ec set when the rename failed; the temporary file
// is removed then.
bool FinishFileReplacement(const FileReplacement& replacement, std::error_code& ec);

struct WriteFileResult {
    bool ok = false;
    bool opened = false;     // the temporary file was created: the failure is one of writing it
    bool readOnly = false;   // refused because the user may not write the file
    int error = 0;           // errno of the failure (0 when there is none to tell)
    std::string message;     // why, naming the path; "" when written
    explicit operator bool() const { return ok; }
    // The system's text of `error` ("No space left on device"); "" when there is none.
    std::string Cause() const;
};

// Writes data whole as above, flushed to the disk before the rename. With makeFolder a missing
// last folder level of the file is created. Nothing is left behind on a failure.
WriteFileResult WriteFileReplacing(const std::string& path, std::string_view data, bool makeFolder = false,
                                   ReadOnlyFile readOnly = ReadOnlyFile::Refuse);

// Fills the temporary file of a prepared replacement with data, flushed to the disk, for a
// caller that writes several files before it puts any in place (FinishFileReplacement then).
// On a failure the temporary file is removed and the result names `path` and the cause
// ("cannot write <path>: No space left on device").
WriteFileResult WriteTemporaryFile(const FileReplacement& replacement, const std::string& path, std::string_view data);

// The start of the temporary file names of `fileName` (a file name without folder): the name
// itself, or the shorter stem above for a name too long to take the suffix.
std::string TemporaryStem(std::string_view fileName);

// The process id in the name of a temporary file of `fileName` (a file name without folder):
// "<stem>.tmpL<pid>.<n>", or "<stem>.tmp<pid>.<n>" and "<stem>.tmp.<pid>.<n>" as earlier
// versions named them; -1 when `name` is none of them.
long TemporaryFileWriterPid(std::string_view name, std::string_view fileName);

// Whether `name` (a file name without folder) is a writer's temporary file of any file, in
// this version's form or an earlier one's: listings that report what a command wrote pass
// them over, since each is renamed into place or removed the next moment.
bool IsTemporaryFileName(std::string_view name);

// Removes the temporary file at `path`, written by process `pid` (from its name), when its
// writer has ended: no writer holds its lock and, for one of an earlier version's form (whose
// writer may have taken no lock), the process no longer exists. A file this user cannot open
// is kept. True when it was removed.
bool RemoveTemporaryFileOfEndedWriter(const std::string& path, long pid);

// What a name that is no regular file is, from its stat mode: "a folder", "a device", "a named
// pipe", "a socket", else "not a regular file".
const char* FileKindText(unsigned mode);

}  // namespace korvo
