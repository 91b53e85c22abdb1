#include "platform/imaging/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace korvo::imaging;

namespace {

// Plain median: per pixel, gather the window through MirrorIndex and sort it.
template <class T>
Plane<T> SlowMedian(const Plane<T>& src, int k) {
    Plane<T> out(src.Width(), src.Height());
    std::vector<T> window;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            window.clear();
            for (int dy = -(k / 2); dy <= k - 1 - k / 2; ++dy)
                for (int dx = -(k / 2); dx <= k - 1 - k / 2; ++dx)
                    window.push_back(src.At(MirrorIndex(x + dx, src.Width()), MirrorIndex(y + dy, src.Height())));
            std::sort(window.begin(), window.end());
            out.At(x, y) = window[window.size() / 2];
        }
    return out;
}

template <class T>
Plane<T> RandomPlane(int w, int h, int maxValue, std::mt19937& gen) {
    Plane<T> p(w, h);
    std::uniform_int_distribution<int> d(0, maxValue);
    for (T& v : p.Samples()) v = static_cast<T>(d(gen));
    return p;
}

template <class T>
void CompareWithSlow(int maxValue, T scale) {
    std::mt19937 gen(12345);
    struct Size { int w, h; };
    // Widths above 256 cross the row chunks of the network; 1-pixel sides fold the mirror
    // many times over for large kernels.
    // 70 rows cross the bands of rows that run on separate threads.
    const Size sizes[] = {{1, 1}, {2, 3}, {7, 5}, {300, 4}, {13, 17}, {37, 70}};
    for (const int threads : {1, 3})
        for (const Size& s : sizes)
            for (int k = 1; k <= 12; ++k) {
                SetThreadCount(threads);
                SetWideVectors(threads == 1);   // the wide (AVX2) loops and the plain ones
                Plane<T> src = RandomPlane<T>(s.w, s.h, maxValue, gen);
                for (T& v : src.Samples()) v = static_cast<T>(v * scale);
                Plane<T> fast(s.w, s.h);
                EXPECT_TRUE(MedianFilter(src.View(), fast.View(), k));
                SetThreadCount(0);
                SetWideVectors(true);
                const Plane<T> slow = SlowMedian(src, k);
                ASSERT_EQ(fast.Samples(), slow.Samples()) << s.w << "x" << s.h << " kernel " << k << " threads " << threads;
            }
}

}  // namespace

TEST(MedianFilter, MatchesSortedWindowForAllSampleTypesAndKernels) {
    CompareWithSlow<std::uint8_t>(255, 1);
    CompareWithSlow<std::uint16_t>(65535, 1);
    CompareWithSlow<float>(1000, 0.001f);
}

TEST(MedianFilter, MirroredBordersByHand) {
    //  1 2 3        2 3 3
    //  4 5 6   ->   4 5 6     e.g. corner (0,0) sees 1 1 2 / 1 1 2 / 4 4 5, median 2
    //  7 8 9        7 7 8
    Plane<std::uint8_t> src(3, 3);
    src.Samples() = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Plane<std::uint8_t> out(3, 3);
    MedianFilter(src.View(), out.View(), 3);
    EXPECT_EQ(out.Samples(), (std::vector<std::uint8_t>{2, 3, 3, 4, 5, 6, 7, 7, 8}));
}

TEST(MedianFilter, RemovesIsolatedSpikeInPlace) {
    struct Case { int k; };
    for (const Case c : {Case{3}, Case{5}, Case{11}}) {
        Plane<std::uint16_t> p(9, 9, 1000);
        p.At(0, 0) = 60000;  // corner spike: mirrored it appears 4 times in a 3x3 window
        p.At(4, 4) = 60000;
        MedianFilter(p.View(), p.View(), c.k);  // in place
        for (std::uint16_t v : p.Samples()) ASSERT_EQ(v, 1000) << "kernel " << c.k;
    }
}

TEST(MedianFilter, StridedViewsTouchOnlyTheirRectangle) {
    // A 2x2 sub-rectangle of a 4x3 buffer: the filter mirrors at the rectangle's own edges
    // and leaves the samples around it alone.
    std::vector<std::uint8_t> buf = {9, 9, 9, 9,  //
                                     9, 1, 5, 9,  //
                                     9, 3, 7, 9};
    PlaneView<std::uint8_t> view{buf.data() + 5, 2, 2, 4};
    MedianFilter(PlaneView<const std::uint8_t>(view), view, 3);
    // Each pixel's window holds its own value 4 times, its row and column neighbours twice
    // and the diagonal one once: for 1 that is 1 1 1 1 3 3 5 5 7, median 3; for 7 it is
    // 1 3 3 5 5 7 7 7 7, median 5. The 9s around never enter.
    EXPECT_EQ(buf, (std::vector<std::uint8_t>{9, 9, 9, 9, 9, 3, 5, 9, 9, 3, 5, 9}));
}

TEST(MedianFilter, CancelledWorkSaysSoAndStopsEarly) {
    WorkControl control;
    control.cancel = true;
    ScopedWorkControl scope(&control);
    Plane<std::uint8_t> src(40, 200, 7), out(40, 200, 0);
    EXPECT_FALSE(MedianFilter(std::as_const(src).View(), out.View(), 3));
    EXPECT_EQ(control.done.load(), 0);
}
