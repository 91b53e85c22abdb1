#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "images/Image.h"

// The only door between image files and Image objects, and the maker of new images.
//
// Reads TIFF (".tif", ".F") and JPEG (".jpg") files with the acquisition settings stored in
// them; writes TIFF, JPEG and PNG. Files are untrusted input: sizes, bit depths and sample
// counts are checked against the allocated buffer before any pixel is copied, and a file
// that cannot be read completely is refused (code 4) with a message naming it in
// GetLastError(). Saving writes a temporary file beside the target and renames it over the
// target, so a failed save leaves an existing file intact.
//
// Images are handled through std::unique_ptr<Image>&, which the creating operations replace.
class CImageLoader {
public:
    // LoadImage / LoadImageHeader / LoadPixels results.
    static constexpr int kLoaded = 0;
    static constexpr int kNoMemory = 1;          // the pixel buffer cannot be allocated
    static constexpr int kUnknownExtension = 3;  // the extension is not in the table
    static constexpr int kUnreadable = 4;        // cannot open, not a supported pixel type, or corrupt
    // SaveImage results.
    static constexpr int kSaved = 0;
    static constexpr int kWriteFailed = 2;       // the file cannot be created or the codec failed
    static constexpr int kNoFormat = 3;          // the image's file format is none of TIFF, JPEG, PNG

    CImageLoader();
    virtual ~CImageLoader();
    CImageLoader(const CImageLoader&) = default;
    CImageLoader& operator=(const CImageLoader&) = default;

    // --- files ---
    // Reads the file into a new image stored in `image`. On any nonzero result `image` keeps
    // what it held before.
    int LoadImage(std::unique_ptr<Image>& image, const std::string& path);
    // The format from the extension, the header of the file, and a new image with its size,
    // bit depths, acquisition settings and coordinate map, but no pixels.
    int LoadImageHeader(std::unique_ptr<Image>& image, const std::string& path);
    // Allocates the image's buffer and reads the pixels of `path` into it: 0, 1 when the
    // buffer cannot be had, 4 when the file no longer matches the image or cannot be read
    // completely (the buffer's contents are then undefined).
    int LoadPixels(Image* image, const std::string& path);
    // The format code of the text after the last "." of the path (the whole path when it
    // has none), upper-cased (a-z only) and looked up in the table; -1 when absent.
    int GetFormatFromExtension(const std::string& path) const;
    // Header of a file by format: type code (-1 when unreadable or unsupported), size of the
    // pixel data in bytes, width, height and acquisition settings (left as they are when the
    // file has none). False when the header cannot be read.
    bool GetImageInfo(const std::string& path, int format, int& type, std::size_t& dataSize,
                      int& width, int& height, AcquisitionInfo& acquisition);
    // Writes the image in its own file format under the name SaveFileName(path, format).
    // quality: JPEG quality 0..100. compress: LZW with the horizontal predictor for TIFF.
    // The image itself is never changed.
    int SaveImage(const Image* image, const std::string& path, int quality, bool compress);
    // The name a save writes to: in the file-name part only, a trailing image extension
    // (tif, tiff, jpg, jpeg, png, any case) is replaced by the extension of `format`
    // ("a.tiff" -> "a.tif", "a.jpg" saved as TIFF -> "a.tif", "a" -> "a.tif", "dir.tif/a" ->
    // "dir.tif/a.tif"); any other name gets "." and the extension appended. Formats without an
    // extension leave the name without one.
    static std::string SaveFileName(const std::string& path, int format);
    // The type code of a TIFF's bits per sample and samples per pixel: 8/1 -> 0, 8/3 -> 2,
    // 16/1 -> 1, 16/3 -> 3, anything else -1.
    static int TypeFromBits(int bitsPerSample, int samplesPerPixel);

    // Why the last load or save of this loader failed, naming the file; empty after success.
    const std::string& GetLastError() const { return m_strLastError; }
    // What the last load read without (a TIFF whose acquisition settings cannot be read is
    // loaded with default settings; a damaged or cut file whose rows that cannot be read are
    // filled with 0), naming the file; empty when the file was read whole.
    const std::string& GetLastWarning() const { return m_strLastWarning; }
    // Whether the last load failed because the file is of a format or pixel type this loader
    // does not read (not because it cannot be opened or is damaged).
    bool LastLoadUnsupported() const { return m_bUnsupported; }

    // --- creation and deletion ---
    // Replaces `image` with a new empty image of the type (0, 1, 2); any other code leaves it
    // null. Returns 1.
    static int CreateImage(std::unique_ptr<Image>& image, int type);
    // A new image of the type and file format, sized and filled with `fill`: 0, or 1 when the
    // buffer cannot be had. No coordinate map is built.
    static int CreateImage(std::unique_ptr<Image>& image, int type, int format, int width, int height,
                           std::uint16_t fill);
    // As above, also storing XSCALE and YSCALE and building the coordinate map.
    static int CreateImage(std::unique_ptr<Image>& image, int type, int format, int width, int height,
                           float xScale, float yScale, std::uint16_t fill);
    static void DeleteImage(std::unique_ptr<Image>& image);

    // --- transforms (defined in CImageLoaderTransforms.cpp) ---
    // Results 0 done, 1 a pixel buffer cannot be allocated, unless said otherwise.
    static int CopyImage(std::unique_ptr<Image>& result, const Image* source);
    // rect: left, top, right, bottom (put in order in place); null rect: a copy.
    static int CropImage(std::unique_ptr<Image>& result, const Image* source, int* rect);
    // margins: left, top, right, bottom pixel counts.
    static int PadImage(std::unique_ptr<Image>& result, const Image* source, const int* margins,
                        std::uint16_t fill);
    static int BinImage(const Image* source, std::unique_ptr<Image>& result, int factor, bool keepScales,
                        bool average);
    static int ConvertToRGB8(std::unique_ptr<Image>& image);
    static int ConvertToMono8(std::unique_ptr<Image>& image);
    static int ConvertToMono16(std::unique_ptr<Image>& image);
    // Returns 0.
    static int ComposeChannels(Image* target, const Image* first, const Image* second, const Image* third,
                               int firstCode, int secondCode, int thirdCode);
    // 2 when either image is null, else 0.
    static int OverlayChannel(Image* target, const Image* source, int code, int darkLimit, int minValue);
    // 5 when two given images differ in size or none is given, else 0.
    static int CommonImageSize(const Image* first, const Image* second, const Image* third, int& width,
                               int& height);
    // False when first and second differ in size.
    static bool SubtractImages(Image* result, const Image* first, const Image* second, bool absolute);

private:
    std::map<std::string, int> m_extensions;   // upper-case extension -> file format code
    std::string m_strLastError;
    std::string m_strLastWarning;
    void AddWarning(const std::string& warning);
    bool m_bUnsupported = false;
};
