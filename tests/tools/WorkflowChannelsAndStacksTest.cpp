// A multi-channel Z stack recorded over time, driven through the window's script as a
// researcher takes it: the microscope's flat folder imported into frame folders, the set shown
// as a composite of its channels and stepped through, the raw files batch-converted, a movie
// of one time point's stack made, and the set opened again with the image pre-processing on.
// Each step reads what the one before it wrote.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "images/CImageLoader.h"
#include "tests/images/GreyTiff.h"
#include "tests/platform/Ffprobe.h"
#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

// Channel 1's brightness moved from 50 to 75 adds floor((75 - 50) x 0.02 x 127) to its values
// (127 the half of its full scale 255).
constexpr int kBrighter = 63;

// The 12-bit level of time t, slice z, channel c (all from 0) of the recording.
int Level(int t, int z, int c) { return 1000 * (c + 1) + 100 * z + 10 * t; }

std::unique_ptr<Image> Load(const fs::path& path) {
    std::unique_ptr<Image> image;
    CImageLoader loader;
    if (loader.LoadImage(image, path.string()) != CImageLoader::kLoaded) return nullptr;
    return image;
}

// Two time points of three slices of two channels, 64 x 48 pixels of 16 bits holding 12-bit
// data: each file one level, with pixel (0, 0) at 4095 and (1, 1) at 0. Imported with a time
// spacing of 5, each file is reduced to its top 8 significant bits (level >> 4); the view shows
// channel 1 in green and channel 2 in red (then blue, as chosen); the batch conversion bins by 2
// after its 8-bit reduction of the 16 bits (level >> 8), so pixel (0, 0) of a binned image is
// (15 + 2 (level >> 8)) / 4, rounded down.
TEST(Workflows, MultiChannelStackImportedShownConvertedAndFilmed) {
    const Folder folder("workflow_channels_stacks");
    const fs::path raw = folder / "raw";
    fs::create_directories(raw);
    for (int t = 0; t < 2; ++t)
        for (int z = 0; z < 3; ++z)
            for (int c = 0; c < 2; ++c) {
                std::string pixels;
                for (int k = 0; k < 64 * 48; ++k) {
                    const int v = k == 0 ? 4095 : k == 65 ? 0 : Level(t, z, c);
                    pixels.push_back(static_cast<char>(v & 0xFF));
                    pixels.push_back(static_cast<char>(v >> 8));
                }
                char name[64];
                std::snprintf(name, sizeof name, "NamePart_t%03d_z%03d_c%03d.tif", t + 1, z + 1, c + 1);
                ASSERT_TRUE(greytiff::Write(raw / name, 64, 48, 16, pixels));
            }
    const fs::path root = folder / "NamePart";
    const fs::path shots = folder / "shots";
    fs::create_directories(shots);
    std::ofstream(folder / "steps.txt")
        << "dialog set Select Folder Containing Image Sequence = " << raw.string()
        << "\ndialog set Number of Z slices = 3\ndialog set Time Spacing = 5\ndialog set Number of Channels = 2\n"
           "dialog ok\ncommand Import Multi Channel Files\n"
           "dialog set File = " << (root / "000000" / "NamePart_Z001_C1.000000.tif").string()
        << "\ndialog ok\ncommand Open Multi Channel Files\nexpect window Image Channels\n"
           "screenshot " << (shots / "red-green.png").string()
        << "\nedit Ch2 Colour Blue\nscreenshot " << (shots / "blue-green.png").string()
        << "\nkey K\nexpect title NamePart_Z001_C1.000005.tif\nkey M\nexpect title NamePart_Z002_C1.000005.tif\n"
           "screenshot " << (shots / "later-deeper.png").string()
        << "\nedit Ch1 Brightness 75\nedit Time 0\nexpect title NamePart_Z002_C1.000000.tif\nscreenshot "
        << (shots / "brighter.png").string() << "\ndialog set Source Folder = " << raw.string()
        << "\ndialog set Convert Images of Type = TIFF files (*.tiff)\ndialog set Same As Source = 0\n"
           "dialog set Destination Folder = " << (folder / "conv").string()
        << "\ndialog set Type = TIFF files (*.tiff)\ndialog set Image Binning = 2\n"
           "dialog set Convert to 8 Bit Grayscale = 1\ndialog set Filename Suffix = _b\ndialog ok\n"
           "command Batch Process Images\n"
           "dialog set Compression type = NONE\ndialog ok\ncommand AVI Settings\n"
           "dialog set Data Root Directory = " << root.string()
        << "\ndialog set Name Filter = 000005/NamePart_Z00\ndialog set Start Time = 5\ndialog set End Time = 5\n"
           "dialog click Add\ndialog click Generate\ndialog cancel\ncommand Create AVI Summaries\n"
           "dialog set Resize Factor X = 2\ndialog set Resize Factor Y = 2\ndialog ok\ncommand Image PreProcessing\n"
           "dialog set File = " << (root / "000000" / "NamePart_Z001_C1.000000.tif").string()
        << "\ndialog ok\ncommand Open Multi Channel Files\nexpect size 128 x 96\nscreenshot "
        << (shots / "resized.png").string()
        << "\ndialog set Image Binning = 1\ndialog set Warmth Factor (0-255) = 0\ndialog ok\ncommand AVI Settings\n"
           "dialog set File = " << (folder / "set.avi").string() << "\ndialog ok\ncommand Save &As...\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // The import: a frame folder per time point, a file per slice and channel, 8 bits.
    for (int t = 0; t < 2; ++t)
        for (int z = 0; z < 3; ++z)
            for (int c = 0; c < 2; ++c) {
                const std::string frame = t ? "000005" : "000000";
                const fs::path file =
                    root / frame / ("NamePart_Z00" + std::to_string(z) + "_C" + std::to_string(c + 1) + "." + frame + ".tif");
                SCOPED_TRACE(file.string());
                const std::unique_ptr<Image> image = Load(file);
                ASSERT_TRUE(image);
                EXPECT_EQ(image->GetType(), kImageMono8);
                EXPECT_EQ(image->Get(5, 5), Level(t, z, c) >> 4);
                EXPECT_EQ(image->Get(0, 0), 255);
            }
    // The composite of channel 1 (green) and channel 2 (red, then blue) of slice 1, time 0;
    // then slice 2 at time 5 (levels 1210 and 2210); then back at time 0 with channel 1
    // brightened (the time slider dragged, the brightness slider too).
    const struct {
        const char* shot;
        Rgb colour;
    } composites[] = {{"red-green.png", {Level(0, 1, 1) >> 4, Level(0, 1, 0) >> 4, 0}},
                      {"blue-green.png", {0, Level(0, 1, 0) >> 4, Level(0, 1, 1) >> 4}},
                      {"later-deeper.png", {0, Level(1, 2, 0) >> 4, Level(1, 2, 1) >> 4}},
                      {"brighter.png", {0, (Level(0, 2, 0) >> 4) + kBrighter, Level(0, 2, 1) >> 4}}};
    for (const auto& c : composites) {
        const Picture picture((shots / c.shot).string());
        EXPECT_GE(picture.Count(c.colour), 64 * 48 - 2) << c.shot;
    }
    // With the pre-processing resizing by 2, the set opened again shows its channels resized
    // over the whole composite (a few pixels blend with the corner's extremes).
    const Picture resized((shots / "resized.png").string());
    EXPECT_GE(resized.Count({0, (Level(0, 1, 0) >> 4) + kBrighter, Level(0, 1, 1) >> 4}), 128 * 96 - 40);
    // The movie of the set: a frame per slice of each time point, each the composite of its
    // file as the window shows it (pre-processed, brightened, in the panel's colours), in grey.
    {
        auto info = korvo::testing::ProbeVideo(folder / "set.avi");
        ASSERT_EQ(info["nb_read_frames"], "6") << run.out;
        const int width = std::stoi(info["width"]), height = std::stoi(info["height"]);
        const std::vector<unsigned char> rgb = korvo::testing::DecodeRgb(folder / "set.avi");
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(6 * width * height * 3));
        for (int frame = 0; frame < 6; ++frame) {
            const int t = frame / 3, z = frame % 3;
            const std::size_t at = (static_cast<std::size_t>(frame) * width * height + height / 2 * width + width / 2) * 3;
            // The movie is grey: the composite's grey value 0.299 R + 0.587 G + 0.114 B.
            const int green = (Level(t, z, 0) >> 4) + kBrighter, blue = Level(t, z, 1) >> 4;
            const double grey = 0.587 * green + 0.114 * blue;
            EXPECT_EQ(rgb[at], rgb[at + 1]) << "frame " << frame;
            EXPECT_EQ(rgb[at], rgb[at + 2]) << "frame " << frame;
            EXPECT_NEAR(rgb[at], grey, 1.0) << "frame " << frame;
        }
    }
    // The batch conversion: every raw file, binned to 32 x 24.
    for (const auto& [name, level] : {std::pair{"NamePart_t001_z002_c001_b.tif", Level(0, 1, 0)},
                                      std::pair{"NamePart_t002_z003_c002_b.tif", Level(1, 2, 1)}}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<Image> image = Load(folder / "conv" / name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 32);
        EXPECT_EQ(image->GetHeight(), 24);
        EXPECT_EQ(image->Get(0, 0), (15 + 2 * (level >> 8)) / 4);
        EXPECT_EQ(image->Get(5, 5), level >> 8);
    }
    EXPECT_NE(run.out.find("12 images converted"), std::string::npos) << run.out;
    // The movie of time point 5's stack: its six files, named after the last.
    auto info = korvo::testing::ProbeVideo(root / "NamePart_Z002_C2.avi");
    EXPECT_EQ(info["nb_read_frames"], "6") << run.out;
}

}  // namespace
