#include "digitizing/LayerDialogs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "digitizing/CLayerData.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "digitizing/FGrid.h"

namespace {

// A closed outline of a cell: an ellipse of half axes 40 and 25 around (100, 80), symmetric
// about its vertical centre line.
CLayerData Ellipse(int n = 24) {
    CLayerData layer;
    const double pi = 3.14159265358979;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        layer.m_points.emplace_back(100 + 40 * std::cos(a), 80 + 25 * std::sin(a));
        layer.m_pointIds.push_back(-1);
    }
    layer.m_closed = true;
    return layer;
}

}  // namespace

TEST(ShapeEstimation, ASymmetricOutlineGivesEqualLeftAndRightValues) {
    CLayerData layer = Ellipse();
    CShapeEstimationDlg dialog(&layer);
    ASSERT_TRUE(dialog.OnInitDialog()) << dialog.Refusal();
    EXPECT_NEAR(dialog.m_xMid, 100, 0.05);
    EXPECT_NEAR(dialog.m_yMid, 80, 0.5);
    EXPECT_NEAR(dialog.m_r1Left, dialog.m_r1Right, 1e-3);
    EXPECT_NEAR(dialog.m_r2Left, dialog.m_r2Right, 0.05 * dialog.m_r2Left);
    EXPECT_NEAR(dialog.m_r3Left, dialog.m_r3Right, 1e-3);
    EXPECT_NEAR(dialog.m_tensionLeft, dialog.m_tensionRight, 0.05 * dialog.m_tensionLeft);
    EXPECT_GT(dialog.m_tensionLeft, 0);
    EXPECT_FLOAT_EQ(dialog.m_r1Average, (dialog.m_r1Left + dialog.m_r1Right) / 2);
    // Tension/F = 1e6 / (pi R3^2 (1/R1 + 1/R2)) with R in micrometres (1000 pixels/mm: 1 um a pixel).
    const double r1 = dialog.m_r1Left, r2 = dialog.m_r2Left, r3 = dialog.m_r3Left;
    EXPECT_NEAR(dialog.m_tensionLeft, 1e6 / (3.14159265359 * r3 * r3 * (1 / r1 + 1 / r2)), 1e-2);
    // The side lines and circles live on in the layer.
    ASSERT_EQ(layer.m_lines.size(), 4u);
    ASSERT_EQ(layer.m_circles.size(), 2u);
    EXPECT_NEAR(layer.m_lines[2].x, 100 - 0.7 * 40, 0.1);

    // Moving the left line past the centre keeps the tension positive; a second opening reuses
    // the lines as they were left.
    dialog.MoveLeftLine(35);
    EXPECT_LT(dialog.m_r3Left, 0);
    EXPECT_GT(dialog.m_tensionLeft, 0);
    const double leftX = dialog.m_leftX;
    CShapeEstimationDlg again(&layer);
    ASSERT_TRUE(again.OnInitDialog());
    EXPECT_DOUBLE_EQ(again.m_leftX, leftX);

    // Pixels/mm scales every length and 0 is refused.
    again.m_pixelsPerMm = 2000;
    EXPECT_EQ(again.ComputeValues(), "");
    EXPECT_NEAR(again.m_r1Left, dialog.m_r1Left / 2, 1e-3);
    again.m_pixelsPerMm = 0;
    EXPECT_NE(again.ComputeValues(), "");
    EXPECT_NEAR(again.m_r1Left, dialog.m_r1Left / 2, 1e-3);
}

TEST(ShapeEstimation, OutlinesThatCannotBeMeasuredAreRefused) {
    CLayerData one;
    one.m_points = {{1, 1}};
    one.m_pointIds = {-1};
    CLayerData line;   // an open straight line crosses its centre line once at most
    line.m_points = {{0, 0}, {50, 10}};
    line.m_pointIds = {-1, -1};
    for (CLayerData* layer : {&one, &line}) {
        CShapeEstimationDlg dialog(layer);
        EXPECT_FALSE(dialog.OnInitDialog());
        EXPECT_NE(dialog.Refusal(), "");
        EXPECT_TRUE(layer->m_lines.empty());
        dialog.MoveLeftLine(1);   // nothing is computed
        EXPECT_TRUE(layer->m_lines.empty());
    }
}

TEST(LayerDialogRecords, RangesAndSegments) {
    struct Case {
        int width, size;
        bool ok;
    };
    // No upper bound: a line width above 20 and a node radius above 100 are taken.
    for (const Case c : {Case{0, 6, true}, Case{20, 0, true}, Case{21, 6, true}, Case{2, 101, true}, Case{400, 1000, true},
                         Case{-1, 6, false}, Case{2, -1, false}})
        EXPECT_EQ(LayerDisplaySettingsDlg(255, c.width, c.size).Validate().empty(), c.ok) << c.width << " " << c.size;

    CLayerData layer = Ellipse(8);
    LayerSegmentsDlg segments(&layer);
    segments.m_segments = 3;
    EXPECT_TRUE(segments.Divide());
    EXPECT_EQ(layer.m_points.size(), 4u);
    EXPECT_TRUE(segments.Add());
    EXPECT_EQ(layer.m_points.size(), 4u);

    CGridCreateDlg grid;
    grid.m_xBays = 3;
    EXPECT_NE(grid.Validate(), "");   // 0 y bays
    grid.m_yBays = 1;
    EXPECT_EQ(grid.Validate(), "");
    grid.m_xBays = 1999;
    grid.m_yBays = 1999;   // 2000 x 2000 points: the largest allowed
    EXPECT_EQ(grid.Validate(), "");
    grid.m_yBays = 4000000000u;   // a slip of the keyboard
    EXPECT_EQ(grid.Validate(), "A grid of 1999 x 4000000000 bays would make 8000000002000 points; at most 4000000 are allowed.");
}

TEST(LayerDialogRecords, FeatureSettingsEditLinesAndButtonSets) {
    std::vector<FGridLine> lines(2);
    lines[1].ids = {1, 2, 3};
    lines[1].width = 4;
    std::vector<FGridButton> buttons(1);
    FeatureSettingsDlg dialog(lines, buttons);
    EXPECT_EQ(dialog.ButtonSetNames(), (std::vector<std::string>{"Buttons0"}));
    EXPECT_EQ(dialog.m_editing, FeatureSettingsDlg::kNothing);
    dialog.Store();   // nothing selected: nothing stored
    dialog.SelectLine(1);
    EXPECT_EQ(dialog.m_numPoints, 3);
    EXPECT_EQ(dialog.m_width, 4);
    EXPECT_FALSE(dialog.m_heightEnabled);
    dialog.m_width = 6;
    dialog.Store();
    EXPECT_EQ(lines[1].width, 6);
    dialog.SelectButtonSet(0);
    EXPECT_EQ(dialog.m_selectedLine, -1);
    EXPECT_TRUE(dialog.m_heightEnabled);
    EXPECT_EQ(dialog.m_height, 5);
    dialog.m_width = 12;
    dialog.m_height = 3;
    dialog.SetColour(0x00FF00);
    EXPECT_EQ(buttons[0].size, 12);
    EXPECT_EQ(buttons[0].height, 3);
    EXPECT_EQ(buttons[0].green, 255);
    EXPECT_EQ(buttons[0].red, 0);
    dialog.m_name = "two words";
    EXPECT_NE(dialog.Validate(), "");
}
