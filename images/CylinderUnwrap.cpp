/*
 * Works backwards from the result: each result row is traced to a fractional source row, and its
 * columns all blend the same two source rows with one weight.
 */
#include "images/CylinderUnwrap.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "images/CImageLoader.h"

int UnwrapCylinder(const Image* source, std::unique_ptr<Image>& result, int axisRow, double radius) {
    if (!source) return 0;
    if (!std::isfinite(radius) || radius <= 0) return -1;
    // pi as twice the single-precision pi/2, which fixes the row count of the result.
    const double pi = 2.0 * static_cast<double>(static_cast<float>(std::numbers::pi / 2));
    const double rows = std::trunc(pi * radius);
    // Checked while still a double, since converting an out-of-range double to int is undefined.
    if (rows > std::numeric_limits<int>::max()) {
        result.reset();
        return 1;
    }
    const int H = static_cast<int>(rows);
    const int W = source->GetWidth();
    if (CImageLoader::CreateImage(result, source->GetType(), source->GetFileFormat(), W, H, 0) != 0 || !result) {
        result.reset();
        return 1;
    }
    result->SetSignificantBits(source->GetSignificantBits());
    const int sourceLast = source->GetHeight() - 1;
    const bool colour = source->GetType() == kImageRGB8;
    const int samples = colour ? 3 : 1;
    for (int i = 0; i < H; ++i) {
        // The angle stays within a quarter turn either way, so source rows only increase with i.
        // Radius 10 gives H = 31: row 15 reads axisRow, row 0 about axisRow - 9.97.
        const double y = axisRow + radius * std::sin((i - (H - 1) / 2.0) / radius);
        const double lo = std::floor(y), hi = std::ceil(y);
        if (lo < 0 || hi > sourceLast) continue;   // outside the source: stays 0
        const int rlo = static_cast<int>(lo), rhi = static_cast<int>(hi);
        // A whole y makes both rows equal, and the division would be 0 / 0.
        const double t = rlo == rhi ? 0.0 : (y - lo) / (hi - lo);
        for (int j = 0; j < W; ++j)
            for (int s = 0; s < samples; ++s) {
                const double a = colour ? source->GetSample(j, rlo, s) : source->Get(j, rlo);
                const double b = colour ? source->GetSample(j, rhi, s) : source->Get(j, rhi);
                // For example, a = 100, b = 103, t = 0.25 gives 100.75, stored as 101.
                const auto v = static_cast<std::uint16_t>(std::floor(a + t * (b - a) + 0.5));
                if (colour) result->SetSample(j, i, s, v);
                else result->Set(j, i, v);
            }
    }
    return 0;
}
