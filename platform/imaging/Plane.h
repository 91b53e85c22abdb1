#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

// The imaging kit works on single-channel rasters given as plain typed buffers: a pointer to
// the first sample, width and height in pixels, and the stride between the starts of two
// rows counted in samples (not bytes). Rows are walked with a pointer; no routine of the kit
// tests bounds per pixel, borders are padded once instead.
namespace korvo::imaging {

template <class T>
struct PlaneView {
    T* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // samples from one row start to the next, >= width

    T* Row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
    bool Empty() const { return width <= 0 || height <= 0 || data == nullptr; }
    // A read-only view of the same samples.
    operator PlaneView<const T>() const { return {data, width, height, stride}; }
};

// An owned raster with rows stored without gaps (stride == width).
template <class T>
class Plane {
public:
    Plane() = default;
    Plane(int width, int height, T fill = T())
        : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0),
          m_samples(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill) {}

    // Gives the plane a new size, keeping the storage it has when that is large enough
    // (samples already there keep their values; new ones are zero).
    void Reshape(int width, int height) {
        m_width = width > 0 ? width : 0;
        m_height = height > 0 ? height : 0;
        m_samples.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    T* Row(int y) { return m_samples.data() + static_cast<std::ptrdiff_t>(y) * m_width; }
    const T* Row(int y) const { return m_samples.data() + static_cast<std::ptrdiff_t>(y) * m_width; }
    T& At(int x, int y) { return Row(y)[x]; }
    T At(int x, int y) const { return Row(y)[x]; }
    std::vector<T>& Samples() { return m_samples; }
    const std::vector<T>& Samples() const { return m_samples; }

    PlaneView<T> View() { return {m_samples.data(), m_width, m_height, m_width}; }
    PlaneView<const T> View() const { return {m_samples.data(), m_width, m_height, m_width}; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<T> m_samples;
};

using FloatPlane = Plane<float>;

// Index of the sample that stands for position i (any integer) on a line of n samples
// mirrored at both ends without repeating the edge sample: ... 1 0 | 0 1 2 ... n-1 | n-1 n-2 ...
// Positions far outside fold back as often as needed (period 2n). n must be >= 1.
inline int MirrorIndex(int i, int n) {
    const int period = 2 * n;
    int m = i % period;
    if (m < 0) m += period;
    return m < n ? m : period - 1 - m;
}

// Index of the sample that stands for position i on a line of n samples whose edge samples
// repeat outside: ... 0 0 | 0 1 ... n-1 | n-1 n-1 ...
inline int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// A copy of src with a border of `left`/`right` columns and `top`/`bottom` rows added on each
// side, filled by mirroring (mirror = true, MirrorIndex) or by repeating the edge samples.
template <class T>
Plane<T> PadPlane(PlaneView<const T> src, int left, int top, int right, int bottom, bool mirror) {
    Plane<T> out(src.width + left + right, src.height + top + bottom);
    if (src.Empty()) return out;
    std::vector<int> columns(static_cast<std::size_t>(out.Width()));
    for (int x = 0; x < out.Width(); ++x)
        columns[x] = mirror ? MirrorIndex(x - left, src.width) : ClampIndex(x - left, src.width);
    for (int y = 0; y < out.Height(); ++y) {
        const int sy = mirror ? MirrorIndex(y - top, src.height) : ClampIndex(y - top, src.height);
        const T* in = src.Row(sy);
        T* o = out.Row(y);
        for (int x = 0; x < left; ++x) o[x] = in[columns[x]];
        for (int x = 0; x < src.width; ++x) o[left + x] = in[x];
        for (int x = left + src.width; x < out.Width(); ++x) o[x] = in[columns[x]];
    }
    return out;
}

// Rows firstRow .. firstRow + count - 1 of src, rows outside src standing for the ones the
// mirror (MirrorIndex) or the repeated edge gives over src's whole height, each row with
// `left` and `right` columns added the same way: the part of PadPlane's result a band of
// output rows needs, so that a band costs a few rows of memory, not a copy of the image.
template <class T>
void PadBandInto(Plane<T>& out, PlaneView<const T> src, int firstRow, int count, int left, int right, bool mirror) {
    out.Reshape(src.width + left + right, count);
    if (src.Empty()) return;
    for (int y = 0; y < out.Height(); ++y) {
        const int sy = mirror ? MirrorIndex(firstRow + y, src.height) : ClampIndex(firstRow + y, src.height);
        const T* in = src.Row(sy);
        T* o = out.Row(y);
        for (int x = 0; x < left; ++x)
            o[x] = in[mirror ? MirrorIndex(x - left, src.width) : ClampIndex(x - left, src.width)];
        std::copy_n(in, src.width, o + left);
        for (int x = left + src.width; x < out.Width(); ++x)
            o[x] = in[mirror ? MirrorIndex(x - left, src.width) : ClampIndex(x - left, src.width)];
    }
}

template <class T>
Plane<T> PadBand(PlaneView<const T> src, int firstRow, int count, int left, int right, bool mirror) {
    Plane<T> out;
    PadBandInto(out, src, firstRow, count, left, right, mirror);
    return out;
}

// The padded rows of the bands a thread works on, kept from band to band (and from call to
// call) so that a large picture does not cost a fresh allocation per band.
template <class T>
Plane<T>& BandScratch() {
    thread_local Plane<T> scratch;
    return scratch;
}

// True when the samples of two views may share memory (the same buffer family).
template <class T>
bool Overlaps(PlaneView<const T> a, PlaneView<const T> b) {
    if (a.Empty() || b.Empty()) return false;
    const T* aEnd = a.Row(a.height - 1) + a.width;
    const T* bEnd = b.Row(b.height - 1) + b.width;
    return a.data < bEnd && b.data < aEnd;
}

// Band workers that write dst while reading src would read rows another band already wrote
// when the two share memory: then `into` (bool(PlaneView<T>)) fills a fresh plane, which is
// copied over dst. Returns what `into` returned, or nothing when the views do not overlap.
template <class T, class Into>
std::optional<bool> ThroughFreshPlaneIfOverlapping(PlaneView<const T> src, PlaneView<T> dst, Into into) {
    if (!Overlaps(src, PlaneView<const T>(dst))) return std::nullopt;
    Plane<T> result(src.width, src.height);
    if (!into(result.View())) return false;
    for (int y = 0; y < src.height; ++y) std::copy_n(result.Row(y), src.width, dst.Row(y));
    return true;
}

}  // namespace korvo::imaging
