#include "images/ImageFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "images/ImageMono16.h"
#include "platform/imaging/Histogram.h"
#include "platform/imaging/Median.h"
#include "platform/imaging/Parallel.h"
#include "platform/imaging/Resample.h"

using korvo::imaging::FloatPlane;
using korvo::imaging::Kernel2D;
using korvo::imaging::Plane;
using korvo::imaging::PlaneView;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The full scale of the values Get returns. GetFullScaleValue() of a colour image counts all
// 24 bits, but its Get is the 8-bit grey value, so its values are scaled by 255: otherwise
// every colour picture would equalise, balance or threshold as if it were black.
int ValueFullScale(const Image& image) {
    return image.GetType() == kImageRGB8 ? 255 : image.GetFullScaleValue();
}

// Resolves w = h = 0 to the whole image and checks the rectangle lies inside it.
bool ResolveRect(const Image* image, int& w, int& h, int x0, int y0) {
    if (!image || !image->GetBuffer()) return false;
    if (w == 0 && h == 0) {
        w = image->GetWidth();
        h = image->GetHeight();
    }
    return x0 >= 0 && y0 >= 0 && w >= 0 && h >= 0 && static_cast<long long>(x0) + w <= image->GetWidth() &&
           static_cast<long long>(y0) + h <= image->GetHeight();
}

void CornersToRect(int x1, int y1, int x2, int y2, int& w, int& h, int& x0, int& y0) {
    w = std::abs(x2 - x1);
    h = std::abs(y2 - y1);
    x0 = std::min(x1, x2);
    y0 = std::min(y1, y2);
}

// The rectangle's values divided by the value full scale, rows walked on the buffer for the
// grey types.
FloatPlane ReadNormalized(const Image& image, int w, int h, int x0, int y0) {
    FloatPlane out(w, h);
    const float scale = static_cast<float>(ValueFullScale(image));
    for (int j = 0; j < h; ++j) {
        float* o = out.Row(j);
        switch (image.GetType()) {
        case kImageMono8: {
            const std::uint8_t* in = image.GetBuffer() + image.GetIndex(x0, y0 + j);
            for (int i = 0; i < w; ++i) o[i] = in[i] / scale;
            break;
        }
        case kImageMono16: {
            const std::uint16_t* in = static_cast<const ImageMono16&>(image).GetBuffer16() + image.GetIndex(x0, y0 + j);
            for (int i = 0; i < w; ++i) o[i] = in[i] / scale;
            break;
        }
        default:
            for (int i = 0; i < w; ++i) o[i] = image.Get(x0 + i, y0 + j) / scale;
            break;
        }
    }
    return out;
}

// The inverse: floor(v * F + 0.5) cut to 16 bits without clamping, stored with Set semantics.
void WriteNormalized(Image& image, const FloatPlane& values, int x0, int y0) {
    const double scale = ValueFullScale(image);
    auto toSample = [scale](float v) {
        const double s = std::floor(v * scale + 0.5);
        // Far outside any sample range (or not a number): wrap as the integer conversion would,
        // without the undefined behaviour of converting an unrepresentable double.
        const long long n = std::isfinite(s) && std::fabs(s) < 9e18 ? static_cast<long long>(s) : 0;
        return static_cast<std::uint16_t>(n);
    };
    for (int j = 0; j < values.Height(); ++j) {
        const float* in = values.Row(j);
        switch (image.GetType()) {
        case kImageMono8: {
            std::uint8_t* o = image.GetBuffer() + image.GetIndex(x0, y0 + j);
            for (int i = 0; i < values.Width(); ++i) o[i] = static_cast<std::uint8_t>(toSample(in[i]));
            break;
        }
        case kImageMono16: {
            std::uint16_t* o = static_cast<ImageMono16&>(image).GetBuffer16() + image.GetIndex(x0, y0 + j);
            for (int i = 0; i < values.Width(); ++i) o[i] = toSample(in[i]);
            break;
        }
        default:
            for (int i = 0; i < values.Width(); ++i) image.Set(x0 + i, y0 + j, toSample(in[i]));
            break;
        }
    }
}

// Runs filter(source view, result view) on the rectangle's samples into a result of the
// rectangle's size, and copies the result in only when the filter finished: a cancelled
// filter leaves the image as it was. Grey images are read in place; a colour image's grey
// values go through a byte plane and come back through Set. False when cancelled.
template <class Filter>
bool RectThroughBuffer(Image& image, int w, int h, int x0, int y0, Filter filter) {
    const std::ptrdiff_t stride = image.GetWidth();
    const bool whole = x0 == 0 && y0 == 0 && w == image.GetWidth() && h == image.GetHeight();
    if (whole && (image.GetType() == kImageMono8 || image.GetType() == kImageMono16)) {
        // The result goes straight into a new pixel buffer that then takes the old one's place.
        std::unique_ptr<Image> made;
        CImageLoader::CreateImage(made, image.GetType());
        if (!made || !made->SetSize(w, h) || !made->GetBuffer()) throw std::bad_alloc();
        bool finished = false;
        if (image.GetType() == kImageMono8)
            finished = filter(PlaneView<const std::uint8_t>{image.GetBuffer(), w, h, stride},
                              PlaneView<std::uint8_t>{made->GetBuffer(), w, h, w});
        else
            finished = filter(PlaneView<const std::uint16_t>{static_cast<ImageMono16&>(image).GetBuffer16(), w, h, stride},
                              PlaneView<std::uint16_t>{static_cast<ImageMono16&>(*made).GetBuffer16(), w, h, w});
        if (finished) image.SwapPixels(*made);
        return finished;
    }
    // A rectangle: its result aside (not initialised: the filter writes every sample), copied in.
    auto throughRows = [&](auto* base) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(base)>>;
        const PlaneView<const T> src{base + image.GetIndex(x0, y0), w, h, stride};
        const std::unique_ptr<T[]> result(new T[static_cast<std::size_t>(w) * h]);
        if (!filter(src, PlaneView<T>{result.get(), w, h, w})) return false;
        for (int j = 0; j < h; ++j) std::copy_n(result.get() + static_cast<std::size_t>(j) * w, w, base + image.GetIndex(x0, y0 + j));
        return true;
    };
    switch (image.GetType()) {
    case kImageMono8: return throughRows(image.GetBuffer());
    case kImageMono16: return throughRows(static_cast<ImageMono16&>(image).GetBuffer16());
    default: {
        Plane<std::uint8_t> grey(w, h), result(w, h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) grey.At(i, j) = static_cast<std::uint8_t>(image.Get(x0 + i, y0 + j));
        if (!filter(std::as_const(grey).View(), result.View())) return false;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) image.Set(x0 + i, y0 + j, result.At(i, j));
        return true;
    }
    }
}

// One value of the brightness and contrast steps: u = H + floor(factor (t + offset - H)),
// clamped to [0, F].
struct BrightnessContrast {
    int fullScale, half, offset;
    double factor;
    BrightnessContrast(int f, unsigned brightness, unsigned contrast)
        : fullScale(f), half(static_cast<int>(f * 0.5)),
          offset(static_cast<int>(std::floor((static_cast<double>(brightness) - 50.0) * 0.02 * half))),
          factor(contrast * 0.02) {}
    int operator()(int t) const {
        const int u = half + static_cast<int>(std::floor(factor * (t + offset - half)));
        return std::clamp(u, 0, fullScale);
    }
};

// Replaces the whole picture by make(values), values being its samples normalised to
// [0, 1]: the new picture is built aside and the image resized only then, so a request too
// large for memory leaves the image as it was. 1 when done, -1 when the result is empty or
// memory runs out.
template <class Make>
int ReplacePicture(Image& image, Make make) {
    try {
        const FloatPlane values = ReadNormalized(image, image.GetWidth(), image.GetHeight(), 0, 0);
        const FloatPlane made = make(values);
        if (made.Width() < 1 || made.Height() < 1) return -1;
        if (!image.Resize(made.Width(), made.Height()) || !image.GetBuffer()) return -1;
        WriteNormalized(image, made, 0, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

}  // namespace

int ImageFunc::AdaptiveEqualization(std::unique_ptr<Image>& image, int strength, int outMax, int tileWidth,
                                    int tileHeight) {
    if (!image) return 0;
    CImageLoader::ConvertToMono8(image);
    if (image->GetType() != kImageMono8 || !image->GetBuffer() || tileWidth < 1 || tileHeight < 1) return 0;
    const int width = image->GetWidth(), height = image->GetHeight();
    const int nx = width / tileWidth, ny = height / tileHeight;
    if (nx < 1 || ny < 1) return 0;
    const std::uint64_t s = static_cast<std::uint64_t>(std::clamp(strength, 0, 255));
    const std::uint64_t top = static_cast<std::uint64_t>(std::max(outMax, 0));
    const std::uint64_t tileArea = static_cast<std::uint64_t>(tileWidth) * tileHeight;
    std::uint8_t* pixels = image->GetBuffer();

    // Maps of the tiles, tile (tx, ty) at maps[(ty * nx + tx) * 256 + v].
    std::vector<std::uint32_t> maps(static_cast<std::size_t>(nx) * ny * 256);
    std::vector<std::uint64_t> counts(256);
    for (int ty = 0; ty < ny; ++ty)
        for (int tx = 0; tx < nx; ++tx) {
            std::fill(counts.begin(), counts.end(), 0);
            for (int y = ty * tileHeight; y < (ty + 1) * tileHeight; ++y) {
                const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width + tx * tileWidth;
                for (int x = 0; x < tileWidth; ++x) ++counts[row[x]];
            }
            std::uint32_t* m = maps.data() + (static_cast<std::size_t>(ty) * nx + tx) * 256;
            std::uint64_t cumulative = 0;
            for (int v = 0; v < 256; ++v) {
                cumulative += counts[v];
                const std::uint64_t equalised = top * cumulative / tileArea;
                m[v] = static_cast<std::uint32_t>(((255 - s) * v + s * equalised) / 255);
            }
        }

    // Bands between tile centres: the first and last half a tile, the others a whole tile.
    auto band = [](int index, int count, int tile, int& start, int& size) {
        start = index == 0 ? 0 : tile / 2 + (index - 1) * tile;
        size = (index == 0 || index == count) ? tile / 2 : tile;
    };
    for (int by = 0; by <= ny; ++by) {
        int y0, l;
        band(by, ny, tileHeight, y0, l);
        if (l < 1) continue;
        const int upper = std::max(by - 1, 0), lower = std::min(by, ny - 1);
        for (int bx = 0; bx <= nx; ++bx) {
            int x0, n;
            band(bx, nx, tileWidth, x0, n);
            if (n < 1) continue;
            const int left = std::max(bx - 1, 0), right = std::min(bx, nx - 1);
            const std::uint32_t* mUL = maps.data() + (static_cast<std::size_t>(upper) * nx + left) * 256;
            const std::uint32_t* mUR = maps.data() + (static_cast<std::size_t>(upper) * nx + right) * 256;
            const std::uint32_t* mLL = maps.data() + (static_cast<std::size_t>(lower) * nx + left) * 256;
            const std::uint32_t* mLR = maps.data() + (static_cast<std::size_t>(lower) * nx + right) * 256;
            const std::uint64_t area = static_cast<std::uint64_t>(l) * n;
            for (int j = 0; j < l; ++j) {
                std::uint8_t* row = pixels + static_cast<std::size_t>(y0 + j) * width + x0;
                for (int k = 0; k < n; ++k) {
                    const int v = row[k];
                    if (v == 0) continue;
                    const std::uint64_t lowerPart = static_cast<std::uint64_t>(k) * mLR[v] +
                                                    static_cast<std::uint64_t>(n - k) * mLL[v];
                    const std::uint64_t upperPart = static_cast<std::uint64_t>(k) * mUR[v] +
                                                    static_cast<std::uint64_t>(n - k) * mUL[v];
                    row[k] = static_cast<std::uint8_t>((j * lowerPart + (l - j) * upperPart) / area);
                }
            }
        }
    }
    return 0;
}

int ImageFunc::HistogramEqualization(Image* image, float lowIn, float lowOut, float highIn, float highOut, int w,
                                     int h, int x0, int y0) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    if (w == 0 || h == 0) return 1;
    const int f = ValueFullScale(*image);
    const std::ptrdiff_t stride = image->GetWidth();
    switch (image->GetType()) {
    case kImageMono8: {
        PlaneView<std::uint8_t> view{image->GetBuffer() + image->GetIndex(x0, y0), w, h, stride};
        korvo::imaging::HistogramEqualize(view, f, 256, lowIn, lowOut, highIn, highOut);
        break;
    }
    case kImageMono16: {
        PlaneView<std::uint16_t> view{static_cast<ImageMono16*>(image)->GetBuffer16() + image->GetIndex(x0, y0), w,
                                      h, stride};
        korvo::imaging::HistogramEqualize(view, f, 256, lowIn, lowOut, highIn, highOut);
        break;
    }
    default: {
        FloatPlane values = ReadNormalized(*image, w, h, x0, y0);
        korvo::imaging::HistogramEqualize(values.View(), 256, lowIn, lowOut, highIn, highOut);
        WriteNormalized(*image, values, x0, y0);
        break;
    }
    }
    return 1;
}

int ImageFunc::HistogramEqualizationRect(Image* image, float lowIn, float lowOut, float highIn, float highOut,
                                         int x1, int y1, int x2, int y2) {
    int w, h, x0, y0;
    CornersToRect(x1, y1, x2, y2, w, h, x0, y0);
    return HistogramEqualization(image, lowIn, lowOut, highIn, highOut, w, h, x0, y0);
}

int ImageFunc::Median(Image* image, int kernelSize, int w, int h, int x0, int y0) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    if (w == 0 || h == 0) return 1;
    // The median picks one of the window's values, so filtering the samples themselves gives
    // exactly what filtering their normalised fractions and rounding back would.
    return RectThroughBuffer(*image, w, h, x0, y0, [&](auto src, auto dst) {
        return korvo::imaging::MedianFilter(src, dst, kernelSize);
    }) ? 1 : 0;
}

int ImageFunc::MedianRect(Image* image, int kernelSize, int x1, int y1, int x2, int y2) {
    int w, h, x0, y0;
    CornersToRect(x1, y1, x2, y2, w, h, x0, y0);
    return Median(image, kernelSize, w, h, x0, y0);
}

namespace {

// The distance-weighted mode of every pixel at least r from each edge of src, into dst (the
// border copied). Totals are sums of the same few weights in different orders: sums this
// close are ties, and ties go to the larger value.
template <class T>
bool ModeFilter(PlaneView<const T> src, PlaneView<T> dst, int r) {
    struct Neighbour {
        int dx, dy;
        double weight;
    };
    std::vector<Neighbour> neighbours;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx != 0 || dy != 0) neighbours.push_back({dx, dy, 1.0 / (1.0 + std::sqrt(double(dx * dx + dy * dy)))});
    constexpr double kTie = 1e-9;
    const int w = src.width, h = src.height;
    return korvo::imaging::ForEachBand(h, 16, static_cast<std::int64_t>(w) * static_cast<std::int64_t>(neighbours.size()) * 4,
                                       [&](int first, int last) {
        std::vector<T> values;
        std::vector<double> totals;
        for (int j = first; j < last; ++j) {
            T* out = dst.Row(j);
            std::copy_n(src.Row(j), w, out);
            if (j < r || j >= h - r) continue;
            for (int i = r; i < w - r; ++i) {
                values.clear();
                totals.clear();
                for (const Neighbour& nb : neighbours) {
                    const T v = src.Row(j + nb.dy)[i + nb.dx];
                    std::size_t k = 0;
                    while (k < values.size() && values[k] != v) ++k;
                    if (k == values.size()) {
                        values.push_back(v);
                        totals.push_back(0.0);
                    }
                    totals[k] += nb.weight;
                }
                std::size_t best = 0;
                for (std::size_t k = 1; k < values.size(); ++k) {
                    const double d = totals[k] - totals[best];
                    if (d > kTie || (d >= -kTie && values[k] > values[best])) best = k;
                }
                out[i] = values[best];
            }
        }
    });
}

}  // namespace

int ImageFunc::MedianSpecial(Image* image, int size, int w, int h, int x0, int y0) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    const int r = (size - 1) / 2;
    if (r < 1 || w < 2 * r + 1 || h < 2 * r + 1) return 1;
    return RectThroughBuffer(*image, w, h, x0, y0, [&](auto src, auto dst) { return ModeFilter(src, dst, r); }) ? 1
                                                                                                              : 0;
}

namespace {

// Grey images: make(src view, dst view) fills a new picture of the given size made aside,
// which then takes the image's place (SwapPixels), so memory holds the old and the new picture
// and nothing more. 1 when done, 0 when cancelled (image unchanged), -1 when memory runs out.
template <class Make>
int ReplaceGreyPicture(Image& image, int width, int height, Make make) {
    std::unique_ptr<Image> made;
    try {
        // Sized without a fill: every pixel is written by make.
        CImageLoader::CreateImage(made, image.GetType());
        if (!made || !made->SetSize(width, height) || !made->GetBuffer()) return -1;
        bool finished = false;
        if (image.GetType() == kImageMono8) {
            const PlaneView<const std::uint8_t> src{image.GetBuffer(), image.GetWidth(), image.GetHeight(),
                                                    image.GetWidth()};
            finished = make(src, PlaneView<std::uint8_t>{made->GetBuffer(), width, height, width});
        } else {
            const PlaneView<const std::uint16_t> src{static_cast<ImageMono16&>(image).GetBuffer16(), image.GetWidth(),
                                                     image.GetHeight(), image.GetWidth()};
            finished = make(src, PlaneView<std::uint16_t>{static_cast<ImageMono16&>(*made).GetBuffer16(), width,
                                                          height, width});
        }
        if (!finished) return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    image.SwapPixels(*made);
    return 1;
}

bool IsGrey(const Image& image) { return image.GetType() == kImageMono8 || image.GetType() == kImageMono16; }

}  // namespace

int ImageFunc::Scale(Image* image, double sx, double sy) {
    if (sx == 1.0 && sy == 1.0) return 0;
    if (!image || !image->GetBuffer() || !(sx > 0.0) || !(sy > 0.0)) return -1;
    if (IsGrey(*image)) {
        int width = 0, height = 0;
        if (!korvo::imaging::ScaledSize(image->GetWidth(), image->GetHeight(), sx, sy, width, height)) return -1;
        return ReplaceGreyPicture(*image, width, height, [](auto src, auto dst) {
            return korvo::imaging::ScaleBilinearInto(src, dst);
        });
    }
    return ReplacePicture(*image, [&](const FloatPlane& values) {
        return korvo::imaging::ScaleBilinear(values.View(), sx, sy);
    });
}

int ImageFunc::Rotate(Image* image, double degrees, bool keepDimensions) {
    if (!image || !image->GetBuffer() || !std::isfinite(degrees)) return -1;
    if (image->GetWidth() < 1 || image->GetHeight() < 1) return 1;
    const double radians = degrees * kRadiansPerDegree;
    const int cx = image->GetWidth() / 2, cy = image->GetHeight() / 2;
    if (IsGrey(*image)) {
        korvo::imaging::RotationFrame frame;
        if (!korvo::imaging::FrameRotation(image->GetWidth(), image->GetHeight(), radians, cx, cy, keepDimensions,
                                           frame))
            return -1;
        return ReplaceGreyPicture(*image, frame.width, frame.height, [&](auto src, auto dst) {
            return korvo::imaging::RotateInto(src, dst, radians, cx, cy, frame);
        });
    }
    return ReplacePicture(*image, [&](const FloatPlane& values) {
        return korvo::imaging::Rotate(values.View(), radians, cx, cy, keepDimensions);
    });
}

// Kernels, k(r, c) at row offset r and column offset c:
//   0 Sharpen           3x3: centre 9 + 15 (1 - s), the eight neighbours -1; norm 1 + 15 (1 - s)
//   1 Unsharp Mask      5x5: centre 299, axis +-1: -21, diagonal +-1: -8, axis +-2: -1; norm 179
//                       (twice the identity minus Blur)
//   2 Sobel Horizontal  3x3: row -1: 1 2 1, row +1: -1 -2 -1; norm 1
//   3 Sobel Vertical    3x3: column -1: 1 2 1, column +1: -1 -2 -1; norm 1
//   4 Blur              5x5: centre 59, axis +-1: 21, diagonal +-1: 8, axis +-2: 1; norm 179
Kernel2D ImageFunc::BuildKernel(int type, double strength, double& norm) {
    auto fiveByFive = [](float centre, float axis1, float diagonal1, float axis2) {
        Kernel2D k = Kernel2D::Square(2);
        k.At(0, 0) = centre;
        for (int d : {-1, 1}) {
            k.At(0, d) = k.At(d, 0) = axis1;
            k.At(0, 2 * d) = k.At(2 * d, 0) = axis2;
            for (int e : {-1, 1}) k.At(d, e) = diagonal1;
        }
        return k;
    };
    switch (type) {
    case kSharpen: {
        Kernel2D k = Kernel2D::Square(1);
        std::fill(k.weights.begin(), k.weights.end(), -1.0f);
        const double extra = 15.0 * (1.0 - strength);
        k.At(0, 0) = static_cast<float>(9.0 + extra);
        norm = 1.0 + extra;
        return k;
    }
    case kUnsharpMask:
        norm = 179.0;
        return fiveByFive(299.0f, -21.0f, -8.0f, -1.0f);
    case kSobelHorizontal:
    case kSobelVertical: {
        Kernel2D k = Kernel2D::Square(1);
        const float weights[3] = {1.0f, 2.0f, 1.0f};
        for (int i = -1; i <= 1; ++i) {
            if (type == kSobelHorizontal) {
                k.At(-1, i) = weights[i + 1];
                k.At(1, i) = -weights[i + 1];
            } else {
                k.At(i, -1) = weights[i + 1];
                k.At(i, 1) = -weights[i + 1];
            }
        }
        norm = 1.0;
        return k;
    }
    case kBlur:
        norm = 179.0;
        return fiveByFive(59.0f, 21.0f, 8.0f, 1.0f);
    default:
        norm = 1.0;
        return {};
    }
}

int ImageFunc::Filter(Image* image, int type, double strength, int w, int h, int x0, int y0) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    double norm = 1.0;
    const Kernel2D kernel = BuildKernel(type, strength, norm);
    if (kernel.weights.empty()) return -1;
    if (w == 0 || h == 0) return 1;
    // Responses outside the sample range (the negative side of a Sobel edge, the overshoot of
    // sharpening) are clamped, as SubtractImages does: wrapped, they would turn a dark edge
    // into full white. The range is the image's own (a 12-bit image in 16-bit samples ends at
    // 4095: beyond it, a bright rim would show black once the image is made 8-bit), or its
    // largest value where samples already lie above it. Only a range short of the samples'
    // top can have samples above it: where it fills them (8-bit and colour images of 8 bits,
    // 16-bit images of 16) it is their top, taken without a pass over the picture.
    const int storageTop = image->GetStorageBits() == 16 ? 65535 : 255;
    const int fullScale = ValueFullScale(*image);
    const int top = fullScale >= storageTop
                        ? storageTop
                        : std::min(storageTop, std::max(fullScale, static_cast<int>(image->GetMaxValue())));
    korvo::imaging::IntKernel exact;
    if (!korvo::imaging::MakeIntKernel(kernel, norm, exact)) {
        // A strength whose kernel has no whole-number form: the float route, band by band.
        return RectThroughBuffer(*image, w, h, x0, y0, [&](auto src, auto dst) {
            return korvo::imaging::ConvolveScaled(src, dst, kernel, norm, fullScale, top);
        }) ? 1 : 0;
    }
    return RectThroughBuffer(*image, w, h, x0, y0, [&](auto src, auto dst) {
        return korvo::imaging::ConvolveRounded(src, dst, exact, top);
    }) ? 1 : 0;
}

int ImageFunc::FilterRect(Image* image, int type, double strength, int x1, int y1, int x2, int y2) {
    int w, h, x0, y0;
    CornersToRect(x1, y1, x2, y2, w, h, x0, y0);
    return Filter(image, type, strength, w, h, x0, y0);
}

int ImageFunc::AdjustBrightnessContrast(Image* image, unsigned brightness, unsigned contrast, unsigned gamma, int w,
                                        int h, int x0, int y0) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    const int f = ValueFullScale(*image);
    const BrightnessContrast step(f, brightness, contrast);
    const double g = gamma > 49 ? (static_cast<double>(gamma) - 50.0) * 0.12 + 1.0 : gamma * 0.018 + 0.1;
    // One entry per possible sample value (values above F occur when significant bits were
    // lowered below the data).
    std::vector<std::uint16_t> table(image->GetStorageBits() == 16 ? 65536 : 256);
    for (std::size_t t = 0; t < table.size(); ++t) {
        const int u = step(static_cast<int>(t));
        int out = u;
        if (g != 1.0 && f > 0)  // the small allowance keeps results that are whole numbers whole
            out = static_cast<int>(std::floor(f * std::pow(static_cast<double>(u) / f, 1.0 / g) + 1e-9));
        table[t] = static_cast<std::uint16_t>(out);
    }
    if (image->GetType() == kImageMono8 || image->GetType() == kImageMono16) {
        // Grey images through the table on their rows (Set of a table value stores it as is).
        auto mapRows = [&](auto* base) {
            using T = std::remove_pointer_t<decltype(base)>;
            // In place, so never stopped halfway by a request to cancel.
            korvo::imaging::ScopedWorkControl uncancellable(nullptr);
            const std::uint16_t* const map = table.data();
            korvo::imaging::ForEachBand(h, 64, w, [&](int first, int last) {
                const std::uint16_t* __restrict m = map;
                for (int j = first; j < last; ++j) {
                    T* __restrict row = base + image->GetIndex(x0, y0 + j);
                    for (int i = 0; i < w; ++i) row[i] = static_cast<T>(m[row[i]]);
                }
            });
        };
        if (image->GetType() == kImageMono8)
            mapRows(image->GetBuffer());
        else
            mapRows(static_cast<ImageMono16*>(image)->GetBuffer16());
        return 1;
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) image->Set(x0 + i, y0 + j, table[image->Get(x0 + i, y0 + j)]);
    return 1;
}

int ImageFunc::AdjustBrightnessContrastRect(Image* image, unsigned brightness, unsigned contrast, unsigned gamma,
                                            int x1, int y1, int x2, int y2) {
    int w, h, x0, y0;
    CornersToRect(x1, y1, x2, y2, w, h, x0, y0);
    return AdjustBrightnessContrast(image, brightness, contrast, gamma, w, h, x0, y0);
}

void ImageFunc::ApplyBrightnessContrast(const Image* source, unsigned brightness, unsigned contrast, Image* target) {
    if (!source || !target || !source->GetBuffer() || !target->GetBuffer()) return;
    if (source->GetWidth() != target->GetWidth() || source->GetHeight() != target->GetHeight()) return;
    const BrightnessContrast step(ValueFullScale(*source), brightness, contrast);
    auto map = [&](int t) { return static_cast<std::uint16_t>(t == 0 ? 0 : step(t)); };
    if (source->GetType() == kImageRGB8 || target->GetType() == kImageRGB8) {
        // Linear indices count bytes in a colour image and pixels in a grey one; go by pixel.
        for (int r = 0; r < source->GetHeight(); ++r)
            for (int c = 0; c < source->GetWidth(); ++c) target->Set(c, r, map(source->Get(c, r)));
        return;
    }
    const std::size_t n = static_cast<std::size_t>(source->GetWidth()) * source->GetHeight();
    for (std::size_t i = 0; i < n; ++i) target->SetAt(i, map(source->GetAt(i)));
}

int ImageFunc::AutoBalance(Image* image, unsigned& brightness, unsigned& contrast, unsigned& gamma, int w, int h,
                           int x0, int y0) {
    float mean, variance, min, max, median;
    const int result = RegionStatistics(image, mean, variance, min, max, median, w, h, x0, y0, false);
    if (result != 1) return result;
    const int half = static_cast<int>(static_cast<int>(ValueFullScale(*image)) * 0.5);
    const double b = (half - static_cast<double>(median)) / half / static_cast<double>(0.02f) + 50.0;
    brightness = static_cast<unsigned>(std::max(static_cast<int>(b), 0));
    // A flat rectangle (median at its min or max) has no spread to stretch: neutral contrast.
    const double spread = std::min(static_cast<double>(median) - min, static_cast<double>(max) - median);
    contrast = spread > 0.0 ? static_cast<unsigned>(std::max(static_cast<int>(50.0 * half / spread), 0)) : 50u;
    gamma = 50;
    return result;
}

int ImageFunc::AutoBalanceRect(Image* image, unsigned& brightness, unsigned& contrast, unsigned& gamma, int x1,
                               int y1, int x2, int y2) {
    int w, h, x0, y0;
    CornersToRect(x1, y1, x2, y2, w, h, x0, y0);
    return AutoBalance(image, brightness, contrast, gamma, w, h, x0, y0);
}

namespace {

// Exact statistics of the rectangle's samples of a grey image, through a histogram of the
// sample values: sums as whole numbers, the variance from n * sum of squares - sum^2, the
// median the value at index count / 2 of the sorted samples.
template <class T>
void SampleStatistics(PlaneView<const T> rect, double& mean, double& variance, int& min, int& max, int& median) {
    const std::vector<std::uint64_t> counts = korvo::imaging::CountSamples(rect);
    unsigned __int128 sum = 0, squares = 0;
    const std::uint64_t n = static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height);
    const std::uint64_t middle = n / 2;
    std::uint64_t seen = 0;
    min = -1;
    for (std::size_t v = 0; v < counts.size(); ++v) {
        if (counts[v] == 0) continue;
        if (min < 0) min = static_cast<int>(v);
        max = static_cast<int>(v);
        if (seen <= middle && middle < seen + counts[v]) median = static_cast<int>(v);
        seen += counts[v];
        sum += static_cast<unsigned __int128>(counts[v]) * v;
        squares += static_cast<unsigned __int128>(counts[v]) * v * v;
    }
    const double dn = static_cast<double>(n);
    mean = static_cast<double>(sum) / dn;
    const unsigned __int128 spread = static_cast<unsigned __int128>(n) * squares - sum * sum;  // >= 0
    variance = static_cast<double>(spread) / dn / dn;
}

}  // namespace

int ImageFunc::RegionStatistics(const Image* image, float& mean, float& variance, float& min, float& max,
                                float& median, int w, int h, int x0, int y0, bool normalised) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    if (w < 1 || h < 1) return -1;
    const double f = ValueFullScale(*image);
    double m = 0, v = 0, lo = 0, hi = 0, med = 0;
    if (image->GetType() == kImageMono8 || image->GetType() == kImageMono16) {
        // Sums of the samples themselves (the statistics of the fractions are these over F).
        int a = 0, b = 0, c = 0;
        const std::ptrdiff_t stride = image->GetWidth();
        if (image->GetType() == kImageMono8)
            SampleStatistics(PlaneView<const std::uint8_t>{image->GetBuffer() + image->GetIndex(x0, y0), w, h, stride}, m,
                             v, a, b, c);
        else
            SampleStatistics(PlaneView<const std::uint16_t>{static_cast<const ImageMono16*>(image)->GetBuffer16() +
                                                                image->GetIndex(x0, y0),
                                                            w, h, stride},
                             m, v, a, b, c);
        lo = a;
        hi = b;
        med = c;
        if (normalised) {
            m /= f;
            v /= f * f;
            lo /= f;
            hi /= f;
            med /= f;
        }
    } else {
        const FloatPlane values = ReadNormalized(*image, w, h, x0, y0);
        float fm, fv, flo, fhi, fmed;
        if (!Statistics(values.Samples().data(), w * h, fm, fv, flo, fhi, fmed)) return -1;
        m = fm;
        v = fv;
        lo = flo;
        hi = fhi;
        med = fmed;
        if (!normalised) {
            m *= f;
            v *= f * f;
            lo *= f;
            hi *= f;
            med *= f;
        }
    }
    mean = static_cast<float>(m);
    variance = static_cast<float>(v);
    min = static_cast<float>(lo);
    max = static_cast<float>(hi);
    median = static_cast<float>(med);
    return 1;
}

int ImageFunc::RegionStatisticsFraction(const Image* image, float& mean, float& variance, float& min, float& max,
                                        float& median, double fraction, bool normalised) {
    if (!image || !(fraction > 0.0)) return -1;
    const int width = image->GetWidth(), height = image->GetHeight();
    const int w = static_cast<int>(width * fraction), h = static_cast<int>(height * fraction);
    // Centred: the margins are half of what the fraction leaves of the whole image.
    const int x0 = static_cast<int>((1.0 - fraction) * width * 0.5);
    const int y0 = static_cast<int>((1.0 - fraction) * height * 0.5);
    if (w < 1 || h < 1) return -1;
    return RegionStatistics(image, mean, variance, min, max, median, w, h, x0, y0, normalised);
}

bool ImageFunc::Statistics(const float* values, int count, float& mean, float& variance, float& min, float& max,
                           float& median) {
    if (count < 1 || !values) return false;
    // Double sums: a single-precision running sum drifts visibly over a few hundred thousand
    // pixels (tenths of a sample on a 16-bit image).
    double sum = 0.0, squares = 0.0;
    float lo = values[0], hi = values[0];
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        sum += v;
        squares += v * v;
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
    const double m = sum / count;
    mean = static_cast<float>(m);
    variance = static_cast<float>(std::max(squares / count - m * m, 0.0));
    min = lo;
    max = hi;
    std::vector<float> sorted(values, values + count);
    const auto middle = sorted.begin() + count / 2;
    std::nth_element(sorted.begin(), middle, sorted.end());
    median = *middle;
    return true;
}

double ImageFunc::Entropy(const Image* image, int w, int h, int x0, int y0) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1.0;
    std::vector<std::int64_t> counts;
    const std::ptrdiff_t stride = image->GetWidth();
    if (image->GetType() == kImageMono8) {
        counts = korvo::imaging::Histogram1D(
            PlaneView<const std::uint8_t>{image->GetBuffer() + image->GetIndex(x0, y0), w, h, stride},
            ValueFullScale(*image), 256);
    } else if (image->GetType() == kImageMono16) {
        counts = korvo::imaging::Histogram1D(
            PlaneView<const std::uint16_t>{static_cast<const ImageMono16*>(image)->GetBuffer16() + image->GetIndex(x0, y0),
                                           w, h, stride},
            ValueFullScale(*image), 256);
    } else {
        const FloatPlane values = ReadNormalized(*image, w, h, x0, y0);
        counts = korvo::imaging::Histogram1D(values.View(), 256);
    }
    const double total = static_cast<double>(w) * h;
    double entropy = 0.0;
    for (const std::int64_t n : counts) {
        if (n == 0) continue;
        const double p = n / total;
        entropy -= p * std::log(p);
    }
    return entropy;
}

namespace {

template <class Counts>
bool Fraction(const Image* image, double& fraction, int w, int h, int x0, int y0, double maxFraction, double level,
              Counts counts) {
    if (!ResolveRect(image, w, h, x0, y0)) return false;
    const int threshold = static_cast<int>(ValueFullScale(*image) * level);
    std::int64_t n = 0;
    if ((image->GetType() == kImageMono8 || image->GetType() == kImageMono16) && w > 0 && h > 0) {
        // Grey images: one count per sample value, then the values that pass.
        const std::ptrdiff_t stride = image->GetWidth();
        const std::vector<std::uint64_t> perValue =
            image->GetType() == kImageMono8
                ? korvo::imaging::CountSamples(
                      PlaneView<const std::uint8_t>{image->GetBuffer() + image->GetIndex(x0, y0), w, h, stride})
                : korvo::imaging::CountSamples(PlaneView<const std::uint16_t>{
                      static_cast<const ImageMono16*>(image)->GetBuffer16() + image->GetIndex(x0, y0), w, h, stride});
        for (std::size_t v = 0; v < perValue.size(); ++v)
            if (perValue[v] != 0 && counts(static_cast<int>(v), threshold)) n += static_cast<std::int64_t>(perValue[v]);
    } else {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (counts(static_cast<int>(image->Get(x0 + i, y0 + j)), threshold)) ++n;
    }
    fraction = (w > 0 && h > 0) ? static_cast<double>(n) / (static_cast<double>(w) * h) : 0.0;
    return fraction > maxFraction;
}

void SetPoints(Image* image, const std::vector<std::pair<int, int>>& points, std::uint16_t value) {
    if (!image || !image->GetBuffer()) return;
    for (const auto& [x, y] : points)
        if (x >= 0 && y >= 0 && x < image->GetWidth() && y < image->GetHeight()) image->Set(x, y, value);
}

}  // namespace

bool ImageFunc::FractionAbove(const Image* image, double& fraction, int w, int h, int x0, int y0, double maxFraction,
                              double level) {
    return Fraction(image, fraction, w, h, x0, y0, maxFraction, level, [](int v, int t) { return v > t; });
}

bool ImageFunc::FractionBelow(const Image* image, double& fraction, int w, int h, int x0, int y0, double maxFraction,
                              double level) {
    return Fraction(image, fraction, w, h, x0, y0, maxFraction, level, [](int v, int t) { return v < t; });
}

void ImageFunc::SetPixelsToMax(Image* image, const std::vector<std::pair<int, int>>& points) {
    if (!image) return;
    SetPoints(image, points, static_cast<std::uint16_t>(image->GetFullScaleValue()));
}

void ImageFunc::ClearPixels(Image* image, const std::vector<std::pair<int, int>>& points) {
    SetPoints(image, points, 0);
}

int ImageFunc::Fabric(Image* image, int w, int h, int x0, int y0, double& kappa, double& alpha, double& area) {
    if (!ResolveRect(image, w, h, x0, y0)) return -1;
    // The structure tensor J = sum of g g^T over the square, g the intensity gradient by
    // central differences (values as fractions of full scale, so the measure does not depend
    // on the bit depth). Only pixels with both neighbours inside the square count.
    const double scale = 1.0 / ValueFullScale(*image);
    double jxx = 0.0, jxy = 0.0, jyy = 0.0;
    for (int j = 1; j + 1 < h; ++j) {
        const int r = y0 + j;
        for (int i = 1; i + 1 < w; ++i) {
            const int c = x0 + i;
            const double gx = (static_cast<double>(image->Get(c + 1, r)) - image->Get(c - 1, r)) * 0.5 * scale;
            // Rows run down the screen; the measure's y axis points up.
            const double gy = (static_cast<double>(image->Get(c, r - 1)) - image->Get(c, r + 1)) * 0.5 * scale;
            jxx += gx * gx;
            jxy += gx * gy;
            jyy += gy * gy;
        }
    }
    area = static_cast<double>(w) * h;
    const double trace = jxx + jyy;
    if (trace <= 0.0) {
        // No gradient anywhere (a flat square, or one too small to hold a gradient): no
        // preferred direction.
        kappa = 0.0;
        alpha = 0.0;
        return 1;
    }
    const double diff = jxx - jyy;
    const double root = std::sqrt(diff * diff + 4.0 * jxy * jxy);
    kappa = root / trace;
    // The dominant gradient lies at 0.5 atan2(2 Jxy, Jxx - Jyy); the structures (edges,
    // fibres) run across it.
    double degrees = 0.5 * std::atan2(2.0 * jxy, diff) / kRadiansPerDegree + 90.0;
    degrees = std::fmod(degrees, 180.0);
    if (degrees < 0.0) degrees += 180.0;
    alpha = degrees;
    return 1;
}
