#include "images/draw/Metafile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPainter>
#include <filesystem>
#include <fstream>

#include "tests/NoTemporaryFiles.h"

namespace fs = std::filesystem;

namespace {

const ScreenMetrics kScreen96{960, 960, 254, 254};   // 96 pixels per 25.4 mm

// 50 mm x 20 mm at 96 dpi (189 x 76 pixels): red over the left 20 mm, blue band along the top 5 mm.
Metafile Picture() {
    return Metafile::Record(50, 20, 96, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 20 / 25.4 * 96, 20 / 25.4 * 96), QColor(255, 0, 0));
        p.fillRect(QRectF(30 / 25.4 * 96, 0, 20 / 25.4 * 96, 5 / 25.4 * 96), QColor(0, 0, 255));
    });
}

TEST(Metafile, RecordedPicturesBecomeImagesAtTheScreenResolution) {
    const Metafile m = Picture();
    EXPECT_TRUE(m.Svg().contains("<svg"));
    EXPECT_EQ(m.Frame().right, 5000);
    EXPECT_EQ(m.Frame().bottom, 2000);
    std::unique_ptr<Image> image;
    ASSERT_TRUE(ImageFromMetafile(m, image, kScreen96));
    ASSERT_EQ(image->GetType(), kImageRGB8);
    EXPECT_EQ(image->GetWidth(), 189);    // not a multiple of 4: rows must not shear
    EXPECT_EQ(image->GetHeight(), 76);
    auto rgb = [&](int c, int r) { return image->GetRaw(c, r); };   // red + green * 256 + blue * 65536
    EXPECT_EQ(rgb(10, 10), 0x0000FFu);
    EXPECT_EQ(rgb(10, 70), 0x0000FFu);    // same column, far down: still red
    EXPECT_EQ(rgb(100, 40), 0xFFFFFFu);   // white background
    EXPECT_EQ(rgb(160, 5), 0xFF0000u);    // blue band
    EXPECT_EQ(rgb(160, 40), 0xFFFFFFu);
    // On a screen of twice the resolution the image doubles.
    ASSERT_TRUE(ImageFromMetafile(m, image, {1920, 1920, 254, 254}));
    EXPECT_EQ(image->GetWidth(), 378);
    EXPECT_EQ(image->GetRaw(20, 140), 0x0000FFu);
}

TEST(Metafile, FilesRoundTripAndBadPicturesAreRefused) {
    const fs::path dir = fs::temp_directory_path() / ("korvo-metafile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "picture.svg").string();
    std::string error;
    ASSERT_TRUE(Picture().Write(path, error)) << error;
    ExpectNoTemporaryFileIn(dir);
    auto back = Metafile::Read(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_NEAR(back->Frame().right, 5000, 30);
    EXPECT_NEAR(back->Frame().bottom, 2000, 30);
    std::unique_ptr<Image> image;
    ASSERT_TRUE(ImageFromMetafile(*back, image, kScreen96));
    EXPECT_EQ(image->GetRaw(10, 10), 0x0000FFu);

    struct Case { const char* text; const char* says; };
    const Case cases[] = {{"hello", "no <svg>"}, {"<svg width=\"0mm\" height=\"4mm\"/>", "no positive"},
                          {"<svg width=\"abc\" height=\"4mm\"/>", "no positive"}};
    for (const Case& c : cases) {
        { std::ofstream(path) << c.text; }
        error.clear();
        EXPECT_FALSE(Metafile::Read(path, error));
        EXPECT_NE(error.find("picture.svg"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_FALSE(Metafile::Read((dir / "missing.svg").string(), error));
    EXPECT_NE(error.find("missing.svg"), std::string::npos);
    EXPECT_FALSE(Picture().Write((dir / "no" / "p.svg").string(), error));
    fs::remove_all(dir);

    // A picture whose frame has no pixels gives no image and leaves the old one.
    std::unique_ptr<Image> kept = std::move(image);
    const Image* before = kept.get();
    const Metafile empty = Metafile::Record(0, 0, 96, {});
    EXPECT_FALSE(ImageFromMetafile(empty, kept, kScreen96));
    EXPECT_EQ(kept.get(), before);
}

}  // namespace
