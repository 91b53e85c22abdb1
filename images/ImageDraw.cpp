/*
 * Turns an image into bytes a painter or frame writer can show, and moves overlay markers to the
 * same destination scale. BuildDisplayBitmap fixes the output size, then either borrows the
 * image's pixels or builds one source index per column and per row and fills its own rows through
 * those maps. Single-sample pixels come out as indices for the separately built WarmthPalette, so
 * changing the warmth needs no new bitmap.
 */
#include "images/ImageDraw.h"

#include <algorithm>
#include <cstring>

#include "images/ImageMono16.h"

int ClampWarmth(int warmth) { return std::clamp(warmth, 0, 255); }

std::array<std::uint32_t, 256> WarmthPalette(int warmth) {
    const int w = ClampWarmth(warmth);
    std::array<std::uint32_t, 256> p{};
    for (int i = 0; i < 256; ++i) {
        // With warmth 40, entry 100 gets blue 60 and becomes 0x64643C; entries up to 40 have no
        // blue at all.
        const std::uint32_t blue = i > w ? static_cast<std::uint32_t>(i - w) : 0u;
        p[i] = static_cast<std::uint32_t>(i) << 16 | static_cast<std::uint32_t>(i) << 8 | blue;
    }
    return p;
}

int NearestSource(int j, int size, int cells) {
    // Working in double keeps j * size from overflowing int. Ten source pixels in four cells give
    // indices 0, 3, 5 and 8.
    const int s = static_cast<int>(static_cast<double>(j) * size / cells + 0.5);
    // The limit takes effect only when cells exceeds size: size 2, cells 8, j 7 gives 2, cut to 1.
    return std::min(s, size - 1);
}

namespace {

std::size_t RowBytes(int width, int bitsPerPixel) {
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16 bytes.
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// Rows of display bytes of a single-sample image through a per-column source map.
template <class Read>
void FillGrey(DisplayBitmap& b, const std::vector<int>& cols, const std::vector<int>& rows, Read read) {
    for (int i = 0; i < b.height; ++i) {
        std::uint8_t* dst = b.rows.data() + static_cast<std::size_t>(i) * b.stride;
        const int r = rows[i];
        for (int j = 0; j < b.width; ++j) dst[j] = read(cols[j], r);
    }
}

}  // namespace

bool BuildDisplayBitmap(const Image* image, int destWidth, int destHeight, DisplayBitmap& out) {
    out = DisplayBitmap{};
    if (!image || !image->GetBuffer() || image->GetWidth() < 1 || image->GetHeight() < 1) return false;
    const int W = image->GetWidth(), H = image->GetHeight();
    out.width = destWidth < 1 ? W : std::min(destWidth, W);
    out.height = destHeight < 1 ? H : std::min(destHeight, H);
    out.bitsPerPixel = image->GetType() == kImageRGB8 ? 24 : 8;
    out.stride = RowBytes(out.width, out.bitsPerPixel);
    const int bits = image->GetSignificantBits();
    const bool fullSize = out.width == W && out.height == H;

    // Borrowing needs a width divisible by 4, because only then does the padded stride equal the
    // image's own row length. Samples under 8 bits must be scaled, so they take the copying route.
    if (image->GetType() == kImageMono8 && bits >= 8 && fullSize && W % 4 == 0) {
        out.bits = image->GetBuffer();
        out.borrowsImage = true;
        return true;
    }
    std::vector<int> cols(out.width), rows(out.height);
    for (int j = 0; j < out.width; ++j) cols[j] = fullSize ? j : NearestSource(j, W, out.width);
    for (int i = 0; i < out.height; ++i) rows[i] = fullSize ? i : NearestSource(i, H, out.height);
    out.rows.assign(out.stride * out.height, 0);
    // Taken after assign, which may reallocate. A copied DisplayBitmap would still point at the
    // rows of the original.
    out.bits = out.rows.data();

    const std::uint8_t* buffer = image->GetBuffer();
    switch (image->GetType()) {
    case kImageMono8:
        if (bits >= 8)
            FillGrey(out, cols, rows, [&](int c, int r) { return buffer[image->GetIndex(c, r)]; });
        else
            FillGrey(out, cols, rows, [&](int c, int r) { return DisplayByte(buffer[image->GetIndex(c, r)], bits); });
        break;
    case kImageMono16: {
        const std::uint16_t* px = static_cast<const ImageMono16*>(image)->GetBuffer16();
        FillGrey(out, cols, rows, [&](int c, int r) { return DisplayByte(px[image->GetIndex(c, r)], bits); });
        break;
    }
    case kImageRGB8:
        for (int i = 0; i < out.height; ++i) {
            std::uint8_t* dst = out.rows.data() + static_cast<std::size_t>(i) * out.stride;
            for (int j = 0; j < out.width; ++j) {
                // The index counts pixels, hence the factor 3; samples are stored red first and
                // swapped to blue first.
                const std::uint8_t* src = buffer + 3 * image->GetIndex(cols[j], rows[i]);
                dst[3 * j] = src[2];
                dst[3 * j + 1] = src[1];
                dst[3 * j + 2] = src[0];
            }
        }
        break;
    default:
        // Drops the size and rows already set, so a failed call leaves the bitmap empty.
        out = DisplayBitmap{};
        return false;
    }
    return true;
}

ImageMarker MarkerInDestination(const ImageMarker& marker, int imageWidth, int imageHeight, int destWidth,
                                int destHeight) {
    const double dw = destWidth < 1 ? imageWidth : destWidth;
    const double dh = destHeight < 1 ? imageHeight : destHeight;
    // A 1000-pixel width shown at 500 gives ratio 2, moving a centre at 300 to 150. Unlike the
    // bitmap's size, the destination is not capped at the image's, so markers can also grow.
    const double rx = imageWidth / dw, ry = imageHeight / dh;
    ImageMarker m = marker;
    for (auto& c : m.cross) {
        c.x /= rx;
        c.y /= ry;
    }
    m.boxX /= rx;
    m.boxY /= ry;
    m.boxHalfWidth /= rx;
    m.boxHalfHeight /= ry;
    return m;
}
