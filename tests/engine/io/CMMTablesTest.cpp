#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/io/CMMTables.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// The edge tonus and cell area tables of the CMM input: their layout, their one file-name
// rule, their writing through a temporary file, and reading them back into the model.

namespace {

namespace fs = std::filesystem;
using namespace cell2dtest;
using enginetest::LogCapture;
using enginetest::ReadAll;
using enginetest::TempDir;
using enginetest::WriteAll;

// Two unit squares (cells 1 and 2, edges 1 to 7) in a model file named `name` in the folder.
void BuildSquares(CMekonData& model, const fs::path& file)
{
    model.m_FileName = file.string();
    BuildTwoSquares(model);
    EdgeOf(model, 1).m_Desc = 10000003;
    EdgeOf(model, 3).m_Desc = 10000002;
    CellOf(model, 1).m_Description = "Left";
    CellOf(model, 2).m_Description = "Right, second";
}

TEST(CMMTables, TonusTableListsEveryEdgeWithItsSourceValues)
{
    TempDir dir;
    CMekonData model;
    BuildSquares(model, dir / "tissue.txt");
    const CMMSeries series = {{0.0, {{11, 1.5}, {12, 2.0}}}, {10.0, {{11, 2.5}}}, {20.0, {{11, 3.25}, {12, 4.0}}}};
    // Edges 1 and 2 have sources 11 and 12 (12 has no value at time 10); edge 3 a source without
    // values; the others no source at all.
    const CMMIdMap ids = {{1, 11}, {2, 12}, {3, 99}};
    ASSERT_EQ(WriteCMMTonusFile(model, series, ids), 1);
    EXPECT_EQ(ReadAll(dir / "tissue_CMMTonus.csv"), "EdgeID,Description,0,10,20\n"
                                                    "1,Apical,1.5,2.5,3.25\n"
                                                    "2,Radial,2,0,4\n"
                                                    "3,Basal,0,0,0\n"
                                                    "4,Radial, , , \n"
                                                    "5,Radial, , , \n"
                                                    "6,Radial, , , \n"
                                                    "7,Radial, , , \n");
}

TEST(CMMTables, AreaTableScalesTheCellsOwnAreaByItsSourcesChange)
{
    TempDir dir;
    CMekonData model;
    BuildSquares(model, dir / "tissue.txt");
    // Cell 1 (area 1) follows source 5: 4 -> 6 -> 2 is a change of x1.5 and x0.5. Cell 2 has a
    // source whose first area is 0: no values, and a warning.
    const CMMSeries series = {{0.0, {{5, 4.0}, {6, 0.0}}}, {10.0, {{5, 6.0}, {6, 3.0}}}, {20.0, {{5, 2.0}}}};
    LogCapture log;
    ASSERT_EQ(WriteCMMAreaFile(model, series, {{1, 5}, {2, 6}}), 1);
    EXPECT_EQ(ReadAll(dir / "tissue_CMMArea.csv"), "CellID,Description,0,10,20\n"
                                                   "1,Left,1,1.5,0.5\n"
                                                   "2,Right  second, , , \n");
    EXPECT_NE(log.Captured().find("WARNING cell 2: its source cell 6 has no area"), std::string::npos)
        << log.Captured();
}

// Writers and readers share one name: the model's file name up to its first '.', in its folder.
TEST(CMMTables, WrittenTablesReadBackUnderTheSameName)
{
    TempDir dir;
    CMekonData model;
    BuildSquares(model, dir / "scar.old.txt");
    EXPECT_EQ(CMMTonusFileName(model), (dir / "scar_CMMTonus.csv").string());
    EXPECT_EQ(CMMAreaFileName(model), (dir / "scar_CMMArea.csv").string());
    const CMMSeries tonus = {{0.0, {{1, 0.5}, {2, 7.0}}}, {10.0, {{1, 1.5}, {2, 8.0}}}};
    const CMMSeries area = {{0.0, {{1, 2.0}}}, {10.0, {{1, 3.0}}}};
    ASSERT_EQ(WriteCMMTonusFile(model, tonus, {{1, 1}, {2, 2}}), 1);
    ASSERT_EQ(WriteCMMAreaFile(model, area, {{1, 1}}), 1);

    CMekonData reader(model.m_FileName);
    ASSERT_EQ(ReadCMMTonusFile(reader), 1);
    ASSERT_EQ(ReadCMMAreaFile(reader), 1);
    const CMMSeries expectTonus = {{0.0, {{1, 0.5}, {2, 7.0}}}, {10.0, {{1, 1.5}, {2, 8.0}}}};
    EXPECT_EQ(reader.m_CMMTonus, expectTonus) << "edges without a source enter nothing: their tonus is 0";
    const CMMSeries expectArea = {{0.0, {{1, 1.0}}}, {10.0, {{1, 1.5}}}};
    EXPECT_EQ(reader.m_CMMArea, expectArea) << "cell 2 has no source: it keeps its own area";
}

TEST(CMMTables, ReadingMatchesColumnsToTimesAndReportsBadRows)
{
    TempDir dir;
    CMekonData model((dir / "m.txt").string());
    model.m_CMMTonus[5.0][1] = 99.0;   // a value already there is kept
    EXPECT_EQ(ReadCMMTonusFile(model), -1) << "no table yet";
    EXPECT_EQ(model.m_CMMTonus.size(), 1u);
    WriteAll(dir / "m_CMMTonus.csv", "EdgeID,Description,0,5,x\r\n"
                                     "1,Apical,1,2\r\n"
                                     "2,Radial,3,abc,9\n"
                                     "z,Radial,1,1\n"
                                     "\n"
                                     "3,Radial, ,4\n");
    LogCapture log;
    ASSERT_EQ(ReadCMMTonusFile(model), 1);
    const CMMSeries expected = {{0.0, {{1, 1.0}, {2, 3.0}}}, {5.0, {{1, 99.0}, {3, 4.0}}}};
    EXPECT_EQ(model.m_CMMTonus, expected);
    const std::string& text = log.Captured();
    const std::string file = (dir / "m_CMMTonus.csv").string();
    for (const std::string& piece : {file + ", line 1: column 5 of the header, \"x\", is not a time",
                                     file + ", line 2: the row has 4 fields where the header gives 5",
                                     file + ", line 3: the value \"abc\" of id 2 at time 5 is not a number",
                                     file + ", line 4: the id \"z\" is not a whole number"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

// A table that cannot be written is reported, leaves no partial or temporary file and keeps
// the table that was there.
TEST(CMMTables, UnwritableTableIsReportedAndLeavesTheOldFile)
{
    TempDir dir;
    CMekonData model;
    BuildSquares(model, dir / "t.txt");
    // A folder in place of the table: the rename over it fails.
    fs::create_directory(dir / "t_CMMArea.csv");
    LogCapture log;
    EXPECT_EQ(WriteCMMAreaFile(model, {{0.0, {{1, 1.0}}}}, {{1, 1}}), 0);
    EXPECT_NE(log.Captured().find("ERROR " + (dir / "t_CMMArea.csv").string()), std::string::npos) << log.Captured();
    EXPECT_TRUE(fs::is_directory(dir / "t_CMMArea.csv"));
    // A missing folder: nothing can be created.
    model.m_FileName = (dir / "missing" / "t.txt").string();
    EXPECT_EQ(WriteCMMTonusFile(model, {{0.0, {}}}, {}), 0);
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "t_CMMArea.csv") << "no temporary file is left";
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
