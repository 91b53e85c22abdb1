/*
 * Checks how a model's output items are looked up, reported, saved and measured. The tests build
 * small models, often the two unit squares, and set register entries, multipliers or node
 * positions by hand, so the expected numbers can be worked out on paper. BuildRegisteredSquares
 * supplies constraints and SetOutputList the items; WriteOutputVariables, SaveModel or
 * OutputTimeStep then produce text that Lines and AfterProcessorTime cut up for comparison.
 * Reporting changes state as well: it moves the neighbour change counters into their totals and
 * resets them, so the order of reporting calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Patch.h"
#include "engine/elements/Tri.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "platform/imaging/Parallel.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

//  4 ---- 3 ---- 6
//  |  c1  |  c2  |      two unit squares; cell 1 holds an area constraint (multiplier -2.5)
//  1 ---- 2 ---- 5      and a condition "left" holds node 1 in x (multiplier -0.75)
void BuildRegisteredSquares(CMekonData& m)
{
    cell2dtest::BuildTwoSquares(m);
    OutputVariables& out = *m.m_pOutputVariables;
    // Entry i of the three register vectors and of m_Multipliers belongs to one constraint, so all
    // four must keep the same length and order. Both entries carry id 1, so a lookup by id has to
    // check the kind too. Pressures and forces are reported with the sign turned: -2.5 is read
    // back as pressure 2.5.
    out.m_RegisterNames = {"Volume1", "left"};
    out.m_RegisterIDs = {1, 1};
    out.m_RegisterKinds = {7, 0};
    m.m_Multipliers = {-2.5, -0.75};
    m.m_Controls.m_ActiveTime = 2.5;
}

// Replaces the whole list. Types and arguments are parallel vectors, so each item adds to both,
// with an empty argument where it takes none. An unknown word ends only this helper, because
// ASSERT returns from the function it stands in; the calling test goes on with a shorter list.
void SetOutputList(CMekonData& m, const std::vector<std::pair<std::string, std::string>>& items)
{
    m.m_Controls.m_OutputTypes.clear();
    m.m_Controls.m_OutputArguments.clear();
    for (const auto& [word, arg] : items) {
        const OutputVariables::Item* item = OutputVariables::FindItem(word);
        ASSERT_NE(item, nullptr) << word;
        m.m_Controls.m_OutputTypes.push_back(item->code);
        m.m_Controls.m_OutputArguments.push_back(arg);
    }
}

// A final line break adds no empty last line, so the size of the result is the number of written
// lines, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text after the "CPU_Time_S" line, whose value depends on the machine.
std::string AfterProcessorTime(const std::string& section)
{
    const std::size_t at = section.find("CPU_Time_S\t");
    // The missing label is reported through the returned text: the caller's comparison then fails
    // and prints the section that lacked it.
    if (at == std::string::npos) return "missing CPU_Time_S line in:\n" + section;
    return section.substr(section.find('\n', at) + 1);
}

// Pressure 12 and ForceX pin have no register entry in BuildRegisteredSquares, so the list covers
// the undefined case beside the normal one. Some items fill several columns: NumNeighbourChange
// and CellShape take four each, AvgPressure and NodePos two.
const std::vector<std::pair<std::string, std::string>> kSquaresList = {
    {"Pressure", "1"}, {"Pressure", "12"}, {"ForceX", "pin"}, {"ForceX", "left"}, {"AvgPressure", ""},
    {"NumNeighbourChange", ""}, {"PatchX", ""}, {"PatchY", ""}, {"NumCells", ""}, {"MFLength", ""},
    {"NodePos", "3"}, {"Area", "1"}, {"NodeNodeDistance", "1-3"}, {"CellShape", ""}};

}  // namespace

TEST(OutputVariables, FindVariableIndexByKindNameAndId)
{
    CMekonData m;
    BuildRegisteredSquares(m);
    OutputVariables& out = *m.m_pOutputVariables;
    // A third entry at index 2 shares kind 7 with entry 0, so the id has to decide between them:
    // "1" finds index 0, "12" finds index 2 and "5" finds none.
    out.m_RegisterNames.push_back("top");
    out.m_RegisterIDs.push_back(12);
    out.m_RegisterKinds.push_back(7);
    struct Case { int code; const char* name; int index; };
    const Case cases[] = {
        {7, "1", 0},       // kind 7 by id, whatever the entry's name
        {7, " +12", 2},    // leading blanks and a sign
        {7, "5", -1},
        {0, "left", 1},
        {0, "Left", -1},   // names compare case-sensitively
        {25, "left", 1},   // StressX looks for the x-axis entry
        {26, "left", -1},
        {1, "left", -1},
        {22, "nothing", 0},   // items without a register entry
        {9, "left", -1},
    };
    // The index 0 expected for code 22 is also a valid register index, so for items without a
    // register entry it doesn't mean that entry 0 belongs to them. A failed lookup gives -1.
    for (const Case& c : cases) EXPECT_EQ(out.FindVariableIndex(c.code, c.name), c.index) << c.code << " " << c.name;
}

TEST(OutputVariables, HeaderSectionAndRowAgreeItemByItem)
{
    CMekonData m;
    BuildRegisteredSquares(m);
    SetOutputList(m, kSquaresList);
    OutputVariables& out = *m.m_pOutputVariables;
    // Three different values, so that a mix-up of the counters would show in the section: 3 goes
    // to the interval count and its total, 1 to the unique total and 2 to the triplet total.
    out.NumNeighbourChange = 3;
    out.NumUniqueNeighbourChange = 1;
    out.NumTripletNeighbourChange = 2;

    std::ostringstream header;
    out.WriteHistoryHeader(header);
    // The labels of the two items without a register entry start with a slash. A tab follows each
    // label, the last one too, and the 14 items make 22 labels after the time and processor time.
    EXPECT_EQ(header.str(),
              "Time\tCPU_Time_S\tPressure_1\t/Pressure_12\t/ConstraintForceX_pin\tConstraintForceX_left\t"
              "AvgPressure\tRMSPressure\tNumNeighbourChange\tTotalNeighbourChange\tTotalUniqueNeighbourChange\t"
              "TotalTripletNeighbourChange\tPatchWidth\tPatchHeight\tNumber_Cells\tMFLength\tNodeX_3\tNodeY_3\t"
              "Area1\tDistance_1-3\tKappa_Average\tAlpha_Average\tKappa_Composite\tAlpha_Composite\t\n");

    std::ostringstream section;
    // The second argument asks for the section on the given stream, the third for a row in the
    // history table. With the row off, this test needs no file name.
    out.WriteOutputVariables(&section, true, false);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The processor time that follows differs from run to run and is cut off before the
    // exact comparison.
    EXPECT_EQ(section.str().rfind("Time\t2.5\nCPU_Time_S\t", 0), 0u) << section.str();
    // Six boundary edges count half their length: 6 x 0.5 + 1 = 4.
    EXPECT_EQ(AfterProcessorTime(section.str()),
              "Pressure_1\t2.5\nPressure_12\tundefined\nConstraintForceX_left\t0.75\nAvgPressure\t2.5\n"
              "RMSPressure\t2.5\nNumNeighbourChange\t3\nTotalNeighbourChange\t3\nTotalUniqueNeighbourChange\t1\n"
              "TotalTripletNeighbourChange\t2\nPatchWidth\t2\nPatchHeight\t1\nNumber_Cells\t2\nMFLength\t4\n"
              "NodeX_3\t1\nNodeY_3\t1\nArea1\t1\nDistance_1-3\t1.41421\nKappa_Average\t1\nAlpha_Average\t0\n"
              "Kappa_Composite\t1\nAlpha_Composite\t0\n\n");

    // The interval counters were reported and reset; the totals keep what was reported.
    EXPECT_EQ(out.NumNeighbourChange, 0);
    EXPECT_EQ(out.NumUniqueNeighbourChange, 0);
    EXPECT_EQ(out.NumTripletNeighbourChange, 0);
    // The total grows by what each report takes from the interval counter: 3 from the first report
    // and 4 from this one make 7. The unique counter was reset and not raised again, so its total
    // stays 1.
    out.NumNeighbourChange = 4;
    std::ostringstream again;
    out.WriteOutputVariables(&again, true, false);
    EXPECT_NE(again.str().find("NumNeighbourChange\t4\nTotalNeighbourChange\t7\nTotalUniqueNeighbourChange\t1\n"),
              std::string::npos)
        << again.str();
}

TEST(OutputVariables, HistoryTableIsNamedAfterTheFileNameAndContinuedByALaterRun)
{
    TempDir dir;
    fs::create_directories(dir / "runs.v2");
    // Dots in both the folder and the file name show that only the last extension is replaced:
    // runs.v2/cells.old.txt gives runs.v2/cells.old.xls.
    const std::string model = (dir / "runs.v2" / "cells.old.txt").string();
    const fs::path table = dir / "runs.v2" / "cells.old.xls";
    std::string header;
    for (int run = 0; run < 2; ++run) {
        // A new model with the same file name plays the later run. It has to find the existing
        // table and add its row without a second header, which leaves three lines after two
        // passes.
        CMekonData m(model);
        BuildRegisteredSquares(m);
        SetOutputList(m, {{"Pressure", "1"}, {"NumCells", ""}, {"ForceX", "pin"}});
        m.m_Controls.m_ActiveTime = run + 1.0;
        std::ostringstream h;
        m.m_pOutputVariables->WriteHistoryHeader(h);
        header = h.str();
        LogCapture log;
        m.m_pOutputVariables->WriteOutputVariables(nullptr, false, true);
        EXPECT_TRUE(m.m_HistoryOpen);
        // The message is expected in both passes, also in the second one, where the table already
        // exists.
        EXPECT_NE(log.Captured().find("New Excel Variables File \n"), std::string::npos);
    }
    ASSERT_TRUE(fs::exists(table));
    const std::vector<std::string> lines = Lines(ReadAll(table));
    ASSERT_EQ(lines.size(), 3u) << ReadAll(table);
    EXPECT_EQ(lines[0] + "\n", header);
    // ForceX pin has no register entry: "undefined" keeps the row under its header.
    for (int run = 0; run < 2; ++run) {
        const std::string& row = lines[static_cast<std::size_t>(run) + 1];
        EXPECT_EQ(row.rfind(std::to_string(run + 1) + "\t", 0), 0u) << row;
        // The inner find gives the first tab and the outer one the second, so the comparison
        // starts after the time and the machine-dependent processor time. What remains is pressure
        // 2.5, two cells and the undefined force.
        EXPECT_EQ(row.substr(row.find('\t', row.find('\t') + 1) + 1), "2.5\t2\tundefined\t") << row;
    }
}

TEST(OutputVariables, EmptyListRowHoldsTimeAndProcessorTime)
{
    TempDir dir;
    CMekonData m((dir / "plain.txt").string());
    m.m_Controls.m_ActiveTime = 0.125;
    m.m_pOutputVariables->WriteOutputVariables(nullptr, false, true);
    const std::vector<std::string> lines = Lines(ReadAll(dir / "plain.xls"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Time\tCPU_Time_S\t");
    const std::string& row = lines[1];
    ASSERT_EQ(row.rfind("0.125\t", 0), 0u) << row;
    ASSERT_EQ(row.back(), '\t');
    // "0.125" and its tab take up positions 0 to 5, so a search from 6 finds the tab that ends the
    // processor time. It must be the last character of the row.
    EXPECT_EQ(row.find('\t', 6), row.size() - 1) << row;   // exactly two fields
}

TEST(OutputVariables, ModelWithoutFileNameWritesNoTableInTheWorkingFolder)
{
    CMekonData m;
    LogCapture log;
    m.m_pOutputVariables->WriteOutputVariables(nullptr, false, true);
    // The flag must stay false after the failed opening. An empty name with the table's extension
    // added would be ".xls" in the working folder, so that file is looked for as well.
    EXPECT_FALSE(m.m_HistoryOpen);
    EXPECT_FALSE(fs::exists(".xls"));
    EXPECT_NE(log.Captured().find("Cannot Create or Open file"), std::string::npos);
}

// A plain save writes the section like a snapshot does, and adds a row to the model's step
// history while its output-variables flag is set; the section is skipped when the file is read.
TEST(OutputVariables, PlainSaveAndSnapshotBothCarryTheSectionAndAddARow)
{
    TempDir dir;
    {
        // Two nodes and one truss, ActiveTime 0, an empty output list.
        CMekonData m((dir / "bar.txt").string());
        m.m_Dimension = 1;
        m.AddNodeXYZ(1, 0, 0, 0);
        m.AddNodeXYZ(2, 10, 0, 0);
        ASSERT_EQ(m.AddElement(0, 1), 1);
        m.m_Elements.at(1)->m_NodeIDs = {1, 2};
        ASSERT_EQ(m.SaveModel((dir / "bar-saved.txt").string()), 3);
        const std::string saved = ReadAll(dir / "bar-saved.txt");
        const std::size_t at = saved.find("\nBEGIN_OUTPUT_VARIABLES\nTime\t0\nCPU_Time_S\t");
        ASSERT_NE(at, std::string::npos) << saved;
        // With an empty output list only the blank line that closes the section is left.
        EXPECT_EQ(AfterProcessorTime(saved.substr(at)), "\n") << "nothing after the processor time but the end";
        // The table takes its name from the model's own file name, not from the name it is saved
        // under: saving bar.txt as bar-saved.txt adds the row to bar.xls.
        const std::vector<std::string> rows = Lines(ReadAll(dir / "bar.xls"));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], "Time\tCPU_Time_S\t");
        EXPECT_EQ(rows[1].rfind("0\t", 0), 0u) << rows[1];
        EXPECT_EQ(std::count(rows[1].begin(), rows[1].end(), '\t'), 2) << rows[1];

        // Without the flag the section is still written, and no row is added.
        m.m_HistoryRow = false;
        ASSERT_EQ(m.SaveModel((dir / "bar-saved.txt").string()), 3);
        EXPECT_NE(ReadAll(dir / "bar-saved.txt").find("\nBEGIN_OUTPUT_VARIABLES\nTime\t0\nCPU_Time_S\t"),
                  std::string::npos);
        // Still the header and the first row: the second save wrote its section but left the table
        // alone.
        EXPECT_EQ(Lines(ReadAll(dir / "bar.xls")).size(), 2u);
    }

    CMekonData m((dir / "run.model").string());
    BuildRegisteredSquares(m);   // ActiveTime 2.5, two cells
    SetOutputList(m, {{"NumNeighbourChange", ""}, {"NumCells", ""}});
    // Set before the save, because the save is the first report and uses the counter up. The
    // snapshot after it then shows 0 for the interval and 5 for the total.
    m.m_pOutputVariables->NumNeighbourChange = 5;
    ASSERT_EQ(m.SaveModel((dir / "saved.txt").string()), 3);
    const std::string saved = ReadAll(dir / "saved.txt");
    const std::size_t at = saved.find("\nBEGIN_OUTPUT_VARIABLES\nTime\t2.5\nCPU_Time_S\t");
    ASSERT_NE(at, std::string::npos) << saved;
    EXPECT_EQ(AfterProcessorTime(saved.substr(at)),
              "NumNeighbourChange\t5\nTotalNeighbourChange\t5\nTotalUniqueNeighbourChange\t0\n"
              "TotalTripletNeighbourChange\t0\nNumber_Cells\t2\n\n");
    EXPECT_EQ(m.m_pOutputVariables->NumNeighbourChange, 0) << "reported once, then counted afresh";

    ASSERT_EQ(m.OutputTimeStep(), 3);
    // The snapshot's name holds the active time, here 2.5 written with six digits before the point
    // and four after it, in place of the model's extension.
    const std::string snapshot = ReadAll(dir / "run.000002.5000.txt");
    const std::size_t sat = snapshot.find("\nBEGIN_OUTPUT_VARIABLES\nTime\t2.5\nCPU_Time_S\t");
    ASSERT_NE(sat, std::string::npos) << snapshot;
    EXPECT_EQ(AfterProcessorTime(snapshot.substr(sat)),
              "NumNeighbourChange\t0\nTotalNeighbourChange\t5\nTotalUniqueNeighbourChange\t0\n"
              "TotalTripletNeighbourChange\t0\nNumber_Cells\t2\n\n");
    const std::vector<std::string> rows = Lines(ReadAll(dir / "run.xls"));
    ASSERT_EQ(rows.size(), 3u) << "the header, the save's row and the snapshot's row";
    // The columns are the interval count, its total, the unique and triplet totals and the number
    // of cells. This row and the next differ only in the interval count, 5 and then 0.
    EXPECT_EQ(rows[1].substr(rows[1].find('\t', rows[1].find('\t') + 1) + 1), "5\t5\t0\t0\t2\t");
    EXPECT_EQ(rows[2].substr(rows[2].find('\t', rows[2].find('\t') + 1) + 1), "0\t5\t0\t0\t2\t");

    // The snapshot reads back (the section is skipped) and saves the same records.
    CMekonData reread((dir / "run.000002.5000.txt").string());
    ASSERT_EQ(reread.LoadModel(false), 3) << reread.LastError();
    // Turned off so that saving the reread model adds no row to a table of its own.
    reread.m_HistoryRow = false;
    ASSERT_EQ(reread.SaveModel((dir / "resaved.txt").string()), 3);
    const std::string resaved = ReadAll(dir / "resaved.txt");
    const std::string head = "\nBEGIN_OUTPUT_VARIABLES\n";
    // Only the text before the section is compared. The section itself holds the processor time
    // and the counters, which differ between the two saves.
    EXPECT_EQ(resaved.substr(0, resaved.find(head)), saved.substr(0, saved.find(head)));
}

TEST(OutputVariables, OutputListRoundTripsThroughTheModelFile)
{
    TempDir dir;
    CMekonData m;
    BuildRegisteredSquares(m);
    // The items stand in no sorted order and many carry arguments. The vectors are compared whole
    // after loading, so a changed order, a lost argument or a dropped item fails the test.
    SetOutputList(m, {{"ForceX", "left"}, {"ForceY", "left"}, {"Pressure", "1"}, {"Pressure_All", ""},
                      {"Proportional", "p"}, {"AvgPressure", ""}, {"AvgPressureByType", ""},
                      {"NumNeighbourChange", ""}, {"NumPseudopods", ""}, {"CellShape", ""}, {"CellInfo", "2"},
                      {"AvgPatchShape", ""}, {"EdgeLength", "e"}, {"StressX", "left"}, {"PatchY", ""},
                      {"PatchX", ""}, {"AvgStiffness", ""}, {"ElemSpecial1", ""}, {"NumCells", ""},
                      {"MFLength", ""}, {"MitosisLength", ""}, {"MFStress", ""}, {"PeriodicBoxSize", ""},
                      {"AccEulerStats", ""}, {"RedDCLStats", ""}, {"NodePos", "3"}, {"CellPos", "1"},
                      {"MeshCentroid", ""}, {"TensionTable", ""}, {"Area", "1"}, {"NodeNodeDistance", "1-3"},
                      {"Energy", ""}});
    ASSERT_EQ(m.SaveModel((dir / "a.txt").string()), 3);
    CMekonData reread((dir / "a.txt").string());
    ASSERT_EQ(reread.LoadModel(false), 3) << reread.LastError();
    EXPECT_EQ(reread.m_Controls.m_OutputTypes, m.m_Controls.m_OutputTypes);
    EXPECT_EQ(reread.m_Controls.m_OutputArguments, m.m_Controls.m_OutputArguments);
    // Saving the reread model again checks the writer against what the reader stored, not only
    // against the list set by hand.
    ASSERT_EQ(reread.SaveModel((dir / "b.txt").string()), 3);
    EXPECT_EQ(SavedRecords(ReadAll(dir / "b.txt")), SavedRecords(ReadAll(dir / "a.txt")));
}

// In space the periodic box comes from the offsets of every node that is the lowest of its
// images to its first three images: per axis the first non-zero offset, or -1 when a later
// offset above 0.1 differs from it by more than 0.1. Such a model's run is not refused.
TEST(OutputVariables, PeriodicBoxInSpaceFromTheOffsetsOfTheLowestImages)
{
    // The expected x, y and z are box sizes. In the third case node 1 gives offsets (30,0,0) and
    // (30,10,10) and node 2 gives (30,0,0), so the box is 30, 10, 10. In the fourth, node 3 to
    // node 24 is (15,-5,0): 15 conflicts with 30 and makes x -1, while y becomes 5, the size
    // without its sign.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::vector<int>>> images;
        double x, y, z;
    };
    // Cube-row nodes: 1 (0,0,0), 2 (0,0,10), 3 (0,10,0), 13 (30,0,0), 14 (30,0,10), 16 (30,10,10),
    // 24 (15,5,0).
    const Case cases[] = {
        {"none", {}, 0.0, 0.0, 0.0},
        {"one image", {{1, {13}}}, 30.0, 0.0, 0.0},
        {"consistent images", {{1, {13, 16}}, {2, {14}}}, 30.0, 10.0, 10.0},
        {"an x offset of 15 beside 30", {{1, {13}}, {3, {24}}}, -1.0, 5.0, 0.0},
        {"not the lowest of its images", {{13, {1}}}, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData m(DataFile("foam/cube-row.txt"));
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        // The images replace those of the loaded node, and only in the one direction given. In the
        // last case node 13 names node 1, which has the lower number, so its offset is passed over
        // and the box stays 0.
        for (const auto& [node, images] : c.images) m.FindNode(node)->m_PeriodicBuddies = images;
        SetOutputList(m, {{"PeriodicBoxSize", ""}});
        EXPECT_EQ(Model(&m).RefusalReason(), "");
        OutputVariables& out = *m.m_pOutputVariables;
        out.UpdatePeriodicBoxSize();
        EXPECT_EQ(std::vector<double>({out.XBoxSize, out.YBoxSize, out.ZBoxSize}), std::vector<double>({c.x, c.y, c.z}));
    }
}

TEST(OutputVariables, ShapeStatisticsAverageCellsAndComposeTheirMoments)
{
    // Cell 2 stretched to a 2 x 1 rectangle: aspect ratios 1 and 2, summed central moments
    // 1/12 + 2/12 about the x axis and 1/12 + 8/12 about the y axis.
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    // Nodes 5 and 6 are the right side of cell 2; moving them from x = 2 to x = 3 leaves cell 1 as
    // it was.
    m.m_Nodes.at(5)->m_Current[0] = 3.0;
    m.m_Nodes.at(6)->m_Current[0] = 3.0;
    OutputVariables& out = *m.m_pOutputVariables;
    out.UpdateShapeStatistics(false);
    // The average is the plain mean of the aspect ratios, (1 + 2) / 2.
    EXPECT_NEAR(out.Kappa_Average, 1.5, 1e-12);
    // The composite comes from the summed moments: 9/12 over 3/12 is 3, and its square root is the
    // ratio. It therefore differs from the average of 1.5.
    EXPECT_NEAR(out.Kappa_Composite, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(out.Alpha_Composite, 0.0, 1e-9);   // the long axis lies along x

    // Only the selected cell.
    m.m_Elements.at(2)->m_Selected = true;
    // The argument limits both figures to selected cells. With cell 2 alone the moments are 8/12
    // and 2/12, and the square root of 4 agrees with the average of 2.
    out.UpdateShapeStatistics(true);
    EXPECT_NEAR(out.Kappa_Average, 2.0, 1e-12);
    EXPECT_NEAR(out.Kappa_Composite, 2.0, 1e-12);
}

TEST(OutputVariables, AveragePressureWithoutCellConstraintsUsesTheSpecialValues)
{
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    m.m_Elements.at(1)->m_Special1 = 1.0;
    m.m_Elements.at(1)->m_Special3 = 2.0;
    m.m_Elements.at(2)->m_Special2 = 3.0;
    OutputVariables& out = *m.m_pOutputVariables;
    // Each cell's special values add up to 3, and the average comes back as -3. The root mean
    // square is expected to be 0 as long as no cell constraint is registered.
    EXPECT_DOUBLE_EQ(out.GetAveragePressure(false), -3.0);
    EXPECT_DOUBLE_EQ(out.GetAveragePressure(true), 0.0);

    out.m_RegisterNames = {"V1", "V2", "x"};
    out.m_RegisterIDs = {1, 2, 4};
    out.m_RegisterKinds = {7, 7, 0};
    // Once kind 7 entries exist, their multipliers count and the special values don't. The
    // pressures are 1 and 3: the mean is 2 and the root mean square is the square root of (1 + 9)
    // / 2. The 100 belongs to a kind 0 entry and must not enter.
    m.m_Multipliers = {-1.0, -3.0, 100.0};
    EXPECT_DOUBLE_EQ(out.GetAveragePressure(false), 2.0);
    EXPECT_DOUBLE_EQ(out.GetAveragePressure(true), std::sqrt(5.0));
}

TEST(OutputVariables, PeriodicBoxFromTheFirstBuddyOffsets)
{
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    OutputVariables& out = *m.m_pOutputVariables;
    out.UpdatePeriodicBoxSize();
    EXPECT_EQ(std::vector<double>({out.XBoxSize, out.YBoxSize, out.ZBoxSize}), std::vector<double>({0.0, 0.0, 0.0}));
    m.m_Nodes.at(1)->m_PeriodicBuddies = {5};   // (0,0) -> (2,0): x size 2
    m.m_Nodes.at(2)->m_PeriodicBuddies = {6};   // (1,0) -> (2,1): |dy| < |dx| is false, |dy| > |dx| false too
    // In the plane a node's image may have the lower number, as here, unlike the rule in space.
    // The offset is (0,-1), and the size is taken without its sign.
    m.m_Nodes.at(4)->m_PeriodicBuddies = {1};   // (0,1) -> (0,0): y size 1
    out.UpdatePeriodicBoxSize();
    EXPECT_EQ(out.XBoxSize, 2.0);
    EXPECT_EQ(out.YBoxSize, 1.0);
}

TEST(OutputVariables, TensionTableReadsTheFirstCellTypeOfControlECCell1)
{
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    SetOutputList(m, {{"TensionTable", ""}});
    std::ostringstream without;
    m.m_pOutputVariables->WriteOutputVariables(&without, true, false);
    // Without the element control both lines are still written, as undefined, so the item keeps
    // its place in the section.
    EXPECT_EQ(AfterProcessorTime(without.str()), "CellTonus11\tundefined\nCellTonus1M\tundefined\n\n");

    ASSERT_EQ(m.AddElementControl(3, "ECCell1"), 1);
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("ECCell1"));
    control.m_CellTypeNames = {"Normal", "Medium"};
    // Two cell types make three pairs. The table reads the first type's own pair, 3, and its pair
    // with Medium, 5; the Medium-Medium value is not reported.
    control.m_EdgeProperties = {3.0, 5.0, 0.0};   // Normal-Normal, Normal-Medium, Medium-Medium
    std::ostringstream with;
    m.m_pOutputVariables->WriteOutputVariables(&with, true, false);
    EXPECT_EQ(AfterProcessorTime(with.str()), "CellTonus11\t3\nCellTonus1M\t5\n\n");
}

TEST(OutputVariables, PatchTrianglesGiveTheirKappaAndTheirMaterialsStress)
{
    CMekonData m;
    m.m_Dimension = 1;
    OutputVariables& out = *m.m_pOutputVariables;
    // Without a patch triangle the stress is -1 but the kappa is 0, so the two getters signal a
    // missing patch differently.
    EXPECT_EQ(out.GetPatchStressX(), -1.0);   // no patch triangle
    EXPECT_EQ(out.GetPatchKappa(3), 0.0);

    ASSERT_EQ(m.AddMaterial(5, "CP1", 0.0, 0.0), 1);
    ASSERT_EQ(m.AddMaterial(2, "EL1", 1.0, 0.3), 1);
    // The cast is unchecked and relies on material type 5 being created as a Patch. The stress is
    // set on the material, which the triangles refer to by name.
    auto& patch = static_cast<Patch&>(*m.m_Materials.at("CP1"));
    patch.m_PatchStress[0] = 0.5;
    patch.m_PatchStress[1] = -0.25;
    patch.m_PatchStress[2] = 0.125;
    // Triangle 3 is elastic and has a large kappa, so counting it by mistake would show: the
    // patches give (1.5 + 2.5) / 2 = 2, all three would give 13 / 3.
    const struct { int id; const char* material; int type; double kappa; } tris[] = {
        {3, "EL1", 2, 9.0}, {4, "CP1", 5, 1.5}, {6, "CP1", 5, 2.5}};
    for (const auto& t : tris) {
        ASSERT_EQ(m.AddElement(1, t.id), 1);
        auto& tri = static_cast<Tri&>(*m.m_Elements.at(t.id));
        tri.m_MaterialName = t.material;
        tri.m_MaterialType = t.type;
        tri.m_Kappa = t.kappa;
        tri.m_Alpha = 10.0 * t.id;
    }
    EXPECT_EQ(out.GetAveragePatchKappa(), 2.0);   // the elastic triangle is no patch
    EXPECT_EQ(out.GetPatchKappa(3), 0.0);
    EXPECT_EQ(out.GetPatchKappa(6), 2.5);
    EXPECT_EQ(out.GetPatchAlpha(4), 40.0);
    EXPECT_EQ(std::vector<double>({out.GetPatchStressX(), out.GetPatchStressY(), out.GetPatchStressT()}),
              std::vector<double>({0.5, -0.25, 0.125}));

    // Every patch item is reported, "PatchShape" with the triangle's density too.
    SetOutputList(m, {{"AvgPatchShape", ""}, {"MFStress", ""}, {"PatchShape", "4"}});
    // An empty text means that the check has no objection to the list.
    EXPECT_EQ(OutputVariables::CheckOutputList(m), "");
}

TEST(OutputVariables, WholeModelMeasuresOfTheTwoSquares)
{
    CMekonData empty;
    // A model without cells gives the fixed radius 20, not a division by zero cells.
    EXPECT_EQ(empty.m_pOutputVariables->GetAverageCellRadius(), 20.0);
    EXPECT_EQ(empty.m_pOutputVariables->GetAverageStiffness(), -1.0);   // nothing assembled yet

    CMekonData m;
    BuildRegisteredSquares(m);
    OutputVariables& out = *m.m_pOutputVariables;
    cell2dtest::CellOf(m, 2).m_CellType = "Border";
    // With false the type name is ignored and both unit squares count; with true only the cell
    // named Border does.
    EXPECT_EQ(out.GetTotalCellArea(false, ""), 2.0);
    EXPECT_EQ(out.GetTotalCellArea(true, "Border"), 1.0);
    EXPECT_NEAR(out.GetAverageCellRadius(), std::sqrt(1.0 / 3.14159265359), 1e-12);
    double count = 0.0, mean = 0.0;
    EXPECT_EQ(out.GetEdgeLengthStats(count, mean), 4.0);   // six outer edges at half weight
    // The count is a sum of weights, not a number of edges: the seven edges give 6 x 0.5 + 1 = 4.
    // The mean divides the weighted length by it.
    EXPECT_EQ(count, 4.0);
    EXPECT_EQ(mean, 1.0);

    cell2dtest::EdgeOf(m, 5).m_Lamellipod = true;
    EXPECT_EQ(out.CountPseudopods(), 1);
    // Every kind of living pseudopod counts: a node-based cell's and a lamellipod between 3D
    // cells as well.
    ASSERT_EQ(m.AddElement(3, 50), 1);
    // A dynamic_cast to a reference throws if the element is of another class, so a wrong type
    // number fails the test here instead of writing to the wrong object.
    dynamic_cast<Cell&>(*m.m_Elements.at(50)).m_Pseudopod = true;
    m.AddEdge(2, 60, 1, 2);
    dynamic_cast<CSEdge3DA&>(*m.m_Edges.at(60)).m_LamellipodActive = true;
    m.AddEdge(2, 61, 1, 2);   // not pulling
    EXPECT_EQ(out.CountPseudopods(), 3);

    // The new entry goes to all three register vectors and to the multipliers, which keeps them
    // aligned at index 2. Its value comes back with its sign unchanged, unlike pressures and
    // forces.
    out.m_RegisterNames.push_back("friction");
    out.m_RegisterIDs.push_back(0);
    out.m_RegisterKinds.push_back(9);
    m.m_Multipliers.push_back(0.375);
    EXPECT_EQ(out.GetConstraintMultiplier("friction"), 0.375);
    EXPECT_EQ(out.GetConstraintMultiplier("left"), 0.0);   // not a kind-9 entry

    EXPECT_EQ(out.GetNodeNodeDistance("2-5"), 1.0);
    // An argument without a second node gives 0, while one that names a node the model doesn't
    // have gives -1.
    EXPECT_EQ(out.GetNodeNodeDistance("4"), 0.0);
    EXPECT_EQ(out.GetNodeNodeDistance("4-99"), -1.0);
}

// The cells' ellipsoid fits run side by side: the averages are, to the last bit, those of
// fitting cell after cell, whatever the number of threads; a cell whose nodes stayed keeps its
// own fit, and the cells whose node moved are fitted again.
TEST(OutputVariables, CellShapeOfCellsFittedSideBySideIsTheirOneByOneShape)
{
    // Cube-row node 8 (10, 10, 10) is a corner of cells 1 and 2, node 14 (30, 0, 10) of cell 3.
    auto load = [](CMekonData& m, bool node8Back) {
        // ASSERT leaves only this lambda, which is allowed because it returns nothing. The next
        // lambda returns a vector, so it has to use EXPECT.
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        m.FindNode(8)->SetXYZ(node8Back ? 10.0 : 10.6, node8Back ? 10.0 : 9.7, node8Back ? 10.0 : 10.2);
        m.FindNode(14)->SetXYZ(30.3, -0.4, 10.1);
    };
    auto oneByOne = [&](bool node8Back) {
        CMekonData m(DataFile("foam/cube-row.txt"));
        load(m, node8Back);
        double sum[2] = {0.0, 0.0};
        int cells = 0;
        for (const auto& [id, element] : m.m_Elements) {
            if (element->m_ElementType != 13) continue;
            double r[2];
            static_cast<Cell3D&>(*element).FitEllipsoid(r[0], r[1]);
            // The sums run in the order of m_Elements. Floating-point addition depends on order,
            // and the results are compared exactly below, so the averaging of the parallel fits
            // has to add in a matching order.
            sum[0] += r[0];
            sum[1] += r[1];
            ++cells;
        }
        EXPECT_EQ(cells, 3);
        return std::vector<double>({sum[0] / cells, sum[1] / cells});
    };
    const std::vector<double> moved = oneByOne(false), back = oneByOne(true);
    // If moving node 8 didn't change the averages, the last comparison in the loop could not tell
    // a new fit from a stale one.
    ASSERT_NE(moved, back);

    // The model has three cells, so the counts cover a single thread, fewer threads than cells,
    // one for each cell and more threads than cells.
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        korvo::imaging::SetThreadCount(threads);
        CMekonData m(DataFile("foam/cube-row.txt"));
        load(m, false);
        OutputVariables& out = *m.m_pOutputVariables;
        out.UpdateShapeStatistics3D();
        EXPECT_EQ(std::vector<double>({out.Kappa1_Average, out.Kappa2_Average}), moved);
        out.UpdateShapeStatistics3D();   // nothing moved: the same fits again
        EXPECT_EQ(std::vector<double>({out.Kappa1_Average, out.Kappa2_Average}), moved);
        m.FindNode(8)->SetXYZ(10.0, 10.0, 10.0);   // cells 1 and 2 are fitted again, cell 3 keeps its fit
        // Node 14 stays where it was moved, as in the reference, so the result matches only if
        // cells 1 and 2 drop their stored fits while cell 3's is still right.
        out.UpdateShapeStatistics3D();
        EXPECT_EQ(std::vector<double>({out.Kappa1_Average, out.Kappa2_Average}), back);
    }
    // The thread count is not tied to the model and outlasts the loop; without this call, later
    // tests in the same process would run with 8.
    korvo::imaging::SetThreadCount(0);
}
