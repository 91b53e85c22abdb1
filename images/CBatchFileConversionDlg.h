#pragma once

#include <string>
#include <vector>

// The options of "Batch Image Conversion": which images of a folder (and its sub-folders) to
// convert, where the new files go, what they become and which filters run on the way. The
// values live only while the dialog does (nothing is kept in the profile).
//
// Targets are named from their sources: next to the source ("Same As Source"), or in the
// destination folder, optionally below the same sub-folders as the source had under the
// source folder. With "Overwrite Existing Files" off, no existing file is ever overwritten:
// the lists leave such a conversion out and name the target in `skipped`.
class CBatchFileConversionDlg {
public:
    // Output and input types (list indices).
    static constexpr int kTiff = 0;
    static constexpr int kJpeg = 1;
    static constexpr int kAllImages = 2;   // input only: JPEG files, then TIFF files

    int m_bKeepSubFolderStructure = 0;   // "Keep Sub Folder Structure"
    int m_bSameAsSource = 1;             // "Same As Source"
    int m_bLzwCompression = 1;           // "LZW + Differencing" (TIFF)
    int m_bOverwriteExisting = 0;        // "Overwrite Existing Files"
    int m_bIncludeSubFolders = 1;        // "Include Sub Directories"
    std::string m_strDestinationFolder;
    unsigned m_nJpegQuality = 50;        // "Jpeg Quality (0-100) "
    std::string m_strSourceFolder;
    std::string m_strSuffix;             // "Filename Suffix"
    int m_nOutputType = kJpeg;           // 0 "TIFF files (*.tiff)", 1 "JPEG files (*.jpeg)"
    int m_nInputType = kAllImages;       // 0 TIFF, 1 JPEG, 2 "All Image Files"
    int m_nBinning = 0;                  // "Image Binning": 0 "1", 1 "2", 2 "3"
    int m_bAutoBalance = 0;
    int m_bEqualizeHistogram = 0;
    int m_bSharpen = 0;                  // "Sharpen Filter": the unsharp-mask kernel
    int m_bSmooth = 0;
    int m_bMedian = 0;
    int m_bConvertTo8BitGrey = 0;        // "Convert to 8 Bit Grayscale"

    // "" when the values can be used, else the message to show. The JPEG quality is accepted
    // as any unsigned number, as the writer clamps it.
    std::string Validate() const;
    // The destination controls ("Browse", the edit, "Keep Sub Folder Structure") are usable
    // exactly when "Same As Source" is off.
    bool DestinationEnabled() const { return !m_bSameAsSource; }

    // "tif" or "jpg" for the output type; "" for any other.
    std::string OutputExtension() const;
    // The target of one source file ("" for an unknown output type). Creates the destination
    // folder, and with "Keep Sub Folder Structure" the sub-folder of the target, when missing.
    std::string GetOutputFileName(const std::string& source) const;
    // Appends the matching sources and their targets, pair by pair: every JPEG file of the
    // source folder (tree) first when the input type is 1 or 2, then every TIFF file when it
    // is 0 or 2. A conversion whose target is an existing file (the source itself included)
    // is left out unless "Overwrite Existing Files" is on; its target goes to `skipped`.
    void GetFileLists(std::vector<std::string>& sources, std::vector<std::string>& targets,
                      std::vector<std::string>* skipped = nullptr) const;
};
