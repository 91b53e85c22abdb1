// Copies, crops, pads, binning, type conversions, channel composition and differences:
// the operations of CImageLoader that make new images from existing ones.

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "images/CImageLoader.h"
#include "images/ImageMono16.h"
#include "images/ImageMono8.h"
#include "images/ImageRGB8.h"
#include "platform/imaging/Parallel.h"

namespace {

// A new empty image of the source's type carrying its file format, significant bits and
// acquisition settings; the pixels and the map are the caller's business.
std::unique_ptr<Image> SameKind(const Image& source) {
    // CreateImage leaves the pointer null for a type code it does not know, so callers have to
    // test what this returns before using it.
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, source.GetType());
    if (!image) return image;
    image->SetFileFormat(source.GetFileFormat());
    image->SetSignificantBits(source.GetSignificantBits());
    image->SetAcquisition(source.GetAcquisition());
    return image;
}

// The cast makes the whole product std::size_t, and the multiplication comes before the division:
// three 8-bit samples give 24 / 8 = 3 bytes, one 16-bit sample gives 2.
std::size_t BytesPerPixel(const Image& image) {
    return static_cast<std::size_t>(image.GetSamplesPerPixel()) * image.GetBitsPerSample() / 8;
}

// Compares width and height only; two images of different type or bit depth still count as the
// same size.
bool SameSize(const Image& a, const Image& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// Puts a null image and an image without a buffer in one case, so callers need a single test
// before they touch pixels.
bool HasPixels(const Image* image) { return image && image->GetBuffer(); }

}  // namespace

// A null source empties `result` and still returns 0. When the buffer cannot be had, `result` is
// replaced as well, by an image without the copied pixels, so the code has to be checked before
// the pixels are used.
int CImageLoader::CopyImage(std::unique_ptr<Image>& result, const Image* source) {
    if (!source) {
        result.reset();
        return 0;
    }
    // Built aside so that copying an image onto the pointer that holds it is safe.
    std::unique_ptr<Image> copy = SameKind(*source);
    if (!copy) {
        result.reset();
        return 0;
    }
    int code = 0;
    if (!copy->SetSize(source->GetWidth(), source->GetHeight())) {
        code = 1;
    } else if (!source->GetBuffer()) {
        copy->FreeBuffer();
    } else {
        // The byte count follows from the dimensions, for example 3 * 100 * 50 = 15000 for a 100 x
        // 50 colour image. The smaller of it and the source's buffer size is copied, so the read
        // stays inside the source buffer.
        const std::size_t bytes = BytesPerPixel(*source) * static_cast<std::size_t>(source->GetWidth()) *
                                  static_cast<std::size_t>(source->GetHeight());
        std::memcpy(copy->GetBuffer(), source->GetBuffer(), std::min(bytes, source->GetBufferSize()));
    }
    // SameKind carries no coordinate map, so it is built here, once the acquisition settings and
    // the size are both in place.
    copy->UpdateCoordinateMap();
    result = std::move(copy);
    return code;
}

// Right and bottom are exclusive: the rectangle 10, 20, 30, 50 gives an image 20 wide and 30 high.
int CImageLoader::CropImage(std::unique_ptr<Image>& result, const Image* source, int* rect) {
    if (!source) {
        result.reset();
        return 0;
    }
    if (!rect) return CopyImage(result, source);
    // The swaps write into the caller's array, while the clamped edges below stay in locals, so
    // the caller sees an ordered rectangle but not the cut one.
    if (rect[0] > rect[2]) std::swap(rect[0], rect[2]);
    if (rect[1] > rect[3]) std::swap(rect[1], rect[3]);
    // A rectangle reaching past the source is cut to it, so no pixel outside is ever read.
    const int left = std::clamp(rect[0], 0, source->GetWidth());
    const int right = std::clamp(rect[2], 0, source->GetWidth());
    const int top = std::clamp(rect[1], 0, source->GetHeight());
    const int bottom = std::clamp(rect[3], 0, source->GetHeight());
    std::unique_ptr<Image> crop = SameKind(*source);
    if (!crop) {
        result.reset();
        return 0;
    }
    // With 10, 5, 200, 50 on a 100 x 40 source the edges become 10, 5, 100, 40, hence 90 x 35. A
    // rectangle wholly outside collapses to a width or height of 0.
    const int w = right - left, h = bottom - top;
    int code = 0;
    if (!crop->SetSize(w, h)) {
        code = 1;
    } else if (!source->GetBuffer()) {
        crop->FreeBuffer();
    } else {
        // Row by row in the buffer layout: the same as copying sample by sample (colour) or
        // value by value (grey), for every type.
        const std::size_t bpp = BytesPerPixel(*source);
        // Result rows are packed without padding, so row r starts at rowBytes * r. The source
        // offset goes through GetIndex, because its rows are usually longer than the cropped ones.
        const std::size_t rowBytes = bpp * static_cast<std::size_t>(w);
        for (int r = 0; r < h; ++r)
            std::memcpy(crop->GetBuffer() + rowBytes * r,
                        source->GetBuffer() + bpp * source->GetIndex(left, top + r), rowBytes);
    }
    crop->UpdateCoordinateMap();
    // `source` may be the very image `result` holds, so the move stays last: it can destroy the
    // source, which must not be read afterwards.
    result = std::move(crop);
    return code;
}

// Builds the larger image filled with `fill`, then lays the source over it at (left, top), so that
// only the margins keep the fill value.
int CImageLoader::PadImage(std::unique_ptr<Image>& result, const Image* source, const int* margins,
                           std::uint16_t fill) {
    if (!source) {
        result.reset();
        return 0;
    }
    // Null margins count as four zeros and a negative margin as 0, so padding never cuts the
    // source. Margins -5, 2, 3, 0 around a 100 x 50 image give 103 x 52.
    const int left = margins ? std::max(margins[0], 0) : 0;
    const int top = margins ? std::max(margins[1], 0) : 0;
    const int right = margins ? std::max(margins[2], 0) : 0;
    const int bottom = margins ? std::max(margins[3], 0) : 0;
    std::unique_ptr<Image> pad = SameKind(*source);
    if (!pad) {
        result.reset();
        return 0;
    }
    int code = 0;
    if (!pad->SetSize(left + source->GetWidth() + right, top + source->GetHeight() + bottom)) {
        code = 1;
    } else {
        // Filling has to come before the copy, which it would otherwise wipe out. A source without
        // pixels gives an image holding nothing but the fill value, whereas CopyImage and
        // CropImage free the buffer in that case.
        pad->Fill(fill);
        if (source->GetBuffer()) {
            if (source->GetType() == kImageRGB8) {
                // Stored with Get/Set: the colour source becomes grey.
                for (int r = 0; r < source->GetHeight(); ++r)
                    for (int c = 0; c < source->GetWidth(); ++c) pad->Set(left + c, top + r, source->Get(c, r));
            } else {
                // Both images have the same type, so one pixel size serves both. Here it is the
                // destination that has the longer rows and needs GetIndex, while the source is
                // read as packed rows.
                const std::size_t bpp = BytesPerPixel(*source);
                const std::size_t rowBytes = bpp * static_cast<std::size_t>(source->GetWidth());
                for (int r = 0; r < source->GetHeight(); ++r)
                    std::memcpy(pad->GetBuffer() + bpp * pad->GetIndex(left, top + r),
                                source->GetBuffer() + rowBytes * r, rowBytes);
            }
        }
    }
    pad->UpdateCoordinateMap();
    result = std::move(pad);
    return code;
}

// Turns each factor x factor block into one pixel, either the truncated mean of the block or,
// without `average`, its top-left sample. Blocks cut by the right or bottom edge are averaged over
// the pixels they really have.
int CImageLoader::BinImage(const Image* source, std::unique_ptr<Image>& result, int factor, bool keepScales,
                           bool average) {
    if (!source) {
        result.reset();
        return 0;
    }
    // A factor of 0 or less becomes 1, which keeps the divisions below defined.
    factor = std::max(factor, 1);
    const int width = source->GetWidth(), height = source->GetHeight();
    // Rounded up so that leftover columns and rows get a pixel of their own: width 101 with factor
    // 4 gives (101 + 3) / 4 = 26, the last one covering only source column 100.
    const int w = (width + factor - 1) / factor, h = (height + factor - 1) / factor;
    std::unique_ptr<Image> bin;
    // With keepScales the source's XSCALE and YSCALE are passed on as they are, not multiplied by
    // the factor, and the coordinate map is built. The other overload builds no map.
    const int made = keepScales ? CreateImage(bin, source->GetType(), source->GetFileFormat(), w, h,
                                              source->GetAcquisition().m_fXScale,
                                              source->GetAcquisition().m_fYScale, 0)
                                : CreateImage(bin, source->GetType(), source->GetFileFormat(), w, h, 0);
    // An empty `result` comes with code 0 here, so a caller has to test the pointer as well as the
    // code.
    if (!bin) {
        result.reset();
        return 0;
    }
    // A mean cannot exceed the largest sample of its block, so the source's significant bits still
    // bound the binned values.
    bin->SetSignificantBits(source->GetSignificantBits());
    if (made != 0) {
        result = std::move(bin);
        return 1;
    }
    // The result keeps its binned size and the zeros CreateImage filled it with.
    if (!source->GetBuffer()) {
        result = std::move(bin);
        return 0;
    }
    if (source->GetType() == kImageMono8 || source->GetType() == kImageMono16) {
        // Grey images row by row on the buffers: each result row sums its factor source rows
        // column by column, then adds up each run of factor columns.
        auto binRows = [&](const auto* in, auto* out) {
            using T = std::remove_cv_t<std::remove_pointer_t<decltype(in)>>;
            // 32-bit column sums while a block holds at most 65536 samples of 16 bits; larger
            // factors sum in 64 bits.
            auto run = [&](auto zero) {
                using Sum = decltype(zero);
                // Bands of result rows on the cores, each with its own column sums; all of
                // them, whatever a cancel request says (the new image must be whole).
                korvo::imaging::ScopedWorkControl uncancellable(nullptr);
                // width * factor is the number of source samples behind one full result row. Each
                // band writes its own result rows and only reads the source, so the bands need no
                // locking.
                korvo::imaging::ForEachBand(h, 16, static_cast<std::int64_t>(width) * factor,
                                            [&](int firstRow, int lastRow) {
                    std::vector<Sum> columns(static_cast<std::size_t>(width));
                    for (int l = firstRow; l < lastRow; ++l) {
                        // The last block may be short: with height 101 and factor 4, row 25 covers
                        // source row 100 alone.
                        const int y0 = l * factor, y1 = std::min(y0 + factor, height);
                        T* o = out + static_cast<std::size_t>(l) * w;
                        // The index stays inside the row because w is rounded up: for width 101
                        // and factor 4 the last k is 25, which reads column 100.
                        if (!average) {
                            const T* row = in + static_cast<std::size_t>(y0) * width;
                            for (int k = 0; k < w; ++k) o[k] = row[static_cast<std::size_t>(k) * factor];
                            continue;
                        }
                        // Both source rows must exist, since r1 is read one full row past r0. The
                        // single last row of an odd height takes the general path below.
                        if (factor == 2 && y1 - y0 == 2) {
                            // The usual 2 x 2 blocks: the four samples straight from the two rows,
                            // their sum divided by 4; an odd last column below.
                            const T* __restrict r0 = in + static_cast<std::size_t>(y0) * width;
                            const T* __restrict r1 = r0 + width;
                            // __restrict promises that the output does not overlap the two input
                            // rows; this holds because `bin` is a newly created image.
                            T* __restrict q = o;
                            // Width 7 gives 3 pairs and w = 4, so the fourth result pixel is the
                            // mean of column 6 over two rows. Four 16-bit samples add up to at
                            // most 262140, well within 32 bits.
                            const int pairs = width / 2;
                            for (int k = 0; k < pairs; ++k)
                                q[k] = static_cast<T>((std::uint32_t(r0[2 * k]) + r0[2 * k + 1] + r1[2 * k] + r1[2 * k + 1]) >> 2);
                            if (pairs < w) o[pairs] = static_cast<T>((std::uint32_t(r0[width - 1]) + r1[width - 1]) / 2);
                            continue;
                        }
                        // The vector is allocated once per band and reused, so sums of the
                        // previous result row have to be cleared first.
                        std::fill(columns.begin(), columns.end(), Sum(0));
                        for (int y = y0; y < y1; ++y) {
                            const T* row = in + static_cast<std::size_t>(y) * width;
                            Sum* c = columns.data();
                            for (int x = 0; x < width; ++x) c[x] += row[x];
                        }
                        // sum / count truncated. Counts below 256 (factors up to 15) divide by a
                        // multiplication with ceil(2^32 / count) and a shift, exact because every
                        // sum stays below 2^32 / count; larger counts divide plainly.
                        const int rows = y1 - y0;
                        // Rounding up keeps exact multiples from falling one short. For count 9
                        // the multiplier is 477218589; a sum of 99 gives 47244640311, just above
                        // 11 * 2^32, and the shift yields 11.
                        auto divider = [](std::uint64_t count) { return ((std::uint64_t(1) << 32) + count - 1) / count; };
                        const std::uint64_t full = static_cast<std::uint64_t>(factor) * rows;
                        // A count of 1 has to stay out: its multiplier would be 2^32, which does
                        // not fit fullMagic. `full` uses the actual number of rows, so a short
                        // last block gets its own divisor.
                        const bool magic = full >= 2 && full < 256;
                        const std::uint32_t fullMagic = static_cast<std::uint32_t>(divider(full));   // <= 2^31
                        const int whole = width / factor;  // result columns of full blocks
                        // The factor arrives as a type so that the inner loop has a compile-time
                        // length for 2 and 3; the value 0 stands for the run-time factor.
                        auto blocks = [&](auto fixedFactor) {
                            constexpr int kF = decltype(fixedFactor)::value;
                            const int f = kF > 0 ? kF : factor;
                            for (int k = 0; k < whole; ++k) {
                                const Sum* c = columns.data() + static_cast<std::size_t>(k) * f;
                                // 32 bits for the fixed small factors (sums below 256 x 65535),
                                // 64 for any factor.
                                using BlockSum = std::conditional_t<(kF > 0), std::uint32_t, std::uint64_t>;
                                BlockSum sum = 0;
                                for (int i = 0; i < f; ++i) sum += static_cast<BlockSum>(c[i]);
                                o[k] = static_cast<T>(magic ? (static_cast<std::uint64_t>(sum) * fullMagic) >> 32 : sum / full);
                            }
                        };
                        // Factor 2 gets here only for a block of a single source row, as the
                        // two-row blocks were finished above.
                        if (magic && factor == 2)
                            blocks(std::integral_constant<int, 2>());
                        else if (magic && factor == 3)
                            blocks(std::integral_constant<int, 3>());
                        else
                            blocks(std::integral_constant<int, 0>());
                        // Runs at most once, for the columns left over when width is no multiple
                        // of factor. That block has fewer samples, so fullMagic does not apply and
                        // its own count divides: 1 column x 4 rows divides by 4.
                        for (int k = whole; k < w; ++k) {
                            const int x0 = k * factor, x1 = std::min(x0 + factor, width);
                            std::uint64_t sum = 0;
                            for (int x = x0; x < x1; ++x) sum += columns[x];
                            o[k] = static_cast<T>(sum / (static_cast<std::uint64_t>(x1 - x0) * rows));
                        }
                    }
                });
            };
            // Widened before multiplying, because factor * factor could overflow int. Factor 256
            // gives exactly 65536 and still uses 32-bit sums, 257 uses 64-bit ones.
            if (static_cast<std::uint64_t>(factor) * factor <= 65536)
                run(std::uint32_t(0));
            else
                run(std::uint64_t(0));
        };
        // The 16-bit cast relies on the enclosing test, which lets only the two grey types in.
        if (source->GetType() == kImageMono8)
            binRows(source->GetBuffer(), bin->GetBuffer());
        else
            binRows(static_cast<const ImageMono16*>(source)->GetBuffer16(), static_cast<ImageMono16*>(bin.get())->GetBuffer16());
        result = std::move(bin);
        return 0;
    }
    // General path through the pixel accessors, used for colour and for whatever is not one of the
    // two grey types. Colour samples are averaged separately, so the channels do not mix.
    const bool colour = source->GetType() == kImageRGB8;
    const int samples = colour ? 3 : 1;
    for (int l = 0; l < h; ++l) {
        const int y0 = l * factor, y1 = std::min(y0 + factor, height);
        for (int k = 0; k < w; ++k) {
            const int x0 = k * factor, x1 = std::min(x0 + factor, width);
            for (int s = 0; s < samples; ++s) {
                std::uint16_t value;
                if (!average) {
                    value = colour ? source->GetSample(x0, y0, s) : source->Get(x0, y0);
                } else {
                    std::int64_t sum = 0;
                    for (int y = y0; y < y1; ++y)
                        for (int x = x0; x < x1; ++x) sum += colour ? source->GetSample(x, y, s) : source->Get(x, y);
                    value = static_cast<std::uint16_t>(sum / (static_cast<std::int64_t>(x1 - x0) * (y1 - y0)));
                }
                if (colour)
                    bin->SetSample(k, l, s, value);
                else
                    bin->Set(k, l, value);
            }
        }
    }
    result = std::move(bin);
    return 0;
}

// Only the file format and the size are handed to the new image, which then takes the place of the
// old one. A null image or one already of this type is left alone with result 0.
int CImageLoader::ConvertToRGB8(std::unique_ptr<Image>& image) {
    if (!image || image->GetType() == kImageRGB8) return 0;
    std::unique_ptr<Image> colour;
    // Returning before the move leaves the caller's image untouched when the buffer cannot be had.
    if (CreateImage(colour, kImageRGB8, image->GetFileFormat(), image->GetWidth(), image->GetHeight(), 0) != 0)
        return 1;
    if (HasPixels(image.get()))
        for (int r = 0; r < image->GetHeight(); ++r)
            for (int c = 0; c < image->GetWidth(); ++c) colour->Set(c, r, image->GetBits(c, r, 8));
    image = std::move(colour);
    return 0;
}

// Unlike the other two conversions, this one passes on XSCALE and YSCALE, and with them the
// coordinate map is built.
int CImageLoader::ConvertToMono8(std::unique_ptr<Image>& image) {
    if (!image || image->GetType() == kImageMono8) return 0;
    std::unique_ptr<Image> grey;
    if (CreateImage(grey, kImageMono8, image->GetFileFormat(), image->GetWidth(), image->GetHeight(),
                    image->GetAcquisition().m_fXScale, image->GetAcquisition().m_fYScale, 0) != 0)
        return 1;
    if (HasPixels(image.get())) {
        std::uint8_t* out = grey->GetBuffer();
        // GetBits(.., 8): the top 8 significant bits of 16-bit values, the grey value of colour.
        const std::size_t n = static_cast<std::size_t>(image->GetWidth()) * image->GetHeight();
        // One byte per pixel makes the pixel index the buffer index too, so the bytes are written
        // directly.
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(image->GetAtBits(i, 8));
    }
    image = std::move(grey);
    return 0;
}

int CImageLoader::ConvertToMono16(std::unique_ptr<Image>& image) {
    if (!image || image->GetType() == kImageMono16) return 0;
    std::unique_ptr<Image> deep;
    if (CreateImage(deep, kImageMono16, image->GetFileFormat(), image->GetWidth(), image->GetHeight(), 0) != 0)
        return 1;
    if (HasPixels(image.get())) {
        const std::size_t n = static_cast<std::size_t>(image->GetWidth()) * image->GetHeight();
        // Multiplying by 256 moves an 8-bit value into the high byte: 1 becomes 256 and 255
        // becomes 65280, which still fits 16 bits.
        for (std::size_t i = 0; i < n; ++i) deep->SetAt(i, static_cast<std::uint16_t>(image->GetAt(i) * 256u));
    }
    image = std::move(deep);
    return 0;
}

// Clears the target, then adds each given image into the target sample named by its code. Two
// images with the same code add up in that sample. Images that are null or have no pixels are
// skipped.
int CImageLoader::ComposeChannels(Image* target, const Image* first, const Image* second, const Image* third,
                                  int firstCode, int secondCode, int thirdCode) {
    if (!HasPixels(target)) return 0;
    target->Fill(0);
    const Image* channels[3] = {first, second, third};
    const int codes[3] = {firstCode, secondCode, thirdCode};
    for (int k = 0; k < 3; ++k) {
        const Image* channel = channels[k];
        if (!HasPixels(channel)) continue;
        // Saturating adds commute, so the channels can be added one after the other. A channel
        // of another size contributes where the two overlap.
        const int w = std::min(target->GetWidth(), channel->GetWidth());
        const int h = std::min(target->GetHeight(), channel->GetHeight());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) target->AddSample(c, r, codes[k], channel->Get(c, r));
    }
    return 0;
}

// Replaces one sample of a target pixel where the target is darker than darkLimit and the source
// reaches minValue. A target value equal to darkLimit is kept, and a source value equal to
// minValue is written.
int CImageLoader::OverlayChannel(Image* target, const Image* source, int code, int darkLimit, int minValue) {
    if (!target || !source) return 2;
    if (!target->GetBuffer() || !source->GetBuffer()) return 0;
    const int depth = source->GetBitDepth();
    const int w = std::min(target->GetWidth(), source->GetWidth());
    const int h = std::min(target->GetHeight(), source->GetHeight());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            if (target->Get(c, r) >= darkLimit) continue;
            const int value = source->Get(c, r);
            if (value < minValue) continue;
            // Scaled up to 8 bits; a source deeper than 8 bits is scaled down instead.
            const int scaled = depth <= 8 ? value << (8 - depth) : value >> (depth - 8);
            // A 12-bit source value of 4095 arrives here as 4095 >> 4 = 255, a 5-bit value of 31
            // as 31 << 3 = 248.
            target->SetSample(c, r, code, static_cast<std::uint16_t>(scaled));
        }
    return 0;
}

int CImageLoader::CommonImageSize(const Image* first, const Image* second, const Image* third, int& width,
                                  int& height) {
    const Image* common = nullptr;
    for (const Image* image : {first, second, third}) {
        if (!image) continue;
        // Comparing each image with the one before it is enough, since equal sizes carry over
        // along the chain. `width` and `height` are written only on success.
        if (common && !SameSize(*common, *image)) return 5;
        common = image;
    }
    if (!common) return 5;
    width = common->GetWidth();
    height = common->GetHeight();
    return 0;
}

bool CImageLoader::SubtractImages(Image* result, const Image* first, const Image* second, bool absolute) {
    if (!HasPixels(first) || !HasPixels(second) || !SameSize(*first, *second)) return false;
    // The result must hold every pixel; a missing or smaller one is refused rather than overrun.
    if (!HasPixels(result) || result->GetWidth() < first->GetWidth() || result->GetHeight() < first->GetHeight())
        return false;
    // Covers the size of `first`; pixels of a larger result beyond that keep their values.
    for (int r = 0; r < first->GetHeight(); ++r)
        for (int c = 0; c < first->GetWidth(); ++c) {
            // Subtracted as int so that the difference can go negative: 10 - 30 is -20, stored as
            // 20 with `absolute` and as 0 without.
            const int d = static_cast<int>(first->Get(c, r)) - static_cast<int>(second->Get(c, r));
            result->Set(c, r, static_cast<std::uint16_t>(absolute ? std::abs(d) : std::max(d, 0)));
        }
    return true;
}
