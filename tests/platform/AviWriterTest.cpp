/*
 * Writes small AVI movies with AviWriter and checks them from outside, by probing and decoding the
 * finished file. The first test fills in an AviStreamFormat, opens a writer, adds three frames and
 * closes it, then compares the decoded pixels with those it built. The others take the paths that
 * must fail: formats refused by Open, and movies that break off before a good Close. These must
 * leave an older file untouched and no temporary file behind.
 */
#include "platform/AviWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/NoTemporaryFiles.h"
#include "tests/platform/Ffprobe.h"

namespace fs = std::filesystem;
using korvo::AviCodec;
using korvo::AviStreamFormat;
using korvo::AviWriter;

namespace {

// Gives each test a folder of its own, so a test can judge everything found in it.
class AviWriterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        // The process id keeps test programs running at the same time apart, the serial number the
        // tests within one process.
        m_dir = fs::temp_directory_path() /
                ("korvo-aviwriter-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// Frame k of a test movie: a horizontal ramp in red, a vertical one in green, k in blue, so
// a flipped, mirrored or channel-swapped frame shows.
std::vector<std::uint8_t> RgbFrame(int w, int h, int k) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 3);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::uint8_t* px = &p[(static_cast<std::size_t>(r) * w + c) * 3];
            // The ramp runs from 0 in the first column to 255 in the last. Dividing by w - 1, and
            // by h - 1 below, needs frames at least two pixels wide and high.
            px[0] = static_cast<std::uint8_t>(c * 255 / (w - 1));
            px[1] = static_cast<std::uint8_t>(r * 255 / (h - 1));
            // Frames 0, 1 and 2 get 0, 40 and 80, so frames in the wrong order show. From k = 7 on
            // the value would wrap round (280 becomes 24).
            px[2] = static_cast<std::uint8_t>(40 * k);
        }
    return p;
}

// Largest difference of any byte between two equally long buffers.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<unsigned char>& b) {
    int worst = 0;
    // Compares just the common length, so the caller must check that the sizes agree first.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST_F(AviWriterFiles, PlayersSeeFramesSizeRateAndPixelsOfEveryEncoding) {
    // The tolerance is the largest difference allowed in any colour byte. The raw encodings must
    // come back exactly, hence 0.
    struct Case { AviCodec codec; int width, height, rate; const char* codecName; int tolerance; };
    // Odd widths make raw rows need padding to four bytes; JPEG is lossy on sharp ramps.
    const Case cases[] = {
        {AviCodec::Mjpeg, 64, 48, 10, "mjpeg", 12},
        {AviCodec::Mjpeg, 33, 17, 25, "mjpeg", 24},
        {AviCodec::Raw24, 33, 17, 5, "rawvideo", 0},
        {AviCodec::Raw8, 31, 9, 7, "rawvideo", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codecName) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const fs::path movie = m_dir / "movie.avi";
        AviStreamFormat format;
        format.width = c.width;
        format.height = c.height;
        format.frameRate = c.rate;
        format.codec = c.codec;
        format.jpegQuality = 95;
        // For 8-bit frames a palette that is not grey: index i shows (i, 255 - i, i / 2).
        for (std::uint32_t i = 0; i < 256; ++i) format.palette[i] = i << 16 | (255 - i) << 8 | i / 2;
        AviWriter writer;
        ASSERT_TRUE(writer.Open(movie, format)) << writer.GetLastError();
        std::vector<std::uint8_t> expected;
        for (int k = 0; k < 3; ++k) {
            if (c.codec == AviCodec::Raw8) {
                // Each source row is three bytes longer than the picture is wide, so a writer that
                // ignored the row stride would shear the image.
                std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width + 3) * c.height, 0);
                for (int r = 0; r < c.height; ++r)
                    for (int col = 0; col < c.width; ++col) {
                        // At most 30 * 8 + 8 + 2 = 250, so the index fits a byte without wrapping.
                        const std::uint8_t v = static_cast<std::uint8_t>(col * 8 + r + k);
                        indices[static_cast<std::size_t>(r) * (c.width + 3) + col] = v;
                        // The decoder returns colours, not indices, so the palette is applied
                        // here: index 200 is expected as (200, 55, 100).
                        expected.insert(expected.end(), {v, std::uint8_t(255 - v), std::uint8_t(v / 2)});
                    }
                ASSERT_TRUE(writer.AddFrame(indices.data(), c.width + 3, 1)) << writer.GetLastError();
            } else {
                const std::vector<std::uint8_t> rgb = RgbFrame(c.width, c.height, k);
                expected.insert(expected.end(), rgb.begin(), rgb.end());
                ASSERT_TRUE(writer.AddFrame(rgb.data(), static_cast<std::size_t>(c.width) * 3, 3)) << writer.GetLastError();
            }
        }
        ASSERT_TRUE(writer.Close()) << writer.GetLastError();
        ExpectNoTemporaryFileIn(m_dir);

        korvo::testing::ExpectVideo(movie, c.codecName, c.width, c.height, c.rate, 3);
        const std::vector<unsigned char> decoded = korvo::testing::DecodeRgb(movie);
        // Must stop the test on a mismatch, since a missing or surplus frame would escape
        // MaxDifference.
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_LE(MaxDifference(expected, decoded), c.tolerance);
    }
}

TEST_F(AviWriterFiles, BadFormatsAreRefusedWithAMessage) {
    struct Case { int width, height, rate; const char* says; };
    // Each case spoils one value and keeps the others valid, so the message can be traced to that
    // value.
    const Case cases[] = {{0, 10, 10, "frame size"}, {10, -1, 10, "frame size"}, {40000, 10, 10, "frame size"},
                          {10, 10, 0, "frame rate"}, {10, 10, -5, "frame rate"}};
    for (const Case& c : cases) {
        AviStreamFormat format;
        format.width = c.width;
        format.height = c.height;
        format.frameRate = c.rate;
        AviWriter writer;
        EXPECT_FALSE(writer.Open(m_dir / "bad.avi", format));
        EXPECT_NE(writer.GetLastError().find(c.says), std::string::npos) << writer.GetLastError();
        EXPECT_NE(writer.GetLastError().find("bad.avi"), std::string::npos);
        EXPECT_FALSE(writer.IsOpen());
    }
    // A refused Open must not have created the movie or anything beside it.
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(AviWriterFiles, AFailedMovieLeavesTheOldFileAndNoTemporary) {
    const fs::path movie = m_dir / "kept.avi";
    { std::ofstream(movie) << "old movie"; }
    AviStreamFormat format;
    format.width = 8;
    format.height = 8;
    format.codec = AviCodec::Raw8;
    // Big enough for an 8 by 8 frame at three bytes a pixel; at one byte a pixel its first 64
    // bytes are used.
    const std::vector<std::uint8_t> rgb(8 * 8 * 3, 7);

    // A frame the stream cannot take fails, and the movie cannot be finished afterwards.
    AviWriter writer;
    ASSERT_TRUE(writer.Open(movie, format));
    // This frame is good and is number 0, so the failure that follows is reported as frame 1.
    EXPECT_TRUE(writer.AddFrame(rgb.data(), 8, 1));
    EXPECT_FALSE(writer.AddFrame(rgb.data(), 24, 3));
    EXPECT_FALSE(writer.AddFrame(nullptr, 8, 1));
    EXPECT_FALSE(writer.Close());
    // Two frames were refused, and the message still names the first failure after Close.
    EXPECT_NE(writer.GetLastError().find("frame 1"), std::string::npos) << writer.GetLastError();

    // A movie without frames is not written either.
    ASSERT_TRUE(writer.Open(movie, format));
    // The same writer was opened again after its failed movie, so the earlier error must not stick
    // to the new one.
    EXPECT_FALSE(writer.Close());
    EXPECT_NE(writer.GetLastError().find("no frames"), std::string::npos);

    // Nor one dropped half-way.
    {
        // Goes out of scope without Close, so its destructor has to discard the unfinished movie.
        AviWriter dropped;
        ASSERT_TRUE(dropped.Open(movie, format));
        EXPECT_TRUE(dropped.AddFrame(rgb.data(), 8, 1));
    }
    // Read after all three failures, so one look covers them all.
    std::ifstream in(movie);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "old movie");
    ExpectNoTemporaryFileIn(m_dir);

    // A folder that does not exist names the file.
    EXPECT_FALSE(writer.Open(m_dir / "missing" / "m.avi", format));
    EXPECT_NE(writer.GetLastError().find("m.avi"), std::string::npos);
}

}  // namespace
