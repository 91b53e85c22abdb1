#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;

using cell2dtest::AddCell;
using cell2dtest::AddEdge;
using cell2dtest::kOutside;
using enginetest::ReadAll;
using enginetest::TempDir;

// A hexagon (cell 1, edges 1 to 6) whose neighbours across its edges have 6, 5, 7, 6, 6 and 5
// sides. Only the side counts of the neighbours matter here, so their other edges are ids
// that the model does not hold.
void BuildHexagonWithNeighbours(CMekonData& model)
{
    cell2dtest::PrepareModel(model);
    const int sides[6] = {6, 5, 7, 6, 6, 5};
    std::vector<int> edges;
    for (int k = 0; k < 6; ++k) cell2dtest::AddNode(model, k + 1, k, k * k);
    for (int k = 0; k < 6; ++k) {
        AddEdge(model, k + 1, k + 1, (k + 1) % 6 + 1, 1, k + 2);
        edges.push_back(k + 1);
        std::vector<int> others(static_cast<std::size_t>(sides[k]), 1000 + k);
        others[0] = k + 1;
        AddCell(model, k + 2, others);
    }
    AddCell(model, 1, edges);
}

}  // namespace

// The mitosis files share the step table's base: the model file's path up to the last '.' of
// its file name, in the model's own folder, whatever the working folder is; a run's snapshot or
// restart model gives the base of the run that wrote it (its time label as the run writes it,
// and the rest of the run's name its run controls keep as RunName, when they name that run).
TEST(MitosisFiles, AreNamedAfterTheModelFileInItsFolder)
{
    TempDir dir;
    struct Case {
        std::string file, runName, base;
    } cases[] = {
        {"run.dat", "", "run"},
        {"run", "", "run"},
        {"run.old.txt", "", "run.old"},
        {"run.old.txt", "x.y", "run.old"},
        {"run.000004.0000.txt", "", "run"},
        {"run.000004.0000.txt", "run.old", "run.old"},
        {"run.000004.0000.txt", "other.old", "run"},
        {"run.000004.00002.txt", "", "run"},
        {"run.000004.0000_2.txt", "", "run"},
        {"run.-00004.5000.txt", "", "run"},
        {"run.1234567.2500.txt", "", "run"},
        {"run.restart.txt", "run.old", "run.old"},
        {"run.restart.txt", "", "run"},
        {"run.0001234.0000.txt", "", "run.0001234.0000"},
        {"run.0004.0000.txt", "", "run.0004.0000"},
        {"run.000004.000.txt", "", "run.000004.000"},
        {"run.000004.0000.dat", "", "run.000004.0000"},
        {"run.v2.0001.txt", "", "run.v2.0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.runName);
        CMekonData model;
        model.m_FileName = (dir / c.file).string();
        model.m_Controls.m_RunName = c.runName;
        ASSERT_EQ(model.OpenMitosisFiles(), 1);
        ASSERT_EQ(model.OpenHistoryTable(), 1);
        EXPECT_TRUE(model.m_MitosisFilesOpen);
        for (const std::string& suffix : {"MitosisHistory.txt", "MitosisClone.txt", ".xls"})
            EXPECT_TRUE(fs::exists(dir / (c.base + suffix))) << c.base + suffix;
        model.m_MitosisHistoryStream.close();
        model.m_MitosisCloneStream.close();
        model.m_HistoryStream.close();
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
    }
}

// Opening creates the files anew; a file that cannot be opened leaves the flag clear so that
// the next call tries again.
TEST(MitosisFiles, OpenEmptiesOldFilesAndAFailedOpenIsRetried)
{
    TempDir dir;
    CMekonData model;
    model.m_FileName = (dir / "run.dat").string();
    enginetest::WriteAll(dir / "runMitosisHistory.txt", "old lines\n");
    fs::create_directory(dir / "runMitosisClone.txt");   // the name taken by a folder
    enginetest::LogCapture log;
    EXPECT_EQ(model.OpenMitosisFiles(), -1);
    EXPECT_FALSE(model.m_MitosisFilesOpen);
    EXPECT_NE(log.Captured().find("runMitosisClone.txt"), std::string::npos) << log.Captured();

    fs::remove(dir / "runMitosisClone.txt");
    EXPECT_EQ(model.OpenMitosisFiles(), 1);
    EXPECT_TRUE(model.m_MitosisFilesOpen);
    model.m_MitosisHistoryStream.close();
    EXPECT_EQ(ReadAll(dir / "runMitosisHistory.txt"), "");

    CMekonData unnamed;
    EXPECT_EQ(unnamed.OpenMitosisFiles(), -1);
}

TEST(MitosisFiles, HistoryGivesTheSidesAcrossEachEdgeAndTheCutEdges)
{
    TempDir dir;
    CMekonData model;
    BuildHexagonWithNeighbours(model);
    model.m_FileName = (dir / "run.dat").string();
    const Cell2D& hexagon = cell2dtest::CellOf(model, 1);
    ASSERT_EQ(model.WriteMitosisHistory(hexagon, 1, 4), 1);
    // Across the tissue boundary there is no cell: 0 sides.
    auto& edge = static_cast<CSEdge2DA&>(*model.m_Edges.at(3));
    edge.m_Cell2 = kOutside;
    ASSERT_EQ(model.WriteMitosisHistory(hexagon, 0, 2), 1);
    EXPECT_EQ(ReadAll(dir / "runMitosisHistory.txt"), "6 5 7 6 6 5\n0 1 0 0 1 0\n6 5 0 6 6 5\n1 0 1 0 0 0\n");
}

// Every clone is listed once with count 1 however many cells it has; a division adds one
// cell to its clone and writes every clone's count.
TEST(MitosisFiles, CloneFileCountsCellsPerClone)
{
    TempDir dir;
    CMekonData model;
    BuildHexagonWithNeighbours(model);
    model.m_FileName = (dir / "run.dat").string();
    const int clones[8] = {0, 3, 3, 5, 3, 5, 9, 9};   // by cell id 1 to 7; cell 3 founds clone 3
    for (int id = 1; id <= 7; ++id) cell2dtest::CellOf(model, id).m_Clone = clones[id];
    ASSERT_EQ(model.RecordCloneDivision(5), 1);   // writes the header first
    ASSERT_EQ(model.RecordCloneDivision(3), 1);
    ASSERT_EQ(model.RecordCloneDivision(42), 1);   // an unknown clone changes no count
    ASSERT_EQ(model.WriteCloneHeader(), 1);        // written once only
    // Clone 3 founded by cell 3 (5 sides), clone 5 by cell 5 (6 sides), clone 9 by cell 9 (none).
    EXPECT_EQ(ReadAll(dir / "runMitosisClone.txt"),
              "3 5 9 CloneID\n5 6 0 Initial Number of Sides\n1 2 1 \n2 2 1 \n2 2 1 \n");
}

TEST(MitosisFiles, SideDistributions)
{
    struct Case {
        const char* what;
        std::vector<int> sides;   // one cell per entry
        std::vector<std::pair<int, double>> expected;
    } cases[] = {
        {"ten hexagons", std::vector<int>(10, 6), {{0, 10.0}, {6, 1.0}, {5, 0.0}, {15, 0.0}}},
        {"mixed", {4, 6, 6, 20}, {{0, 4.0}, {4, 0.25}, {6, 0.5}, {15, 0.25}}},
        {"no cell", {}, {{0, 0.0}, {6, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        cell2dtest::PrepareModel(model);
        std::vector<int> ids;
        for (std::size_t k = 0; k < c.sides.size(); ++k) {
            AddCell(model, static_cast<int>(k) + 1, std::vector<int>(static_cast<std::size_t>(c.sides[k]), 1));
            ids.push_back(static_cast<int>(k) + 1);
        }
        double all[16], listed[16];
        ASSERT_EQ(model.GetSideDistribution(all, 16), 1);
        ASSERT_EQ(model.GetSideDistributionOfCells(ids, listed, 16), 1);
        for (const auto& [k, v] : c.expected) {
            EXPECT_DOUBLE_EQ(all[k], v) << "entry " << k;
            EXPECT_DOUBLE_EQ(listed[k], v) << "entry " << k;
        }
    }
}

// Only the listed ids that are cells count.
TEST(MitosisFiles, SideDistributionOfListedCells)
{
    CMekonData model;
    cell2dtest::BuildHoneycomb(model, 5, 2);
    model.AddElement(4, 99);
    cell2dtest::CellOf(model, 99).m_Edges = {1, 2, 3, 4};
    double out[16];
    ASSERT_EQ(model.GetSideDistributionOfCells({99, 1, 12345}, out, 16), 1);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[4], 0.5);
    EXPECT_DOUBLE_EQ(out[6], 0.5);
}

// A division with the mitosis files switched on logs the cell as it was before it divided.
TEST(MitosisFiles, DivisionWritesHistoryAndCloneLines)
{
    TempDir dir;
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    model.m_FileName = (dir / "tissue.dat").string();
    model.m_Controls.m_OutputMitosisFiles = true;
    model.m_Controls.m_FirstEdgeWeights = {0.0, 1.0, 0.0, 0.0, 0.0};
    model.m_Controls.m_FirstEdgeSums = {0.0, 1.0, 1.0, 1.0, 1.0};
    model.m_Controls.m_SecondEdgeRule = 1;
    for (int id : {1, 2}) {
        cell2dtest::CellOf(model, id).SetNodesFromEdges();
        cell2dtest::CellOf(model, id).m_Clone = 1;
    }
    ASSERT_EQ(MusicalCell2D(model).DivideCell2D(1), 1);
    const std::string history = ReadAll(dir / "tissueMitosisHistory.txt");
    // Cell 1 had edges 1 to 4; only edge 2 has a cell (cell 2, four sides) across it.
    ASSERT_EQ(history.substr(0, history.find('\n')), "0 4 0 0");
    const std::string cut = history.substr(history.find('\n') + 1);
    EXPECT_TRUE(cut == "1 0 1 0\n" || cut == "0 1 0 1\n") << cut;
    EXPECT_EQ(ReadAll(dir / "tissueMitosisClone.txt"), "1 CloneID\n4 Initial Number of Sides\n2 \n");
}
