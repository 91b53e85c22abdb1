/*
 * Checks the text records of the 2D and 3D Voronoi settings, and the 2D values derived from patch
 * shape and spacing. Text from Write is compared literally. For 3D it also goes through
 * ModelFileInput into a fresh object, which is written again and must give the same text. The
 * exact strings, tabs and number formats included, are therefore part of what these tests hold
 * fixed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/io/ModelFileInput.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/io/Voronoi3DParameters.h"

namespace {

template <class T>
std::string Written(const T& record)
{
    std::ostringstream out;
    record.Write(out);
    return out.str();
}

// Reads a 3D record the way the block reader does; returns the word left after it.
std::string Read3D(Voronoi3DParameters& p, const std::string& text)
{
    ModelFileInput in;
    in.OpenText(text, "voronoi.txt");
    std::string word;
    // The loop needs a first word before it starts, because Read is handed a word already taken
    // from the input. It ends on the word that Read leaves in its place.
    in.NextWord(word);
    while (!word.empty() && word.rfind("BEGIN", 0) != 0 && !in.Failed()) p.Read(in, word);
    EXPECT_FALSE(in.Failed()) << in.Error();
    return word;
}

}  // namespace

TEST(Voronoi2DParameters, Record)
{
    Voronoi2DParameters p;
    // A record that is not enabled writes nothing at all, not even a heading.
    EXPECT_EQ(Written(p), "");
    p.Enabled = true;
    EXPECT_EQ(Written(p), "Patch Dimensions\t1000\t1000\n"
                          "Top Straight\tBottom Straight\tLeft Straight\tRight Straight\tForming Points 200"
                          "\tspace Between = 50\tMin Side Length = 10\n"
                          "SearchRange = 100\tmaxTries = 10000\tcharacteristicLength = 109\tseed Num = 2020"
                          "\tformingPointFreeBand = 3\tReflectBandWidth = 3\n");
    p.SetCircular(true);
    p.SetAllSidesFree();
    // rfind with position 0 compares only the start of the text, so the rest of the record is not
    // checked here. With all sides free, the words for the four sides are gone.
    EXPECT_EQ(Written(p).rfind("Patch circular\tDiameter = 1000\nForming Points 200\tspace Between = 50", 0), 0u);
}

TEST(Voronoi2DParameters, DerivedValuesAndPatch)
{
    Voronoi2DParameters p;
    p.SetCircular(true);
    EXPECT_EQ(p.GetPointEstimate(), 100) << "SetCircular refreshes nothing";
    p.SetSpacing(50.0);
    EXPECT_EQ(p.GetPointEstimate(), 212);
    p.SetCircular(false);
    // The spacing is set again to the same 50 because this call, not the shape change, refreshes
    // the estimate: 266 points for the square against 212 for the circle.
    p.SetSpacing(50.0);
    EXPECT_EQ(p.GetPointEstimate(), 266);
    EXPECT_EQ(p.SetNumberOfCells(200), 70);

    struct Case {
        bool circular;
        int x, y;
        bool inside;
    };
    // The border counts as outside. On the default 1000 by 1000 square x = 0 and x = 1000 fail,
    // while (1, 1) passes. The circle has centre (500, 500) and radius 500, so (500, 0) at
    // distance 500 fails and (500, 1) at 499 passes.
    const Case cases[] = {{false, 0, 500, false}, {false, 1000, 500, false}, {false, 1, 1, true},
                          {true, 500, 0, false},  {true, 500, 1, true}};
    for (const Case& c : cases) {
        Voronoi2DParameters q;
        q.SetCircular(c.circular);
        EXPECT_EQ(q.IsInsidePatch(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

TEST(Voronoi3DParameters, RecordsReadBack)
{
    struct Case {
        int mode;
        const char* second;   // the line after the box line
    };
    const Case cases[] = {
        {0, "HexSpacing\tnumPointsPerDir\t19\n"},
        {1, "RectangularSpacing\tnumPointsPerDir\t19\n"},
        {2, "RandomSpacing\tSeed\t777\tPeriodicBC\t1\nNumPoints\t10\tMinSpacing\t417.743\tMaxTries\t10000\n"},
        {3, "CustomSpacing\tpoints.txt\n"},
    };
    for (const Case& c : cases) {
        Voronoi3DParameters p;
        EXPECT_EQ(Written(p), "");
        p.Enabled = true;
        p.SpacingMode = c.mode;
        // Set in every case, though only mode 3 may let the name appear in the text.
        p.CustomSpacingFile = "points.txt";
        const std::string text = Written(p);
        EXPECT_EQ(text, std::string("BoxX\t1000\tBoxY\t1000\tBoxZ\t1000\n") + c.second);
        Voronoi3DParameters back;
        EXPECT_EQ(Read3D(back, text + "BEGIN_CONTROLS"), "BEGIN_CONTROLS");
        // The text carries no enabled flag, so reading a record has to switch it on. Otherwise the
        // Write below would return an empty string.
        EXPECT_TRUE(back.Enabled);
        EXPECT_EQ(back.SpacingMode, c.mode);
        EXPECT_EQ(Written(back), text);
    }
    // An unknown spacing word, or none, is mode -1: the box is kept and written alone, which
    // reads back the same way; the words after an unknown word are left out up to the next
    // block, whose keyword is left for the block reader.
    for (const char* text : {"BoxX 1 BoxY 2 BoxZ 3 Spiral\nBEGIN_X", "BoxX 1 BoxY 2 BoxZ 3\nBEGIN_X",
                             "BoxX 1 BoxY 2 BoxZ 3 Spiral numPointsPerDir 19\nBEGIN_X"}) {
        SCOPED_TRACE(text);
        Voronoi3DParameters unknown;
        EXPECT_EQ(Read3D(unknown, text), "BEGIN_X");
        EXPECT_EQ(unknown.SpacingMode, -1);
        EXPECT_EQ(Written(unknown), "BoxX\t1\tBoxY\t2\tBoxZ\t3\n");
        Voronoi3DParameters back;
        EXPECT_EQ(Read3D(back, Written(unknown) + "BEGIN_CONTROLS"), "BEGIN_CONTROLS");
        EXPECT_EQ(Written(back), Written(unknown));
    }
}
