#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CKorvoApp;
class CKorvoDoc;
class CMyFileDialog;
class CommandRegistry;

// File lists of the commands that open or summarise whole sets of files.

// Keeps, in order, the entries at the 0-based positions i with i mod every == 0 or
// i < firstCount. An every of 0 or 1 keeps all.
void ThinFileList(std::vector<std::string>& files, int every, std::int64_t firstCount);
// Orders the files by creation time, oldest first (equal times keep their order, a file
// whose time cannot be read counts as 0), then thins the ordered list as ThinFileList.
void SortFilesByDate(std::vector<std::string>& files, int every, std::int64_t firstCount);
// The creation (birth) time of the file in nanoseconds since 1970, its modification time
// where the file system keeps no birth time; 0 when the file does not exist.
std::int64_t GetFileCreationTime(const std::string& path);
// One file per time folder: the folders of firstFolder's parent in listing order from
// firstFolder through lastFolder, and in each the first entry whose name begins with prefix.
// A folder without such an entry is skipped and its path appended to `skipped`.
void ListViewFilesOverTime(std::vector<std::string>& files, const std::string& firstFolder,
                           const std::string& lastFolder, const std::string& prefix,
                           std::vector<std::string>* skipped = nullptr);

// "Open File Set" once the files and the choices are known: the files thinned (or sorted by
// date and thinned), the first opened as a new document and the others loaded into it as
// entries, the file-set grid built and navigation off. Models are centred while loaded when
// the choice says so; centring is off again afterwards. The document, or null when no file
// could be opened (each failure was told).
CKorvoDoc* OpenFileSet(CKorvoApp& app, std::vector<std::string> files, const CMyFileDialog& choices);

// "Open Time Set From MultiView" once the folders and the view are known: the view's file of
// each time folder from firstFolder through lastFolder (a folder without it is named in the
// output window), every `every`-th kept, opened as one document; the folders are remembered.
// The document, or null when no file could be opened (told).
CKorvoDoc* OpenTimeSet(CKorvoApp& app, const std::string& firstFolder, const std::string& lastFolder,
                       const std::string& view, int every);

// Binds "Open File Set" (the file picker with its choices through the dialog host) and
// "Open Time Set From MultiView" (the folder tree).
void BindFileSetCommands(CommandRegistry& registry);
