#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;
using namespace cell2dtest;

namespace {

std::string Written(Cell2D& cell)
{
    std::ostringstream out;
    out.precision(15);
    cell.Write(out);
    return out.str();
}

// Reads one record (the text after the id and the type word) into a fresh cell of `model`;
// `word` receives the word after the record and `error` the input's message.
bool ReadRecord(CMekonData& model, int id, const std::string& rest, std::string& word, std::string& error)
{
    model.AddElement(4, id);
    ModelFileInput in;
    in.OpenText(std::to_string(id) + "\tCell2D\t" + rest, "cells.txt");
    in.NextWord(word);
    in.NextWord(word);
    const bool ok = model.m_Elements.at(id)->Read(in, id, word);
    error = in.Error();
    return ok;
}

}  // namespace

// A cell of 45 edges is written 20 ids to a line, "  CONT" and three tabs before ids 21 and
// 41, and reads back to the same ids; the whole model saves back to the same bytes.
TEST(Cell2DRecord, FortyFiveEdgesWithContinuationLinesReadBackIdentical)
{
    TempDir dir;
    const std::string a = LoadAndSave(DataFile("cell2d/long_cell.txt"), dir / "a.txt");
    const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);

    std::string edges = "\n\tEdges";
    for (int id = 1; id <= 45; ++id) {
        if (id == 21 || id == 41) edges += "  CONT\n\t\t\t";
        edges += "\t" + std::to_string(id);
    }
    // The area written is the one computed from the nodes: the 20 x 3 rectangle.
    const std::string first = "1\tCell2D\tVICell\tCellControl\t(10,20,30)\tNormal\t1\t0\tInitialArea\t60\tArea\t60"
                              "\tAge\t2.5" + edges + "\n";
    EXPECT_NE(a.find(first), std::string::npos) << a;

    CMekonData model((dir / "a.txt").string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::vector<int> expected(45);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(CellOf(model, 1).m_Edges, expected);
    EXPECT_EQ(CellOf(model, 2).m_Edges, (std::vector<int>{46, 47, 21}));
}

// Every optional keyword in its place reads into its field, and is written back in the
// writer's form: "LamellipodSource" without a value becomes "LamellipodSource2 1"; the number
// after the thickness never becomes the growth rate; a record without Clone takes the id.
TEST(Cell2DRecord, OptionalKeywordsReadAndWriteBack)
{
    CMekonData model(DataFile("cell2d/long_cell.txt"));
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    Cell2D& c = CellOf(model, 2);
    EXPECT_EQ(c.m_CellType, "Wound");
    EXPECT_EQ(c.m_Thickness, 0.5);
    EXPECT_EQ(c.m_GrowthRate, 0.0);
    EXPECT_EQ(c.m_InitialArea, 1.0);
    EXPECT_EQ(c.m_SuperID, 9);
    EXPECT_EQ(c.m_Clone, 2);
    EXPECT_EQ(c.m_LamellipodSource, 1);
    EXPECT_EQ(c.m_SpecialActionValue, 0.4);
    EXPECT_EQ(c.m_ViscosityAdjustFactor, 2.0);
    EXPECT_EQ(c.m_Description, "tip");
    EXPECT_EQ(c.m_NucleusColors[0], 3);
    EXPECT_EQ(c.m_NucleusColors[1], 4);
    EXPECT_EQ(c.m_Nucleus, 12);
    EXPECT_EQ(c.m_Special1, 1.5);
    EXPECT_EQ(c.m_Special2, 0.0);
    EXPECT_EQ(c.m_Special3, -2.0);
    EXPECT_EQ(c.m_Centroid0, Vector2(20.5, 0.25));
    EXPECT_EQ(c.m_MaterialType, 3);
    EXPECT_EQ(Written(c), "2\tCell2D\tVICell\tCellControl\t(0,0,0)\tWound\t0.5\t0\tInitialArea\t1\tArea\t1\tAge\t0"
                          "\tSuperID 9\tLamellipodSource2 1 SpecialActionValue 0.4\tViscosityAdjustFactor\t2"
                          "\tDescription tip\tNucleusColors 3 4 Nucleus 12\tSpecial1 1.5\tSpecial3 -2"
                          "\tCentroid0 20.5 0.25\n\tEdges\t46\t47\t21\n");
}

// Values that mean "none" write no item; Clone is written only while the model's mitosis
// rate is above 0; the growth rate written is the one the cell has.
TEST(Cell2DRecord, DefaultsWriteNoOptionalItems)
{
    struct Case {
        double mitosisRate;
        double growthRate;
        const char* expected;
    };
    const Case cases[] = {
        {-1.0, 0.0, "7\tCell2D\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\n\tEdges\n"},
        {0.5, 0.0,
         "7\tCell2D\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\tClone 7\n\tEdges\n"},
        {0.0, 0.125, "7\tCell2D\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0.125\tInitialArea\t0\tArea\t0\tAge\t0\n\tEdges\n"},
    };
    for (const Case& k : cases) {
        CMekonData model;
        PrepareModel(model);
        model.m_Controls.m_Mitosis[0].m_Rate = k.mitosisRate;
        Cell2D& c = AddCell(model, 7, {});
        c.m_Clone = 7;
        c.m_GrowthRate = k.growthRate;
        EXPECT_EQ(Written(c), k.expected) << k.mitosisRate;
    }
}

// Keyword order is fixed: a keyword out of order stops the reading with the file, the line
// and the word; a bad edge id names the cell and the word; a record without an Edges line
// hands the next element's id back to the block reader.
TEST(Cell2DRecord, BadRecordsAreReportedWithFileAndLine)
{
    struct Case {
        const char* rest;
        const char* word;      // handed back to the block reader; nullptr: the read fails
        const char* message;   // part of the error
    };
    const Case cases[] = {
        {"VI CC (0,0,0) Normal 1 0 InitialArea 1 SuperID 9 Area 1 Age 0\n\tEdges\t1\n", nullptr,
         "cells.txt: line 1: Cell2D 5: unexpected word 'Area'"},
        {"VI CC (0,0,0) Normal 1 0 InitialArea 1 Area 1 Age 0\n\tEdges\t1\t2  CONT\n\t\t\t3 4x\n", nullptr,
         "cells.txt: line 3: expected an edge id of Cell2D 5, found '4x'"},
        {"VI CC (0,0,0) Normal 1 Area 2\n", nullptr, "cells.txt: line 1: expected the growth rate of a Cell2D"},
        // Without "CONT" the next line is not part of the record.
        {"VI CC (0,0,0) Normal 1 0 InitialArea 1 Area 1 Age 0\n\tEdges\t1\t2\n\t\tx\n", "x", ""},
        // Without an Edges line the next element's id goes back to the block reader.
        {"VI CC (0,0,0) Normal 1 0 InitialArea 1 Area 1 Age 0\n8\tCell2D\n", "8", ""},
    };
    for (const Case& k : cases) {
        CMekonData model;
        PrepareModel(model);
        std::string word, error;
        const bool ok = ReadRecord(model, 5, k.rest, word, error);
        EXPECT_EQ(ok, k.word != nullptr) << k.rest << "\n" << error;
        if (k.word) {
            EXPECT_EQ(word, k.word) << k.rest;
        }
        EXPECT_NE(error.find(k.message), std::string::npos) << k.rest << "\n" << error;
    }
}

// A continuation line may also carry ids after "CONT"; blanks and tabs both separate.
TEST(Cell2DRecord, EdgeLinesSplitAtWhiteSpace)
{
    CMekonData model;
    PrepareModel(model);
    std::string word, error;
    ASSERT_TRUE(ReadRecord(model, 5,
                           "VI CC (1;2;3] Normal 1 0 Area 2\n\tEdges 4\t5  CONT 6\n   7 8\r\nNEXT\n",
                           word, error))
        << error;
    const Cell2D& c = CellOf(model, 5);
    EXPECT_EQ(c.m_Edges, (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(c.m_Color[2], 3) << "any character separates the colour";
    EXPECT_EQ(c.m_Area, 2.0);
    EXPECT_EQ(word, "NEXT");
}

// A stored value (0 included) is returned without a draw; a negative one leads to a single
// draw around the model's value, clamped to [0.1, 0.9], kept and logged once.
TEST(Cell2DRecord, SpecialActionValueIsDrawnOnce)
{
    struct Case {
        double stored;
        double modelValue;
        double expected;   // -1: the draw itself
        int messages;
    };
    const Case cases[] = {{0.0, 0.5, 0.0, 0}, {0.3, 0.5, 0.3, 0}, {-1.0, 5.0, 0.9, 1}, {-1.0, -5.0, 0.1, 1},
                          {-1.0, 0.5, -1.0, 1}};
    for (const Case& k : cases) {
        CMekonData model;
        PrepareModel(model);
        model.m_Controls.m_SpecialActionValue = k.modelValue;
        Cell2D& c = AddCell(model, 3, {});
        c.m_SpecialActionValue = k.stored;
        LogCapture log;
        korvo::CrtSrand(7);
        const double first = c.GetSpecialActionValue(0.1);
        const int next = korvo::CrtRand();
        EXPECT_EQ(c.GetSpecialActionValue(0.1), first);
        if (k.expected >= 0) {
            EXPECT_EQ(first, k.expected);
        } else {
            EXPECT_TRUE(first > 0.1 && first < 0.9 && first != 0.5) << first;
        }
        EXPECT_EQ(log.Count("special Action = "), k.messages);
        if (k.messages) {
            EXPECT_EQ(log.Captured(), korvo::Format("special Action = %f, cell 3\n", first));
        }
        korvo::CrtSrand(7);
        const int undrawn = korvo::CrtRand();
        EXPECT_EQ(next == undrawn, k.messages == 0) << "a stored value draws nothing";
    }
}

TEST(Cell2DRecord, WoundAndPressure)
{
    CMekonData model;
    PrepareModel(model);
    Cell2D& c = AddCell(model, 12, {});
    const std::pair<const char*, bool> types[] = {{"Wound", true}, {"wound", true}, {"WOUND", false}, {"Wound1", false},
                                                  {"Normal", false}};
    for (const auto& [type, wound] : types) {
        c.m_CellType = type;
        EXPECT_EQ(c.IsWound(), wound) << type;
    }
    // The pressure is the negated multiplier of the cell's own area constraint (kind 7, its
    // id), 0 while the register holds none for it.
    EXPECT_EQ(c.GetPressure(), 0.0);
    OutputVariables& out = *model.m_pOutputVariables;
    out.m_RegisterNames = {"Volume1", "Length3-4", "Volume12"};
    out.m_RegisterIDs = {1, 0, 12};
    out.m_RegisterKinds = {7, 9, 7};
    model.m_Multipliers = {0.5, 0.25, -1.5};
    EXPECT_EQ(c.GetPressure(), 1.5);
}

// The three polygon-cell records share their opening fields and, for Cell2D and Cell2DXYZ,
// their end; each message still names the record's own type.
TEST(Cell2DRecord, SharedFieldsNameTheirOwnTypeInMessages)
{
    struct Case {
        int typeCode;
        const char* typeWord;
        const char* rest;
        const char* message;
    };
    const Case cases[] = {
        {4, "Cell2D", "VI CC (0,0,x) Normal 1 0\n", "expected the blue component of a Cell2D colour"},
        {17, "Cell2DXYZ", "VI CC (0,0,0) Normal x\n", "expected the thickness of a Cell2DXYZ"},
        {17, "Cell2DXYZ", "VI CC (0,0,0) Normal 1 0 Area 1 Bogus\n",
         "Cell2DXYZ 5: unexpected word 'Bogus' (the keywords of a Cell2DXYZ record"},
        {17, "Cell2DXYZ", "VI CC (0,0,0) Normal 1 0 Area 1\n\tEdges\t1 z\n",
         "expected an edge id of Cell2DXYZ 5, found 'z'"},
        {15, "CellPE2D", "VI CC (0,x,0) Normal 1 0\n", "expected the green component of a CellPE2D colour"},
        {15, "CellPE2D", "VI CC (0,0,0) Normal 1\n", "expected the growth rate of a CellPE2D"},
    };
    for (const Case& k : cases) {
        CMekonData model;
        PrepareModel(model);
        model.AddElement(k.typeCode, 5);
        ModelFileInput in;
        in.OpenText(std::string("5\t") + k.typeWord + "\t" + k.rest, "cells.txt");
        std::string word;
        in.NextWord(word);
        in.NextWord(word);
        EXPECT_FALSE(model.m_Elements.at(5)->Read(in, 5, word)) << k.rest;
        EXPECT_NE(in.Error().find(k.message), std::string::npos) << k.rest << "\n" << in.Error();
    }
}
