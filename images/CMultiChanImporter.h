#pragma once

#include <string>
#include <vector>

#include "foundation/DirUtil.h"

// What an import did. m_error is "" when the import ran (also when the source held nothing to
// import); otherwise it is the message to show, and nothing was created.
struct MultiChanImportReport {
    std::string m_error;
    std::string m_rootFolder;               // the layout's root folder ("" when nothing was created)
    int m_nTimePoints = 0;
    int m_nWritten = 0;                     // target files created
    int m_nConverted = 0;                   // of these, 16-bit images reduced to 8 bits
    int m_nSkippedExisting = 0;             // targets that existed already and were left alone
    std::vector<std::string> m_failures;    // one line per file that could not be copied, read or saved

    // The line that tells an import that ran what it did, `sourceFolder` the folder it read:
    // "N files written for T time points under ROOT", the files left alone and the files that
    // failed; a folder without a source image is said to hold none.
    std::string Summary(const std::string& sourceFolder) const;
};

// Copies a flat folder of multi-channel time-lapse Z stacks, whose names sort time first, then
// slice, then channel (NamePart_t001_z001_c001.tif), into the slice-and-channel layout
//     parent/B/ffffff/B_Zzzz_Cc.ffffff.ext
// (B the part of the first file's name before its first "_", ffffff the frame number with 6
// digits, zzz the slice from 0 with 3 digits, c the channel from 1), reducing 16-bit images to
// 8 bits. Existing target files are never overwritten or converted again. Keeps no state
// between calls.
class CMultiChanImporter {
public:
    // The number with 6 digits; unpadded from 6 digits on.
    static std::string FormatFrameNumber(int number);
    // The number with 3 digits; unpadded from 3 digits on.
    static std::string FormatSliceNumber(int number);
    // folder/base_Z<slice, 3 digits>_C<channel>.<frame text>.<extension>
    static std::string BuildSequenceName(const std::string& folder, const std::string& base,
                                         const std::string& frameText, const std::string& extension, int slice,
                                         int channel);

    // The source files of an import: the regular files whose names contain "_" and end in
    // "tif", else those ending in "jpg", in listing order; `extension` is set to the one found.
    std::vector<std::string> ListSourceFiles(const std::string& sourceFolder, std::string& extension) const;

    // Slices, channels and the time spacing must each be at least 1; the source must hold at
    // least one whole time point (slices x channels files). Files beyond the last whole time
    // point are left alone. Time point t goes to frame folder t x timeSpacing.
    MultiChanImportReport ImportFiles(const std::string& sourceFolder, const std::string& parentFolder, int slices,
                                      int timeSpacing, int channels);

    // Adds the outline (channel 2) or segment (channel 6, when `segments`) images of the source
    // folder to an existing frame folder: the k-th file becomes
    // frameFolder/base_Z<firstSlice + k>_C2.<frame>.tif (or _C6). 16-bit outlines are reduced
    // to 8 bits and made a 0/255 mask; segment images and 8-bit outlines are saved as loaded.
    MultiChanImportReport ImportOutlines(const std::string& sourceFolder, const std::string& frameFolder,
                                         const std::string& base, int firstSlice, bool segments);

private:
    DirUtil m_dir;
};
