#include "images/CAviCreator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "images/CImageLoader.h"
#include "images/ImageMono16.h"
#include "tests/images/NavTempTree.h"
#include "tests/platform/Ffprobe.h"

namespace fs = std::filesystem;

namespace {

class AviMovies : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_folder.Path(name); }
    NavTempTree m_folder{"avimovies"};   // a fresh folder for each test
    // Declared after m_folder because members are initialised in order of declaration and this
    // path is read from that folder.
    const fs::path m_dir{m_folder.Path()};
};

// Gives an image with the same value in each pixel, owned by the caller. The value has 16 bits so
// that one helper serves both depths.
std::unique_ptr<Image> Filled(int type, int w, int h, std::uint16_t value) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, type, kFormatTiff, w, h, value);
    return image;
}

// Records what it was asked to paint and marks the frame's top-left pixel red.
class RecordingOverlay : public CAviFrameOverlay {
public:
    // The row stride stays unnamed because just the first pixel is touched, and that lies at
    // offset 0 whatever the stride. A frame without a title is recorded as (none) to tell it from
    // an empty title.
    void Paint(std::uint8_t* rgb, int width, int height, std::size_t, const AviFramePaint& paint) override {
        sizes.push_back({width, height});
        titles.push_back(paint.m_bTitle ? paint.m_strTitle : "(none)");
        circles.push_back(static_cast<int>(paint.m_circles.size()));
        rgb[0] = 255, rgb[1] = 0, rgb[2] = 0;
    }
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> titles;
    std::vector<int> circles;
};

TEST_F(AviMovies, ATwoFrameMovieOfDifferentSizedImagesPlaysAtTheCommonSizeAndRate) {
    // 100 x 80 and 120 x 60 make 120 x 80 frames before binning; with pad left and pad top
    // off the first image is padded on the right, the second at the bottom.
    struct Case { int codec, binning, rate; const char* codecName; int width, height; };
    // Binning divides the common size, so 120 x 80 becomes 60 x 40 at binning 2. Codec 0 is stored
    // raw, while 6 and 2 both come out as Motion-JPEG.
    const Case cases[] = {
        {0, 1, 12, "rawvideo", 120, 80},
        {6, 1, 10, "mjpeg", 120, 80},
        {2, 2, 5, "mjpeg", 60, 40},
    };
    const auto first = Filled(kImageMono8, 100, 80, 200);
    const auto second = Filled(kImageMono16, 120, 60, 100);   // 16 significant bits: shows 0
    second->SetSignificantBits(8);                             // now shows 100
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codecName + std::string(" binning ") + std::to_string(c.binning));
        AviSettings settings;
        settings.m_nCodec = c.codec;
        settings.m_nBinning = c.binning;
        settings.m_nFrameRate = c.rate;
        settings.m_nWarmth = 0;
        settings.m_nPadValue = 30;
        CAviCreator creator;
        const std::string movie = Path("two.avi");
        ASSERT_EQ(creator.WriteOverlayFrames(movie, {first.get(), second.get()}, settings), CAviCreator::kWritten)
            << creator.GetLastError();
        EXPECT_EQ(creator.GetFrameCount(), 2);
        korvo::testing::ExpectVideo(movie, c.codecName, c.width, c.height, c.rate, 2);

        // Grey levels at four probe points: image, padding on the right, at the bottom.
        const auto pixels = korvo::testing::DecodeRgb(movie);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3 * 2);
        // Takes a point in unbinned pixels so that the same probes serve each row of the table. At
        // binning 2, frame 1 at (112, 20) is read at (56, 10): pixel 40 * 60 + 10 * 60 + 56 =
        // 3056, byte 9168. One channel is enough for grey.
        auto grey = [&](int frame, int x, int y) {
            const int fx = x / c.binning, fy = y / c.binning;
            return int(pixels[(static_cast<std::size_t>(frame) * c.height * c.width + fy * c.width + fx) * 3]);
        };
        // Raw frames must match exactly; JPEG is lossy and gets 4 levels of slack.
        const int tolerance = c.codec == 0 ? 0 : 4;
        EXPECT_NEAR(grey(0, 40, 40), 200, tolerance);
        EXPECT_NEAR(grey(0, 112, 40), 30, tolerance);     // right of the first image
        EXPECT_NEAR(grey(1, 112, 20), 100, tolerance);
        EXPECT_NEAR(grey(1, 40, 72), 30, tolerance);      // below the second image
    }
}

// A stand-in codec is told once in a run, not for every movie: a summary of many movies says
// it once, with the key-frame interval it cannot honour.
TEST_F(AviMovies, CodecsWithoutEncoderFallBackToMotionJpegToldOnceInARun) {
    // Another test in the same process may already have used XVID, and the record of told codecs
    // is shared between creators. Without this call the first XVID row could find nothing logged.
    CAviCreator::ForgetToldCodecs();
    const auto image = Filled(kImageMono8, 16, 16, 90);
    struct Case { int codec; const char* name; bool logs; };
    const Case cases[] = {{0, "DIB", false}, {1, "MSVC", true}, {5, "WMV3", true}, {6, "XVID", true},
                          {6, "XVID", false}, {1, "MSVC", false}, {42, "DIB", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CAviCreator::GetCodecName(c.codec), c.name);
        AviSettings settings;
        settings.m_nCodec = c.codec;
        settings.m_nKeyFrameEvery = 7;
        CAviCreator creator;
        std::vector<std::string> sunk;
        creator.SetLogSink([&](const std::string& line) { sunk.push_back(line); });
        ASSERT_EQ(creator.WriteOverlayFrames(Path("c.avi"), {image.get(), image.get(), image.get()}, settings),
                  CAviCreator::kWritten);
        ASSERT_EQ(creator.GetMessages().size(), c.logs ? 1u : 0u) << c.name;
        // The sink must receive the same lines, in the same order, as the creator keeps.
        EXPECT_EQ(sunk, creator.GetMessages());
        if (c.logs) {
            EXPECT_NE(sunk[0].find(c.name), std::string::npos) << sunk[0];
            EXPECT_NE(sunk[0].find("Motion-JPEG"), std::string::npos) << sunk[0];
            EXPECT_NE(sunk[0].find("\"Key Frame Every\" (7) has no effect"), std::string::npos) << sunk[0];
        }
    }
    // The first letter sits in the lowest byte: D is 0x44, I 0x49, B 0x42 and the padding space
    // 0x20. XVID, which has to be replaced by Motion-JPEG, gives 0.
    EXPECT_EQ(CAviCreator::CodecFourCC("DIB"), 0x20424944u);   // "DIB "
    EXPECT_EQ(CAviCreator::CodecFourCC("CVID"), 0x44495643u);
    EXPECT_EQ(CAviCreator::CodecFourCC("XVID"), 0u);
}

TEST_F(AviMovies, AMovieWhoseFramesFailReportsFailureAndLeavesNoFile) {
    const auto small = Filled(kImageMono8, 3, 3, 10);
    const auto image = Filled(kImageMono8, 16, 16, 10);
    struct Case { const char* name; std::string path; int rate, binning; const char* says; };
    // The larger image sets a common size of 16 x 16, so binning 17 leaves 16 / 17 = 0 pixels a
    // side.
    const Case cases[] = {
        {"missing folder", Path("nowhere/m.avi"), 10, 1, "m.avi"},
        {"frame rate 0", Path("m.avi"), 0, 1, "frame rate"},
        {"binning beyond the image", Path("m.avi"), 10, 17, "no frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviSettings settings;
        settings.m_nCodec = 0;
        settings.m_nFrameRate = c.rate;
        settings.m_nBinning = c.binning;
        CAviCreator creator;
        EXPECT_EQ(creator.WriteOverlayFrames(c.path, {small.get(), image.get()}, settings), CAviCreator::kFailed);
        EXPECT_NE(creator.GetLastError().find(c.says), std::string::npos) << creator.GetLastError();
        ASSERT_FALSE(creator.GetMessages().empty());
        // The error is also the last message, so a caller that shows just the messages still tells
        // why the movie failed.
        EXPECT_EQ(creator.GetMessages().back(), creator.GetLastError());
        EXPECT_FALSE(fs::exists(c.path));
    }
    EXPECT_TRUE(fs::is_empty(m_dir));

    // An old movie of the same name survives a failed one.
    { std::ofstream(Path("old.avi")) << "old"; }
    AviSettings settings;
    settings.m_nFrameRate = -1;
    CAviCreator creator;
    EXPECT_EQ(creator.WriteOverlayFrames(Path("old.avi"), {image.get()}, settings), CAviCreator::kFailed);
    // The three bytes of "old" must still be there, so a bad frame rate has to be refused without
    // emptying the file that holds the name.
    EXPECT_EQ(fs::file_size(Path("old.avi")), 3u);

    // Frames of another size through AddFrame fail the movie.
    std::vector<std::uint8_t> bits(16 * 16);
    AviFrame a{16, 16, 8, 16, bits.data(), {}}, b{8, 16, 8, 8, bits.data(), {}};
    // The creator that has just failed is used again: a failure must not block the next Open.
    ASSERT_TRUE(creator.Open(Path("direct.avi")));
    EXPECT_TRUE(creator.AddFrame(a, "DIB", 10, 1, 8000));
    // This frame is 8 wide after one of 16. A single refused frame condemns the movie: Close
    // returns false and no file remains, even though the first frame was accepted.
    EXPECT_FALSE(creator.AddFrame(b, "DIB", 10, 1, 8000));
    EXPECT_FALSE(creator.Close());
    EXPECT_FALSE(fs::exists(Path("direct.avi")));
}

TEST_F(AviMovies, AnEmptyListWritesNothing) {
    CAviCreator creator;
    // An empty list has a result of its own, so callers can tell nothing to do from a failure.
    EXPECT_EQ(creator.WriteOverlayFrames(Path("e.avi"), {}, AviSettings{}), CAviCreator::kEmptyList);
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(AviMovies, OverlayPaintsEveryFrameAndShorterTitleListsLeaveLaterFramesBare) {
    const auto image = Filled(kImageMono8, 40, 20, 0);
    AviSettings settings;
    settings.m_nCodec = 0;
    settings.m_nBinning = 2;
    settings.m_bShowTitles = 1;
    settings.m_bShowDigitisation = 1;
    // Three images get two titles and one digitisation. The lists are matched to frames by
    // position, and running out of entries is no error: the later frames are written without them.
    const std::vector<std::string> titles = {"t0", "t1"};
    std::vector<AviDigitisation> digitisations(1);
    digitisations[0].m_points = {{0, {4, 4}}, {1, {10, 4}}};
    RecordingOverlay overlay;
    CAviCreator creator;
    const std::string movie = Path("o.avi");
    ASSERT_EQ(creator.WriteOverlayFrames(movie, {image.get(), image.get(), image.get()}, settings, &titles,
                                         &digitisations, &overlay),
              CAviCreator::kWritten);
    EXPECT_EQ(overlay.titles, (std::vector<std::string>{"t0", "t1", "(none)"}));
    EXPECT_EQ(overlay.circles, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(overlay.sizes[0], (std::pair<int, int>{20, 10}));
    // The painted frames are what is written.
    const auto pixels = korvo::testing::DecodeRgb(movie);
    ASSERT_EQ(pixels.size(), 20u * 10 * 3 * 3);
    // Codec 0 is raw, so the painted red comes back exactly. The next pixel's red, at byte 3, is
    // still the image's 0.
    EXPECT_EQ(int(pixels[0]), 255);
    EXPECT_EQ(int(pixels[1]), 0);
    EXPECT_EQ(int(pixels[3]), 0);

    // Asked for titles without a painter: written without them, and said so.
    CAviCreator bare;
    ASSERT_EQ(bare.WriteOverlayFrames(movie, {image.get()}, settings, &titles), CAviCreator::kWritten);
    ASSERT_EQ(bare.GetMessages().size(), 1u);
    EXPECT_NE(bare.GetMessages()[0].find("titles"), std::string::npos);
}

TEST(AviFramePaint, TitlesAndDigitisationInFramePixels) {
    AviSettings s;
    s.m_bShowTitles = 1;
    s.m_bShowDigitisation = 1;
    s.m_nTitleX = 25;
    s.m_nTitleY = 25;
    s.m_nVertexRadius = 4;
    s.m_nFontPointSize = 12;
    AviDigitisation d;
    //  ids 0 (20,20) -> 1 (60,20) -> 2 (60,50) and back; id 7 is named but missing.
    d.m_points = {{0, {20, 20}}, {1, {60, 20}}, {2, {60, 50}}};
    // Polygons name points by id and close on themselves. {1, 7} refers to an id that is not
    // there, and {2, 2} has sides of no length, which have no direction to shorten them along.
    d.m_polygons = {{0, 1, 2}, {1, 7}, {2, 2}};
    const std::string title = "embryo";

    struct Case { bool fromTop; int binning; int titleY; };
    // The title's height counts from the top, or from the bottom of the binned frame: 200 - 25 =
    // 175, and at binning 2, 100 - 25 = 75. The offset of 25 itself is not divided.
    const Case cases[] = {{true, 1, 25}, {false, 1, 200 - 25}, {false, 2, 100 - 25}};
    for (const Case& c : cases) {
        s.m_bTitleFromTop = c.fromTop;
        const int frameHeight = 200 / c.binning;
        const AviFramePaint p = CAviCreator::FramePaint(s, frameHeight, c.binning, &title, &d);
        EXPECT_TRUE(p.m_bTitle);
        EXPECT_EQ(p.m_nTitleX, 25);
        EXPECT_EQ(p.m_nTitleY, c.titleY);
        // 12 points at 96 pixels an inch make 12 * 96 / 72 = 16 pixels.
        EXPECT_EQ(p.m_nFontPixels, 16);
        ASSERT_EQ(p.m_circles.size(), 3u);
        EXPECT_DOUBLE_EQ(p.m_circles[2].x, 60.0 / c.binning);
        EXPECT_DOUBLE_EQ(p.m_circles[2].radius, 4.0);   // frame pixels, not binned
        // Three sides of the triangle; the side to the missing id and the empty one are left out.
        ASSERT_EQ(p.m_lines.size(), 3u);
        const double b = c.binning;
        // Lines stop at the edges of the circles, not at their centres: from 20 + 4 = 24 to 60 - 4
        // = 56 at binning 1, and from 14 to 26 at binning 2.
        EXPECT_DOUBLE_EQ(p.m_lines[0].x1, 20 / b + 4);
        EXPECT_DOUBLE_EQ(p.m_lines[0].x2, 60 / b - 4);
        EXPECT_DOUBLE_EQ(p.m_lines[0].y1, 20 / b);
        // The closing side (60,50) -> (20,20): direction (-0.8, -0.6) x 4 = (-3.2, -2.4) -> (-3, -2).
        EXPECT_DOUBLE_EQ(p.m_lines[2].x1, 60 / b - 3);
        // The offset is cut toward zero, so at binning 1 this side runs from (57, 48) to (23, 22).
        // Binning halves both differences and leaves the direction as it was, so the same offset
        // holds for each row.
        EXPECT_DOUBLE_EQ(p.m_lines[2].y1, 50 / b - 2);
        EXPECT_DOUBLE_EQ(p.m_lines[2].x2, 20 / b + 3);
        EXPECT_DOUBLE_EQ(p.m_lines[2].y2, 20 / b + 2);
    }
    s.m_bShowTitles = 0;
    s.m_bShowDigitisation = 0;
    // The title and the digitisation are still passed in; the settings alone must keep them out.
    const AviFramePaint none = CAviCreator::FramePaint(s, 100, 1, &title, &d);
    EXPECT_FALSE(none.m_bTitle);
    EXPECT_TRUE(none.m_circles.empty());
}

TEST(AviFrameBits, CopyToDib8SamplesTheNearestPixelIntoRowsOfFourBytes) {
    // With binning 2 a 101 x 101 image gives 50 x 50 frames stored 52 bytes apart.
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 101, 101, 0);
    // Neighbours differ by 1 along a row and by 2 down a column, so a sample taken one pixel off
    // gives another value.
    for (int r = 0; r < 101; ++r)
        for (int c = 0; c < 101; ++c) image->Set(c, r, static_cast<std::uint16_t>((c + 2 * r) % 256));
    // The 0xEE filling makes padding bytes that were never written show up.
    std::vector<std::uint8_t> bits(52 * 50, 0xEE);
    CAviCreator::CopyToDIB8(image.get(), bits.data(), 101 / 2, 101 / 2);
    for (int i : {0, 1, 25, 49})
        for (int j : {0, 7, 49}) {
            // One frame pixel spans 101 / 50 = 2.02 image pixels. For j = 7, 14.14 + 0.5 is cut to
            // 14; for 49, 98.98 + 0.5 gives 99, still inside the image.
            const int sc = static_cast<int>(j * 101.0 / 50 + 0.5), sr = static_cast<int>(i * 101.0 / 50 + 0.5);
            EXPECT_EQ(bits[i * 52 + j], image->Get(sc, sr)) << i << "," << j;
        }
    // Rows hold 50 pixels in 52 bytes, so this is the first of the second row's two padding bytes.
    EXPECT_EQ(bits[52 + 50], 0);     // row padding cleared

    // 16-bit values reduced as on screen.
    struct Case { int significant; std::uint16_t value; int shown; };
    // The significant bits are scaled to fill 8: 4095 >> 4 = 255 and 63 << 2 = 252. The value 8000
    // needs more than 12 bits; 8000 >> 4 = 500 has to stop at 255 and not wrap round to 244.
    const Case cases[] = {{12, 4095, 255}, {8, 200, 200}, {6, 63, 252}, {12, 8000, 255}};
    for (const Case& c : cases) {
        std::unique_ptr<Image> deep;
        CImageLoader::CreateImage(deep, kImageMono16, kFormatTiff, 2, 1, c.value);
        deep->SetSignificantBits(static_cast<std::uint16_t>(c.significant));
        std::uint8_t out[4] = {};
        // Zeros for the size leave the image's own 2 x 1 in force, as the second pixel is written.
        // Rows are rounded up to 4 bytes, hence the length of out.
        CAviCreator::CopyToDIB8(deep.get(), out, 0, 0);
        EXPECT_EQ(out[1], c.shown) << c.significant << " bits, value " << c.value;
    }
}

}  // namespace

namespace {

TEST(AviModelLayout, ModelsFillTheOutputSizeInsideATenthMargin) {
    struct Case { double xmin, xmax, ymin, ymax; int size; bool height; double scale, margin; int w, h; };
    // The margin is a tenth of the size on each side, which leaves eight tenths for the model: 0.8
    // * 400 / 100 = 3.2. In the last row the height is 12.6 + 77 * 50.4 / 101 = 51.02, cut to 51
    // and rounded up to 52.
    const Case cases[] = {
        // 100 units wide into 400 pixels: scale 3.2, margin 40, 400 x (80 + 3.2 * 50 = 240).
        {0, 100, 0, 50, 400, false, 3.2, 40, 400, 240},
        {-50, 50, 10, 60, 400, false, 3.2, 40, 400, 240},
        // Fitting the height: 50 units into 400 pixels.
        {0, 100, 0, 50, 400, true, 6.4, 40, 720, 400},
        // trunc(2 * 6.3 + 0.504 * 101) = 63 rounded up to 64.
        {0, 101, 0, 77, 63, false, 50.4 / 101, 6.3, 64, 52},
    };
    for (const Case& c : cases) {
        AviModelLayout l;
        ASSERT_TRUE(CAviCreator::ModelFrameLayout(c.xmin, c.xmax, c.ymin, c.ymax, c.size, c.height, l));
        EXPECT_DOUBLE_EQ(l.m_dScale, c.scale);
        EXPECT_DOUBLE_EQ(l.m_dMargin, c.margin);
        // A model point lands at scale * x + offset, with y negated because frame rows run
        // downwards. In the second row the offsets are 40 + 160 = 200 and 40 + 192 = 232, so ymin
        // 10 lands at 232 - 32 = 200, which is 40 above the bottom of 240.
        EXPECT_DOUBLE_EQ(l.m_dXOffset, c.margin - c.xmin * c.scale);
        EXPECT_DOUBLE_EQ(l.m_dYOffset, c.margin + c.ymax * c.scale);
        EXPECT_EQ(l.m_nWidth, c.w);
        EXPECT_EQ(l.m_nHeight, c.h);
        // The model's corners land inside the margins.
        EXPECT_NEAR(c.scale * c.xmin + l.m_dXOffset, c.margin, 1e-9);
        EXPECT_NEAR(-c.scale * c.ymax + l.m_dYOffset, c.margin, 1e-9);
    }
    AviModelLayout l;
    // The scale divides by the extent in the fitted direction, so a flat one has to be refused.
    EXPECT_FALSE(CAviCreator::ModelFrameLayout(5, 5, 0, 10, 400, false, l));    // no width to fit
    EXPECT_FALSE(CAviCreator::ModelFrameLayout(0, 10, 3, 3, 400, true, l));
    EXPECT_FALSE(CAviCreator::ModelFrameLayout(0, 10, 0, 10, 0, false, l));
    // The scale would be 320 / 1e-9 = 3.2e11 and the height about 3.2e12 pixels, far beyond a
    // 32-bit int.
    EXPECT_FALSE(CAviCreator::ModelFrameLayout(0, 1e-9, 0, 10, 400, false, l)); // frames too tall
}

}  // namespace
