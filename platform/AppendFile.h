#pragma once

#include <string>
#include <string_view>

// Files a program adds to line by line (a run's log, its step table) instead of replacing
// whole: opened for appending, made when missing, a symbolic link followed. A name that is not
// a regular file (a named pipe, a folder, a device, a socket) is refused without waiting on it,
// as the one writer refuses it (platform/ReplaceFile.h): a pipe nobody reads would hold the
// program for ever, and a folder would lose every line.
namespace korvo {

// The open descriptor (close-on-exec), or -1 with `error` naming the file and why.
int OpenFileForAppending(const std::string& path, std::string& error);

// The same check without keeping the file open, for a caller that opens it as a stream: ""
// when `path` can be appended to (it is made then), else why not, naming it.
std::string AppendingRefusal(const std::string& path);

// Writes the whole text at the file's end; false (errno set) when it could not.
bool AppendToFile(int fd, std::string_view text);

}  // namespace korvo
