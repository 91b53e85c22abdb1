#include "app/draw/CDrawMekon2D.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QImage>

#include "app/MekonColourScale.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCStress.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Truss.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeGroup.h"
#include "meshgen/CQuadBlock.h"
#include "meshgen/CVoronoi2D.h"
#include "platform/Profile.h"
#include "tests/app/draw/RecordingPaintDevice.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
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
    options.m_Rotation = 30;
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
    EXPECT_EQ(options.m_Rotation, 30);
    EXPECT_EQ(options.m_XOffset, 40);
}

// A legend names the quantity its colours show, and lies on a white card that holds its bar
// and its texts, so that it reads over a dark image.
TEST(CDrawMekon2D, LegendNamesTheQuantityDrawnOnAWhiteCard) {
    struct Case {
        bool edges;
        int index, source;   // element value (0 Special1, 1 Special2, 2 Special3); edge value mode
        const char* title;
    };
    const Case cases[] = {
        {true, 0, 0, "Tensions"},          {true, 0, 1, "Applied Tensions"}, {true, 0, 2, "Tension Error (%)"},
        {false, 1, 0, "Pressures"},        {false, 0, 0, "Special1"},        {false, 2, 0, "Special3"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        CDrawMekon2DOptions options;
        options.m_ShowElements = false;
        options.m_drawEdgeSpecial1 = options.m_showLegend = c.edges;
        options.m_useAppliedSource = c.source == 1;
        options.m_useAppliedError = c.source == 2;
        options.m_drawElementSpecial1 = options.m_ElSpecialShowLegend = !c.edges;
        options.m_ElementSpecialIndex = c.index;
        const auto log = Record(options, &model);
        const auto texts = Only(log, "text");
        ASSERT_EQ(texts.size(), 3u) << c.title;
        EXPECT_EQ(texts[2].text.toStdString(), c.title);
        const auto cards = Only(log, "rect");
        ASSERT_EQ(cards.size(), 1u) << c.title;
        EXPECT_EQ(cards[0].brush.color(), QColor(Qt::white)) << c.title;
        EXPECT_EQ(log.front().kind, "rect") << "the card is drawn first";
        const QRectF card = cards[0].box;
        for (const auto& l : Only(log, "line")) EXPECT_TRUE(card.contains(l.line.p1()) && card.contains(l.line.p2()));
        for (const auto& t : texts) {
            EXPECT_TRUE(card.contains(t.topLeft)) << t.text.toStdString();
            EXPECT_GE(card.bottom(), t.topLeft.y() + t.fontPixels) << t.text.toStdString();
        }
        // The title's right end lies on the card too.
        QFont font("Arial");
        font.setPixelSize(texts[2].fontPixels);
        EXPECT_GE(card.right(), texts[2].topLeft.x() + QFontMetricsF(font).horizontalAdvance(texts[2].text)) << c.title;
    }
}

// With both legends shown, both cards lie under both legends: the pressure legend's card,
// close beside the tension legend on a narrow image, hides none of the tension legend's
// bar or texts.
TEST(CDrawMekon2D, BothLegendCardsLieUnderBothLegends) {
    CMekonData model;
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    options.m_drawEdgeSpecial1 = options.m_showLegend = true;
    options.m_drawElementSpecial1 = options.m_ElSpecialShowLegend = true;
    // The rectangles the inference window gives a 240-pixel image.
    options.m_LegendLeft = 24, options.m_LegendRight = 108, options.m_LegendTop = 7, options.m_LegendBottom = 14;
    options.m_ElLegendLeft = 120, options.m_ElLegendRight = 204, options.m_ElLegendTop = 7, options.m_ElLegendBottom = 14;
    const auto log = Record(options, &model);
    ASSERT_EQ(Only(log, "rect").size(), 2u);
    ASSERT_EQ(Only(log, "text").size(), 6u);
    EXPECT_EQ(log[0].kind, "rect");
    EXPECT_EQ(log[1].kind, "rect");
}

// The inference window's legend rectangles of a 240-pixel image lie 12 pixels apart: the tension
// legend's maximum, written from the right end of its bar on, ran over the pressure legend's
// minimum ("2.0" over "-0.01"), and on bars so short each title ran into its own maximum. There
// the pressure legend goes below the tension legend's card and each title a line lower, and no
// two texts meet, nor a text the other legend's card; where the rectangles lie far enough apart
// (the default ones) each legend stays where its rectangle puts it.
TEST(CDrawMekon2D, TheTwoLegendsTextsDoNotMeet) {
    const struct {
        const char* name;
        int tension[4], pressure[4];   // left, top, right, bottom
        bool below;                    // the pressure legend below the tension legend's card
    } cases[] = {
        {"240-pixel image", {24, 7, 108, 14}, {120, 7, 204, 14}, true},
        {"default rectangles", {100, 25, 450, 50}, {500, 25, 850, 50}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMekonData model;
        CDrawMekon2DOptions options;
        options.m_ShowElements = false;
        options.m_drawEdgeSpecial1 = options.m_showLegend = true;
        options.m_drawElementSpecial1 = options.m_ElSpecialShowLegend = true;
        // The inference window's first scales.
        options.m_edgeSpecial1Min = 0, options.m_edgeSpecial1Max = 2;
        options.m_ElemSpecial1Min = -0.01, options.m_ElemSpecial1Max = 0.01;
        options.m_LegendLeft = c.tension[0], options.m_LegendTop = c.tension[1];
        options.m_LegendRight = c.tension[2], options.m_LegendBottom = c.tension[3];
        options.m_ElLegendLeft = c.pressure[0], options.m_ElLegendTop = c.pressure[1];
        options.m_ElLegendRight = c.pressure[2], options.m_ElLegendBottom = c.pressure[3];
        const auto log = Record(options, &model);
        const auto texts = Only(log, "text");
        const auto cards = Only(log, "rect");
        ASSERT_EQ(texts.size(), 6u);
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(texts[1].text.toStdString(), "2.0");
        EXPECT_EQ(texts[3].text.toStdString(), "-0.01");
        const auto box = [](const Primitive& t) {
            QFont font("Arial");
            font.setPixelSize(t.fontPixels);
            return QRectF(t.topLeft, QSizeF(QFontMetricsF(font).horizontalAdvance(t.text), t.fontPixels));
        };
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j)
                EXPECT_FALSE(box(texts[i]).intersects(box(texts[j])))
                    << texts[i].text.toStdString() << " meets " << texts[j].text.toStdString();
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(cards[i < 3 ? 0 : 1].box.contains(box(texts[i]))) << texts[i].text.toStdString();
        EXPECT_FALSE(cards[0].box.intersects(cards[1].box));
        // The pressure bar keeps its place across; down only where the legends met.
        const auto lines = Only(log, "line");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().line.x1(), c.pressure[2] - 1);
        if (c.below) EXPECT_GT(lines.back().line.y1(), cards[0].box.bottom());
        else EXPECT_EQ(lines.back().line.y1(), c.pressure[1]);
        EXPECT_NEAR(texts[3].topLeft.x(), c.pressure[0], 0.01);
    }
}

// Cells coloured by a value keep their edges: every edge of every filled cell is drawn in
// the element colour after all the fills; a cell of value 0 is not drawn, edges neither.
TEST(CDrawMekon2D, CellsColouredByAValueKeepTheirEdges) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    for (auto& [id, element] : model.m_Elements) element->m_Special1 = id == 1 ? 2.0 : 0.0;   // cell 2 unfilled
    CDrawMekon2DOptions options;
    options.m_XScale = options.m_YScale = 100;
    options.m_drawElementSpecial1 = true;
    options.m_ColorElement = 0x0000FF;   // red
    const auto log = Record(options, &model);
    ASSERT_EQ(Only(log, "polygon").size(), 1u);
    std::size_t lastFill = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].kind == "polygon") lastFill = i;
    int edges = 0;
    for (std::size_t i = lastFill + 1; i < log.size(); ++i)
        if (log[i].kind == "line" && log[i].pen.color() == QColor(255, 0, 0) && log[i].pen.width() == 3) ++edges;
    EXPECT_EQ(edges, 4);   // the four edges of cell 1 (cell 2, of value 0, is not drawn)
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

namespace {

QColor Q(std::uint32_t c) { return QColor(MekonColour::Red(c), MekonColour::Green(c), MekonColour::Blue(c)); }

}  // namespace

TEST(CDrawMekon2D, EdgeForceTieSquaresVanishBelowNodeSizeTwo) {
    for (int nodeSize : {1, 10}) {
        CMekonData model;
        cell2dtest::BuildTwoSquares(model);
        ASSERT_EQ(model.AddBoundaryCondition(8, "Tie"), 1);
        auto& tie = static_cast<BCEdgeF&>(*model.m_BoundaryConditions.at("Tie"));
        tie.m_MainNodeID = 1;
        tie.m_NodeIDs = {2, 3};
        CDrawMekon2DOptions options;
        options.m_ShowElements = false;
        options.m_NodeSize = nodeSize;
        options.m_XScale = options.m_YScale = 100;
        const auto rects = Only(Record(options, &model), "rect");
        if (nodeSize == 1) {
            EXPECT_TRUE(rects.empty());
            continue;
        }
        ASSERT_EQ(rects.size(), 3u);
        // The main node first, then the listed nodes; half size 10 / 2 in yellow, pen width 2.
        EXPECT_EQ(rects[0].box, QRectF(-5, -5, 10, 10));
        EXPECT_EQ(rects[1].box, QRectF(95, -5, 10, 10));
        EXPECT_EQ(rects[2].box, QRectF(95, 95, 10, 10));
        EXPECT_EQ(rects[0].pen.color(), QColor(255, 255, 0));
        EXPECT_EQ(rects[0].pen.width(), 2);
    }
}

TEST(CDrawMekon2D, FarFieldStressValuesStandBesideTheModelBox) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);   // box 0..2 x 0..1
    ASSERT_EQ(model.AddBoundaryCondition(18, "Pull"), 1);
    auto& stress = static_cast<BCStress&>(*model.m_BoundaryConditions.at("Pull"));
    stress.m_StressX = 1.25;
    stress.m_StressY = -3;
    stress.m_ShearStress = 0.04;
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    const auto texts = Only(Record(options, &model), "text");
    ASSERT_EQ(texts.size(), 3u);
    const struct { const char* text; double x, y; } expected[] = {{"1.2", 2, 0.5}, {"-3.0", 1, 21}, {"0.0", 2, 21}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].text.toStdString(), expected[i].text);
        // ModelToDevice rounds the model point to the nearest pixel.
        EXPECT_NEAR(texts[i].topLeft.x(), std::floor(expected[i].x + 0.5), 0.01) << i;
        EXPECT_NEAR(texts[i].topLeft.y(), std::floor(expected[i].y + 0.5), 0.01) << i;
        EXPECT_EQ(texts[i].fontPixels, 8);   // 6 points at 96 pixels per inch
    }
}

TEST(CDrawMekon2D, ProtrusionsPseudopodsAndLamellipods) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    ASSERT_EQ(model.AddProtrusion(1), 1);
    Protrusion& edgePull = *model.m_Protrusions.at(1);
    edgePull.m_Kind = Protrusion::kEdge;
    edgePull.m_Node1 = 5;
    edgePull.m_Node2 = 6;
    edgePull.m_Target1 = Vector2(4, 0);
    edgePull.m_Target2 = Vector2(4, 1);
    edgePull.m_Color[0] = 200;
    ASSERT_EQ(model.AddProtrusion(2), 1);
    model.m_Protrusions.at(2)->m_Node1 = 99;   // no such node: left out
    static_cast<CSEdge2DA&>(*model.m_Edges.at(4)).m_Lamellipod = true;
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    options.m_XScale = options.m_YScale = 10;
    options.m_ColorPseudopod = MekonColour::RGB(0, 0, 255);
    const auto lines = Only(Record(options, &model), "line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].line, QLineF(20, 0, 40, 0));
    EXPECT_EQ(lines[1].line, QLineF(20, 10, 40, 10));
    EXPECT_EQ(lines[2].line, QLineF(40, 0, 40, 10));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].pen.color(), QColor(200, 0, 0));
        EXPECT_LE(lines[i].pen.width(), 1);
    }
    EXPECT_EQ(lines[3].line, QLineF(0, 10, 0, 0));   // the lamellipod edge 4 -> 1
    EXPECT_EQ(lines[3].pen.width(), 7);
    EXPECT_EQ(lines[3].pen.color(), QColor(0, 0, 255));
    options.m_showProtrusions = false;
    EXPECT_TRUE(Only(Record(options, &model), "line").empty());

    // Turned a quarter counter-clockwise, (2, 0) -> (4, 0) is drawn from (0, 2) to (0, 4).
    options.m_showProtrusions = true;
    options.m_Rotation = 90;
    const auto turned = Only(Record(options, &model), "line");
    ASSERT_EQ(turned.size(), 4u);
    EXPECT_EQ(turned[0].line, QLineF(0, 20, 0, 40));
    EXPECT_EQ(turned[1].line, QLineF(-10, 20, -10, 40));
}

TEST(CDrawMekon2D, ModelPointsAreTurnedAboutTheOriginBeforeScaleAndShift) {
    const struct { double degrees, x, y, deviceX, deviceY; } cases[] = {
        {0, 3, 4, 3 * 10 + 5, 4 * -10 + 7},
        {90, 3, 4, -4 * 10 + 5, 3 * -10 + 7},
        {180, 3, 4, -3 * 10 + 5, -4 * -10 + 7},
        {-90, 3, 4, 4 * 10 + 5, -3 * -10 + 7},
        {360, 3, 4, 3 * 10 + 5, 4 * -10 + 7},
        // 30 degrees: (3 cos - 4 sin, 3 sin + 4 cos) = (0.598, 4.964).
        {30, 3, 4, std::floor(0.5980762 * 10 + 5 + 0.5), std::floor(4.9641016 * -10 + 7 + 0.5)},
    };
    CDrawMekon2DOptions options;
    options.m_XScale = 10;
    options.m_YScale = -10;
    options.m_XOffset = 5;
    options.m_YOffset = 7;
    for (const auto& c : cases) {
        options.m_Rotation = c.degrees;
        const QPointF p = CDrawMekon2D(&options).ModelToDevice(c.x, c.y);
        EXPECT_EQ(p.x(), c.deviceX) << c.degrees;
        EXPECT_EQ(p.y(), c.deviceY) << c.degrees;
    }
}

TEST(CDrawMekon2D, EdgeWidthsFollowSpecialValuesClampedToTheRange) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    const double values[] = {0, -50, 5, 10, 7.5, 100, 0.5};   // edges 1..7
    for (int id = 1; id <= 7; ++id) model.m_Edges.at(id)->m_Special1 = values[id - 1];
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    options.m_ShowTonusAsWidth = options.m_Specail1AsWidth = true;
    options.m_Special1WidthMin = 0;
    options.m_Special1WidthMax = 10;
    options.m_ElementLineThickness = 2;
    options.m_TonusAsWidthRange = 4;
    const auto lines = Only(Record(options, &model), "line");
    ASSERT_EQ(lines.size(), 6u);   // edge 1 (value 0) is left out
    const int widths[] = {2, 4, 6, 5, 6, 2};   // clamped below and above, truncated between
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i].pen.width(), widths[i]) << i;
}

TEST(CDrawMekon2D, AppliedSourceAddsTheAssociatedTrussForce) {
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    ASSERT_EQ(model.AddElement(0, 100), 1);
    static_cast<Truss&>(*model.m_Elements.at(100)).m_InternalForce = 40;
    auto& edge = static_cast<CSEdge2DA&>(*model.m_Edges.at(2));
    edge.m_AssocTrussID = 100;
    ASSERT_EQ(edge.GetTonus(), 0.0);   // no cell control: the tonus alone would hide the edge
    CDrawMekon2DOptions options;
    options.m_ShowElements = false;
    options.m_drawEdgeSpecial1 = options.m_useAppliedSource = true;
    options.m_EdgeSpecialPerLength = false;
    options.m_XScale = options.m_YScale = 10;
    const auto lines = Only(Record(options, &model), "line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, QLineF(10, 0, 10, 10));
    EXPECT_EQ(lines[0].pen.color(), Q(MekonColour::TintMedium(MekonColour::ScaleColor(
                                        40, options, MekonColour::Scale::Edge, MekonColour::Variant::SplitNoDeadColour))));
}

TEST(CDrawMekon2D, NodeVectorsWithHeadsAndTheReferenceModel) {
    CMekonData model, reference;
    model.AddNodeXYZ(1, 10, 10, 0);
    model.AddNodeXYZ(2, 20, 20, 0);
    reference.AddNodeXYZ(1, 8, 10, 0);
    model.m_Nodes.at(1)->m_Special1 = Vector3(0.5, 0, 0);   // length 0.5: at the minimum, left out
    model.m_Nodes.at(2)->m_Special1 = Vector3(3, 4, 0);
    model.m_Nodes.at(2)->m_Vec2 = Vector2(1, -1);
    CDrawMekon2DOptions options;
    options.m_drawDisplacementVectors = options.m_drawSpecial1Vectors = options.m_drawVectorVectors = true;
    options.m_VectorMinMagnitude = 0.5;
    options.m_VectorScale = 2;
    options.m_vecvecScaleFactor = 3;
    EnsureGuiApplication();
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        CDrawMekon2D(&options).Draw(painter, &model, &reference);
    }
    const auto lines = device.Of("line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].line, QLineF(8, 10, 12, 10));    // displacement (2, 0) from the reference, times 2
    EXPECT_EQ(lines[1].line, QLineF(20, 20, 26, 28));   // Special1 (3, 4) times 2
    EXPECT_EQ(lines[2].line, QLineF(20, 20, 23, 17));   // Vec2 times 3, no head
    EXPECT_EQ(lines[0].pen.width(), 4);

    // A head of 2 adds two barbs ending at the tip.
    options.m_drawDisplacementVectors = options.m_drawVectorVectors = false;
    options.m_ArrowHeadSize = 2;
    const auto withHead = Only(Record(options, &model), "line");
    ASSERT_EQ(withHead.size(), 3u);
    for (int i = 1; i < 3; ++i) EXPECT_EQ(withHead[i].line.p2(), QPointF(26, 28)) << i;
    EXPECT_NE(withHead[1].line.p1(), withHead[2].line.p1());
}

TEST(CDrawMekon2D, EdgeGroupVectorsPointBothWaysFromTheMidPoint) {
    CMekonData model;
    model.AddEdgeGroup(3);
    model.m_EdgeGroups.at(3)->m_Mid = Vector2(50, 50);
    model.m_EdgeGroups.at(3)->m_PressureResid = Vector2(10, 0);
    model.AddEdgeGroup(4);   // no residual: nothing
    CDrawMekon2DOptions options;
    options.m_drawEdgeGroupVectors = true;
    const auto lines = Only(Record(options, &model), "line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, QLineF(50, 50, 60, 50));
    EXPECT_EQ(lines[1].line, QLineF(50, 50, 40, 50));
}

// Generated tissues fill their cells with the green that is also the default edge colour of a
// fresh profile: the outlines are then drawn in a grey that stands out, so the cells show
// apart, and the model's own colours stay as they were.
TEST(CDrawMekon2D, GeneratedCellsShowApartFromTheirOutlinesInAFreshProfile) {
    enginetest::TempDir folder;
    const korvo::Profile fresh(folder.Path() / "Korvo.ini");
    CDrawMekon2DOptions options;
    options.LoadFromProfile(fresh);
    ASSERT_EQ(options.m_ColorElement, MekonColour::RGB(0, 255, 0));
    CMekonData voronoi("Generate");
    ASSERT_EQ(CVoronoi2D(Voronoi2DParameters(), &voronoi, false).Generate(), 1);
    CMekonData block("Generate");
    ASSERT_TRUE(CQuadBlock(QuadBlockSettings(), block).Generate());
    for (CMekonData* model : {&voronoi, &block}) {
        const auto polygons = Only(Record(options, model), "polygon");
        ASSERT_FALSE(polygons.empty()) << model->m_FileName;
        for (const auto& p : polygons) {
            EXPECT_EQ(p.brush.color(), QColor(0, 255, 0));
            EXPECT_NE(p.pen.color(), p.brush.color());
        }
        EXPECT_EQ(model->m_Elements.begin()->second->m_Color[1], 255);   // the model keeps its green
    }
}

// A vector drawn at a scale that puts its tip 1e20 away is a line from its node to the edge of
// the view (it came out as strokes elsewhere), and a pen of 32768 or more covers the view (it
// was drawn 1 pixel wide). Pixels of a rendered picture are read.
TEST(CDrawMekon2D, VectorsFarBeyondTheViewAndVeryWidePensAreDrawnAsAsked) {
    EnsureGuiApplication();
    CMekonData model;
    model.AddNodeXYZ(1, 100, 100, 0);
    model.m_Nodes.at(1)->m_Special1 = Vector3(1, 0, 0);
    const struct {
        double scale;
        int width;
        bool whole;   // the whole picture covered, else the ray from the node to the right edge alone
    } cases[] = {{1e20, 1, false}, {1e9, 3, false}, {1.0, 40000, true}, {1.0, 32768, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", width " << c.width);
        CDrawMekon2DOptions options;
        options.m_drawSpecial1Vectors = true;
        options.m_VectorMinMagnitude = 0.0;
        options.m_VectorScale = c.scale;
        options.m_vectorLineThickness = c.width;
        options.m_ArrowHeadSize = 0;
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            CDrawMekon2D(&options).Draw(painter, &model);
        }
        int inked = 0, expected = 0, stray = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool ink = image.pixel(x, y) != qRgb(255, 255, 255);
                const bool onRay = x >= 102 && x <= 197 && y == 100;
                if (c.whole) {
                    inked += ink;
                    continue;
                }
                if (onRay) expected += ink;
                else if (std::abs(y - 100) > c.width + 1 || x < 98) stray += ink;
            }
        if (c.whole) {
            EXPECT_EQ(inked, 200 * 200);
        } else {
            EXPECT_EQ(expected, 96);
            EXPECT_EQ(stray, 0);
        }
    }
}
