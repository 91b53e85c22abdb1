#include "images/Image.h"

#include <sys/mman.h>

#include <cstdlib>

#include <utility>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "images/ImageMono16.h"
#include "images/ImageMono8.h"
#include "images/ImageRGB8.h"

// ---------------------------------------------------------------- Image

Image::Image(int type, std::uint16_t bitsPerSample, std::uint16_t samplesPerPixel)
    : m_nType(type),
      m_nSignificantBits(bitsPerSample),
      m_nBitsPerSample(bitsPerSample),
      m_nSamplesPerPixel(samplesPerPixel) {}

Image::~Image() = default;

void Image::PixelBufferDeleter::operator()(std::uint8_t* pixels) const { std::free(pixels); }

bool Image::Allocate(std::size_t bytes) {
    FreeBuffer();
    // Pictures of several megabytes are aligned to 2 MB and offered to the kernel as huge
    // pages: their first touch then costs one fault per 2 MB instead of one per 4 kB, which
    // on a 20,000 x 20,000 picture is most of the time a filter takes.
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    void* memory = nullptr;
    if (bytes >= 2 * kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&memory, kHugePage, rounded) != 0) memory = nullptr;
        if (memory) madvise(memory, rounded, MADV_HUGEPAGE);   // advice only: failure changes nothing
    } else {
        memory = std::malloc(bytes == 0 ? 1 : bytes);
    }
    m_pPixels.reset(static_cast<std::uint8_t*>(memory));
    if (!m_pPixels) return false;
    m_nBufferSize = bytes;
    return true;
}

bool Image::SetSizeBytes(int width, int height, std::size_t bytesPerPixel) {
    m_nWidth = std::max(width, 0);
    m_nHeight = std::max(height, 0);
    return Allocate(PixelCount() * bytesPerPixel);
}

std::size_t Image::GetRowBytes() const {
    return static_cast<std::size_t>(m_nSamplesPerPixel) * static_cast<std::size_t>(m_nWidth) * m_nBitsPerSample / 8;
}

void Image::Fill(std::uint16_t v) {
    if (!m_pPixels) return;
    // Set(c, r, v) on every pixel: 8-bit types store the low byte in every sample, 16-bit
    // images the value; written in one pass over the buffer.
    const std::size_t samples = PixelCount() * m_nSamplesPerPixel;
    if (m_nBitsPerSample == 16) {
        for (std::size_t i = 0; i < samples; ++i) std::memcpy(m_pPixels.get() + 2 * i, &v, 2);
    } else {
        std::memset(m_pPixels.get(), v & 0xff, samples);
    }
}

void Image::FreeBuffer() {
    m_pPixels.reset();
    m_nBufferSize = 0;
}

bool Image::Resize(int width, int height) {
    if (width == m_nWidth && height == m_nHeight) return true;
    FreeBuffer();
    return SetSize(width, height);
}

bool Image::SwapPixels(Image& other) {
    if (other.m_nType != m_nType || other.m_nBitsPerSample != m_nBitsPerSample ||
        other.m_nSamplesPerPixel != m_nSamplesPerPixel)
        return false;
    std::swap(m_nWidth, other.m_nWidth);
    std::swap(m_nHeight, other.m_nHeight);
    std::swap(m_pPixels, other.m_pPixels);
    std::swap(m_nBufferSize, other.m_nBufferSize);
    return true;
}

std::uint16_t Image::GetMaxValue() const {
    if (!m_pPixels) return 0;
    std::uint16_t best = 0;
    // Grey images straight over the buffer (the same values Get returns, read without a
    // virtual call per pixel: loading a grey image runs this on every image of a set).
    const std::size_t count = PixelCount();
    // Running maxima side by side, which the compiler turns into vector code (a plain loop
    // over the bytes stays one byte at a time, many times slower).
    if (m_nType == kImageMono8 && m_nBufferSize >= count) {
        const std::uint8_t* p = m_pPixels.get();
        std::uint8_t lanes[32] = {};
        std::size_t i = 0;
        for (; i + 32 <= count; i += 32)
            for (int k = 0; k < 32; ++k) lanes[k] = lanes[k] < p[i + k] ? p[i + k] : lanes[k];
        std::uint8_t top = 0;
        for (; i < count; ++i) top = std::max(top, p[i]);
        for (std::uint8_t lane : lanes) top = std::max(top, lane);
        return top;
    }
    if (m_nType == kImageMono16 && m_nBufferSize >= 2 * count) {
        const std::uint16_t* p = static_cast<const ImageMono16*>(this)->GetBuffer16();
        std::uint16_t lanes[16] = {};
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16)
            for (int k = 0; k < 16; ++k) lanes[k] = lanes[k] < p[i + k] ? p[i + k] : lanes[k];
        for (; i < count; ++i) best = std::max(best, p[i]);
        for (std::uint16_t lane : lanes) best = std::max(best, lane);
        return best;
    }
    for (int r = 0; r < m_nHeight; ++r)
        for (int c = 0; c < m_nWidth; ++c) best = std::max(best, Get(c, r));
    return best;
}

int Image::GetBitDepth() const {
    unsigned v = GetMaxValue();
    int bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

int Image::GetFullScaleValue() const {
    const long long bits = static_cast<long long>(m_nSignificantBits) * m_nSamplesPerPixel;
    if (bits >= 31) return 0x7fffffff;
    return static_cast<int>((1LL << bits) - 1);
}

std::unique_ptr<float[]> Image::GetNormalizedRect(int w, int h, int x0, int y0) const {
    if (w == 0 && h == 0) {
        w = m_nWidth;
        h = m_nHeight;
    }
    if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || static_cast<long long>(x0) + w > m_nWidth ||
        static_cast<long long>(y0) + h > m_nHeight || !m_pPixels)
        return nullptr;
    std::unique_ptr<float[]> out(new (std::nothrow) float[static_cast<std::size_t>(w) * h + 1]);
    if (!out) return nullptr;
    const float scale = static_cast<float>(GetFullScaleValue());
    for (int j = 0; j < h; ++j) {
        float* row = out.get() + static_cast<std::size_t>(j) * w;
        for (int i = 0; i < w; ++i) row[i] = Get(x0 + i, y0 + j) / scale;
    }
    return out;
}

int Image::SetNormalizedRect(const float* array, int w, int h, int x0, int y0) {
    if (w == 0 && h == 0) {
        w = m_nWidth;
        h = m_nHeight;
    }
    if (!array || x0 < 0 || y0 < 0 || w < 0 || h < 0 || static_cast<long long>(x0) + w > m_nWidth ||
        static_cast<long long>(y0) + h > m_nHeight || !m_pPixels)
        return -1;
    const double scale = GetFullScaleValue();
    for (int j = 0; j < h; ++j) {
        const float* row = array + static_cast<std::size_t>(j) * w;
        for (int i = 0; i < w; ++i) {
            // Converted without clamping: the rounded value wraps to 16 bits like the original
            // integer conversion; out-of-range inputs are the caller's concern.
            const double d = std::floor(row[i] * scale + 0.5);
            const long long v = std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<long long>(d) : 0;
            Set(x0 + i, y0 + j, static_cast<std::uint16_t>(v));
        }
    }
    return 1;
}

void Image::GetValueHistogram(std::map<std::uint16_t, int>& map) const {
    map.clear();
    if (!m_pPixels) return;
    for (int r = 0; r < m_nHeight; ++r)
        for (int c = 0; c < m_nWidth; ++c) ++map[Get(c, r)];
}

std::string Image::GetExtension() const {
    switch (m_nFileFormat) {
    case kFormatTiff: return "tif";
    case kFormatJpeg: return "jpg";
    case kFormatPng: return "png";
    default: return {};
    }
}

void Image::UpdateCoordinateMap() {
    m_pDistort.reset();
    if (m_acquisition.m_nNoMap != 0) return;
    // The origin is the middle of the full sensor, seen from the read-out window; without a
    // sensor larger than the picture, the middle of the picture.
    const int cx = m_acquisition.m_nXFull > m_nWidth
                       ? static_cast<int>(m_acquisition.m_nXFull * 0.5 - m_acquisition.m_nXPos)
                       : m_nWidth / 2;
    const int cy = m_acquisition.m_nYFull > m_nHeight
                       ? static_cast<int>(m_acquisition.m_nYFull * 0.5 - m_acquisition.m_nYPos)
                       : m_nHeight / 2;
    m_pDistort = std::make_unique<CImageDistortLinear>(m_acquisition.m_fXScale / 1000.0,
                                                       m_acquisition.m_fYScale / 1000.0, cx, cy);
}

void Image::FreeCoordinateMap() { m_pDistort.reset(); }

int Image::GetCentreX() const { return static_cast<int>(m_pDistort->ToPixelX(0.0)); }
int Image::GetCentreY() const { return static_cast<int>(m_pDistort->ToPixelY(0.0)); }
int Image::GetMinX() const { return static_cast<int>(m_pDistort->ToPhysicalX(0.0)); }
int Image::GetMaxX() const { return static_cast<int>(m_pDistort->ToPhysicalX(m_nWidth)); }
int Image::GetMinY() const { return static_cast<int>(m_pDistort->ToPhysicalY(0.0)); }
int Image::GetMaxY() const { return static_cast<int>(m_pDistort->ToPhysicalY(m_nHeight)); }

// ---------------------------------------------------------------- shared helpers

namespace {

// A value above the significant range (a 12-bit image holding 5000) gives the top of the range
// asked for: cut to 8 bits by a cast, it would wrap round to a dark value.
std::uint16_t ReduceBits(std::uint16_t v, int significant, int bits) {
    if (bits >= significant) return v;
    const unsigned top = bits >= 16 ? 65535u : (1u << bits) - 1u;
    return static_cast<std::uint16_t>(std::min(static_cast<unsigned>(v >> (significant - bits)), top));
}

std::uint8_t SaturatingAdd8(std::uint8_t a, std::uint16_t v) {
    const unsigned sum = static_cast<unsigned>(a) + (v & 0xffu);
    return static_cast<std::uint8_t>(std::min(sum, 255u));
}

// Bytes (0 red, 1 green, 2 blue) named by a sample code, as a bit mask.
unsigned SampleMask(int sample) {
    switch (sample) {
    case 0: return 1u;
    case 1: return 2u;
    case 2: return 4u;
    case 3: return 7u;
    case 4: return 3u;
    case 5: return 5u;
    case 6: return 6u;
    default: return 0u;
    }
}

}  // namespace

// ---------------------------------------------------------------- ImageMono8

std::uint16_t ImageMono8::GetAtBits(std::size_t i, int bits) const {
    return ReduceBits(GetAt(i), m_nSignificantBits, bits);
}

void ImageMono8::AddSample(int c, int r, int, std::uint16_t v) {
    std::uint8_t& p = m_pPixels[GetIndex(c, r)];
    p = SaturatingAdd8(p, v);
}

void ImageMono8::Invert(int c, int r) {
    Set(c, r, static_cast<std::uint16_t>(GetFullScaleValue() - Get(c, r)));
}

// ---------------------------------------------------------------- ImageMono16

std::uint16_t ImageMono16::GetAtBits(std::size_t i, int bits) const {
    return ReduceBits(GetAt(i), m_nSignificantBits, bits);
}

void ImageMono16::AddSample(int c, int r, int, std::uint16_t v) {
    const std::size_t i = GetIndex(c, r);
    const unsigned sum = static_cast<unsigned>(Load(i)) + v;
    Store(i, static_cast<std::uint16_t>(std::min(sum, 65535u)));
}

void ImageMono16::Invert(int c, int r) {
    Set(c, r, static_cast<std::uint16_t>(GetFullScaleValue() - Get(c, r)));
}

// ---------------------------------------------------------------- ImageRGB8

std::uint16_t ImageRGB8::GetSample(int c, int r, int sample) const {
    const std::size_t b = 3 * GetIndex(c, r);
    if (sample >= 0 && sample <= 2) return m_pPixels[b + sample];
    return GreyAtByte(b);
}

std::uint32_t ImageRGB8::GetRaw(int c, int r) const {
    const std::size_t b = 3 * GetIndex(c, r);
    return static_cast<std::uint32_t>(m_pPixels[b]) | (static_cast<std::uint32_t>(m_pPixels[b + 1]) << 8) |
           (static_cast<std::uint32_t>(m_pPixels[b + 2]) << 16);
}

std::uint16_t ImageRGB8::GetAtBits(std::size_t i, int bits) const {
    return ReduceBits(GetAt(i), m_nSignificantBits, bits);
}

void ImageRGB8::SetSample(int c, int r, int sample, std::uint16_t v) {
    const std::size_t b = 3 * GetIndex(c, r);
    const unsigned mask = SampleMask(sample);
    for (int k = 0; k < 3; ++k)
        if (mask & (1u << k)) m_pPixels[b + k] = static_cast<std::uint8_t>(v);
}

void ImageRGB8::Set(int c, int r, std::uint16_t v) {
    const std::size_t b = 3 * GetIndex(c, r);
    m_pPixels[b] = m_pPixels[b + 1] = m_pPixels[b + 2] = static_cast<std::uint8_t>(v);
}

void ImageRGB8::AddSample(int c, int r, int sample, std::uint16_t v) {
    const std::size_t b = 3 * GetIndex(c, r);
    const unsigned mask = SampleMask(sample);
    for (int k = 0; k < 3; ++k)
        if (mask & (1u << k)) m_pPixels[b + k] = SaturatingAdd8(m_pPixels[b + k], v);
}

void ImageRGB8::Add(int c, int r, std::uint16_t v) {
    const std::size_t b = 3 * GetIndex(c, r);
    for (int k = 0; k < 3; ++k) m_pPixels[b + k] = static_cast<std::uint8_t>(m_pPixels[b + k] + v);
}

void ImageRGB8::Invert(int c, int r) {
    const std::size_t b = 3 * GetIndex(c, r);
    for (int k = 0; k < 3; ++k) m_pPixels[b + k] = static_cast<std::uint8_t>(255 - m_pPixels[b + k]);
}
