/*
 * Changes pixel values of a borrowed image, either by setting a range of values to one value or by
 * sending a source image through a balance table. The balance formula is worked out once per
 * possible value in BalanceTable, and pixels are then merely looked up. Rectangles are cut by
 * Clip, polygons by GetPointsBoundingRect before ForEachInside tests their points; the pixel loops
 * rely on that and check no bounds themselves. A result depends on the same pixel of the source
 * alone, so source and target can be one image.
 */
#include "images/CProcessImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "images/Image.h"
#include "images/ImageMono16.h"
#include "platform/Vector2.h"
#include "platform/geometry/PointInPolygon2.h"

namespace {

// The full scale balance works in. A colour image's Get is its 8-bit grey value, so it is
// balanced on 255 and not on the 24 bits GetFullScaleValue() counts: on those, any brightness
// but the neutral one would push every value far past what Set can store.
int BalanceFullScale(const Image& image) {
    return image.GetType() == kImageRGB8 ? 255 : image.GetFullScaleValue();
}

// Entries of a value table: every value Get can return.
int TableSize(const Image& image) { return image.GetStorageBits() == 16 ? 65536 : 256; }

// Pixel types may differ; only the sizes must agree. Null images and missing buffers give false,
// which spares the balance methods a check of their own.
bool SameSize(const Image* a, const Image* b) {
    return a && b && a->GetBuffer() && b->GetBuffer() && a->GetWidth() == b->GetWidth() &&
           a->GetHeight() == b->GetHeight();
}

// `points` must hold 2 * count numbers. Null or a count of 0 or less gives an empty polygon.
std::vector<Vector2> ToPolygon(int count, const double* points) {
    std::vector<Vector2> polygon;
    if (count <= 0 || !points) return polygon;
    polygon.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) polygon.emplace_back(points[2 * k], points[2 * k + 1]);
    return polygon;
}

// Calls visit(c, r) for every pixel of the rectangle whose point lies inside the polygon.
template <class Visit>
void ForEachInside(const std::vector<Vector2>& polygon, const int* rect, Visit visit) {
    for (int r = rect[1]; r < rect[3]; ++r)
        for (int c = rect[0]; c < rect[2]; ++c)
            if (PointInPolygon(polygon, Vector2(c, r))) visit(c, r);
}

}  // namespace

// With all three settings at 50 the offset is 0 and gain and exponent are 1, so values from 0 to
// full map to themselves. On a full scale of 255 (half = 127), brightness 75 gives the offset
// floor(63.5) = 63, and v = 100 becomes 127 + (100 + 63 - 127) = 163.
void CProcessImage::BalanceTable(int full, int brightness, int contrast, int gamma, std::uint16_t* table,
                                 int tableSize) {
    const int half = static_cast<int>(full * 0.5);
    // Brightness shifts by at most half the scale: 0 gives -half and 100 gives +half.
    const int offset = static_cast<int>(std::floor((brightness - 50) * 0.02 * half));
    // Contrast stretches the distance from half: 0 turns every value into half, 100 doubles the
    // distance.
    const double gain = contrast * 0.02;
    // Both formulas give 1 at gamma 50, so the curve has no jump there. Gamma 100 gives 1/7, which
    // lifts the middle values, and gamma 0 gives 10, which darkens them; the 0.1 keeps the divisor
    // above zero.
    const double exponent =
        gamma >= 50 ? 1.0 / ((gamma - 50) * 0.12 + 1.0) : 1.0 / (gamma * 0.018 + 0.1);
    for (int v = 0; v < tableSize; ++v) {
        long long o = half + static_cast<long long>(std::floor(gain * (static_cast<double>(v) + offset - half)));
        // The clamp must come before the power, which needs a base from 0 to 1; a negative base
        // with a fractional exponent would give NaN. On 255 with contrast 100, v = 200 gives 127 +
        // 2 * 73 = 273 and is cut to 255.
        o = std::clamp<long long>(o, 0, full);
        double result = static_cast<double>(o);
        // The small allowance keeps whole results whole (o^1 must give o back).
        if (exponent != 1.0 && full > 0)
            result = std::floor(full * std::pow(static_cast<double>(o) / full, exponent) + 1e-9);
        // A full scale above 65535 would otherwise not fit the 16-bit entry.
        table[v] = static_cast<std::uint16_t>(std::clamp(result, 0.0, 65535.0));
    }
}

// The arguments are changed even when the result is false. A rectangle given with left beyond
// right is not swapped but counts as empty.
bool CProcessImage::Clip(int& left, int& top, int& right, int& bottom) const {
    if (!m_pImage || !m_pImage->GetBuffer()) return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_pImage->GetWidth());
    bottom = std::min(bottom, m_pImage->GetHeight());
    return left < right && top < bottom;
}

// Points wholly outside the image leave right <= left or bottom <= top, and loops over the
// rectangle then do nothing: x from 300 to 320 on a width of 256 gives left 300, right 256.
// Without an image, right and bottom stay uncut.
bool CProcessImage::GetPointsBoundingRect(int count, const double* points, int* rect) const {
    if (count <= 0 || !points) {
        rect[0] = rect[1] = rect[2] = rect[3] = 0;
        return true;
    }
    double minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
    for (int k = 1; k < count; ++k) {
        minX = std::min(minX, points[2 * k]);
        maxX = std::max(maxX, points[2 * k]);
        minY = std::min(minY, points[2 * k + 1]);
        maxY = std::max(maxY, points[2 * k + 1]);
    }
    rect[0] = std::max(static_cast<int>(minX), 0);
    rect[1] = std::max(static_cast<int>(minY), 0);
    rect[2] = static_cast<int>(maxX);
    rect[3] = static_cast<int>(maxY);
    if (m_pImage) {
        rect[2] = std::min(rect[2], m_pImage->GetWidth());
        rect[3] = std::min(rect[3], m_pImage->GetHeight());
    }
    return true;
}

// --- replacement ---

void CProcessImage::ReplaceRange(std::uint16_t low, std::uint16_t high, std::uint16_t value) {
    // The image is tested here, before Clip does it again, because its width and height are needed
    // for the call.
    if (!m_pImage || !m_pImage->GetBuffer() || low > high) return;
    ReplaceRangeRect(low, high, value, 0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
}

void CProcessImage::ReplaceRangeRect(std::uint16_t low, std::uint16_t high, std::uint16_t value, int left, int top,
                                     int right, int bottom) {
    if (low > high || !Clip(left, top, right, bottom)) return;
    Image& image = *m_pImage;
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c) {
            // On a colour image this is the 8-bit grey value, so low and high are compared on 0 to
            // 255.
            const std::uint16_t v = image.Get(c, r);
            if (v >= low && v <= high) image.Set(c, r, value);
        }
}

void CProcessImage::ReplaceRangeInPolygon(std::uint16_t low, std::uint16_t high, std::uint16_t value, int count,
                                          const double* points) {
    // Fewer than 3 points enclose no area. Null `points` need no test: the polygon and its
    // rectangle come out empty.
    if (low > high || !m_pImage || !m_pImage->GetBuffer() || count < 3) return;
    const std::vector<Vector2> polygon = ToPolygon(count, points);
    int rect[4];
    GetPointsBoundingRect(count, points, rect);
    Image& image = *m_pImage;
    ForEachInside(polygon, rect, [&](int c, int r) {
        const std::uint16_t v = image.Get(c, r);
        if (v >= low && v <= high) image.Set(c, r, value);
    });
}

// --- balance ---

void CProcessImage::AdjustBalance(const Image* source, int brightness, int contrast, int gamma) {
    // Repeated calls from an unchanged source start afresh each time; with source and target the
    // same image, the adjustments add up.
    if (!SameSize(source, m_pImage)) return;
    Image& target = *m_pImage;
    // Size and scale follow the source, whose values index the table, even if the target has
    // another type.
    std::vector<std::uint16_t> table(static_cast<std::size_t>(TableSize(*source)));
    BalanceTable(BalanceFullScale(*source), brightness, contrast, gamma, table.data(), static_cast<int>(table.size()));
    const std::size_t n = static_cast<std::size_t>(target.GetWidth()) * target.GetHeight();
    // Grey images of one type are walked on their buffers; anything else pixel by pixel.
    if (source->GetType() == target.GetType() && source->GetType() == kImageMono8) {
        const std::uint8_t* in = source->GetBuffer();
        std::uint8_t* out = target.GetBuffer();
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(table[in[i]]);
        return;
    }
    // The casts to ImageMono16 rest on both types having been compared here.
    if (source->GetType() == target.GetType() && source->GetType() == kImageMono16) {
        const std::uint16_t* in = static_cast<const ImageMono16*>(source)->GetBuffer16();
        std::uint16_t* out = static_cast<ImageMono16&>(target).GetBuffer16();
        for (std::size_t i = 0; i < n; ++i) out[i] = table[in[i]];
        return;
    }
    // Colour images and pairs of different types come this way.
    for (int r = 0; r < target.GetHeight(); ++r)
        for (int c = 0; c < target.GetWidth(); ++c) target.Set(c, r, table[source->Get(c, r)]);
}

void CProcessImage::AdjustBalanceRect(const Image* source, int brightness, int contrast, int gamma, int left, int top,
                                      int right, int bottom) {
    // Clip cuts to the target; the equal sizes make the same bounds valid for the source.
    if (!SameSize(source, m_pImage) || !Clip(left, top, right, bottom)) return;
    std::vector<std::uint16_t> table(static_cast<std::size_t>(TableSize(*source)));
    BalanceTable(BalanceFullScale(*source), brightness, contrast, gamma, table.data(), static_cast<int>(table.size()));
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c) m_pImage->Set(c, r, table[source->Get(c, r)]);
}

void CProcessImage::AdjustBalanceInPolygon(const Image* source, int brightness, int contrast, int gamma, int count,
                                           const double* points) {
    if (!SameSize(source, m_pImage) || count < 3) return;
    std::vector<std::uint16_t> table(static_cast<std::size_t>(TableSize(*source)));
    BalanceTable(BalanceFullScale(*source), brightness, contrast, gamma, table.data(), static_cast<int>(table.size()));
    const std::vector<Vector2> polygon = ToPolygon(count, points);
    int rect[4];
    GetPointsBoundingRect(count, points, rect);
    // The rectangle was cut to the target, and SameSize makes its coordinates valid in the source
    // as well.
    ForEachInside(polygon, rect, [&](int c, int r) { m_pImage->Set(c, r, table[source->Get(c, r)]); });
}
