/*
 * Checks the options of a batch conversion and turns them into two parallel lists, one of source
 * files and one of target files. GetFileLists searches the source folder, has GetOutputFileName
 * name each target and leaves out pairs that would hit an existing file while overwriting is off.
 * It does not call Validate, so the options have to be checked beforehand. Unless targets go
 * beside their sources, naming one also creates its folder, so even building the lists can change
 * the disk.
 */
#include "images/CBatchFileConversionDlg.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "foundation/DirUtil.h"
#include "platform/PathUtil.h"

namespace {

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for negative values, which
    // non-ASCII bytes give where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsFolder(const std::string& path) {
    // With an error_code a path that cannot be examined counts as "no folder" instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool ExistsPath(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void MakeFolder(const std::string& folder) {
    DirUtil dir;
    if (folder.empty() || dir.Exists(folder)) return;
    int error = 0;
    dir.MakePath(folder, error);   // a folder that cannot be made shows when its files fail to save
}

// The folder with its separators trimmed from the end ("/" stays).
std::string TrimSeparators(std::string folder) {
    while (folder.size() > 1 && korvo::IsPathSeparator(folder.back())) folder.pop_back();
    return folder;
}

}  // namespace

std::string CBatchFileConversionDlg::Validate() const {
    if (m_strSourceFolder.empty()) return "Please choose the folder of the images to convert.";
    if (!IsFolder(korvo::ToForwardSlashes(m_strSourceFolder)))
        return "The source folder " + m_strSourceFolder + " does not exist.";
    if (!m_bSameAsSource && m_strDestinationFolder.empty())
        return "Please choose a destination folder, or convert into the source folders (\"Same As Source\").";
    if (m_nOutputType != kTiff && m_nOutputType != kJpeg) return "Please choose the type of the new files.";
    if (m_nInputType < kTiff || m_nInputType > kAllImages) return "Please choose the type of the images to convert.";
    // The field is a list index: 0 to 2 stand for binnings 1 to 3.
    if (m_nBinning < 0 || m_nBinning > 2) return "Please choose an image binning of 1, 2 or 3.";
    return {};
}

std::string CBatchFileConversionDlg::OutputExtension() const {
    if (m_nOutputType == kTiff) return "tif";
    if (m_nOutputType == kJpeg) return "jpg";
    return {};
}

std::string CBatchFileConversionDlg::GetOutputFileName(const std::string& source) const {
    const std::string ext = OutputExtension();
    if (ext.empty()) return {};
    // Suffix "_s" with TIFF output gives the tail "_s.tif"; an empty suffix leaves just ".tif".
    const std::string tail = m_strSuffix + "." + ext;
    if (m_bSameAsSource) return korvo::PathBeforeLastDot(source) + tail;

    const std::string destination = korvo::ToForwardSlashes(TrimSeparators(m_strDestinationFolder));
    MakeFolder(destination);
    const std::string base = korvo::PathStemLastDot(source);
    if (!m_bKeepSubFolderStructure) return korvo::JoinPath(destination, base + tail);

    // The source's folder below the source folder, repeated below the destination.
    const std::string root = korvo::ToForwardSlashes(TrimSeparators(m_strSourceFolder));
    const std::string folder = korvo::ToForwardSlashes(korvo::PathFolder(source));
    // Only lengths are compared, so the source must lie under the source folder. Root "/data/in"
    // and folder "/data/in/a/b" leave "/a/b", then "a/b" once the leading slash is gone; a source
    // directly in the root leaves nothing and goes to the destination itself.
    std::string below = folder.size() > root.size() ? folder.substr(root.size()) : std::string();
    while (!below.empty() && below.front() == '/') below.erase(below.begin());
    const std::string target = below.empty() ? destination : korvo::JoinPath(destination, below);
    MakeFolder(target);
    return korvo::JoinPath(target, base + tail);
}

void CBatchFileConversionDlg::GetFileLists(std::vector<std::string>& sources, std::vector<std::string>& targets,
                                           std::vector<std::string>* skipped) const {
    DirUtil dir;
    const std::string folder = korvo::ToForwardSlashes(m_strSourceFolder);
    std::vector<std::string> found;
    if (m_nInputType == kJpeg || m_nInputType == kAllImages)
        dir.FindFilesByExtension(found, folder, "jpg", m_bIncludeSubFolders != 0);
    if (m_nInputType == kTiff || m_nInputType == kAllImages)
        dir.FindFilesByExtension(found, folder, "tif", m_bIncludeSubFolders != 0);
    for (const std::string& source : found) {
        if (IsFolder(source)) continue;   // a folder named like an image
        const std::string target = GetOutputFileName(source);
        // An unknown output type has no target; such a source is dropped without an entry in
        // `skipped`.
        if (target.empty()) continue;
        // The comparison ignores case because "A.JPG" converted to "A.jpg" is the same file on a
        // case-insensitive file system.
        if (!m_bOverwriteExisting && (Upper(target) == Upper(source) || ExistsPath(target))) {
            if (skipped) skipped->push_back(target);
            continue;
        }
        // Both lists grow together, so equal indices stay a pair if they matched on entry.
        sources.push_back(source);
        targets.push_back(target);
    }
}
