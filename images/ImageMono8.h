/*
 * Stores a grey picture as one byte per pixel, so the pixel index from GetIndex is also the byte
 * offset into the base class's buffer. Reads widen the byte to 16 bits, and the inline writes keep
 * only the low byte of the value handed in.
 */
#pragma once

#include "images/Image.h"

// 8-bit grey image: one byte per pixel, 8 significant bits.
class ImageMono8 final : public Image {
public:
    ImageMono8() : Image(kImageMono8, 8, 1) {}

    std::uint16_t GetSample(int c, int r, int) const override { return Get(c, r); }
    std::uint16_t GetAt(std::size_t i) const override { return m_pPixels[i]; }
    std::uint16_t Get(int c, int r) const override { return m_pPixels[GetIndex(c, r)]; }
    std::uint32_t GetRaw(int c, int r) const override { return Get(c, r); }
    std::uint16_t GetAtBits(std::size_t i, int bits) const override;
    std::uint16_t GetBits(int c, int r, int bits) const override { return GetAtBits(GetIndex(c, r), bits); }
    void SetSample(int c, int r, int, std::uint16_t v) override { Set(c, r, v); }
    void SetAt(std::size_t i, std::uint16_t v) override { m_pPixels[i] = static_cast<std::uint8_t>(v); }
    // Values above 255 are cut rather than clamped, so 300 is stored as 44.
    void Set(int c, int r, std::uint16_t v) override { m_pPixels[GetIndex(c, r)] = static_cast<std::uint8_t>(v); }
    void AddSample(int c, int r, int sample, std::uint16_t v) override;
    // The sum wraps at 256: 250 + 10 leaves 4.
    void AddAt(std::size_t i, std::uint16_t v) override { m_pPixels[i] = static_cast<std::uint8_t>(m_pPixels[i] + v); }
    void Add(int c, int r, std::uint16_t v) override { AddAt(GetIndex(c, r), v); }
    void Invert(int c, int r) override;
    int GetStorageBits() const override { return 8; }
    bool SetSize(int width, int height) override { return SetSizeBytes(width, height, 1); }
};
