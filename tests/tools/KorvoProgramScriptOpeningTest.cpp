// A scripted run answers the messages raised while the files of its command line open, as it
// answers its own: each printed as "message: ..." and closed, kept for "expect message".

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

TEST(KorvoProgramScriptOpening, MessagesWhileTheFilesOpenAreAnsweredAndTheScriptPlays) {
    struct Case {
        const char* what;
        const char* files;      // the command line's files, in the folder
        const char* expected;   // part of a message the opening raises
        const char* also;       // part of another one, or "": every error must be expected
    };
    const Case cases[] = {
        {"malformed digitisation", "tissue.tif", "expected the head '## Structure Points List'", ""},
        {"a file that is no image, then one with a malformed digitisation", "broken.tif tissue.tif",
         "The image could not be read: ", ""},
    };
    for (const Case& c : cases) {
        Folder folder("script_opening");
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        fs::create_directories(folder / "ObjectData");
        std::ofstream(folder / "ObjectData/tissue.O") << "this is no digitisation\n12 x y\n";
        std::ofstream(folder / "broken.tif") << "not a tiff";
        std::ofstream(folder / "steps.txt") << "expect message " << c.expected
                                            << "\nexpect message tissue.O\nexpect title tissue.tif\n"
                                            << (*c.also ? std::string("expect message ") + c.also + "\n" : "");
        const KorvoRun run = RunKorvoIn(folder.Path(), std::string(c.files) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out << run.err;
        EXPECT_LT(run.seconds, 20.0) << c.what;
        EXPECT_NE(run.out.find("message: " + (folder / "ObjectData/tissue.O").string() + ", line 3"), std::string::npos)
            << c.what << "\n" << run.out;
        // One message per file that does not open, the precise one, titled after what happened.
        EXPECT_EQ(run.out.find("Korvo could not open"), std::string::npos) << c.what << "\n" << run.out;
        if (std::string(c.files).find("broken.tif") != std::string::npos) {
            EXPECT_NE(run.out.find("message title: Could not open broken.tif\n"), std::string::npos) << run.out;
        }
    }
}

// A grey TIFF whose directory comes first and whose ImageDescription (acquisition settings)
// ends the file, cut `missing` bytes short: its pixels are all there, its settings are not.
std::string TiffCutInItsDescription(std::size_t missing)
{
    const std::string description = "EXPOSE 5 GAIN 2 OFFSET 0 SHUTTER 0 BIN 1 COOL 0 XSCALE 500.000000 YSCALE 500.000000";
    const unsigned w = 8, h = 4, entries = 9, ifdSize = 2 + 12 * entries + 4, dataAt = 8 + ifdSize;
    std::string out("II*\0", 4);
    auto u16 = [&out](unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); out.push_back(static_cast<char>(v >> 8 & 0xFF)); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        u16(tag); u16(type); u32(count);
        if (type == 3) { u16(value); u16(0); } else u32(value);
    };
    u32(8);
    u16(entries);
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(270, 2, static_cast<unsigned>(description.size() + 1), dataAt + w * h);
    entry(273, 4, 1, dataAt);
    entry(278, 4, 1, h);
    entry(279, 4, 1, w * h);
    u32(0);
    for (unsigned i = 0; i < w * h; ++i) out.push_back(static_cast<char>(i * 7));
    out += description;
    out.push_back('\0');
    out.resize(out.size() - missing);
    return out;
}

// A TIFF cut inside its acquisition settings opens with its pixels and default settings, and
// the opening says that the settings could not be read (a save would store the defaults).
TEST(KorvoProgramScriptOpening, ATiffCutInItsSettingsOpensAndSaysItsSettingsAreMissing) {
    for (std::size_t missing : {std::size_t{1}, std::size_t{40}}) {
        SCOPED_TRACE(missing);
        Folder folder("cut_description");
        std::ofstream(folder / "cut.tif", std::ios::binary) << TiffCutInItsDescription(missing);
        std::ofstream(folder / "steps.txt") << "expect message cut.tif: the TIFF file's ImageDescription\n"
                                               "expect message the image is read with default settings\n"
                                               "expect title cut.tif\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "cut.tif --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("could not be read"), std::string::npos) << run.out;
    }
}

// The channels of a multi-channel set are read the same way: a channel cut inside its settings
// loads with its pixels, and the opening names each such channel.
TEST(KorvoProgramScriptOpening, ChannelsCutInTheirSettingsAreNamedWhenTheSetOpens) {
    Folder folder("cut_channels");
    fs::create_directories(folder / "set/000001");
    const std::size_t missing[] = {0, 40, 1, 0};
    for (int c = 1; c <= 4; ++c)
        std::ofstream(folder / ("set/000001/Stack_Z001_C" + std::to_string(c) + ".000001.tif"), std::ios::binary)
            << TiffCutInItsDescription(missing[c - 1]);
    std::ofstream(folder / "steps.txt") << "dialog set File = " << (folder / "set/000001/Stack_Z001_C1.000001.tif").string()
                                        << "\ndialog ok\ncommand Open Multi Channel Files\n"
                                           "expect title Stack_Z001_C1.000001.tif\n"
                                           "expect message Stack_Z001_C2.000001.tif: the TIFF file's ImageDescription\n"
                                           "expect message Stack_Z001_C3.000001.tif: the TIFF file's ImageDescription\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Stack_Z001_C1.000001.tif: the TIFF"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Stack_Z001_C4.000001.tif: the TIFF"), std::string::npos) << run.out;
}

}  // namespace
