#pragma once

// The pixels of a picture korvo saved ("screenshot FILE"), read back with libpng as 8-bit
// red, green and blue, so that a test can look at what the window showed.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvoprogram {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

class Picture {
public:
    // Empty (Width() 0) when the file is not a PNG picture.
    explicit Picture(const std::string& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            m_width = m_height = 0;
            m_rgb.clear();
            return;
        }
        png_init_io(png, file);
        // Any PNG as 8-bit RGB: palettes expanded, grey made colour, 16 bits cut, alpha dropped.
        png_read_png(png, info,
                     PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA |
                         PNG_TRANSFORM_GRAY_TO_RGB,
                     nullptr);
        const int width = static_cast<int>(png_get_image_width(png, info));
        const int height = static_cast<int>(png_get_image_height(png, info));
        png_bytepp rows = png_get_rows(png, info);
        m_rgb.reserve(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) m_rgb.insert(m_rgb.end(), rows[y], rows[y] + width * 3);
        m_width = width;
        m_height = height;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    Rgb At(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * m_width + x) * 3;
        return {m_rgb[at], m_rgb[at + 1], m_rgb[at + 2]};
    }

    // The number of pixels of exactly that colour.
    int Count(Rgb colour) const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += At(x, y) == colour;
        return n;
    }

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_rgb;
};

}  // namespace korvoprogram
