#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// A slice digitisation: one triplet (centre 10) whose arms at 120 degrees carry the
// cell-pair keys of cells 1, 2 and 3.
std::string SliceDigitisation() {
    const double s = std::sqrt(3.0) / 2.0;
    std::ostringstream o;
    o << "## Structure Points List\n4    # number polygon points\n\n"
      << "50  50  3  10  1   # x, y, value, iden, home\n"
      << "50  30  3  11  1002   # x, y, value, iden, home\n"
      << 50 - 20 * s << "  60  3  12  1003   # x, y, value, iden, home\n"
      << 50 + 20 * s << "  60  3  13  2003   # x, y, value, iden, home\n\n"
      << "## Structure Polygons List\n0    # number polygons\n\n"
      << "## StructureTripletsList\n1    # number triplets\n10 11 12 13 0 0 1 1 \n";
    return o.str();
}

std::string SliceModel() {
    return "Slice model\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
           "1\t50\t50\t50\t50\n2\t50\t30\t50\t30\n3\t33\t60\t33\t60\n4\t67\t60\t67\t60\n\n"
           "BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t1\t2\n2\tEdge2D\t1\t3\t1\t3\n3\tEdge2D\t1\t4\t2\t3\n\n"
           "BEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
}

}  // namespace

// Three slices of one time point, each with its images, digitisation and slice model; the
// folder of the time point.
fs::path MakeStack(const Folder& folder) {
    const fs::path frame = folder / "stack/000001";
    fs::create_directories(frame / "ObjectData");
    for (int z = 0; z < 3; ++z) {
        const std::string stem = "Stack_Z00" + std::to_string(z) + "_C";
        for (int c = 1; c <= 4; ++c)
            fs::copy_file(TestData("app/tissue.tif"), frame / (stem + std::to_string(c) + ".000001.tif"));
        std::ofstream(frame / (stem + "2.000001.txt")) << SliceModel();
        std::ofstream(frame / "ObjectData" / (stem + "1.000001.O")) << SliceDigitisation();
    }
    return frame;
}

TEST(KorvoProgramTriplets, TheTripletTableSolvesAStackAndWritesEverySliceBack) {
    Folder folder("triplets");
    const fs::path frame = MakeStack(folder);
    const fs::path summary = folder / "summary.csv";
    const fs::path picture = folder / "table.png";
    std::ofstream(folder / "steps.txt")
        // Stepping a slice files the view's triplets in the table, which opens for them.
        << "key M\n"
        << "expect window Triple Vectors\n"
        // The row the view filed, summarised before anything is imported.
        << "select Triplets 0\n"
        << "button Summarize\n"
        << "button Import\n"
        << "edit XY Spacing (um) 1\n"
        << "edit Z Spacing (um) 2\n"
        << "edit Scale Factor 10\n"
        << "button CalcAll\n"
        << "select Triplets 0 1 2\n"
        << "button Summarize\n"
        << "edit Summary File " << summary.string() << "\n"
        << "button Export\n"
        << "button Solve Equilibra\n"
        << "screenshot tool " << picture.string() << "\n"
        << "expect file " << (frame / "Equilibra_Output.csv").string() << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(frame / "Stack_Z000_C1.000001.tif") + " --script " +
                                                       Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string result = ReadAll(frame / "Equilibra_Output.csv");
    EXPECT_NE(result.find("EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError"), std::string::npos) << result;
    EXPECT_NE(result.find("\n1002,1002,"), std::string::npos) << result;
    const std::string exported = ReadAll(summary);
    EXPECT_EQ(exported.rfind("Test,Triplet,Time,ZStack,Weight,Ecto-Ecto", 0), 0u) << exported;
    // The row of the triplet the view filed: its time is the frame's number, its tensions
    // not yet computed.
    EXPECT_NE(exported.find("\nStack,10,1,0,1,0,,0,"), std::string::npos) << exported;
    // Ect-Ect-Mes: arms 2 and 3 pooled into "Ecto-Meso", arm 1 into "Ecto-Ecto".
    EXPECT_NE(exported.find("\nStack,10,0,1,1,1,,1,"), std::string::npos) << exported;
    for (int z = 0; z < 3; ++z) {
        const std::string stem = "Stack_Z00" + std::to_string(z) + "_C";
        const std::string mesh = ReadAll(frame / "ObjectData" / (stem + "1.000001.O"));
        // Arm 1 moved to tension 1 x scale 10 from the centre, its value the tension.
        EXPECT_NE(mesh.find("\n50  40  1  11  1002"), std::string::npos) << mesh;
        const std::string model = ReadAll(frame / (stem + "2.000001.txt"));
        // Every interface edge carries its inferred tension, and no history table was made.
        std::size_t at = 0;
        int edges = 0;
        while ((at = model.find("Special1\t", at)) != std::string::npos) {
            EXPECT_NEAR(std::atof(model.c_str() + at + 9), 1.0, 1e-6) << model;
            ++at;
            ++edges;
        }
        EXPECT_EQ(edges, 3) << model;
        EXPECT_FALSE(fs::exists(frame / (stem + "2.xls")));
    }
    EXPECT_TRUE(fs::exists(picture));
}

TEST(KorvoProgramTriplets, AnUnreadableSummaryFileIsNamedAndTheTableStays) {
    Folder folder("triplets_bad");
    fs::copy_file(TestData("app/tissue.tif"), folder / "Stack_C1.tif");
    const fs::path missing = folder / "nowhere" / "summary.csv";
    std::ofstream(folder / "steps.txt") << "command Triplet Table\n"
                                        << "expect window Triple Vectors\n"
                                        << "edit Summary File " << missing.string() << "\n"
                                        << "button Solve\n"
                                        << "expect message " << missing.string() << "\n"
                                        << "expect window Triple Vectors\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "Stack_C1.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(missing));
}

TEST(KorvoProgramTriplets, ADamagedSliceDigitisationIsNamedAndKeptWhileTheOthersAreSolved) {
    Folder folder("triplets_damaged");
    const fs::path frame = MakeStack(folder);
    const fs::path damaged = frame / "ObjectData" / "Stack_Z002_C1.000001.O";
    const std::string text = "## Structure Points List\n3    # number polygon points\n\n1 2 what\n";
    std::ofstream(damaged, std::ios::binary) << text;
    std::ofstream(folder / "steps.txt") << "command Triplet Table\n"
                                        << "button Import\n"
                                        << "expect message " << damaged.string() << "\n"
                                        << "edit XY Spacing (um) 1\n"
                                        << "edit Z Spacing (um) 2\n"
                                        << "button CalcAll\n"
                                        << "button Solve Equilibra\n"
                                        << "expect message were left as they were\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(frame / "Stack_Z000_C1.000001.tif") + " --script " +
                                                       Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadAll(damaged), text);
    EXPECT_NE(ReadAll(frame / "ObjectData" / "Stack_Z001_C1.000001.O").find("\n50  40  1  11  1002"), std::string::npos);
}
