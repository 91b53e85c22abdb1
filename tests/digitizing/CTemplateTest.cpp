/*
 * Pixel cutting, mean values and search lists of the templates are checked on a ramp image whose
 * pixel values follow from their coordinates. Expected results are therefore either worked out by
 * hand or summed in the test over the pixels a box covers. CutPixels works in physical units
 * counted from the image centre, while MeanImageValue takes pixel coordinates, so the same box
 * numbers mean different places in the two groups of tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "digitizing/CTemplate.h"
#include "tests/digitizing/TrackingFixtures.h"

namespace {

// A pixel holds x + 10 * y, so 20 x 20 pixels span 0 to 19 + 190 = 209 and fit in eight bits. Over
// a symmetric block the mean equals the value at its centre.
std::unique_ptr<Image> Ramp(int width, int height) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, width, height, 1000.0f, 1000.0f, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image->Set(x, y, static_cast<std::uint16_t>(x + 10 * y));
    return image;
}

// hx and hy are half lengths: a box with hx = 1 reaches from cx - 1 to cx + 1, three pixel columns
// when cx is whole.
CTemplate Box(double cx, double cy, double hx, double hy) {
    CTemplate t;
    t.m_centre = Vector2(cx, cy);
    t.m_u = Vector2(hx, 0);
    t.m_v = Vector2(0, hy);
    return t;
}

TEST(CTemplateCutPixels, SamplesThePixelsReadInPhysicalUnitsAndRoundsTheMean) {
    const auto image = Ramp(20, 20);   // physical = pixel - 10
    const CTemplate t = Box(0, 0, 1, 1);
    std::vector<CfPixel> samples;
    int mean = -5;
    // Physical 0 is pixel 10, so the box covers pixels 9 to 11 both ways and its mean is 10 + 10 *
    // 10 = 110. The same number comes back as the result and through the pointer.
    EXPECT_EQ(t.CutPixels(image.get(), &samples, &mean, 1), 110);
    EXPECT_EQ(mean, 110);
    ASSERT_EQ(samples.size(), 9u);
    EXPECT_EQ(samples[0].m_x, -1.0f);
    EXPECT_EQ(samples[0].m_y, -1.0f);
    EXPECT_EQ(samples[0].m_value, 9 + 90);
    EXPECT_TRUE(samples[0].m_valid);
    // Binning 2 visits every other pixel.
    samples.clear();
    // With a step of 2, columns and rows 9 and 11 remain, which makes 2 x 2 samples.
    t.CutPixels(image.get(), &samples, &mean, 2);
    EXPECT_EQ(samples.size(), 4u);
}

TEST(CTemplateCutPixels, ATemplatePartlyOutsideKeepsOnlyTheSamplesInside) {
    const auto image = Ramp(20, 20);
    const CTemplate t = Box(-10, -10, 2, 2);   // its centre on pixel (0, 0)
    std::vector<CfPixel> samples;
    int mean = 0;
    t.CutPixels(image.get(), &samples, &mean, 1);
    ASSERT_EQ(samples.size(), 9u);   // columns and rows 0..2
    double sum = 0;
    for (const CfPixel& p : samples) sum += p.m_value;
    EXPECT_EQ(mean, static_cast<int>(sum / 9 + 0.5));
}

TEST(CTemplateMeanImageValue, ExactMeanInPixelUnitsAndMinusOneOutside) {
    const auto image = Ramp(20, 20);
    // Pixel (5, 5) is the centre here, without the shift by 10: 5 + 50 = 55. The box at (0, 0)
    // loses its negative side and averages four pixels to 5.5, unrounded. A mean of this ramp
    // cannot be negative, so -1 is distinct from a real result.
    EXPECT_DOUBLE_EQ(Box(5, 5, 1, 1).MeanImageValue(image.get(), 1), 55.0);
    EXPECT_DOUBLE_EQ(Box(0, 0, 1, 1).MeanImageValue(image.get(), 1), (0 + 1 + 10 + 11) / 4.0);
    EXPECT_EQ(Box(100, 100, 3, 3).MeanImageValue(image.get(), 1), -1.0);
}

TEST(CTemplateMeanImageValue, AFirstHalfAxisWithoutXCoversTheWholeBoundingBox) {
    const auto image = Ramp(20, 20);
    CTemplate t;
    t.m_centre = Vector2(5, 5);
    t.m_u = Vector2(0, 2);   // a vertical strip between two points of equal x
    t.m_v = Vector2(-1, 0);
    int xMin, xMax, yMin, yMax;
    // The corners lie at x 4 and 6 and y 3 and 7. The limits that come back are inclusive, hence
    // the <= in both loops.
    t.GetBoundingBox(xMin, xMax, yMin, yMax);
    double sum = 0;
    int count = 0;
    for (int y = yMin; y <= yMax; ++y)
        for (int x = xMin; x <= xMax; ++x) {
            sum += image->Get(x, y);
            ++count;
        }
    EXPECT_DOUBLE_EQ(t.MeanImageValue(image.get(), 1), sum / count);
}

// A slanted box (an edge strip at an angle) averages every pixel whose position lies inside
// it, no more and no fewer: the row scan of a convex box spans exactly its inside pixels.
TEST(CTemplateMeanImageValue, ASlantedBoxAveragesEveryPixelInsideIt) {
    const auto image = Ramp(40, 40);
    struct Case {
        const char* what;
        double cx, cy, ux, uy, vx, vy;
    };
    // The nearly vertical strip keeps a small x part of 0.2 in its first half axis, so it is not
    // the case of the test above. The corner case reaches from x = 2 - 6 - 1 = -5, so part of it
    // has no pixels.
    const Case cases[] = {
        {"strip at 30 degrees", 20, 20, 8.66, 5.0, -1.5, 2.598},
        {"strip at 60 degrees, off the pixel grid", 19.3, 21.7, 5.0, 8.66, -2.598, 1.5},
        {"strip at -45 degrees", 20, 20, 7.07, -7.07, 2.12, 2.12},
        {"nearly vertical strip", 20, 20, 0.2, 9.0, -3.0, 0.07},
        {"slanted box cut by the image's corner", 2, 2, 6.0, 3.0, -1.0, 2.0},
    };
    for (const Case& c : cases) {
        CTemplate t;
        t.m_centre = Vector2(c.cx, c.cy);
        t.m_u = Vector2(c.ux, c.uy);
        t.m_v = Vector2(c.vx, c.vy);
        int xMin, xMax, yMin, yMax;
        t.GetBoundingBox(xMin, xMax, yMin, yMax);
        double sum = 0;
        int count = 0;
        // The bounding box may extend past the image, so the limits are clamped to 0 to 39 before
        // a pixel is read.
        for (int y = std::max(yMin, 0); y <= std::min(yMax, 39); ++y)
            for (int x = std::max(xMin, 0); x <= std::min(xMax, 39); ++x)
                if (t.IsInside(x, y)) {
                    sum += image->Get(x, y);
                    ++count;
                }
        // This keeps the division below from a zero count and a case from passing on a handful of
        // pixels.
        ASSERT_GT(count, 4) << c.what;
        EXPECT_DOUBLE_EQ(t.MeanImageValue(image.get(), 1), sum / count) << c.what;
    }
}

TEST(CTemplateSearchLocations, SortedFromTheCentreInTheWindowsAxesKeepingRowOrderForTies) {
    const auto image = Ramp(20, 20);
    CTemplate w;
    w.m_centre = Vector2(0, 0);
    w.m_u = Vector2(2, 0);
    w.m_v = Vector2(0, 1);   // one unit along v counts as much as two along u
    std::vector<CnPixelLoc> rows, sorted;
    w.GetSearchLocations(image.get(), &rows, 1, false);
    w.GetSearchLocations(image.get(), &sorted, 1, true);
    // Half axes 2 and 1 give five columns times three rows. Measured in those axes (1, 0) is 0.5
    // away but (0, 1) is 1, so both neighbours along u come before those along v.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0].m_x, -2);
    EXPECT_EQ(rows[0].m_y, -1);
    ASSERT_EQ(sorted.size(), 15u);
    EXPECT_EQ(sorted[0].m_x, 0);
    EXPECT_EQ(sorted[0].m_y, 0);
    // Distance 0.5: (-1, 0) before (1, 0), in row order.
    EXPECT_EQ(sorted[1].m_x, -1);
    EXPECT_EQ(sorted[1].m_y, 0);
    EXPECT_EQ(sorted[2].m_x, 1);
    EXPECT_EQ(sorted[2].m_y, 0);
    // Appends: the list is not cleared.
    w.GetSearchLocations(image.get(), &sorted, 1, false);
    EXPECT_EQ(sorted.size(), 30u);
}

TEST(CSearchParam, CopiesShareFUntilOneWritesAndOwnTheirPolygon) {
    CSearchParam a;
    EXPECT_EQ(a.GetMatrix(), Matrix2());
    a.SetMatrix(Matrix2::Identity());
    a.m_polygon.SetVertices({{0, 0}, {4, 0}, {4, 4}});
    CSearchParam b = a;
    b.m_polygon.m_vertices[0] = Vector2(-9, -9);
    // Writing one element through b must detach its matrix from a's first; otherwise a would
    // change as well. The expected Matrix2(1, 3, 0, 1) also shows that the constructor takes the
    // elements row by row.
    b.m_F(0, 1) = 3.0;
    EXPECT_EQ(a.m_polygon.m_vertices[0].x, 0.0);
    EXPECT_EQ(a.GetMatrix(), Matrix2::Identity());
    EXPECT_EQ(b.GetMatrix(), Matrix2(1, 3, 0, 1));
    EXPECT_EQ(b.m_polygon.m_count, 3);
}

TEST(CPolygonTemplate, CutsThePixelsInsideThePolygon) {
    const auto image = Ramp(20, 20);
    CPolygonTemplate poly;
    // The sides run halfway between pixels, so no sample lies on the border and the count does not
    // depend on how border points are treated.
    poly.SetVertices({{-2.5, -2.5}, {2.5, -2.5}, {2.5, 2.5}, {-2.5, 2.5}});
    std::vector<CfPixel> samples;
    int mean = 0;
    poly.CutPixels(image.get(), &samples, &mean, 1);
    EXPECT_EQ(samples.size(), 25u);   // the square from -2 to 2
    EXPECT_EQ(mean, 110);
}

}  // namespace
