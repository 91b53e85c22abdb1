#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace greytiff {

// An uncompressed grey TIFF (little-endian, black is zero) of one strip: `pixels` holds the
// rows one after the other, each sample `bitsPerSample` / 8 bytes, least significant first;
// a `description` (the acquisition settings' text, "XSCALE 100 ...") goes into its
// ImageDescription. Written without the image library, so that a test's input does not depend
// on the reader under test.
inline bool Write(const std::filesystem::path& path, int width, int height, int bitsPerSample, const std::string& pixels,
                  const std::string& description = {})
{
    std::string file = std::string("II*\0", 4);
    auto u16 = [&file](unsigned v) {
        file.push_back(static_cast<char>(v & 0xFF));
        file.push_back(static_cast<char>(v >> 8 & 0xFF));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const unsigned entries = description.empty() ? 9 : 10, ifd = 8, data = ifd + 2 + entries * 12 + 4;
    u32(ifd);
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned value, unsigned count = 1) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, static_cast<unsigned>(width));
    entry(257, 4, static_cast<unsigned>(height));
    entry(258, 3, static_cast<unsigned>(bitsPerSample));
    entry(259, 3, 1);      // no compression
    entry(262, 3, 1);      // black is zero
    if (!description.empty())   // after the pixels, ended by a zero byte
        entry(270, 2, data + static_cast<unsigned>(pixels.size()), static_cast<unsigned>(description.size() + 1));
    entry(273, 4, data);   // the strip's offset
    entry(277, 3, 1);      // samples per pixel
    entry(278, 4, static_cast<unsigned>(height));
    entry(279, 4, static_cast<unsigned>(pixels.size()));
    u32(0);
    file += pixels;
    if (!description.empty()) file += description + '\0';
    std::ofstream out(path, std::ios::binary);
    out << file;
    return static_cast<bool>(out);
}

inline bool Write8(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& pixels,
                   const std::string& description = {})
{
    return Write(path, width, height, 8, std::string(pixels.begin(), pixels.end()), description);
}

inline bool Write16(const std::filesystem::path& path, int width, int height, const std::vector<std::uint16_t>& pixels)
{
    std::string bytes;
    bytes.reserve(pixels.size() * 2);
    for (std::uint16_t p : pixels) {
        bytes.push_back(static_cast<char>(p & 0xFF));
        bytes.push_back(static_cast<char>(p >> 8 & 0xFF));
    }
    return Write(path, width, height, 16, bytes);
}

}  // namespace greytiff
