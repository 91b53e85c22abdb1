/*
 * Stores a grey picture as two bytes per pixel in the base class's byte buffer and adapts the
 * Image interface to it. Calls by column and row turn the position into a pixel index with
 * GetIndex, and the inline reads and writes end in Load and Store, which scale that index to a
 * byte offset. GetSample and SetSample ignore the sample number, since a pixel has one value.
 */
#pragma once

#include <cstring>

#include "images/Image.h"

// 16-bit grey image: one unsigned 16-bit value per pixel in the machine's byte order.
// 16 significant bits unless a caller lowers them (for example to GetBitDepth()).
class ImageMono16 final : public Image {
public:
    ImageMono16() : Image(kImageMono16, 16, 1) {}

    std::uint16_t GetSample(int c, int r, int) const override { return Get(c, r); }
    std::uint16_t GetAt(std::size_t i) const override { return Load(i); }
    std::uint16_t Get(int c, int r) const override { return Load(GetIndex(c, r)); }
    std::uint32_t GetRaw(int c, int r) const override { return Get(c, r); }
    std::uint16_t GetAtBits(std::size_t i, int bits) const override;
    std::uint16_t GetBits(int c, int r, int bits) const override { return GetAtBits(GetIndex(c, r), bits); }
    void SetSample(int c, int r, int, std::uint16_t v) override { Set(c, r, v); }
    void SetAt(std::size_t i, std::uint16_t v) override { Store(i, v); }
    void Set(int c, int r, std::uint16_t v) override { Store(GetIndex(c, r), v); }
    void AddSample(int c, int r, int sample, std::uint16_t v) override;
    // The sum is formed in int and cut back to 16 bits, so it wraps: 65535 + 2 is stored as 1.
    void AddAt(std::size_t i, std::uint16_t v) override { Store(i, static_cast<std::uint16_t>(Load(i) + v)); }
    void Add(int c, int r, std::uint16_t v) override { AddAt(GetIndex(c, r), v); }
    void Invert(int c, int r) override;
    int GetStorageBits() const override { return 16; }
    bool SetSize(int width, int height) override { return SetSizeBytes(width, height, 2); }

    // The buffer as 16-bit values (null until allocated).
    std::uint16_t* GetBuffer16() { return reinterpret_cast<std::uint16_t*>(m_pPixels.get()); }
    const std::uint16_t* GetBuffer16() const { return reinterpret_cast<const std::uint16_t*>(m_pPixels.get()); }

private:
    // memcpy keeps this free of alignment and aliasing rules on the byte buffer. i counts pixels,
    // not bytes, and is not range checked.
    std::uint16_t Load(std::size_t i) const {
        std::uint16_t v;
        std::memcpy(&v, m_pPixels.get() + 2 * i, 2);
        return v;
    }
    void Store(std::size_t i, std::uint16_t v) { std::memcpy(m_pPixels.get() + 2 * i, &v, 2); }
};
