/*
 * Works out how large a recorded picture is on a screen, and copies a rendered bitmap into a new
 * colour image. The two functions share no state: the first yields a width and height, and the
 * second takes such a size with the bits, checks the layout and reorders rows and colour bytes.
 */
#include "images/MetafileImage.h"

#include <cmath>
#include <cstdlib>

#include "images/CImageLoader.h"

void MetafilePixelSize(const MetafileFrame& frame, const ScreenMetrics& screen, int& width, int& height) {
    width = height = 0;
    if (screen.millimetresX <= 0 || screen.millimetresY <= 0) return;
    auto toPixels = [](int v, int pixels, int millimetres) {
        return static_cast<long long>(std::floor(static_cast<double>(v) * pixels / (millimetres * 100.0) + 0.5));
    };
    // Each edge is rounded before the difference is taken, so the frame's position can affect the
    // size. With 1920 pixels over 508 mm, edges 0 and 2540 become 0 and 96, a width of 96.
    const long long left = toPixels(frame.left, screen.pixelsX, screen.millimetresX);
    const long long right = toPixels(frame.right, screen.pixelsX, screen.millimetresX);
    const long long top = toPixels(frame.top, screen.pixelsY, screen.millimetresY);
    const long long bottom = toPixels(frame.bottom, screen.pixelsY, screen.millimetresY);
    width = static_cast<int>(std::llabs(left - right));
    height = static_cast<int>(std::llabs(top - bottom));
}

bool ImageFromBitmapBits(const std::uint8_t* bits, int width, int height, std::size_t stride, int bitsPerPixel,
                         bool bottomUp, std::unique_ptr<Image>& result) {
    if (!bits || width < 1 || height < 1) return false;
    const std::size_t pixelBytes = bitsPerPixel >= 8 ? static_cast<std::size_t>(bitsPerPixel) / 8 : 0;
    // 24 bits give 3 bytes and 32 give 4. Depths from 8 to 23 give 1 or 2 and are refused; below 8
    // gives 0, which passes here and skips the copy.
    if (pixelBytes > 0 && (pixelBytes < 3 || stride < pixelBytes * static_cast<std::size_t>(width))) return false;
    std::unique_ptr<Image> image;
    if (CImageLoader::CreateImage(image, kImageRGB8, kFormatTiff, width, height, 0) != 0 || !image) return false;
    if (pixelBytes >= 3) {
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* src = bits + static_cast<std::size_t>(row) * stride;
            // In a bottom-up bitmap of 100 rows, row 0 in memory lands in image row 99.
            const int r = bottomUp ? height - 1 - row : row;
            std::uint8_t* dst = image->GetBuffer() + 3 * image->GetIndex(0, r);
            for (int c = 0; c < width; ++c, src += pixelBytes) {
                dst[3 * c] = src[2];
                dst[3 * c + 1] = src[1];
                dst[3 * c + 2] = src[0];
            }
        }
    }
    result = std::move(image);
    return true;
}
