#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "images/AcquisitionInfo.h"

class Image;
struct tiff;

// The file codecs behind CImageLoader: libtiff, libjpeg and libpng. Every function treats the
// file as untrusted: dimensions, bit depths and sample counts are checked against the
// caller's buffer before anything is copied into it, and codec errors come back as false
// with a message in `error` (libtiff and libjpeg never print or end the process themselves).

// Largest pixel buffer a file may ask for, in bytes, and the largest width or height: larger
// headers are refused before anything is allocated.
inline constexpr std::size_t kMaxImageBytes = std::size_t{1} << 32;
inline constexpr std::uint32_t kMaxImageSide = 1u << 20;

// One libtiff handle, closed on destruction; libtiff's messages go to this file's error text.
class TiffFile {
public:
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    const std::string& Error() const { return m_error; }

protected:
    TiffFile();
    ~TiffFile();
    // Opens `path` with libtiff's `mode`; on failure the error text is "<path>: <failure>"
    // followed by libtiff's cause. A name to read that is no regular file (a named pipe, a
    // folder) is not opened: the error text is then the refusal (platform/InputFile.h).
    bool Open(const std::string& path, const char* mode, const char* failure);

    tiff* m_tif = nullptr;
    std::string m_path;
    std::string m_error;
    std::string m_skippedTags;   // libtiff's warnings about tags it could not read and left out
};

// Reads one TIFF file.
class TiffReader : public TiffFile {
public:
    bool Open(const std::string& path) { return TiffFile::Open(path, "r", "cannot be opened as a TIFF file"); }
    // BitsPerSample (required) and SamplesPerPixel (1 when absent).
    bool ReadBits(int& bits, int& samples);
    // Strip size times number of strips, both nonzero.
    bool GetDataSize(std::size_t& size);
    // ImageLength and ImageWidth (nonzero, within kMaxImageSide); ImageDescription, when
    // present, parsed into `acquisition` (which otherwise keeps its values). A directory that
    // lists an ImageDescription libtiff could not read (a file cut inside it) still gives the
    // picture, with `acquisition` unchanged: Warning() then says so, as it names the settings
    // of the description whose values cannot be read (passed over).
    bool ReadGeometry(int& width, int& height, AcquisitionInfo& acquisition);
    // What the last ReadGeometry could not read but did without; empty when nothing.
    const std::string& Warning() const { return m_warning; }
    // Reads all strips into `buffer`, which holds `bufferSize` bytes and was sized for an image
    // of the given width, height, bits per sample and samples per pixel; the file must still
    // have exactly that layout, in contiguous strips (tiled and planar-separated files are
    // refused). 8-bit white-is-zero data are inverted (255 - value). A strip that cannot be
    // read whole keeps the rows the file still holds of it (uncompressed data) and the rest is
    // filled with 0; Warning() then names the file, the strip and the rows. False only when the
    // first row cannot be read.
    bool ReadPixels(std::uint8_t* buffer, std::size_t bufferSize, int width, int height, int bits, int samples);

private:
    // The bytes of an uncompressed strip that the file still holds, up to `want`, read into
    // `out` (16-bit samples in the machine's order); 0 for a compressed strip.
    std::size_t SalvageRawStrip(std::uint32_t strip, std::uint8_t* out, std::size_t want);

    std::string m_warning;
};

// Writes one TIFF file: Open(path) with mode "w", then Write. The file is complete when
// Write returned true (the handle is flushed and closed there).
class TiffWriter : public TiffFile {
public:
    bool Open(const std::string& path) { return TiffFile::Open(path, "w", "cannot be created"); }
    // pixels: height rows of samples * width * bits / 8 bytes. One row per strip; 16-bit
    // values are shifted left by (16 - storageBits) on the way out. compress: LZW with the
    // horizontal predictor. The acquisition text goes into ImageDescription.
    bool Write(const std::uint8_t* pixels, int width, int height, int bits, int samples, int storageBits,
               const AcquisitionInfo& acquisition, bool compress);
};

// JPEG header: width, height, type (2 for 3-component RGB output, 0 for 1-component grey,
// -1 otherwise) and the comment marker's text parsed into `acquisition` (an empty text when
// the file has none). "can't open <path>" on standard error when the file cannot be opened.
// A setting of the comment whose value cannot be read is passed over and named in `warning`
// (when given).
bool ReadJpegHeader(const std::string& path, int& width, int& height, int& type, AcquisitionInfo& acquisition,
                    std::string& error, std::string* warning = nullptr);
// Decompresses into `buffer` (bufferSize bytes) an image that must still be width x height
// with the components of `type`. Damaged data are read as libjpeg decodes them; rows past the
// end of cut data (or past an error of the decoder) are filled with 0. `warning` (when given)
// then names the file, libjpeg's message and the rows filled. False when not even the first
// row can be read.
bool ReadJpegPixels(const std::string& path, std::uint8_t* buffer, std::size_t bufferSize, int width, int height,
                    int type, std::string& error, std::string* warning = nullptr);
// Baseline JPEG of an 8-bit image (grey or RGB; 16-bit images are written from the top 8
// significant bits of each value) at `quality`, with the acquisition text as a comment
// marker right after the file header. `shownPath` (when not empty) is the name used in
// messages, for a file written under a temporary name.
bool WriteJpeg(const std::string& path, const Image& image, int quality, std::string& error,
               const std::string& shownPath = {});
// PNG of the image: grey or truecolour, bit depth = bits per sample, 16-bit samples most
// significant byte first. No text chunk.
bool WritePng(const std::string& path, const Image& image, std::string& error);
