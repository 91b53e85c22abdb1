#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/Ffprobe.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ModelOutlines.h"
#include "tests/tools/ToolRun.h"

// Generated tissues taken the whole way a researcher takes them: made in the window over an
// image that carries a digitisation, saved, run, the run's snapshots opened as one set, the
// set's movie and its tables written. Each step reads what the step before it left, and the
// image's digitisation stays as it was.

namespace {

using namespace korvoprogram;

// The cells of a table row "Time,1Area,2Area,..." by their header.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
}

TEST(KorvoProgramGeneratedSet, TissuesMadeOverADigitisedImageAreSavedRunAndTheirSnapshotsFilmedAndTabled) {
    const Folder folder("generated_set");
    fs::copy_file(TestData("app/view/cells.tif"), folder / "embryo.tif");
    fs::create_directories(folder / "ObjectData");
    fs::copy_file(TestData("app/view/ObjectData/cells.O"), folder / "ObjectData" / "embryo.O");
    const fs::path tissue = folder / "tissue.txt", quads = folder / "quads.txt";
    std::ofstream(folder / "make.txt")
        << "expect points 4\n"
           "dialog set Length = 300\ndialog set Width = 300\ndialog set Number of Cells To Generate = 20\n"
           "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\nexpect cells 20\nexpect points 4\n"
           "dialog set File = " << tissue.string() << "\ndialog ok\ncommand &Save\nexpect modified no\n"
           "dialog set File = " << tissue.string() << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n"
           "activate embryo.tif\n"
           "dialog set XBays = 5\ndialog ok\ncommand Generate Quad Elements\nexpect cells 100\nexpect points 4\n"
           "dialog set File = " << quads.string() << "\ndialog ok\ncommand &Save\n";
    KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "embryo.tif") + " --script " + Quoted(folder / "make.txt"), {}, 60);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    // The image's digitisation is its own still: neither generator nor save wrote into it.
    EXPECT_EQ(ReadAll(folder / "ObjectData" / "embryo.O"), ReadAll(TestData("app/view/ObjectData/cells.O")));
    EXPECT_EQ(LoadModelFile(tissue)->m_Elements.size(), 20u);
    // The block runs to its end with mekon-run.
    const tooltest::Result block = tooltest::RunProgram(folder.Path(), MEKON_RUN_PATH, Quoted(quads));
    EXPECT_EQ(block.status, 0) << block.err;

    // The tissue's run: a snapshot at its start (time 0, and 0.1) and every 20 up to 200.
    std::vector<std::string> snapshots = {"tissue.000000.0000.txt", "tissue.000000.1000.txt"};
    for (int t = 20; t <= 200; t += 20) {
        std::ostringstream name;
        name << "tissue." << std::string(6 - std::to_string(t).size(), '0') << t << ".0000.txt";
        snapshots.push_back(name.str());
    }
    std::string files;
    for (const std::string& s : snapshots) {
        ASSERT_TRUE(fs::exists(folder / s)) << s;
        files += (files.empty() ? "" : " ; ") + s;
    }

    // The snapshots opened as one set: its movie, a frame a snapshot, and its tables.
    std::ofstream(folder / "set.txt") << "dialog set Files = " << files << "\ndialog ok\ncommand Open File Set\n"
                                      << "expect entries " << snapshots.size() << "\nexpect cells 20\n"
                                      << "dialog set File = " << (folder / "set.avi").string()
                                      << "\ndialog ok\ncommand Save &As...\ncommand Export to CSV (All Files)\n"
                                      << "expect file " << (folder / "Polygons.csv").string() << "\n";
    run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "set.txt"), {}, 60);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const auto video = korvo::testing::ProbeVideo(folder / "set.avi");
    EXPECT_EQ(video.count("nb_read_frames") ? video.at("nb_read_frames") : "", std::to_string(snapshots.size()));

    // A row of areas a snapshot, in the set's order, each cell's the area of its outline in
    // that snapshot (six significant digits).
    std::istringstream table(ReadAll(folder / "Polygons.csv"));
    std::string line;
    std::getline(table, line);
    const std::vector<std::string> header = Cells(line);
    ASSERT_EQ(header.size(), 21u) << line;
    std::size_t rows = 0;
    while (std::getline(table, line) && !line.empty() && line != "\r") {
        ASSERT_LT(rows, snapshots.size());
        const auto model = LoadModelFile(folder / snapshots[rows]);
        const std::vector<std::string> row = Cells(line);
        ASSERT_EQ(row.size(), header.size()) << line;
        EXPECT_NEAR(std::stod(row[0]), model->m_Controls.m_ActiveTime, 1e-6) << snapshots[rows];
        for (std::size_t c = 1; c < header.size(); ++c) {
            const int id = std::stoi(header[c]);
            const auto* cell = dynamic_cast<const Cell2D*>(model->FindElement(id));
            ASSERT_NE(cell, nullptr) << snapshots[rows] << ", cell " << id;
            const double area = OutlineArea(*model, *cell);
            EXPECT_NEAR(std::stod(row[c]), area, 1e-5 * area) << snapshots[rows] << ", cell " << id;
        }
        ++rows;
    }
    EXPECT_EQ(rows, snapshots.size());
}

}  // namespace
