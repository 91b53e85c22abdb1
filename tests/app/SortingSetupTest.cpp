#include "app/SortingSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "tests/digitizing/TempDir.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace fs = std::filesystem;

TEST(SortingSetup, FiftyCellsGiveASpacingOf97_49OnACircularFreePatch) {
    CSortingSimDlg dialog;
    Voronoi2DParameters record;
    dialog.FillVoronoiParameters(record, 1234);
    EXPECT_NEAR(record.Spacing, 97.49, 0.005);
    EXPECT_EQ(record.NumberOfCells, 50);
    EXPECT_TRUE(record.Circular);
    EXPECT_FALSE(record.TopStraight || record.LeftStraight);
    EXPECT_EQ(record.Seed, 1234);
}

// A seed whose points do not fit gives no tissue, and the reason says how many cells were
// placed of those asked for; the mesh is not ready.
TEST(SortingSetup, ATissueThatCannotBeMadeSaysHowManyCellsWerePlaced) {
    CSortingSimDlg dialog;
    dialog.m_Number = 10;
    CMekonData model("Generate");
    const std::string why = dialog.Generate(model, 3);
    EXPECT_NE(why.find("Error: Number of forming points too great for mesh with seed 3"), std::string::npos) << why;
    EXPECT_NE(why.find("9 of the 10 cells asked for were placed"), std::string::npos) << why;
    EXPECT_FALSE(dialog.m_MeshReady);
    EXPECT_TRUE(model.m_Elements.empty());
}

TEST(SortingSetup, NextFreeRunNameCountsUpPastExistingFolders) {
    TempDir dir;
    CSortingSimDlg dialog;
    dialog.m_OutputFolder = dir.Path().string();
    const struct { const char* name; std::vector<const char*> present; const char* next; } cases[] = {
        {"MyRun009", {"MyRun009"}, "MyRun010"},
        {"Test", {"Test"}, "Test002"},
        {"MyRun001", {"MyRun001", "MyRun002"}, "MyRun003"},
        {"Run099", {"Run099"}, "Run100"},
        {"123", {"123"}, "123002"},
        {"Free", {}, "Free"},
    };
    for (const auto& c : cases) {
        for (const char* p : c.present) fs::create_directories(dir.Path() / p);
        dialog.m_RunName = c.name;
        dialog.NextFreeTestName();
        EXPECT_EQ(dialog.m_RunName, c.next) << c.name;
        for (const char* p : c.present) fs::remove_all(dir.Path() / p);
    }
}

TEST(SortingSetup, RunNamesOutsideTheOutputFolderAreRefusedAndNothingIsWritten) {
    for (const char* name : {"", "../x", "a/b", "a\\b", "..", "."}) EXPECT_NE(CSortingSimDlg::CheckRunName(name), "") << name;
    EXPECT_EQ(CSortingSimDlg::CheckRunName("MyRun001"), "");
    TempDir dir;
    CSortingSimDlg dialog;
    dialog.m_OutputFolder = (dir.Path() / "out").string();
    CMekonData model("Generate");
    ASSERT_EQ(dialog.Generate(model, 77), "");
    dialog.m_RunName = "../x";
    EXPECT_NE(dialog.WriteRun(model).find("path separator"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.Path() / "x"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));
}

TEST(SortingSetup, DefaultOutputFolderIsTheUsersDataFolder) {
    const std::string folder = CSortingSimDlg::DefaultOutputFolder();
    EXPECT_NE(folder.find("Korvo"), std::string::npos);
    EXPECT_EQ(fs::path(folder).filename(), "SimulationData");
}

TEST(SortingSetup, RunWritesTheSetUpModelIntoItsFolderOnceAMeshIsReady) {
    TempDir dir;
    CSortingSimDlg dialog;
    dialog.m_OutputFolder = (dir.Path() / "out").string();
    CMekonData model("Generate");
    EXPECT_EQ(dialog.WriteRun(model), "First Generate or Load a mesh");
    ASSERT_EQ(dialog.Generate(model, 77), "");
    EXPECT_EQ(model.CountCells(false, false, ""), 50);
    EXPECT_EQ(model.CountCells(false, true, "TypeC"), 0);
    EXPECT_EQ(model.CountCells(false, true, "TypeA") + model.CountCells(false, true, "TypeB"), 50);
    ASSERT_EQ(dialog.WriteRun(model), "");
    const fs::path file = dir.Path() / "out" / "MyRun001" / "MyRun001.txt";
    EXPECT_EQ(dialog.m_LastRunFile, file.string());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ECCell1"), std::string::npos);
    for (const char* type : {"TypeA", "TypeB", "TypeC", "Medium"}) EXPECT_NE(text.str().find(type), std::string::npos) << type;
    auto* pin = dynamic_cast<BCNode*>(model.m_BoundaryConditions["1"].get());
    ASSERT_NE(pin, nullptr);
    double distance = 0.0;
    EXPECT_EQ(pin->m_NodeID, model.FindNearestNode((model.m_BoxMaxX - model.m_BoxMinX) / 2.0,
                                                   (model.m_BoxMaxY - model.m_BoxMinY) / 2.0, distance, false));
    // The mesh is used up: a second Run needs a new Generate.
    EXPECT_EQ(dialog.WriteRun(model), "First Generate or Load a mesh");
}

// The seed of a new tissue is a draw scaled to 0 .. 100000: the product of a draw and 100000
// passed the largest int, and a third of the clocks gave a negative seed.
TEST(SortingSetup, TheTissueSeedLiesFrom0To100000WhateverTheClock) {
    CSortingSimDlg dialog;
    unsigned now = 0;
    dialog.m_clock = [&now] { return now; };
    int largest = 0;
    for (unsigned k = 0; k < 3000; ++k) {
        now = 1700000000u + k * 997u;   // clocks of these years, spread
        const int seed = dialog.DrawTissueSeed();
        ASSERT_GE(seed, 0) << "clock " << now;
        ASSERT_LE(seed, 100000) << "clock " << now;
        largest = std::max(largest, seed);
    }
    // The whole range is reached: seeds above 65535 come from draws above 21474, whose product
    // with 100000 passed the largest int.
    EXPECT_GT(largest, 90000);
}

// A generated tissue's control lists the types its cells were given: the tonus of every edge
// between two cells is read without a word. "Generate" warned that "ECCell1 lists no cell
// type TypeA" (and TypeB), the generator's own table still in place until "Run".
TEST(SortingSetup, AGeneratedTissueListsTheTypesOfItsCells) {
    CSortingSimDlg dialog;
    CMekonData model("Generate");
    ASSERT_EQ(dialog.Generate(model, 77), "");
    const auto* control = dynamic_cast<const ECCell*>(model.m_ElementControls.at("ECCell1").get());
    ASSERT_NE(control, nullptr);
    enginetest::LogCapture log;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        EXPECT_EQ(element->m_ControlName, "ECCell1");
        control->GetEdgeProperty(cell->m_CellType, "TypeA");
        control->GetEdgeProperty(cell->m_CellType, "Medium");
    }
    EXPECT_EQ(log.Captured(), "");
    EXPECT_EQ(control->GetEdgeProperty("TypeA", "TypeB"), dialog.m_AB);
}

// The set-up's defaults give new edges a length (5.1 % of the mean cell radius) barely above the
// length that exchanges them (5 %). Where four cells meet and the edge between them shrinks both
// ways round, the new edge was short again after one step and was handed back to the two cells
// it had just left, at every step for the rest of the run: 100 cells of seed 3 made 19 exchanges
// in their first 100 steps, one junction flipping from step 80 on (edge 264 between cells 83 and
// 88 and cells 78 and 90). Such an edge is now kept where the four cells meet, and the log says
// so once.
TEST(SortingSetup, AJunctionWhoseEdgeShrinksBothWaysIsNotExchangedBackAndForth) {
    enginetest::TempDir folder;
    CSortingSimDlg dialog;
    dialog.m_Number = 100;
    dialog.m_clock = [] { return 3u; };
    dialog.m_OutputFolder = folder.Path().string();
    CMekonData model("Generate");
    ASSERT_EQ(dialog.Generate(model, 3), "");
    ASSERT_EQ(dialog.WriteRun(model), "");
    const fs::path file = dialog.m_LastRunFile;
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(file) + " --steps 100");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string key = "Num Neighbour Changes: ";
    const std::size_t at = r.out.rfind(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_LE(std::atoi(r.out.c_str() + at + key.size()), 5) << r.out.substr(at);
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Edge 264 between cells 83 and 88 is short again before it grew from the length its "
                         "exchange gave it: it is not handed back to cells 78 and 90"),
              std::string::npos)
        << r.out;
}

// With an A-B tension of 4 the cell 25 of seed 5 hangs on the tissue by one edge whose two ends
// lie on its boundary; the neighbour exchange of that edge pinches it off at step 93, and the
// next solve is singular with zero pivots at node 70, its only node that no other cell holds.
// The stop said only the likely causes; it now names the part of the model that nothing joins
// to the rest, its cells, and how such a part comes about.
TEST(SortingSetup, ACellPinchedOffTheTissueIsNamedWhenTheRunStopsSingular) {
    enginetest::TempDir folder;
    CSortingSimDlg dialog;
    dialog.m_AB = 4.0;
    dialog.m_clock = [] { return 5u; };
    dialog.m_OutputFolder = folder.Path().string();
    CMekonData model("Generate");
    ASSERT_EQ(dialog.Generate(model, 5), "");
    ASSERT_EQ(dialog.WriteRun(model), "");
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(dialog.m_LastRunFile));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("the run stopped at step 93"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Zero pivots at: node 70 (x), node 70 (y).\nNode 70 lies in a part of the model that no "
                         "element joins to the rest (the model is in 2 parts): 11 nodes and cell 25 (1 of the 50 "
                         "cells). Nothing holds such a part unless a condition of its own does: a cell parted from the "
                         "tissue by a pinch-off"),
              std::string::npos)
        << r.err;
}

// The set-up's default run (50 cells of types A and B, 1000 steps of 1) as Run writes it, on a
// tissue of a fixed seed (the window draws it from the clock): it runs its 1000 steps whole. The
// table of every generator's default output (GeneratedModelsRun) runs the others.
TEST(SortingSetup, TheDefaultRunRunsItsThousandStepsWhole) {
    enginetest::TempDir folder;
    CSortingSimDlg dialog;
    dialog.m_clock = [] { return 1u; };
    dialog.m_OutputFolder = folder.Path().string();
    CMekonData model("Generate");
    ASSERT_EQ(dialog.Generate(model, 1), "");
    ASSERT_EQ(dialog.WriteRun(model), "");
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(dialog.m_LastRunFile));
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_NE(r.err.find("mekon-run: run ended at step 1000,"), std::string::npos) << r.err;
}

namespace {

std::string TextOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// One folder never holds two runs: a run name taken in the output folder (a typed name, or a
// typed output folder that holds it) is refused, and the earlier run's model, snapshots and
// step table stay as they were. Before, the new model and first snapshots were written over
// the old run's and its step table appended to. A folder of that name that holds nothing is
// free.
TEST(SortingSetup, ARunIsNeverWrittenIntoAFolderHoldingAnEarlierOne) {
    struct Case {
        const char* state;
        std::vector<std::pair<const char*, const char*>> files;   // under the output folder
        bool folderOnly;   // an empty folder of the run's name
        bool taken;
    };
    const Case cases[] = {
        {"an earlier run", {{"MyRun001/MyRun001.txt", "old model"}, {"MyRun001/MyRun001.000020.0000.txt", "old snapshot"},
                            {"MyRun001/MyRun001.xls", "old steps\n"}}, false, true},
        {"a file of the run's name", {{"MyRun001", "not a folder"}}, false, true},
        {"an empty folder of the run's name", {}, true, false},
        {"nothing of that name", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir dir;
        const fs::path out = dir.Path() / "out";
        for (const auto& [name, text] : c.files) {
            fs::create_directories((out / name).parent_path());
            std::ofstream(out / name) << text;
        }
        if (c.folderOnly) fs::create_directories(out / "MyRun001");
        CSortingSimDlg dialog;
        dialog.m_OutputFolder = out.string();
        CMekonData model("Generate");
        ASSERT_EQ(dialog.Generate(model, 77), "");
        dialog.m_RunName = "MyRun001";   // typed over the free name Generate offered
        EXPECT_EQ(dialog.RunNameTaken(), c.taken);
        EXPECT_EQ(dialog.NextFreeName(), c.taken || c.folderOnly ? "MyRun002" : "MyRun001");
        bool failed = true;
        const std::string why = dialog.WriteRun(model, &failed);
        if (c.taken) {
            EXPECT_NE(why.find("already holds MyRun001"), std::string::npos) << why;
            EXPECT_NE(why.find("MyRun002 is free"), std::string::npos) << why;
            EXPECT_FALSE(failed);
            EXPECT_TRUE(dialog.m_MeshReady) << "the mesh is still ready for a run under another name";
            for (const auto& [name, text] : c.files) EXPECT_EQ(TextOf(out / name), text) << name;
            EXPECT_EQ(std::distance(fs::recursive_directory_iterator(out), fs::recursive_directory_iterator()),
                      static_cast<std::ptrdiff_t>(c.files.size() + (c.files.size() > 1 ? 1 : 0)));
        } else {
            EXPECT_EQ(why, "");
            EXPECT_TRUE(fs::exists(out / "MyRun001" / "MyRun001.txt"));
        }
    }
}
