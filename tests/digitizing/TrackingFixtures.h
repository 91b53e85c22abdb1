#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "images/CImageLoader.h"
#include "images/Image.h"

// A 64 x 64 8-bit image holding round(200 exp(-((x - cx)^2 + (y - cy)^2) / 18)), with the
// coordinate map of square pixels (physical = pixel - 32).
inline std::unique_ptr<Image> MakeBlobImage(double cx, double cy, int width = 64, int height = 64) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, width, height, 1000.0f, 1000.0f, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            image->Set(x, y, static_cast<std::uint16_t>(std::lround(200.0 * std::exp(-d2 / 18.0))));
        }
    return image;
}
