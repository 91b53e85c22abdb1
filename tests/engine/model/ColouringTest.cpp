/*
 * Small 2D models are coloured through CMekonData and the resulting element colours are compared
 * with exact values, ranges or a second calculation. Most tests share one path: build cells, set a
 * RandomColorSettings or call a colouring method, then read m_Color back by element id. Expected
 * values come from HLSToRGB, the palette, or a plain loop over the edges that repeats the hue
 * separation without shortcuts. Random draws go through the CRT generator, whose state is shared,
 * so a repeatable result needs a seed set beforehand, either in the settings or by CrtSrand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Quad.h"
#include "engine/io/Palette.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "foundation/HLSToRGB.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

using Colour = std::array<int, 3>;

Colour ColourOf(const Element& e) { return {e.m_Color[0], e.m_Color[1], e.m_Color[2]}; }

// Keyed by element id, so comparing two of these maps checks at once that both models have the
// same elements and the same colours.
std::map<int, Colour> Colours(const CMekonData& m)
{
    std::map<int, Colour> out;
    for (const auto& [id, e] : m.m_Elements) out[id] = ColourOf(*e);
    return out;
}

// HLSToRGB takes its outputs first, then hue, saturation and lightness in that order, which is not
// the order its name suggests.
Colour Rgb(int hue, int saturation, int lightness)
{
    int r = 0, g = 0, b = 0;
    HLSToRGB(r, g, b, hue, saturation, lightness);
    return {r, g, b};
}

// The hue separation as the settings describe it, pass by pass and element by element:
// 100 passes, each sweeping every edge's pair of cells once for every element.
void SeparateSlowly(CMekonData& m, int s)
{
    for (int pass = 0; pass < 100; ++pass) {
        // The inner sweep runs once per element: for the 12 by 10 honeycomb that makes 100 * 120 =
        // 12000 sweeps over the edges. Hues change in place, so later edges see what earlier ones
        // wrote, and the edge order is part of the result.
        for (std::size_t k = 0; k < m.m_Elements.size(); ++k) {
            for (const auto& [id, edge] : m.m_Edges) {
                const auto& e = static_cast<const CSEdge2DA&>(*edge);
                // Both sides are dereferenced as elements below, so an edge with a side numbered
                // 10000001 or higher has no pair to separate.
                if (e.m_Cell1 >= 10000001 || e.m_Cell2 >= 10000001) continue;
                Element* first = m.FindElement(e.m_Cell1);
                Element* second = m.FindElement(e.m_Cell2);
                int b = first->m_Color[0], a = second->m_Color[0];
                if (a <= b && b - a < s) {   // equal hues are pushed apart too
                    // With b = 100, a = 90 and s = 20, d is (90 + 20 - 100) / 2 = 5, plus 1 gives
                    // 6: the hues become 106 and 84, now 22 apart. The added 1 also makes up for
                    // the half lost in the integer division.
                    int d = (a + s - b) / 2;
                    d += (61 <= b && b <= 89) ? 16 : 1;
                    b += d;
                    a -= d;
                } else if (b < a && a - b < s) {
                    int d = (b + s - a) / 2;
                    // The band from 61 to 89 is tested on b, the first cell's hue, in this branch
                    // as well, so swapping the two cells can change the result. With b = 70, a =
                    // 80 and s = 20, d is 5 + 16 = 21, giving 49 and 101.
                    d += (61 <= b && b <= 89) ? 16 : 1;
                    b -= d;
                    a += d;
                }
                // Nothing above bounds the hues: b = 10, a = 5 and s = 60 give d = 28 and a = -23,
                // which is passed on to SetFirstColor as it is.
                first->SetFirstColor(b);
                second->SetFirstColor(a);
            }
        }
    }
}

TEST(Colouring, SideCountGivesTheHue)
{
    struct Case { int sides, hue; };
    // The hue is 30 for each side beyond three, capped at 239: 8 sides give 5 * 30 = 150, while 11
    // sides would give 240.
    const Case cases[] = {{3, 0}, {4, 30}, {6, 90}, {8, 150}, {11, 239}, {14, 239}};
    CMekonData model;
    for (const auto& c : cases) {
        model.AddElement(4, c.sides);
        // Only the length of the edge list counts here; the repeated id 1 names no edge of this
        // model. The side count doubles as the element id.
        static_cast<Cell2D&>(*model.FindElement(c.sides)).m_Edges.assign(c.sides, 1);
    }
    model.ColorCellsBySideCount();
    for (const auto& c : cases) EXPECT_EQ(ColourOf(*model.FindElement(c.sides)), Rgb(c.hue, 240, 120)) << c.sides;
    EXPECT_EQ(ColourOf(*model.FindElement(3)), (Colour{255, 0, 0}));   // hue 0 at full saturation
}

TEST(Colouring, PaletteByIdAndGreysByOrder)
{
    CMekonData model;
    cell2dtest::BuildHoneycomb(model, 4, 5);   // cells 1 .. 20
    model.ColorElementsByPalette();
    for (int id = 1; id <= 20; ++id) {
        const ColorRGB c = GetPaletteColor(id);
        EXPECT_EQ(ColourOf(*model.FindElement(id)), (Colour{c.red, c.green, c.blue})) << id;
    }
    // Fixed colours pin the palette itself, which the loop above cannot do because it asks the
    // same table for its expectation.
    EXPECT_EQ(ColourOf(*model.FindElement(16)), (Colour{0, 0, 0}));
    EXPECT_EQ(ColourOf(*model.FindElement(9)), (Colour{76, 204, 255}));

    // The gap left by cell 2 tells order from id: cell 20 is now the 19th element, so its grey is
    // 100 + 18 = 118.
    model.DeleteElement(2);
    model.ColorElementsByOrder();
    EXPECT_EQ(ColourOf(*model.FindElement(1)), (Colour{100, 100, 100}));
    EXPECT_EQ(ColourOf(*model.FindElement(3)), (Colour{101, 101, 101}));   // the second element
    EXPECT_EQ(ColourOf(*model.FindElement(20)), (Colour{118, 118, 118}));
}

TEST(Colouring, EqualBoundsGiveExactlyThatColour)
{
    CMekonData model;
    cell2dtest::BuildHexRing(model);
    RandomColorSettings s;
    s.m_FirstMin = s.m_FirstMax = 12;
    s.m_SecondMin = s.m_SecondMax = 200;
    s.m_ThirdMin = s.m_ThirdMax = 255;
    EXPECT_EQ(model.SetRandomColors(s), 1);
    for (const auto& [id, c] : Colours(model)) EXPECT_EQ(c, (Colour{12, 200, 255})) << id;
}

// The fast separation (settling and cycles skipped) gives the colours of the plain one.
TEST(Colouring, HueSeparationMatchesThePlainPasses)
{
    struct Case { int columns, rows, separation, seed; };
    const Case cases[] = {{5, 4, 20, 3}, {5, 4, 60, 17}, {5, 4, 120, 3}, {12, 10, 40, 7}, {12, 10, 90, 11}};
    for (const auto& c : cases) {
        {
            const int separation = c.separation, seed = c.seed;
            CMekonData fast;
            cell2dtest::BuildHoneycomb(fast, c.columns, c.rows);
            RandomColorSettings s;
            s.m_FirstMin = 0;
            s.m_FirstMax = 239;
            s.m_SecondMin = s.m_SecondMax = 200;
            s.m_ThirdMin = s.m_ThirdMax = 120;
            s.m_Seed = seed;
            s.m_Separation = separation;
            fast.SetRandomColors(s);

            CMekonData slow;
            cell2dtest::BuildHoneycomb(slow, c.columns, c.rows);
            // The same seed without separation gives the slow model the hues the fast one started
            // from. m_HLS is not set in either run, so the first colour component still holds the
            // hue that SeparateSlowly reads.
            s.m_Separation = 0;
            slow.SetRandomColors(s);
            SeparateSlowly(slow, separation);
            EXPECT_EQ(Colours(fast), Colours(slow)) << "separation " << separation << " seed " << seed;
        }
    }
}

TEST(Colouring, OneSeedGivesTheSameColours)
{
    RandomColorSettings s;
    s.m_FirstMin = 0;
    s.m_FirstMax = 239;
    s.m_SecondMin = 100;
    s.m_SecondMax = 240;
    s.m_ThirdMin = 60;
    s.m_ThirdMax = 180;
    s.m_HLS = true;
    s.m_Seed = 42;
    s.m_Separation = 40;
    s.m_LightnessBoost = 30;
    CMekonData a, b;
    cell2dtest::BuildHoneycomb(a, 6, 6);
    cell2dtest::BuildHoneycomb(b, 6, 6);
    a.SetRandomColors(s);
    // Moves the shared generator on, so the colours can only agree if SetRandomColors starts again
    // from m_Seed.
    korvo::CrtRand();   // whatever was drawn in between
    b.SetRandomColors(s);
    EXPECT_EQ(Colours(a), Colours(b));
    std::set<Colour> distinct;
    for (const auto& [id, c] : Colours(a)) distinct.insert(c);
    // Guards against a trivial match in which nearly all 36 cells have one colour.
    EXPECT_GT(distinct.size(), 10u);
}

// A drawn saturation of 0 is a grey; its hue becomes 160, which takes the lightness boost.
TEST(Colouring, GreyTakesTheLightnessBoost)
{
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    RandomColorSettings s;
    s.m_FirstMin = 0;
    s.m_FirstMax = 20;
    s.m_SecondMin = s.m_SecondMax = 0;
    s.m_ThirdMin = s.m_ThirdMax = 100;
    s.m_HLS = true;
    s.m_LightnessBoost = 40;
    model.SetRandomColors(s);
    // Lightness 100 plus the boost of 40 gives 140; hue 160 lies outside the drawn range of 0 to
    // 20, so it cannot come from the draw.
    for (const auto& [id, c] : Colours(model)) EXPECT_EQ(c, Rgb(160, 0, 140)) << id;
}

TEST(Colouring, SelectedOnlyLeavesTheOthersAlone)
{
    CMekonData model;
    cell2dtest::BuildHexRing(model);
    for (const auto& [id, e] : model.m_Elements) e->SetColor(250, 1, 2);
    model.FindElement(1)->m_Selected = true;
    model.FindElement(4)->m_Selected = true;
    RandomColorSettings s;
    s.m_FirstMin = 0;
    s.m_FirstMax = 239;
    s.m_SecondMin = s.m_SecondMax = 240;
    s.m_ThirdMin = s.m_ThirdMax = 120;
    s.m_HLS = true;
    s.m_Seed = 5;
    s.m_Separation = 50;   // reads the unselected neighbours, writes none of them
    s.m_SelectedOnly = true;
    model.SetRandomColors(s);
    for (const auto& [id, c] : Colours(model)) {
        if (id == 1 || id == 4) EXPECT_NE(c, (Colour{250, 1, 2})) << id;
        else EXPECT_EQ(c, (Colour{250, 1, 2})) << id;
    }
}

TEST(Colouring, VariationKeepsRedAtZeroAndGreenBlueWithinTenPercent)
{
    CMekonData model;
    cell2dtest::BuildHoneycomb(model, 5, 5);
    for (const auto& [id, e] : model.m_Elements) e->SetColor(100, 200, 250);
    // VaryElementColors is given no seed, so the generator is seeded here to keep the run
    // repeatable.
    korvo::CrtSrand(9);
    model.VaryElementColors(0.0);
    bool greenMoved = false;
    for (const auto& [id, c] : Colours(model)) {
        EXPECT_EQ(c[0], 100);
        EXPECT_GE(c[1], 180);
        EXPECT_LE(c[1], 220);
        EXPECT_GE(c[2], 225);
        EXPECT_LE(c[2], 255);   // clamped
        greenMoved |= c[1] != 200;
    }
    // The range checks would also pass if no colour had changed, so at least one green must differ
    // from 200.
    EXPECT_TRUE(greenMoved);
}

//  5 --- 6 --- 7 --- 8
//  | q1  | q2  | q3  |     three unit squares, node order 0 1 2 3 counter-clockwise
//  1 --- 2 --- 3 --- 4
TEST(Colouring, StrainGreysAgainstTheMiddleQuad)
{
    CMekonData model;
    model.m_Dimension = 1;
    for (int k = 0; k < 4; ++k) {
        model.AddNodeXYZ(k + 1, k, 0, 0);
        model.AddNodeXYZ(k + 5, k, 1, 0);
    }
    for (int q = 1; q <= 3; ++q) {
        model.AddElement(2, q);
        // Quad 1 gets nodes 1, 2, 6, 5; neighbouring quads share the two nodes of their common
        // side.
        model.FindElement(q)->m_NodeIDs = {q, q + 1, q + 5, q + 4};
    }
    model.AddElement(0, 10);   // a truss nearer the middle than any quad: not the reference
    model.FindElement(10)->m_NodeIDs = {2, 3};
    EXPECT_EQ(model.ColorByStrain(), 1);
    for (int q = 1; q <= 3; ++q) EXPECT_EQ(ColourOf(*model.FindElement(q)), (Colour{0, 0, 0})) << q;

    // q3 stretched 1.5 % along x, q1 2.5 % along y (its top mid-side at 1.025); q2, the
    // quad nearest the middle, keeps 1.
    model.FindNode(4)->m_Current[0] = 3.015;
    model.FindNode(8)->m_Current[0] = 3.015;
    // Node 5 belongs to quad 1 alone, as nodes 4 and 8 do to quad 3, so the reference quad 2 is
    // not deformed by these moves.
    model.FindNode(5)->m_Current[1] = 1.05;
    model.ColorByStrain();
    const auto& q3 = static_cast<const Quad&>(*model.FindElement(3));
    EXPECT_NEAR(q3.m_Stretch[0], 1.015, 1e-12);
    EXPECT_NEAR(q3.m_Stretch[1], 1.0, 1e-12);
    EXPECT_EQ(ColourOf(q3), (Colour{64, 64, 64}));
    EXPECT_EQ(ColourOf(*model.FindElement(2)), (Colour{0, 0, 0}));
    EXPECT_EQ(ColourOf(*model.FindElement(1)), (Colour{128, 128, 128}));
    model.m_Dimension = 5;
    // Quad 1 is still stretched and would turn (128, 128, 128) again if the call had any effect.
    model.FindElement(1)->SetColor(1, 2, 3);
    model.ColorByStrain();   // nothing outside XY
    EXPECT_EQ(ColourOf(*model.FindElement(1)), (Colour{1, 2, 3}));
}

}  // namespace
