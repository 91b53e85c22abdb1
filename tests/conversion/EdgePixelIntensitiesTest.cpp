#include "conversion/EdgePixelIntensities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::TempDir;

// A 40 x 30 image whose pixel (x, y) is x (the brightness grows to the right).
std::unique_ptr<Image> Ramp() {
    std::unique_ptr<Image> image;
    EXPECT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 40, 30, 0), 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image->Set(x, y, static_cast<std::uint16_t>(x));
    return image;
}

TEST(EdgeBoxMean, MeanInsideTheBoxAlongTheEdge) {
    const auto image = Ramp();
    const struct {
        const char* name;
        double ax, ay, bx, by, span, reduction, expected;
    } cases[] = {
        // x from 10 to 20, every row within 2 of y = 15: mean 15.
        {"horizontal edge", 10, 15, 20, 15, 2, 0, 15.0},
        {"the reduction shortens both ends alike", 10, 15, 20, 15, 2, 3, 15.0},
        // x within 2 of 12 on every row of the edge: mean 12.
        {"vertical edge", 12, 5, 12, 25, 2, 0, 12.0},
        {"edge shorter than twice the reduction", 10, 15, 14, 15, 2, 2.5, -1.0},
        {"box wholly outside the image", 100, 100, 120, 100, 2, 0, -1.0},
        {"a point has no box", 10, 15, 10, 15, 2, 0, -1.0},
        {"a span of 0 has no box", 10, 15, 20, 15, 0, 0, -1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EdgeBoxMean(*image, c.ax, c.ay, c.bx, c.by, c.span, c.reduction), c.expected, 1e-9) << c.name;
    // A slanted edge: symmetric about its midpoint (20, 15), so the mean is its x.
    EXPECT_NEAR(EdgeBoxMean(*image, 14, 9, 26, 21, 2, 0), 20.0, 0.2);
}

// The row-interval walk takes exactly the pixels whose centres lie in the box (tested one by
// one here, boundaries inside).
TEST(EdgeBoxMean, TakesEveryPixelInsideTheBox) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 40, 30, 0), 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image->Set(x, y, static_cast<std::uint16_t>((x * 37 + y * 11) % 97));
    const double edges[][6] = {{3, 4, 31, 22, 2.5, 1}, {30, 2, 6, 27, 3, 0}, {5.5, 7.25, 35.5, 9.75, 1.5, 2},
                               {20, 1, 21, 28, 4, 3}, {-5, 10, 25, 35, 3, 0}, {10, 10, 20, 10, 2, 0}};
    for (const auto& e : edges) {
        const double mx = (e[0] + e[2]) / 2, my = (e[1] + e[3]) / 2, dx = e[2] - mx, dy = e[3] - my;
        const double half = std::sqrt(dx * dx + dy * dy);
        const double hx = dx / half * (half - e[5]), hy = dy / half * (half - e[5]);
        const double wx = dy / half * e[4], wy = -dx / half * e[4];
        const double det = hx * wy - hy * wx;
        double sum = 0;
        int count = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const double s = ((x - mx) * wy - (y - my) * wx) / det, t = ((y - my) * hx - (x - mx) * hy) / det;
                if (std::fabs(s) <= 1 + 1e-9 && std::fabs(t) <= 1 + 1e-9) {
                    sum += image->Get(x, y);
                    ++count;
                }
            }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(sum / count, EdgeBoxMean(*image, e[0], e[1], e[2], e[3], e[4], e[5]), 1e-9)
            << e[0] << "," << e[1] << " - " << e[2] << "," << e[3];
    }
}

class Tables : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<std::unique_ptr<CImageEntry>> owned;
    std::vector<CImageEntry*> entries;

    // Image t: edge 1 inside, edge 2 on a column of zeros (value 0), edge 3 too short for the
    // reduction; edge 4 only in the second image.
    void Add(int time, bool withFourth, bool withModel) {
        auto e = std::make_unique<CImageEntry>();
        e->m_strPath = (dir / ("emb." + std::to_string(time) + ".tif")).string();
        e->m_nSequenceNumber = time;
        e->m_pImage = Ramp();
        objectdata& d = e->m_ObjectData;
        const auto point = [&](int id, float x, float y) {
            ZPoint p;
            p.iden = id;
            p.x = x;
            p.y = y;
            d.m_points[id] = p;
        };
        point(1, 10, 15);
        point(2, 20, 15);
        point(3, 0, 5);
        point(4, 0, 25);
        point(5, 30, 10);
        point(6, 31, 10);
        d.m_edges[1] = ZEdge{1, 1, 2};
        d.m_edges[2] = ZEdge{2, 3, 4};
        d.m_edges[3] = ZEdge{3, 5, 6};
        if (withFourth) d.m_edges[4] = ZEdge{4, 1, 2};
        if (withModel) {
            e->m_pModel = std::make_unique<CMekonData>();
            e->m_pModel->AddNodeXYZ(1, 0, 0, 0);
            e->m_pModel->AddNodeXYZ(2, 1, 0, 0);
            e->m_pModel->AddEdge(0, 1, 1, 2);
            e->m_pModel->FindEdge(1)->m_Special1 = 2.5;
        }
        entries.push_back(e.get());
        owned.push_back(std::move(e));
    }
};

TEST_F(Tables, BrightnessAndPairingTables) {
    Add(3, false, true);
    Add(4, true, false);
    ASSERT_EQ(1, GetEdgePixelIntensities(entries, 5, 1));
    // Edge 2 lies on x = 0 with a box of half width 5: the pixels of x 0 to 5, mean 2.5.
    EXPECT_EQ(ReadAll(dir / "emb.3_PixIntensityAll.csv"),
              "Mean Pixel Value in a box of Length = Edge Length -- Half Width = 5\n"
              "Time,Edge1,Edge2,Edge3\n"
              "3,15,2.5,-1\n"
              "4,15,2.5,-1\n");
    // No line for edge 3 (-1); edge 4 is not in the first image's list; VFM -1 without a model.
    EXPECT_EQ(ReadAll(dir / "emb.3_PixVFMAll.csv"),
              "Time,Edge,PixIntensity,VFM\n"
              "3,1,15,2.5\n3,2,2.5,-1\n"
              "4,1,15,-1\n4,2,2.5,-1\n");
    for (const char* group : {"_PixIntensityApicalLeft.csv", "_PixVFMApicalLeft.csv", "_PixIntensityApicalRight.csv",
                              "_PixVFMApicalRight.csv", "_PixVFMBasalLeft.csv", "_PixVFMBasalRight.csv"})
        EXPECT_TRUE(fs::exists(dir / ("emb.3" + std::string(group)))) << group;
    EXPECT_FALSE(fs::exists(dir / "emb.3_PixIntensityBasalLeft.csv"));
    // The group's own ids, none of which the images have: -1 throughout.
    EXPECT_EQ(ReadAll(dir / "emb.3_PixIntensityApicalRight.csv"),
              "Mean Pixel Value in a box of Length = Edge Length -- Half Width = 5\n"
              "Time,Edge166,Edge173,Edge180,Edge187,Edge194,Edge201,Edge208,Edge215,Edge216\n"
              "3,-1,-1,-1,-1,-1,-1,-1,-1,-1\n4,-1,-1,-1,-1,-1,-1,-1,-1,-1\n");
}

TEST_F(Tables, AMeasureOfZeroStillPairs) {
    Add(1, false, false);
    // Edge 2 on x = 0 with a box of half width 0.4 holds only the zeros of column 0.
    ASSERT_EQ(1, GetEdgePixelIntensities(entries, 0.4, 0));
    EXPECT_NE(ReadAll(dir / "emb.1_PixVFMAll.csv").find("\n1,2,0,-1\n"), std::string::npos)
        << ReadAll(dir / "emb.1_PixVFMAll.csv");
}

TEST_F(Tables, ATableThatCannotBeCreatedIsNamed) {
    Add(1, false, false);
    fs::create_directories(dir / "emb.1_PixVFMAll.csv" / "x");   // a folder where the table goes
    std::string error;
    EXPECT_EQ(-1, GetEdgePixelIntensities(entries, 5, 0, &error));
    EXPECT_NE(error.find("emb.1_PixVFMAll.csv"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(dir / "emb.1_PixIntensityAll.csv"));   // written before stays
    EXPECT_FALSE(fs::exists(dir / "emb.1_PixVFMApicalLeft.csv"));
}

}  // namespace
