#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "digitizing/CDrawMekon2DOptions.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "images/CAviCreator.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/images/draw/GuiApplication.h"
#include "tests/platform/Ffprobe.h"

namespace {

class ModelMovie : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        m_folder = std::filesystem::temp_directory_path() / ("korvo_model_movie_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

// Red, green, blue of frame `f` at (x, y) of a decoded movie of w x h frames.
std::array<int, 3> Pixel(const std::vector<unsigned char>& rgb, int w, int h, int f, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(f) * h * w + static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

}  // namespace

TEST_F(ModelMovie, TwoModelsMakeTwoFramesFittedToTheFirstAndLastBox) {
    // Two squares 2 x 1, then the same moved one unit to the right: the frames span x 0..3.
    CMekonData first, second;
    cell2dtest::BuildTwoSquares(first);
    cell2dtest::BuildTwoSquares(second);
    for (auto& [id, node] : second.m_Nodes) node->m_Current[0] += 1.0;
    AviSettings settings;
    settings.m_nCodec = 0;   // uncompressed: the decoded pixels are the drawn ones
    settings.m_nFrameRate = 4;
    settings.m_nOutputSize = 400;
    settings.m_bShowTitles = 1;
    settings.m_crFont = 0xFFFFFF;
    CDrawMekon2DOptions options;
    options.m_XScale = 7, options.m_YScale = -7, options.m_XOffset = 3, options.m_YOffset = 4;
    options.m_Rotation = 90;   // a turned overlay: the movie is fitted to the unturned models
    const std::string movie = (m_folder / "models.avi").string();

    CAviCreator creator;
    ASSERT_EQ(creator.WriteFrames(movie, {&first, &second}, settings, options, {"first model", "second model"}),
              CAviCreator::kWritten)
        << creator.GetLastError();
    // Margin 40, scale 320 / 3: 400 x trunc(80 + 106.7) = 186, rounded up to 188.
    korvo::testing::ExpectVideo(movie, "rawvideo", 400, 188, 4, 2);
    EXPECT_EQ(options.m_XScale, 7);   // the view's transform is back
    EXPECT_EQ(options.m_YOffset, 4);
    EXPECT_EQ(options.m_Rotation, 90);

    const auto rgb = korvo::testing::DecodeRgb(movie);
    ASSERT_EQ(rgb.size(), 2u * 400 * 188 * 3);
    const std::array<int, 3> grey{128, 128, 128};
    // Model point (0.5, 0.5) lies in the first model and left of the second.
    const int x = static_cast<int>(40 + 0.5 * 320.0 / 3), y = static_cast<int>(40 + 0.5 * 320.0 / 3);
    EXPECT_NE(Pixel(rgb, 400, 188, 0, x, y), grey);
    EXPECT_EQ(Pixel(rgb, 400, 188, 1, x, y), grey);
    EXPECT_EQ(Pixel(rgb, 400, 188, 0, 2, 180), grey);   // background in the margin
    // Each frame carries its model's name in white from (40, 5).
    for (int f = 0; f < 2; ++f) {
        int white = 0;
        for (int yy = 5; yy < 25; ++yy)
            for (int xx = 40; xx < 140; ++xx) {
                const auto p = Pixel(rgb, 400, 188, f, xx, yy);
                white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        EXPECT_GT(white, 20) << "frame " << f;
    }
}

TEST_F(ModelMovie, NothingIsWrittenForAnEmptyListOrModelsWithoutExtent) {
    CAviCreator creator;
    CDrawMekon2DOptions options;
    const std::string movie = (m_folder / "none.avi").string();
    EXPECT_EQ(creator.WriteFrames(movie, {}, AviSettings{}, options, {}), CAviCreator::kEmptyList);
    CMekonData point;
    cell2dtest::PrepareModel(point);
    cell2dtest::AddNode(point, 1, 2, 2);
    EXPECT_EQ(creator.WriteFrames(movie, {&point}, AviSettings{}, options, {"p"}), CAviCreator::kFailed);
    EXPECT_NE(creator.GetLastError().find("cannot be fitted"), std::string::npos) << creator.GetLastError();
    EXPECT_EQ(creator.WriteFrames(movie, {&point, nullptr}, AviSettings{}, options, {}), CAviCreator::kFailed);
    EXPECT_FALSE(std::filesystem::exists(movie));
}
