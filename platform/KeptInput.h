#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A file a command works from that none of its outputs may replace or add to, whatever their
// names: a run's model file, which a link named like one of its snapshots, or a log or table
// name that is a link to it, would otherwise have written over. While a KeptInput lives, every
// write of its thread through the one writer (platform/ReplaceFile.h) and the appending openers
// (platform/AppendFile.h) refuses a name that leads to the file: its own name, a symbolic link
// to it, and, for a file added to, a hard link of it (a whole write through a hard link
// replaces only that name's entry, so the file keeps its text).
//
// The guard is of the thread that made it: a window's other work (saving a model the user
// edits, say) is not held up by a run of that model on its worker thread.
namespace korvo {

class KeptInput {
public:
    // `what` names the file in the refusal: "the model file of the run".
    KeptInput(const std::string& input, std::string what);
    ~KeptInput();
    KeptInput(const KeptInput&) = delete;
    KeptInput& operator=(const KeptInput&) = delete;

    // While it lives, a whole write of a kept file under its own name, as given (not through
    // a link), goes ahead on this thread: a run's snapshot that carries the model file's own
    // name (a model that writes over its own file at every output, a run going on from a
    // snapshot where it lies writing the state it starts from).
    class OwnName {
    public:
        OwnName();
        ~OwnName();
        OwnName(const OwnName&) = delete;
        OwnName& operator=(const OwnName&) = delete;
    };
};

// While one lives, the outputs its thread writes are kept apart: a write whose name leads to a
// file that another name of the same command wrote or added to (a symbolic link at one
// output's name to another output, a hard link of a file added to) is refused, naming both, so
// that two outputs never end in one file. Writing a name again is no clash. Nested ones share
// the outer one's outputs.
class OutputsKeptApart {
public:
    // `what` names the command in the refusal: "this run".
    explicit OutputsKeptApart(std::string what);
    ~OutputsKeptApart();
    OutputsKeptApart(const OutputsKeptApart&) = delete;
    OutputsKeptApart& operator=(const OutputsKeptApart&) = delete;
};

// "" when this thread may write `path` (`entry`: the name the whole write replaces, `path`
// with its links followed; appending: the file is added to); else why not, naming `path` and
// the file it leads to.
std::string KeptInputReplaceRefusal(const std::string& path, const std::string& entry);
std::string KeptInputAppendRefusal(const std::string& path);

// The files a window shows (each document's images and models, with what each is to the user:
// "the image of an open document"). A write of the thread that set the query, through the one
// writer, to another name that leads to one of them (a digitisation name that is a link to the
// image) is refused: the document's own file would be lost to a file of another kind. A write
// under the file's own name (a model saved to its file) goes ahead.
using OpenFilesQuery = std::function<std::vector<std::pair<std::string, std::string>>()>;
// Sets the query for the calling thread's writes, replacing any other; `owner` marks it, and
// ClearOpenFilesQuery(owner) removes it only when it is still the one set.
void SetOpenFilesQuery(const void* owner, OpenFilesQuery query);
void ClearOpenFilesQuery(const void* owner);
// "" when a write to `path` (its links followed) leaves every open file alone; else "<path>
// leads to <file>, <what>: it is not written over".
std::string OpenFileRefusal(const std::string& path);

}  // namespace korvo
