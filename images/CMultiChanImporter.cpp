/*
 * Sorts a flat folder of images into one folder per frame, and separately adds outline or segment
 * images to a frame folder. Both imports start from ListSourceFiles, and a file's position in that
 * list decides which time point, slice and channel it becomes; the numbers in its name are not
 * read. The settings of ImportFiles are checked before the first folder is made, while trouble
 * with a single file adds a line to m_failures and the loop goes on. Targets that exist already
 * are skipped, so running an import again adds what is still absent.
 */
#include "images/CMultiChanImporter.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"

namespace {

constexpr int kJpegQuality = 75;
constexpr bool kLzw = true;

// The error_code overload returns false instead of throwing, so a path that cannot be examined
// counts as no regular file and does not end the import.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Zeros are added in front up to `width` and nothing is cut: with width 3, 7 gives "007" and 1234
// stays "1234".
std::string Padded(int number, int width) {
    std::string text = korvo::Format("%d", number);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

}  // namespace

std::string MultiChanImportReport::Summary(const std::string& sourceFolder) const {
    // ImportOutlines leaves m_nTimePoints at 0, so the other counts and the failures must be
    // tested as well before the folder is said to hold nothing. A report that carries m_error
    // passes this test too; callers have to look at m_error first.
    if (m_nTimePoints == 0 && m_nWritten == 0 && m_nSkippedExisting == 0 && m_failures.empty())
        return sourceFolder + " holds no image to import (files whose names hold \"_\" and end in \"tif\" or "
                              "\"jpg\"); nothing was written.";
    std::string text = korvo::Format("%d files written for %d time points under %s", m_nWritten, m_nTimePoints,
                                     m_rootFolder.c_str());
    if (m_nSkippedExisting > 0) text += korvo::Format("; %d existing files left alone", m_nSkippedExisting);
    text += ".";
    if (!m_failures.empty()) {
        text += korvo::Format("\n%d files could not be imported:", static_cast<int>(m_failures.size()));
        for (const std::string& failure : m_failures) text += "\n" + failure;
    }
    return text;
}

std::string CMultiChanImporter::FormatFrameNumber(int number) { return Padded(number, 6); }

std::string CMultiChanImporter::FormatSliceNumber(int number) { return Padded(number, 3); }

std::string CMultiChanImporter::BuildSequenceName(const std::string& folder, const std::string& base,
                                                  const std::string& frameText, const std::string& extension,
                                                  int slice, int channel) {
    return korvo::JoinPath(folder, base + "_Z" + FormatSliceNumber(slice) + "_C" + korvo::Format("%d", channel) +
                                       "." + frameText + "." + extension);
}

// The order FindFiles delivers is kept, because both imports turn positions in this list into
// slice numbers.
std::vector<std::string> CMultiChanImporter::ListSourceFiles(const std::string& sourceFolder,
                                                             std::string& extension) const {
    std::vector<std::string> files;
    for (const char* candidate : {"tif", "jpg"}) {
        std::vector<std::string> found;
        m_dir.FindFiles(found, sourceFolder, "_", candidate);
        // Anything but a regular file must drop out here: an extra entry would take a position and
        // shift the slice and channel of the files after it.
        for (std::string& path : found)
            if (IsRegularFile(path)) files.push_back(std::move(path));
        // The first ending with a usable file wins, so types are not mixed: 3 tif files beside 40
        // jpg files give a list of 3. If neither ending is found, `extension` keeps the value the
        // caller gave it.
        if (!files.empty()) {
            extension = candidate;
            break;
        }
    }
    return files;
}

// Each source file is copied first, then the copy is loaded, and a 16-bit grey copy is rewritten
// in place with 8 bits. The source files are only read.
MultiChanImportReport CMultiChanImporter::ImportFiles(const std::string& sourceFolder, const std::string& parentFolder,
                                                      int slices, int timeSpacing, int channels) {
    MultiChanImportReport report;
    // The division into time points needs both counts positive: 0 would divide by zero, and a
    // negative count would become huge in the unsigned product.
    if (slices < 1) {
        report.m_error = "The number of Z slices must be at least 1.";
        return report;
    }
    if (channels < 1) {
        report.m_error = "The number of channels must be at least 1.";
        return report;
    }
    // A spacing of 0 would give all time points the same frame folder.
    if (timeSpacing < 1) {
        report.m_error = "The time spacing must be at least 1.";
        return report;
    }

    std::string extension;
    const std::vector<std::string> files = ListSourceFiles(sourceFolder, extension);
    // An empty source is no error: m_error stays "" and Summary explains the result.
    if (files.empty()) return report;

    // With 3 slices and 2 channels a time point takes 6 files, so 20 files make 3 time points and
    // the last 2 files are not copied.
    const std::size_t perTimePoint = static_cast<std::size_t>(slices) * static_cast<std::size_t>(channels);
    const std::size_t timePoints = files.size() / perTimePoint;
    if (timePoints == 0) {
        report.m_error = korvo::Format(
            "The folder %s holds %zu image files, fewer than one time point of %d Z slices and %d channels.",
            sourceFolder.c_str(), files.size(), slices, channels);
        return report;
    }
    // The highest frame number is checked in 64 bits, so that the int product in the loop below
    // cannot overflow. For example, 11 time points at a spacing of 100000000 would end at
    // 1000000000 and are refused.
    if (static_cast<long long>(timePoints - 1) * timeSpacing > 999999999LL) {
        report.m_error = "The time spacing is too large for the frame folder numbers.";
        return report;
    }

    // The first file alone names the root folder and the targets: "Exp_t001_z001_c001.tif" gives
    // "Exp", even if later files begin differently.
    const std::string firstName = korvo::PathFileName(files.front());
    const std::string base = firstName.substr(0, firstName.find('_'));
    const std::string root = korvo::JoinPath(korvo::ToForwardSlashes(parentFolder), base);
    int error = 0;
    // Whether the root exists afterwards decides, not the error code, so a root left by an earlier
    // import is accepted.
    m_dir.MakePath(root, error);
    if (!m_dir.Exists(root)) {
        report.m_error = korvo::Format("The folder %s cannot be created.", root.c_str());
        return report;
    }
    report.m_rootFolder = root;
    report.m_nTimePoints = static_cast<int>(timePoints);

    CImageLoader loader;
    for (std::size_t t = 0; t < timePoints; ++t) {
        const std::string frameText = FormatFrameNumber(static_cast<int>(t) * timeSpacing);
        const std::string frameFolder = korvo::JoinPath(root, frameText);
        // A folder that cannot be made costs one failure line for the whole time point; the later
        // time points are still tried.
        if (!m_dir.Exists(frameFolder) && m_dir.MakeDirectory(frameFolder, error) != 0) {
            report.m_failures.push_back(korvo::Format("The folder %s cannot be created.", frameFolder.c_str()));
            continue;
        }
        for (int z = 0; z < slices; ++z)
            for (int c = 0; c < channels; ++c) {
                // Channel runs fastest, then slice, then time. With 3 slices and 2 channels, t =
                // 1, z = 2, c = 1 reads index (1 * 3 + 2) * 2 + 1 = 11, the last file of the
                // second time point; at a spacing of 10 it becomes B_Z002_C2.000010 plus the
                // extension.
                const std::string& source =
                    files[(t * static_cast<std::size_t>(slices) + static_cast<std::size_t>(z)) *
                              static_cast<std::size_t>(channels) +
                          static_cast<std::size_t>(c)];
                const std::string target = BuildSequenceName(frameFolder, base, frameText, extension, z, c + 1);
                if (m_dir.Exists(target)) {   // an earlier import: never overwritten nor converted again
                    ++report.m_nSkippedExisting;
                    continue;
                }
                std::error_code ec;
                // With copy_options::none an existing target is an error and is not replaced,
                // which also covers a file that appears after the Exists test. Errors come back in
                // `ec`, not as exceptions.
                if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, ec)) {
                    report.m_failures.push_back(
                        korvo::Format("%s cannot be copied to %s: %s", source.c_str(), target.c_str(),
                                      ec.message().c_str()));
                    continue;
                }
                // Counted as soon as the copy exists. A file that then fails to load or convert
                // stays on disk and is both counted here and listed in m_failures.
                ++report.m_nWritten;

                std::unique_ptr<Image> image;
                if (loader.LoadImage(image, target) != CImageLoader::kLoaded) {
                    report.m_failures.push_back(loader.GetLastError().empty()
                                                    ? korvo::Format("%s cannot be read.", target.c_str())
                                                    : loader.GetLastError());
                    continue;
                }
                // Other image types stay the plain copies they are.
                if (image->GetType() != kImageMono16) continue;
                image->SetSignificantBits(static_cast<std::uint16_t>(image->GetBitDepth()));
                // If the conversion fails, SaveImage is not called and the target remains the
                // 16-bit copy.
                if (CImageLoader::ConvertToMono8(image) != 0 ||
                    loader.SaveImage(image.get(), target, kJpegQuality, kLzw) != CImageLoader::kSaved) {
                    report.m_failures.push_back(
                        korvo::Format("%s was copied but could not be reduced to 8 bits. %s", target.c_str(),
                                      loader.GetLastError().c_str()));
                    continue;
                }
                ++report.m_nConverted;
            }
    }
    return report;
}

// Puts the whole source folder into one frame, one file per slice, and saves through the loader
// instead of copying. m_nTimePoints stays 0.
MultiChanImportReport CMultiChanImporter::ImportOutlines(const std::string& sourceFolder,
                                                         const std::string& frameFolder, const std::string& base,
                                                         int firstSlice, bool segments) {
    MultiChanImportReport report;
    std::string extension;
    const std::vector<std::string> files = ListSourceFiles(sourceFolder, extension);
    if (files.empty()) return report;

    // The folder's own name serves as the frame text and its parent as the root. For Exp/000010
    // with base "Exp" and firstSlice 4, the third outline file (k = 2) is addressed as
    // Exp_Z006_C2.000010.tif.
    const std::string folder = korvo::ToForwardSlashes(frameFolder);
    const std::string frameText = korvo::PathFileName(folder);
    const char* channel = segments ? "6" : "2";
    report.m_rootFolder = korvo::PathFolder(folder);
    CImageLoader loader;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string target = korvo::JoinPath(
            folder, base + "_Z" + FormatSliceNumber(firstSlice + static_cast<int>(k)) + "_C" + channel + "." +
                        frameText + ".tif");
        std::unique_ptr<Image> image;
        // Loading comes before the test for an existing target, since that test needs the image's
        // file format. A file that fails still uses up its slice number, so the files after it
        // keep theirs.
        if (loader.LoadImage(image, files[k]) != CImageLoader::kLoaded) {
            report.m_failures.push_back(loader.GetLastError().empty()
                                            ? korvo::Format("%s cannot be read.", files[k].c_str())
                                            : loader.GetLastError());
            continue;
        }
        // The image's own file format decides the ending of the saved file.
        if (m_dir.Exists(CImageLoader::SaveFileName(target, image->GetFileFormat()))) {
            ++report.m_nSkippedExisting;
            continue;
        }
        bool converted = false;
        if (!segments && image->GetType() == kImageMono16) {
            image->SetSignificantBits(static_cast<std::uint16_t>(image->GetBitDepth()));
            if (CImageLoader::ConvertToMono8(image) != 0) {
                report.m_failures.push_back(korvo::Format("%s cannot be reduced to 8 bits.", files[k].c_str()));
                continue;
            }
            // Outlines become a 0/255 mask.
            const std::size_t n = static_cast<std::size_t>(image->GetWidth()) * static_cast<std::size_t>(image->GetHeight());
            // Tested after the reduction: a pixel joins the mask when its 8-bit value is not 0.
            for (std::size_t i = 0; i < n; ++i)
                if (image->GetAt(i) != 0) image->SetAt(i, 255);
            converted = true;
        }
        if (loader.SaveImage(image.get(), target, kJpegQuality, kLzw) != CImageLoader::kSaved) {
            report.m_failures.push_back(loader.GetLastError());
            continue;
        }
        ++report.m_nWritten;
        // Counted after a successful save, which keeps m_nConverted from exceeding m_nWritten.
        if (converted) ++report.m_nConverted;
    }
    return report;
}
