#include "app/draw/CDrawMekon2D.h"

#include <gtest/gtest.h>

#include <QImage>

#include "app/MekonColourScale.h"
#include "engine/model/EdgeGroup.h"
#include "tests/app/draw/RecordingPaintDevice.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/images/draw/GuiApplication.h"

namespace {

std::vector<Primitive> Record(CDrawMekon2DOptions& options, CMekonData* model) {
    EnsureGuiApplication();
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        CDrawMekon2D(&options).Draw(painter, model);
    }
    return device.log;
}

std::vector<Primitive> Only(const std::vector<Primitive>& log, const std::string& kind) {
    std::vector<Primitive> out;
    for (const auto& p : log)
        if (p.kind == kind) out.push_back(p);
    return out;
}

}  // namespace

TEST(CDrawMekon2D, DefaultTensionLegendIs350ColouredLinesAndThreeTexts) {
    CMekonData model;
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    options.m_drawEdgeSpecial1 = true;
    options.m_showLegend = true;
    options.m_XScale = 3;   // the legend is in device pixels whatever the transform
    options.m_XOffset = 40;
    const auto log = Record(options, &model);
    const auto lines = Only(log, "line");
    ASSERT_EQ(lines.size(), 350u);
    for (int i = 0; i < 350; ++i) {
        EXPECT_EQ(lines[i].line.x1(), 100 + i);
        EXPECT_EQ(lines[i].line.x2(), 100 + i);
        EXPECT_EQ(lines[i].line.y1(), 25);
        EXPECT_EQ(lines[i].line.y2(), 50);
        EXPECT_LE(lines[i].pen.width(), 1);
    }
    // The first line has the bottom colour of band 1, tinted medium.
    const std::uint32_t first = MekonColour::TintMedium(MekonColour::SpectrumColor(-37, -37, 50, 530, 590));
    EXPECT_EQ(lines[0].pen.color(), QColor(MekonColour::Red(first), MekonColour::Green(first), MekonColour::Blue(first)));
    const auto texts = Only(log, "text");
    ASSERT_EQ(texts.size(), 3u);
    const struct { const char* text; int x, y; } expected[] = {{"-37.0", 100, 60}, {"326.0", 450, 60}, {"Tensions", 275, 70}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].text.toStdString(), expected[i].text);
        EXPECT_NEAR(texts[i].topLeft.x(), expected[i].x, 0.01);
        EXPECT_NEAR(texts[i].topLeft.y(), expected[i].y, 0.01);
        EXPECT_EQ(texts[i].fontPixels, 19);   // 14 points at 96 pixels per inch
        EXPECT_EQ(texts[i].pen.color(), QColor(0, 0, 0));
    }
    EXPECT_EQ(options.m_XScale, 3);   // the transform comes back
    EXPECT_EQ(options.m_XOffset, 40);
}

TEST(CDrawMekon2D, DrawWithoutModelDrawsNothing) {
    CDrawMekon2DOptions options;
    options.m_drawEdgeSpecial1 = options.m_showLegend = true;
    EXPECT_TRUE(Record(options, nullptr).empty());
}

TEST(CDrawMekon2D, EdgeGroupOfRadius1000IsAnArcAndAboveIsALine) {
    for (double radius : {1000.0, 1000.5}) {
        CMekonData model;
        model.AddNodeXYZ(1, 0, 0, 0);
        model.AddNodeXYZ(2, 10, 0, 0);
        model.AddEdgeGroup(1);
        EdgeGroup& g = *model.m_EdgeGroups.at(1);
        g.m_U1 = 1; g.m_U2 = 2; g.m_I1 = 3; g.m_I2 = 4;
        g.m_Circle = true;
        g.m_CircleRadius = radius;
        g.m_CircleCentre = Vector2(5, -radius);
        CDrawMekon2DOptions options;
        options.m_drawFitCircles = true;
        const auto log = Record(options, &model);
        ASSERT_EQ(log.size(), 1u) << radius;
        EXPECT_EQ(log[0].kind, radius == 1000.0 ? "path" : "line") << radius;
    }
}

TEST(CDrawMekon2D, Cell2DModelInTensionColours) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    for (auto& [id, edge] : model.m_Edges) edge->m_Special1 = id == 2 ? 0.0 : 10.0 * id;
    CDrawMekon2DOptions options;
    options.m_XScale = options.m_YScale = 100;
    options.m_XOffset = options.m_YOffset = 10;
    options.m_drawEdgeSpecial1 = true;
    options.m_EdgeSpecialPerLength = false;
    options.m_ShowElementText = true;
    const auto log = Record(options, &model);
    const auto polygons = Only(log, "polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].polygon.boundingRect(), QRectF(10, 10, 100, 100));
    // Edge 2 (value 0) is not coloured; the others are, each in its value's tinted colour.
    const auto lines = Only(log, "line");
    ASSERT_EQ(lines.size(), 6u);
    for (const auto& l : lines) EXPECT_EQ(l.pen.width(), 5);
    const std::uint32_t c40 = MekonColour::TintMedium(
        MekonColour::ScaleColor(40, options, MekonColour::Scale::Edge, MekonColour::Variant::SplitNoDeadColour));
    bool found = false;
    for (const auto& l : lines)
        if (l.line == QLineF(10, 110, 10, 10)) {   // edge 4: node 4 (0, 1) to node 1 (0, 0)
            found = true;
            EXPECT_EQ(l.pen.color(), QColor(MekonColour::Red(c40), MekonColour::Green(c40), MekonColour::Blue(c40)));
        }
    EXPECT_TRUE(found);
    const auto texts = Only(log, "text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "1");
    EXPECT_NEAR(texts[0].topLeft.x(), 60, 0.01);
}

TEST(CDrawMekon2D, SelectedNodeAndMarkedNode) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    model.m_Nodes.at(1)->m_Marked = 1;
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    options.m_ShowNodes = options.m_ShowAllNodes = true;
    options.m_NodeSize = 4;
    options.m_XScale = options.m_YScale = 10;
    const auto ellipses = Only(Record(options, &model), "ellipse");
    ASSERT_EQ(ellipses.size(), 6u);
    EXPECT_EQ(ellipses[0].box, QRectF(-8, -8, 16, 16));   // marked: yellow, twice the radius
    EXPECT_EQ(ellipses[0].brush.color(), QColor(255, 255, 0));
    EXPECT_EQ(ellipses[1].box, QRectF(6, -4, 8, 8));
}
