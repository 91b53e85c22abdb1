#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "images/AcquisitionInfo.h"
#include "images/CImageDistort.h"

// Pixel type codes (GetType) and file-format codes (GetFileFormat).
inline constexpr int kImageMono8 = 0;        // one byte per pixel
inline constexpr int kImageMono16 = 1;       // one 16-bit value per pixel, machine byte order
inline constexpr int kImageRGB8 = 2;         // three bytes per pixel: red, green, blue
inline constexpr int kImageRGB16 = 3;        // 16-bit three-sample files: no class, refused on load
inline constexpr int kFormatNone = -1;
inline constexpr int kFormatTiff = 0;
inline constexpr int kFormatJpeg = 1;
inline constexpr int kFormatPng = 2;

// Sample codes of GetSample / SetSample / AddSample on ImageRGB8 (single-sample types ignore
// them): 0 red, 1 green, 2 blue, 3 all three, 4 red+green, 5 red+blue, 6 green+blue.
// GetSample with a code other than 0, 1, 2 reads the grey value.
inline constexpr int kSampleRed = 0;
inline constexpr int kSampleGreen = 1;
inline constexpr int kSampleBlue = 2;
inline constexpr int kSampleAll = 3;

// A raster image in memory. Row-major pixels, rows one after another without gaps; the pixel
// at column c, row r has linear index c + r * width. Three concrete types: ImageMono8,
// ImageMono16, ImageRGB8 (type codes 0, 1, 2). Code outside the codecs reaches pixels through
// the virtual operations, so one routine serves all three types; for ImageRGB8 the
// single-valued reads (Get, GetAt, GetBits) return the grey value
// (30 red + 59 green + 11 blue) / 100, truncated.
//
// Per-pixel operations do not check coordinates: callers keep them inside the image.
// Each image owns its pixel buffer and its coordinate map; images are not copyable (make an
// independent copy with CImageLoader::CopyImage).
class Image {
public:
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // --- virtual operations (values are 16-bit unsigned unless said otherwise) ---
    virtual std::uint16_t GetSample(int c, int r, int sample) const = 0;
    virtual std::uint16_t GetAt(std::size_t i) const = 0;          // i: pixel index; RGB: grey of pixel i
    virtual std::uint16_t Get(int c, int r) const = 0;
    virtual std::uint32_t GetRaw(int c, int r) const = 0;         // RGB: red + green*256 + blue*65536
    // The value reduced to `bits` significant bits: shifted right by (significant bits - bits)
    // when bits is smaller than the significant bits, else unchanged.
    virtual std::uint16_t GetAtBits(std::size_t i, int bits) const = 0;
    virtual std::uint16_t GetBits(int c, int r, int bits) const = 0;
    virtual void SetSample(int c, int r, int sample, std::uint16_t v) = 0;
    // Mono8/Mono16: value i := v. ImageRGB8: byte i of the buffer := v (i counts bytes).
    virtual void SetAt(std::size_t i, std::uint16_t v) = 0;
    virtual void Set(int c, int r, std::uint16_t v) = 0;          // RGB: all three bytes := low byte
    // Saturating add: v reduced to the sample width (mod 256 or 65536), then added; a sum that
    // does not fit becomes the largest sample value. RGB: to each byte named by the code.
    virtual void AddSample(int c, int r, int sample, std::uint16_t v) = 0;
    // Wrapping adds. AddAt on ImageRGB8 counts bytes, like SetAt.
    virtual void AddAt(std::size_t i, std::uint16_t v) = 0;
    virtual void Add(int c, int r, std::uint16_t v) = 0;          // RGB: each of the three bytes
    virtual void Invert(int c, int r) = 0;                         // full scale minus the value
    virtual int GetStorageBits() const = 0;                        // 8 or 16
    // Frees any buffer and allocates `bytes` bytes (contents undefined). False, with a null
    // buffer, when the memory cannot be had.
    virtual bool Allocate(std::size_t bytes);
    // Stores the size and allocates the buffer for it (contents undefined); false when the
    // memory cannot be had (the size is kept, the buffer is null). Negative sizes count as 0.
    virtual bool SetSize(int width, int height) = 0;

    // --- fields ---
    int GetType() const { return m_nType; }
    int GetFileFormat() const { return m_nFileFormat; }            // kFormat*: the format it is saved in
    void SetFileFormat(int format) { m_nFileFormat = format; }
    std::uint16_t GetSignificantBits() const { return m_nSignificantBits; }
    void SetSignificantBits(std::uint16_t bits) { m_nSignificantBits = bits; }
    std::uint16_t GetBitsPerSample() const { return m_nBitsPerSample; }
    std::uint16_t GetSamplesPerPixel() const { return m_nSamplesPerPixel; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    AcquisitionInfo& GetAcquisition() { return m_acquisition; }
    const AcquisitionInfo& GetAcquisition() const { return m_acquisition; }
    void SetAcquisition(const AcquisitionInfo& info) { m_acquisition = info; }
    // Null until UpdateCoordinateMap builds one, and null when the settings ask for none.
    const CImageDistort* GetCoordinateMap() const { return m_pDistort.get(); }
    CImageDistort* GetCoordinateMap() { return m_pDistort.get(); }

    // The pixel buffer in the layout above (null until allocated) and its size in bytes.
    std::uint8_t* GetBuffer() { return m_pPixels.get(); }
    const std::uint8_t* GetBuffer() const { return m_pPixels.get(); }
    std::size_t GetBufferSize() const { return m_nBufferSize; }
    // Bytes of one row: samples per pixel * width * bits per sample / 8.
    std::size_t GetRowBytes() const;

    // --- non-virtual operations ---
    std::size_t GetIndex(int c, int r) const {
        return static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nWidth);
    }
    void Fill(std::uint16_t v);                                     // Set(c, r, v) on every pixel
    void FreeBuffer();
    // Nothing when the size is the same (pixels kept); otherwise frees and SetSize.
    bool Resize(int width, int height);
    // Exchanges size and pixel buffer with an image of the same type (nothing else changes):
    // a picture made aside replaces this one without a third buffer. False, nothing
    // exchanged, for another type.
    bool SwapPixels(Image& other);
    std::uint16_t GetMaxValue() const;                              // 0 for an empty image
    int GetBitDepth() const;                                        // bits holding GetMaxValue()
    // 2^(significant bits * samples per pixel) - 1: 255, 65535 (4095 for 12 bits), 16777215.
    int GetFullScaleValue() const;
    // A new row-major w x h array (row length w) of Get(x0 + i, y0 + j) / GetFullScaleValue().
    // w = h = 0 stand for the whole image. Null when the rectangle leaves the image.
    std::unique_ptr<float[]> GetNormalizedRect(int w, int h, int x0, int y0) const;
    // The inverse: Set(x0 + i, y0 + j, floor(a * full scale + 0.5)) converted to 16-bit unsigned
    // without clamping. -1 when the rectangle leaves the image, else 1.
    int SetNormalizedRect(const float* array, int w, int h, int x0, int y0);
    // Clears `map` and counts Get(c, r) over the image; only values that occur get an entry.
    void GetValueHistogram(std::map<std::uint16_t, int>& map) const;
    // "tif", "jpg", "png" for the file format, empty otherwise.
    std::string GetExtension() const;

    // --- coordinate map (from the acquisition settings) ---
    // Rebuilds the map from XSCALE, YSCALE, XPOS, YPOS, XFULL, YFULL and the image size; no map
    // when the no-map flag is set.
    void UpdateCoordinateMap();
    void FreeCoordinateMap();
    // The origin of the map in pixels and the physical extent; these need a map.
    int GetCentreX() const;
    int GetCentreY() const;
    int GetMinX() const;     // ToPhysicalX(0), truncated towards zero
    int GetMaxX() const;     // ToPhysicalX(width)
    int GetMinY() const;
    int GetMaxY() const;

protected:
    friend class CImageLoader;   // the file reader and the transforms fill fields directly
    Image(int type, std::uint16_t bitsPerSample, std::uint16_t samplesPerPixel);
    // Stores the size (negative counts as 0) and allocates bytesPerPixel * width * height.
    bool SetSizeBytes(int width, int height, std::size_t bytesPerPixel);
    std::size_t PixelCount() const {
        return static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
    }

    std::int32_t m_nType;
    std::int32_t m_nFileFormat = kFormatNone;
    std::uint16_t m_nSignificantBits;
    std::uint16_t m_nBitsPerSample;
    std::uint16_t m_nSamplesPerPixel;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    AcquisitionInfo m_acquisition;
    std::unique_ptr<CImageDistort> m_pDistort;
    // Frees what Allocate took (large buffers come from an aligned allocation).
    struct PixelBufferDeleter {
        void operator()(std::uint8_t* pixels) const;
    };
    std::unique_ptr<std::uint8_t[], PixelBufferDeleter> m_pPixels;
    std::size_t m_nBufferSize = 0;
};
