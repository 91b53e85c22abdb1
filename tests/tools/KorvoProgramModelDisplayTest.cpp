// The "Mekon Display" settings as a user opens them in korvo: the window, with some 90 fields,
// fits the screen (scrolling its fields), its buttons in view.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// Width and height of a PNG picture, from its header; 0 x 0 when it is none.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& path) {
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
    const auto word = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

}  // namespace

TEST(KorvoProgramModelDisplay, TheSettingsWindowFitsTheScreen) {
    Folder folder("model_display");
    fs::copy_file(Example("pulled-patch.txt"), folder / "patch.txt");
    const fs::path dialog = folder / "display.png";
    std::ofstream(folder / "steps.txt") << "dialog screenshot " << dialog.string()
                                        << "\ndialog ok\ncommand Mekon Display\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The offscreen screen of the tests is 800 x 800 pixels; the fields alone are some 1150 x 1000.
    const auto [width, height] = PngSize(dialog);
    EXPECT_GT(width, 200u);
    EXPECT_LE(width, 800u);
    EXPECT_GT(height, 200u);
    EXPECT_LE(height, 800u);
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        fs::copy_file(dialog, fs::path(keep) / dialog.filename(), fs::copy_options::overwrite_existing);
}
