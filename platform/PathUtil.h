#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Splitting paths into folder, file name, stem and extension. Paths may use '/' or '\' as
// separator (files written on Windows name their paths with '\'); results keep the
// separators they were given. Dots count only inside the file name: "a.b/c" has no
// extension, and "run.v2/model.dat" has the stem "model".
namespace korvo {

// True for '/' and '\'.
bool IsPathSeparator(char c);

// Everything before the last separator ("" when there is none): "a/b/c.txt" -> "a/b";
// a name in the root keeps the root: "/top" -> "/".
std::string PathFolder(std::string_view path);

// Everything after the last separator: "a/b/c.txt" -> "c.txt"; a trailing separator gives "".
std::string PathFileName(std::string_view path);

// The file name up to its first '.': "a/cell.tif.bak" -> "cell" (the whole name without a dot).
std::string PathStemFirstDot(std::string_view path);

// The file name up to its last '.': "a/cell.tif.bak" -> "cell.tif" (the whole name without a dot).
std::string PathStemLastDot(std::string_view path);

// The file name after its last '.': "a/cell.tif.bak" -> "bak"; "" when the name has no dot.
std::string PathExtension(std::string_view path);

// The whole path cut at the first '.' of its file name: "d.v1/m.x.dat" -> "d.v1/m".
// This is how the run's log, history and clone files are named after the model file.
std::string PathBeforeFirstDot(std::string_view path);

// The whole path cut at the last '.' of its file name: "d.v1/m.x.dat" -> "d.v1/m.x".
std::string PathBeforeLastDot(std::string_view path);

// folder + '/' + name; no separator is added when folder is empty or already ends in one.
std::string JoinPath(std::string_view folder, std::string_view name);

// A copy with every '\' turned into '/', for handing Windows-style paths to the file system.
std::string ToForwardSlashes(std::string_view path);

// The path made absolute against the current folder and without "." and ".." parts (with
// forward slashes): "dir/./a.tif" from /home/u gives "/home/u/dir/a.tif". Taken once where a
// path comes in (a command line, a picker), so that nothing read later depends on the
// current folder, which the program changes. "" stays "".
std::string AbsolutePath(std::string_view path);

// Whether two names name one file on disk: both resolved through links and "..", compared whole.
bool SameFile(std::string_view a, std::string_view b);

// The file a write of `path` lands in, whether or not it is there yet: the name made absolute
// against the current folder, every symbolic link on the way followed (a folder's and the
// name's own; a link whose target is missing leads to the name its target gives, which the
// write would make; a relative target is read from the link's own folder), with "." and ".."
// taken out as the folders they name. Two names whose files are equal would write one file.
// A name whose links go round (or run deeper than 40) leads to no file: "".
std::string FileNameLeadsTo(std::string_view path);

// The entry a name is: made absolute, its folder with the folder's links followed, and its
// own file name as given (a link there is the name's own entry), so that one name spelt two
// ways ("a/./b", "a/b", through a folder link) is one entry.
std::string NameEntry(std::string_view name);

// Of the names a command is to write, the first two that lead to one file (FileNameLeadsTo),
// compared before any is written: their places in `names`, the earlier first. One name spelt
// two ways ("a/./b", "a/b") is one name, no two. {npos, npos} when each leads to a file of its
// own.
std::pair<std::size_t, std::size_t> NamesLeadingToOneFile(const std::vector<std::string>& names);

// Why a command that is to write every one of `names` would end two of them in one file
// (NamesLeadingToOneFile): "<name> leads to the file of <other>, another output of <what>: two
// outputs would share one file", the one of the two that is a symbolic link named first (else
// the earlier); "" when each leads to a file of its own. `what` names the command ("this run").
std::string OutputsSharingAFile(const std::vector<std::string>& names, const std::string& what);

}  // namespace korvo
