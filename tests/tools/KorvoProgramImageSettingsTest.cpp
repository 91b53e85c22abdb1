#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "images/CImageLoader.h"
#include "tests/tools/KorvoProgram.h"

// The image processing settings on the user's path: "Filter" asks for them and runs them on
// the image shown.

namespace {

using namespace korvoprogram;

// A 16 x 16 8-bit image of the values 100 to 130 (pixel (x, y) = 100 + (16 y + x) mod 31,
// (0, 0) = 111): median 115, so the automatic balance finds brightness 54 and contrast 423.
// Pixels 111 and 122 become 76 and 169 (H = 127: u = 127 + floor(8.46 (t + 5 - 127))).
// Cancel in the settings dialog cancels the command: the image stays as it was, also when the
// settings in use (chosen by an earlier OK) switch a step on.
TEST(KorvoProgramImageSettings, FilterRunsTheSettingsOnOkAndNothingOnCancel) {
    struct Case {
        const char* name;
        const char* steps;   // before "Save As"
        int at00, at53;      // pixels (0, 0) and (5, 3) of the saved image
    };
    const Case cases[] = {
        {"OK with AutoBalance", "dialog set AutoBalance = 1\ndialog ok\ncommand Filter\n", 76, 169},
        {"AutoBalance in use, Filter cancelled",
         "dialog set AutoBalance = 1\ndialog ok\ncommand Image PreProcessing\ndialog cancel\ncommand Filter\n", 111, 122},
        {"cancelled at once", "dialog set AutoBalance = 1\ndialog cancel\ncommand Filter\n", 111, 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("image_settings_filter");
        {
            std::unique_ptr<Image> image;
            ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 16, 16, 0), 0);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) image->Set(x, y, static_cast<std::uint16_t>(100 + (16 * y + x) % 31));
            image->Set(0, 0, 111);
            ASSERT_EQ(CImageLoader().SaveImage(image.get(), (folder / "ramp.tif").string(), 100, false),
                      CImageLoader::kSaved);
        }
        std::ofstream(folder / "steps.txt") << c.steps << "dialog set File = " << (folder / "out.tif").string()
                                            << "\ndialog ok\ncommand Save &As...\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "ramp.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::unique_ptr<Image> saved;
        CImageLoader loader;
        ASSERT_EQ(loader.LoadImage(saved, (folder / "out.tif").string()), CImageLoader::kLoaded);
        EXPECT_EQ(saved->Get(0, 0), c.at00);
        EXPECT_EQ(saved->Get(5, 3), c.at53);
    }
}

// "Filter" with every step off changes no pixel, so closing the image asks nothing.
TEST(KorvoProgramImageSettings, FilterWithEveryStepOffLeavesTheImageUnchanged) {
    const Folder folder("image_settings_nothing");
    {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 8, 8, 90), 0);
        ASSERT_EQ(CImageLoader().SaveImage(image.get(), (folder / "flat.tif").string(), 100, false),
                  CImageLoader::kSaved);
    }
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Filter\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "flat.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("changes that are not saved"), std::string::npos) << run.out;
}

}  // namespace
