/*
 * Stores colour as three interleaved bytes per pixel and lets callers that want one value read it
 * as grey. Get and GetAt multiply a pixel index by 3 to reach the red byte, and GreyAtByte weighs
 * the three bytes found there. The grey value is computed afresh at each read, and different
 * colours can share it.
 */
#pragma once

#include "images/Image.h"

// 24-bit colour image: three bytes per pixel, red (byte 0), green (byte 1), blue (byte 2).
// Single-valued reads give the grey value RGBToGrey(red, green, blue).
class ImageRGB8 final : public Image {
public:
    ImageRGB8() : Image(kImageRGB8, 8, 3) {}

    // (30 red + 59 green + 11 blue) / 100, truncated.
    static std::uint16_t RGBToGrey(unsigned red, unsigned green, unsigned blue) {
        // The weights add up to 100, so equal components keep their value (three times 255 gives
        // 25500 / 100 = 255), while 10, 20, 30 gives 1810 / 100 = 18.
        return static_cast<std::uint16_t>((30 * red + 59 * green + 11 * blue) / 100);
    }

    std::uint16_t GetSample(int c, int r, int sample) const override;
    std::uint16_t GetAt(std::size_t i) const override { return GreyAtByte(3 * i); }
    std::uint16_t Get(int c, int r) const override { return GreyAtByte(3 * GetIndex(c, r)); }
    std::uint32_t GetRaw(int c, int r) const override;
    std::uint16_t GetAtBits(std::size_t i, int bits) const override;
    std::uint16_t GetBits(int c, int r, int bits) const override { return GetAtBits(GetIndex(c, r), bits); }
    void SetSample(int c, int r, int sample, std::uint16_t v) override;
    void SetAt(std::size_t i, std::uint16_t v) override { m_pPixels[i] = static_cast<std::uint8_t>(v); }
    void Set(int c, int r, std::uint16_t v) override;
    void AddSample(int c, int r, int sample, std::uint16_t v) override;
    void AddAt(std::size_t i, std::uint16_t v) override { m_pPixels[i] = static_cast<std::uint8_t>(m_pPixels[i] + v); }
    void Add(int c, int r, std::uint16_t v) override;
    void Invert(int c, int r) override;
    int GetStorageBits() const override { return 8; }
    bool SetSize(int width, int height) override { return SetSizeBytes(width, height, 3); }

private:
    // b is the offset of a pixel's red byte, not a pixel index.
    std::uint16_t GreyAtByte(std::size_t b) const {
        return RGBToGrey(m_pPixels[b], m_pPixels[b + 1], m_pPixels[b + 2]);
    }
};
