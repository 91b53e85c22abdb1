#pragma once

#include <cstdint>

class Image;

// Edits of the pixel values of one image: balance (brightness, contrast, gamma) computed from
// a source image, and replacement of a range of values by one value; each on the whole image,
// on a rectangle or inside a polygon. The target is borrowed, not owned.
//
// Rectangles are left, top, right, bottom with right and bottom excluded. A rectangle that
// reaches past the image is clipped to it; one wholly outside changes nothing. Polygons are
// `count` points as x0, y0, x1, y1, ... in pixels; a pixel (c, r) is processed when the point
// (c, r) lies inside.
//
// Balance of a value v (brightness, contrast, gamma 0..100, 50 neutral; contrast may reach
// 200): with full = GetFullScaleValue() and half = (int)(full * 0.5),
//   o = half + floor(gain * (v + offset - half)), gain = contrast * 0.02,
//       offset = floor((brightness - 50) * 0.02 * half), o clamped to 0..full;
//   result = floor(full * (o / full)^exponent), exponent = 1 / ((gamma - 50) * 0.12 + 1) for
//   gamma >= 50, else 1 / (gamma * 0.018 + 0.1).
class CProcessImage {
public:
    explicit CProcessImage(Image* image) : m_pImage(image) {}
    virtual ~CProcessImage() = default;

    Image* GetImage() const { return m_pImage; }

    // Every pixel whose value v (Get, 16-bit) has low <= v <= high becomes `value` (Set: all
    // samples of a colour pixel). low > high changes nothing.
    void ReplaceRange(std::uint16_t low, std::uint16_t high, std::uint16_t value);
    void ReplaceRangeRect(std::uint16_t low, std::uint16_t high, std::uint16_t value, int left, int top, int right,
                          int bottom);
    void ReplaceRangeInPolygon(std::uint16_t low, std::uint16_t high, std::uint16_t value, int count,
                               const double* points);

    // The balanced values of `source` written into the target; source and target must have
    // the same size (nothing happens otherwise) and may be the same image.
    void AdjustBalance(const Image* source, int brightness, int contrast, int gamma);
    void AdjustBalanceRect(const Image* source, int brightness, int contrast, int gamma, int left, int top, int right,
                           int bottom);
    void AdjustBalanceInPolygon(const Image* source, int brightness, int contrast, int gamma, int count,
                                const double* points);

    // rect := left, top, right, bottom of the points' bounding box (coordinates truncated),
    // then cut to the image (left, top >= 0; right <= width; bottom <= height). True.
    bool GetPointsBoundingRect(int count, const double* points, int* rect) const;

    // The balanced value of every possible 16-bit value of an image of that full scale.
    static void BalanceTable(int fullScale, int brightness, int contrast, int gamma, std::uint16_t* table,
                             int tableSize);

private:
    // The rectangle cut to the image; false when nothing is left.
    bool Clip(int& left, int& top, int& right, int& bottom) const;

    Image* m_pImage;
};
