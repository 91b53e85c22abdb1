/*
 * Checks the template tracker on synthetic images whose true shift is known. One part compares the
 * plain, widening and adaptive searches with the place of a moved blob, and covers early stops,
 * flat or out-of-range targets and refused parameters. The other runs searches twice, with shared
 * target samples and with fresh ones, and demands identical bits. A CSearchParam carries the
 * template, the window, the deformation and the sub-pixel step; its two centres have to be set
 * before the call. Some searches move the window centre, so a test that needs the starting window
 * again passes a copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "digitizing/CNCCTracker.h"
#include "digitizing/CTemplate.h"
#include "platform/imaging/Parallel.h"
#include "tests/digitizing/TrackingFixtures.h"

namespace {

// Physical = pixel - 32 on the 64 x 64 fixtures.
constexpr double kOrigin = 32.0;

// The vectors are half sizes: 6 gives template offsets -6 to 6, 13 per axis, and 8 gives candidate
// shifts -8 to 8. The blob shifts used with it, such as (3, 2) and (6, -3), have to stay inside
// that window. Both centres are left for the caller to set.
CSearchParam BlobParams(double subPixel) {
    CSearchParam p;
    p.m_source.m_u = Vector2(6, 0);
    p.m_source.m_v = Vector2(0, 6);
    p.m_search.m_u = Vector2(8, 0);
    p.m_search.m_v = Vector2(0, 8);
    p.SetMatrix(Matrix2::Identity());
    p.m_subPixel = subPixel;
    return p;
}

enum class Strategy { Plain, Breakout, Pyramid };

// The search starts at pixel (30, 30), so blobX and blobY fix the shift to be found: (33, 32)
// means (3, 2). A tolerance of 0 demands the exact pixel.
struct TrackCase {
    const char* name;
    Strategy strategy;
    double subPixel;
    double blobX, blobY;     // where the blob lies in the target image (pixels)
    double tolerance;        // allowed distance from it (pixels)
};

class TrackBlob : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackBlob, FindsTheMovedBlob) {
    const TrackCase& c = GetParam();
    const auto source = MakeBlobImage(30, 30);
    const auto target = MakeBlobImage(c.blobX, c.blobY);
    CSearchParam p = BlobParams(c.subPixel);
    const Point point(1, 30 - kOrigin, 30 - kOrigin, -1.0);
    p.m_source.m_centre = Vector2(point.m_x, point.m_y);
    p.m_search.m_centre = Vector2(point.m_x, point.m_y);
    Point result;
    CNCCTracker tracker;
    int code = 0;
    switch (c.strategy) {
        case Strategy::Plain: code = tracker.TrackPoint(source.get(), target.get(), &p, point, &result, false, 0.8, false); break;
        case Strategy::Breakout: code = tracker.TrackPointWiderSearch(source.get(), target.get(), &p, point, &result, 0.8, 5); break;
        case Strategy::Pyramid: code = tracker.TrackPointAdaptive(source.get(), target.get(), &p, point, &result, false, 0.8, 5); break;
    }
    // TrackPoint answers 1 after a full search and 2 after an early stop, while 0 means the
    // parameters were refused, so anything from 1 up counts as tracked.
    EXPECT_GE(code, 1);
    EXPECT_NEAR(result.m_x + kOrigin, c.blobX, c.tolerance) << c.name;
    EXPECT_NEAR(result.m_y + kOrigin, c.blobY, c.tolerance) << c.name;
    EXPECT_GT(result.m_value, 0.95) << c.name;
    EXPECT_LE(result.m_value, 1.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackBlob,
    ::testing::Values(TrackCase{"plain, whole pixels", Strategy::Plain, 1.0, 33, 32, 0.0},
                      TrackCase{"plain, 1/8 pixel", Strategy::Plain, 0.125, 33, 32, 0.125},
                      TrackCase{"plain, 1/8 pixel, shift between pixels", Strategy::Plain, 0.125, 33.5, 31.75, 0.2},
                      TrackCase{"breakout 0.8, refine 5", Strategy::Breakout, 1.0, 33, 32, 0.25},
                      TrackCase{"pyramid", Strategy::Pyramid, 1.0, 33, 32, 0.5},
                      TrackCase{"pyramid, blob further away", Strategy::Pyramid, 1.0, 36, 27, 0.5}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The score of the template at a whole candidate position, written plainly over whole pixels
// (8-bit values, identity F): the tracker's bilinear sampling reads the same pixels there.
double ReferenceScore(const Image& source, const Image& target, int sx, int sy, int tx, int ty, int half) {
    std::vector<int> t, s;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            t.push_back(source.Get(sx + dx, sy + dy));
            s.push_back(target.Get(tx + dx, ty + dy));
        }
    long long st = 0, ss = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        st += t[i];
        ss += s[i];
    }
    // The means are rounded to whole grey values, 76.5 to 77, before the deviations are taken. The
    // comparison with the tracker is made to 1e-12, so exact fractional means here could give
    // scores that no longer agree.
    const int mt = static_cast<int>(static_cast<double>(st) / t.size() + 0.5);
    const int ms = static_cast<int>(static_cast<double>(ss) / s.size() + 0.5);
    double a = 0, b = 0, c = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        a += double(t[i] - mt) * (s[i] - ms);
        b += double(t[i] - mt) * (t[i] - mt);
        c += double(s[i] - ms) * (s[i] - ms);
    }
    // A flat patch makes its spread 0 and the quotient 0 / 0, which is not a number; the
    // comparison with 0.8 is then false and the candidate is passed over.
    return a / std::sqrt(b * c);
}

TEST(TrackPoint, BreakoutStopsAtTheFirstCandidateAboveTheThresholdInCentreOrder) {
    const auto source = MakeBlobImage(30, 30);
    const auto target = MakeBlobImage(33, 32);
    CSearchParam p = BlobParams(0.125);
    const Point point(1, -2, -2, -1.0);
    p.m_source.m_centre = Vector2(-2, -2);
    p.m_search.m_centre = Vector2(-2, -2);

    std::vector<CnPixelLoc> order;
    p.m_search.GetSearchLocations(target.get(), &order, 1, true);
    ASSERT_FALSE(order.empty());
    // The expected stop is worked out independently: walk the candidates in the order the search
    // region lists them and keep the first whose plain score exceeds 0.8. Adding 32 turns a
    // physical position into a pixel.
    int expected = -1;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (ReferenceScore(*source, *target, 30, 30, order[i].m_x + 32, order[i].m_y + 32, 6) > 0.8) {
            expected = static_cast<int>(i);
            break;
        }
    ASSERT_GE(expected, 0);
    // The first candidate above 0.8 is not the best one: the early stop is what is tested.
    ASSERT_FALSE(order[expected].m_x == 1 && order[expected].m_y == 0);

    Point result;
    CNCCTracker tracker;
    // The sub-pixel step is 0.125 here, yet an early stop has to return the whole candidate
    // position itself, without refining around it.
    EXPECT_EQ(tracker.TrackPoint(source.get(), target.get(), &p, point, &result, true, 0.8, false), 2);
    EXPECT_EQ(result.m_x, order[expected].m_x);
    EXPECT_EQ(result.m_y, order[expected].m_y);
    EXPECT_NEAR(result.m_value,
                ReferenceScore(*source, *target, 30, 30, order[expected].m_x + 32, order[expected].m_y + 32, 6), 1e-12);
    // Without breakout the full search ends at the blob.
    EXPECT_EQ(tracker.TrackPoint(source.get(), target.get(), &p, point, &result, false, 0.8, false), 1);
    EXPECT_EQ(result.m_x, 1);
    EXPECT_EQ(result.m_y, 0);
}

TEST(TrackPoint, ResultIsOffsetByTheTemplateCentreThroughF) {
    // A template centred 2 units right of the point: the result is the best position less F G.
    const auto source = MakeBlobImage(30, 30);
    const auto target = MakeBlobImage(33, 32);
    CSearchParam p = BlobParams(1.0);
    // G is the template centre less the point, (-2, -2) - (-4, -2) = (2, 0). The blob is found at
    // (1, 0), F is the identity, and so the tracked point is (1 - 2, 0).
    const Point point(7, -4, -2, -1.0);
    p.m_source.m_centre = Vector2(-2, -2);
    p.m_search.m_centre = Vector2(-2, -2);
    Point result;
    CNCCTracker tracker;
    ASSERT_EQ(tracker.TrackPoint(source.get(), target.get(), &p, point, &result, false, 0.8, false), 1);
    EXPECT_EQ(result.m_x, 1 - 2);
    EXPECT_EQ(result.m_y, 0);
}

TEST(TrackPoint, NoCandidateInsideTheTargetLeavesTheSearchCentreWithMinusOne) {
    const auto source = MakeBlobImage(30, 30);
    const auto target = MakeBlobImage(33, 32);
    CSearchParam p = BlobParams(1.0);
    const Point point(1, -2, -2, -1.0);
    p.m_source.m_centre = Vector2(-2, -2);
    // The images cover about -32 to 31 in physical units, so a window of half size 8 around 500
    // holds no usable candidate. The call still answers 1, so a caller has to look at m_value,
    // where -1 means that nothing was matched.
    p.m_search.m_centre = Vector2(500, 500);
    Point result;
    CNCCTracker tracker;
    EXPECT_EQ(tracker.TrackPoint(source.get(), target.get(), &p, point, &result, false, 0.8, false), 1);
    EXPECT_EQ(result.m_x, 500);
    EXPECT_EQ(result.m_y, 500);
    EXPECT_EQ(result.m_value, -1.0);
}

TEST(TrackPoint, FlatTargetScoresMinusTwoAndNeverBeatsMinusOne) {
    const auto source = MakeBlobImage(30, 30);
    std::unique_ptr<Image> flat;
    CImageLoader::CreateImage(flat, kImageMono8, kFormatTiff, 64, 64, 1000.0f, 1000.0f, 77);
    CSearchParam p = BlobParams(0.125);
    const Point point(1, -2, -2, -1.0);
    p.m_source.m_centre = Vector2(-2, -2);
    p.m_search.m_centre = Vector2(-2, -2);
    Point result;
    CNCCTracker tracker;
    EXPECT_EQ(tracker.TrackPoint(source.get(), flat.get(), &p, point, &result, false, 0.8, false), 1);
    // The best score starts at -1, so a candidate scored -2 for lack of contrast cannot replace
    // it, and the result keeps the search centre as its position.
    EXPECT_EQ(result.m_value, -1.0);
    EXPECT_EQ(result.m_x, -2);
}

TEST(TrackPoint, SixteenBitImagesAreReadAtTenBits) {
    // The same blob scaled into 16 bits tracks to the same place.
    std::unique_ptr<Image> a, b;
    CImageLoader::CreateImage(a, kImageMono16, kFormatTiff, 64, 64, 1000.0f, 1000.0f, 0);
    CImageLoader::CreateImage(b, kImageMono16, kFormatTiff, 64, 64, 1000.0f, 1000.0f, 0);
    const auto a8 = MakeBlobImage(30, 30), b8 = MakeBlobImage(33, 32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Multiplying by 256 keeps the top 8-bit value in range, 255 * 256 = 65280. A common
            // factor cancels in the correlation, so the best position should not move.
            a->Set(x, y, static_cast<std::uint16_t>(a8->Get(x, y) * 256));
            b->Set(x, y, static_cast<std::uint16_t>(b8->Get(x, y) * 256));
        }
    CSearchParam p = BlobParams(1.0);
    const Point point(1, -2, -2, -1.0);
    p.m_source.m_centre = Vector2(-2, -2);
    p.m_search.m_centre = Vector2(-2, -2);
    Point result;
    CNCCTracker tracker;
    tracker.TrackPoint(a.get(), b.get(), &p, point, &result, false, 0.8, false);
    EXPECT_EQ(result.m_x, 1);
    EXPECT_EQ(result.m_y, 0);
    EXPECT_GT(tracker.SampleCount(), 0u);
}

// Each case breaks one setting. spoil damages otherwise good parameters, and reason is the exact
// text CheckParameters has to return. A refineSize of -1 marks a case about the parameters alone,
// which is tried with TrackPoint; from 0 up the case goes to two searches that take a refine size.
struct RefusedCase {
    const char* name;
    void (*spoil)(CSearchParam&);
    int refineSize;
    const char* reason;
};

class RefusedParameters : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedParameters, EverySearchRefusesAndLeavesTheResult) {
    const RefusedCase& c = GetParam();
    const auto source = MakeBlobImage(30, 30);
    const auto target = MakeBlobImage(33, 32);
    CSearchParam p = BlobParams(1.0);
    p.m_source.m_centre = Vector2(-2, -2);
    p.m_search.m_centre = Vector2(-2, -2);
    c.spoil(p);
    EXPECT_EQ(CNCCTracker::CheckParameters(p, c.refineSize), c.reason);
    const Point point(1, -2, -2, -1.0);
    // Recognisable values in the result show that a refused search returns before writing: a reset
    // to the search centre or to -1 would be noticed.
    Point result(0, 11, 12, 0.5);
    CNCCTracker tracker;
    if (c.refineSize < 0) {
        EXPECT_EQ(tracker.TrackPoint(source.get(), target.get(), &p, point, &result, false, 0.8, false), 0);
    } else {
        CSearchParam q = p;
        EXPECT_EQ(tracker.TrackPointWiderSearch(source.get(), target.get(), &q, point, &result, 0.8, c.refineSize), 0);
        q = p;
        EXPECT_EQ(tracker.TrackPointFollow(source.get(), target.get(), &q, point, &result, c.refineSize), 0);
    }
    EXPECT_EQ(result.m_x, 11);
    EXPECT_EQ(result.m_y, 12);
    EXPECT_EQ(result.m_value, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedParameters,
    ::testing::Values(
        RefusedCase{"refine 1", [](CSearchParam&) {}, 1, "the refine size must be at least 2"},
        RefusedCase{"refine 0", [](CSearchParam&) {}, 0, "the refine size must be at least 2"},
        RefusedCase{"search binning 0", [](CSearchParam& p) { p.m_searchStep = 0; }, -1,
                    "the search region's binning must be at least 1"},
        RefusedCase{"template binning 0", [](CSearchParam& p) { p.m_templateStep = 0; }, -1,
                    "the source template's binning must be at least 1"},
        RefusedCase{"source half sizes both 0",
                    [](CSearchParam& p) {
                        p.m_source.m_u = Vector2(0, 0);
                        p.m_source.m_v = Vector2(0, 0);
                    },
                    -1, "the source template's half sizes must not both be 0"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TrackPointFollow, AMatchThatKeepsDriftingStopsWideningAfterABoundedNumberOfMoves) {
    // A ramp along x scores 1 everywhere: the first candidate (the window's top-left) always
    // wins, so every search moves the window on by the refine size. The widening stops after
    // kMaxFollowMoves moves instead of running to the image's edge.
    std::unique_ptr<Image> ramp;
    CImageLoader::CreateImage(ramp, kImageMono16, kFormatTiff, 1024, 40, 1000.0f, 1000.0f, 0);
    // The ramp's values run from 0 to 1023, the full range of 10 bits. Two patches of it differ
    // only by a constant, which subtracting the mean removes, so all positions score alike.
    ramp->SetSignificantBits(10);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 1024; ++x) ramp->Set(x, y, static_cast<std::uint16_t>(x));
    // The physical origin is the image centre, so 512 is taken from x and 20 from y. Starting near
    // the right edge leaves room for the long walk to the left.
    const double startX = 1000 - 512.0, startY = 0.0;   // pixel (1000, 20)
    CSearchParam p = BlobParams(1.0);
    p.m_source.m_centre = Vector2(startX, startY);
    p.m_search.m_centre = Vector2(startX, startY);
    p.m_search.m_u = Vector2(2, 0);
    p.m_search.m_v = Vector2(0, 2);
    const Point point(1, startX, startY, -1.0);
    Point result;
    CNCCTracker tracker;
    EXPECT_EQ(tracker.TrackPointFollow(ramp.get(), ramp.get(), &p, point, &result, 2), 1);
    // Each move shifts the window by the refine size of 2, hence 2 * kMaxFollowMoves to the left;
    // the slack of 3 leaves room for a shift found inside the last window.
    EXPECT_NEAR(result.m_x, startX - 2.0 * kMaxFollowMoves, 3.0);
}

TEST(TrackPointWiderSearch, TheFinalSearchIsAroundTheBestMatchNotTheEarlyStop) {
    // A broad blob scores above 0.8 a few pixels from its peak: the breakout stops there, the
    // follow-up finds the peak within its window, and the final fine search must be made
    // around that peak for the result to be it.
    std::unique_ptr<Image> source, target;
    CImageLoader::CreateImage(source, kImageMono8, kFormatTiff, 64, 64, 1000.0f, 1000.0f, 0);
    CImageLoader::CreateImage(target, kImageMono8, kFormatTiff, 64, 64, 1000.0f, 1000.0f, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            auto blob = [&](double cx, double cy) {
                // The divisor 200 makes the peak broad: 10 pixels from the centre the value is
                // still 200 * exp(-0.5), about 121, so positions a few pixels off still correlate
                // well.
                return static_cast<std::uint16_t>(std::lround(200.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 200.0)));
            };
            source->Set(x, y, blob(30, 30));
            target->Set(x, y, blob(33, 32));
        }
    CSearchParam p = BlobParams(1.0);
    p.m_source.m_centre = p.m_search.m_centre = Vector2(-2, -2);
    const Point point(1, -2, -2, -1.0);
    Point early;
    CNCCTracker tracker;
    CSearchParam q = p;
    // The first search works on a copy and only establishes the premise: with a threshold of 0.3
    // it has to stop early, at least 2 pixels from the peak at (1, 0). If a change to the blobs
    // moved that stop onto the peak, the final check would prove nothing.
    ASSERT_EQ(tracker.TrackPoint(source.get(), target.get(), &q, point, &early, true, 0.3, false), 2);
    ASSERT_GE(std::hypot(early.m_x - 1, early.m_y - 0), 2.0);   // the early stop is off the peak
    Point result;
    tracker.TrackPointWiderSearch(source.get(), target.get(), &p, point, &result, 0.3, 5);
    EXPECT_NEAR(result.m_x, 1, 0.25);
    EXPECT_NEAR(result.m_y, 0, 0.25);
}

// ---------------------------------------------------------------- shared samples
//
// Whole candidate positions are scored from samples of the target taken once per search; the
// plain form samples every candidate anew. Both must give the same positions and scores bit
// for bit, for every search, at the edges of the images, on flat patches, with deformations
// whose offsets are whole (scored from shared samples) and with fractions (sampled anew).

// A smooth texture of a few waves; `flat` keeps the left `flat` columns at one value.
std::unique_ptr<Image> Waves(int type, int width, int height, double dx, double dy, float xScale, float yScale,
                             int flat = 0) {
    std::unique_ptr<Image> image;
    if (xScale > 0)
        CImageLoader::CreateImage(image, type, kFormatTiff, width, height, xScale, yScale, 0);
    else
        CImageLoader::CreateImage(image, type, kFormatTiff, width, height, 0);   // no coordinate map
    const double top = type == kImageMono8 ? 255.0 : 4095.0;
    if (type != kImageMono8) image->SetSignificantBits(12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = x - dx, v = y - dy;
            double w = std::sin(0.31 * u + 0.17 * v) + 0.7 * std::sin(0.23 * v - 0.41 * u + 1.0) +
                       0.5 * std::cos(0.57 * u * 0.3 + 0.61 * v + 2.0);
            if (x < flat) w = 0.3;
            // The three waves add up to at most 1 + 0.7 + 0.5 = 2.2 either way, so the factor
            // stays between 0.06 and 0.94 and no value wraps: 8-bit images run from about 15 to
            // 240. A flat column has 0.5 + 0.3 / 5 = 0.56, or 143.
            image->Set(x, y, static_cast<std::uint16_t>(std::lround(top * (0.5 + w / 5.0))));
        }
    return image;
}

struct SharedCase {
    const char* name;
    Strategy strategy;
    std::function<void(CSearchParam&)> shape;   // the template, window, F, steps and sub-pixel step
    int type = kImageMono8;
    // The scale is pixels per 1000 units: 1000 makes a pixel one unit wide, while 1538 and 1250
    // make it 1000 / 1538 = 0.65 wide and 0.8 high.
    float xScale = 1000.0f, yScale = 1000.0f;    // 0: no coordinate map
    int flatColumns = 0;                         // flat columns at the left of the target
    int width = 64, height = 56;
    bool breakout = true;                        // the pyramid's breakout
};

CSearchParam Square(double source, double search, double subPixel) {
    CSearchParam p;
    p.m_source.m_u = Vector2(source, 0);
    p.m_source.m_v = Vector2(0, source);
    p.m_search.m_u = Vector2(search, 0);
    p.m_search.m_v = Vector2(0, search);
    p.SetMatrix(Matrix2::Identity());
    p.m_subPixel = subPixel;
    return p;
}

void Expect(bool share, const SharedCase& c, const Image& source, const Image& target, double px, double py,
            Point& result, int& code, CSearchParam& p, std::uint64_t& samples) {
    CNCCTracker tracker;
    tracker.SetShareSamples(share);
    const PixelMap sm = PixelMap::Of(source), tm = PixelMap::Of(target);
    const Point point(1, sm.ToPhysicalX(px), sm.ToPhysicalY(py), -1.0);
    // shape assigns the whole of p, so it has to run before the centres are set or it would wipe
    // them.
    c.shape(p);
    p.m_source.m_centre = Vector2(point.m_x, point.m_y);
    p.m_search.m_centre = Vector2(tm.ToPhysicalX(px), tm.ToPhysicalY(py));
    // The result is preset to the same odd values in both runs, so a field that one form writes
    // and the other leaves shows up as a difference.
    result = Point(0, 123.0, 456.0, 0.25);
    switch (c.strategy) {
        case Strategy::Plain: code = tracker.TrackPoint(&source, &target, &p, point, &result, false, 0.8, false); break;
        case Strategy::Breakout: code = tracker.TrackPointWiderSearch(&source, &target, &p, point, &result, 0.8, 3); break;
        case Strategy::Pyramid:
            code = tracker.TrackPointAdaptive(&source, &target, &p, point, &result, c.breakout, 0.8, 3);
            break;
    }
    samples = tracker.SampleCount();
}

std::string Bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return std::to_string(v) + " (" + std::to_string(b) + ")";
}

class SharedSamples : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedSamples, GiveThePositionsAndScoresOfSamplingAnewBitForBit) {
    const SharedCase& c = GetParam();
    const auto source = Waves(c.type, c.width, c.height, 0, 0, c.xScale, c.yScale);
    // The shift (1.3, -0.7) is not whole, so the sub-pixel steps have work to do after the whole
    // positions are scored. Only the target gets flat columns; the template keeps its contrast.
    const auto target = Waves(c.type, c.width, c.height, 1.3, -0.7, c.xScale, c.yScale, c.flatColumns);
    // Inside, between pixels, and at every edge: templates and windows partly or wholly
    // outside the images.
    const double w = c.width, h = c.height;
    const std::vector<std::pair<double, double>> points = {
        {w / 2, h / 2},      {w / 2 + 0.37, h / 2 - 0.81}, {11.5, 9.25},     {2, 3},           {0.4, h / 2},
        {w - 2, h / 2 + 1},  {w / 2, 1},                   {w / 2, h - 1.5}, {w - 3.3, h - 2.6}, {-4, -4},
        {w + 20, h / 2},     {6, h - 6},                   {1, 1}};
    // The setting outlives the loop, so it is put back to wide at the end for the tests that
    // follow. The checks inside are non-fatal, so a mismatch does not skip that step.
    for (bool wide : {true, false}) {
        korvo::imaging::SetWideVectors(wide);
        for (const auto& [px, py] : points) {
            Point shared, plain;
            int sharedCode = -1, plainCode = -1;
            CSearchParam ps, pp;
            std::uint64_t sharedSamples = 0, plainSamples = 0;
            Expect(true, c, *source, *target, px, py, shared, sharedCode, ps, sharedSamples);
            Expect(false, c, *source, *target, px, py, plain, plainCode, pp, plainSamples);
            const std::string where = std::string(c.name) + " at (" + std::to_string(px) + ", " + std::to_string(py) +
                                      (wide ? "), wide vectors" : "), narrow vectors");
            EXPECT_EQ(sharedCode, plainCode) << where;
            EXPECT_EQ(Bits(shared.m_x), Bits(plain.m_x)) << where;
            EXPECT_EQ(Bits(shared.m_y), Bits(plain.m_y)) << where;
            EXPECT_EQ(Bits(shared.m_value), Bits(plain.m_value)) << where;
            // The sample count has to agree as well, so it must not depend on how many pixel reads
            // sharing saves.
            EXPECT_EQ(sharedSamples, plainSamples) << where;
            // The searches that move their window leave it in the same place.
            EXPECT_EQ(ps.m_search.m_centre.x, pp.m_search.m_centre.x) << where;
            EXPECT_EQ(ps.m_search.m_centre.y, pp.m_search.m_centre.y) << where;
        }
    }
    korvo::imaging::SetWideVectors(true);
}

// The cases drive paths where sharing could go wrong. A window of half size 0.4 leaves the centre
// as the only candidate; 1,000 flat columns exceed the width of 64, so the whole target is flat.
// In the 41 x 41 template a sum of squares may approach 4095 * 4095 * 1,681, about 28 billion,
// where an unsigned 32-bit number ends near 4.3 billion.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedSamples,
    ::testing::Values(
        SharedCase{"plain, 1/8 pixel", Strategy::Plain, [](CSearchParam& p) { p = Square(6, 8, 0.125); }},
        SharedCase{"plain, whole pixels, 16 bits at 12 significant", Strategy::Plain,
                   [](CSearchParam& p) { p = Square(5, 7, 1.0); }, kImageMono16},
        SharedCase{"plain, each candidate alone (window below a pixel)", Strategy::Plain,
                   [](CSearchParam& p) { p = Square(6, 0.4, 1.0); }},
        SharedCase{"breakout 0.8, refine 3", Strategy::Breakout, [](CSearchParam& p) { p = Square(6, 8, 0.125); }},
        SharedCase{"pyramid with breakout", Strategy::Pyramid, [](CSearchParam& p) { p = Square(6, 10, 0.125); }},
        SharedCase{"pyramid", Strategy::Pyramid, [](CSearchParam& p) { p = Square(6, 10, 0.125); }, kImageMono8,
                   1000.0f, 1000.0f, 0, 64, 56, false},
        SharedCase{"pixels of 0.65 x 0.8 units: candidates between pixels, some twice", Strategy::Plain,
                   [](CSearchParam& p) { p = Square(4, 5, 0.25); }, kImageMono16, 1538.0f, 1250.0f},
        SharedCase{"no coordinate map", Strategy::Plain, [](CSearchParam& p) { p = Square(6, 8, 0.125); },
                   kImageMono8, 0.0f, 0.0f},
        SharedCase{"rotated template and window", Strategy::Plain,
                   [](CSearchParam& p) {
                       p = Square(6, 8, 0.125);
                       p.m_source.m_u = Vector2(5, 3);
                       p.m_source.m_v = Vector2(-3, 5);
                       p.m_search.m_u = Vector2(6, -2);
                       p.m_search.m_v = Vector2(2, 6);
                   }},
        SharedCase{"template binning 3, search binning 2", Strategy::Plain,
                   [](CSearchParam& p) {
                       p = Square(9, 8, 1.0);
                       // 9 is a multiple of 3 and 8 of 2, so steps counted from the centre land on
                       // the border. Seven template offsets per axis, -9, -6 and so on to 9,
                       // replace nineteen.
                       p.m_templateStep = 3;
                       p.m_searchStep = 2;
                   }},
        SharedCase{"F swapping the axes", Strategy::Plain,
                   [](CSearchParam& p) {
                       p = Square(6, 8, 0.125);
                       p.SetMatrix(Matrix2(0, 1, 1, 0));
                   }},
        SharedCase{"F of whole entries: stretch and shear", Strategy::Breakout,
                   [](CSearchParam& p) {
                       p = Square(5, 8, 0.125);
                       p.SetMatrix(Matrix2(2, 1, 0, -1));
                   }},
        SharedCase{"F with fractions (sampled anew)", Strategy::Plain,
                   [](CSearchParam& p) {
                       p = Square(6, 8, 0.125);
                       p.SetMatrix(Matrix2(1.1, 0.05, 0, 0.9));
                   }},
        SharedCase{"F of zeros: every sample at one place", Strategy::Plain,
                   [](CSearchParam& p) {
                       p = Square(6, 8, 0.125);
                       // All offsets collapse to zero, so each target patch is one value repeated
                       // and has no spread, like a patch of a flat image.
                       p.SetMatrix(Matrix2(0, 0, 0, 0));
                   }},
        SharedCase{"flat patch over the left of the target", Strategy::Plain,
                   [](CSearchParam& p) { p = Square(6, 8, 0.125); }, kImageMono8, 1000.0f, 1000.0f, 40},
        SharedCase{"wholly flat target", Strategy::Breakout, [](CSearchParam& p) { p = Square(6, 8, 0.125); },
                   kImageMono8, 1000.0f, 1000.0f, 1000},
        SharedCase{"template of 41 x 41 (sums carried past 32-bit lanes)", Strategy::Plain,
                   [](CSearchParam& p) { p = Square(20, 4, 0.125); }, kImageMono16, 1000.0f, 1000.0f, 0, 96, 90},
        SharedCase{"template rows of 1,101 samples (split kernel rows)", Strategy::Plain,
                   [](CSearchParam& p) {
                       p = Square(550, 2, 0.5);
                       // Half size 550 gives 2 * 550 + 1 = 1,101 samples per row, which fit at the
                       // middle of the 1,200 columns, from 50 to 1,150. The other half size is cut
                       // to 1, three rows, because the image has only 12.
                       p.m_source.m_v = Vector2(0, 1);
                   },
                   kImageMono16, 1000.0f, 1000.0f, 0, 1200, 12}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
