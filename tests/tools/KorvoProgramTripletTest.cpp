#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// A slice digitisation: one triplet (centre 10) whose arms at 120 degrees carry the
// cell-pair keys of cells 1, 2 and 3; with `apart`, a second one (centre 20) of cells 4, 5 and 6,
// none of whose interfaces the first one meets.
std::string SliceDigitisation(bool apart = false) {
    const double s = std::sqrt(3.0) / 2.0;
    std::ostringstream o;
    o << "## Structure Points List\n" << (apart ? 8 : 4) << "    # number polygon points\n\n"
      << "50  50  3  10  1   # x, y, value, iden, home\n"
      << "50  30  3  11  1002   # x, y, value, iden, home\n"
      << 50 - 20 * s << "  60  3  12  1003   # x, y, value, iden, home\n"
      << 50 + 20 * s << "  60  3  13  2003   # x, y, value, iden, home\n";
    if (apart)
        o << "150  50  3  20  1   # x, y, value, iden, home\n"
          << "150  30  3  21  4005   # x, y, value, iden, home\n"
          << 150 - 20 * s << "  60  3  22  4006   # x, y, value, iden, home\n"
          << 150 + 20 * s << "  60  3  23  5006   # x, y, value, iden, home\n";
    o << "\n## Structure Polygons List\n0    # number polygons\n\n"
      << "## StructureTripletsList\n" << (apart ? 2 : 1) << "    # number triplets\n10 11 12 13 0 0 1 1 \n";
    if (apart) o << "20 21 22 23 0 0 1 1 \n";
    return o.str();
}

std::string SliceModel(bool apart = false) {
    return std::string("Slice model\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                       "1\t50\t50\t50\t50\n2\t50\t30\t50\t30\n3\t33\t60\t33\t60\n4\t67\t60\t67\t60\n") +
           (apart ? "5\t150\t50\t150\t50\n6\t150\t30\t150\t30\n7\t133\t60\t133\t60\n8\t167\t60\t167\t60\n" : "") +
           "\nBEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t1\t2\n2\tEdge2D\t1\t3\t1\t3\n3\tEdge2D\t1\t4\t2\t3\n" +
           (apart ? "4\tEdge2D\t5\t6\t4\t5\n5\tEdge2D\t5\t7\t4\t6\n6\tEdge2D\t5\t8\t5\t6\n" : "") +
           "\nBEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
}

}  // namespace

// Three slices of one time point, each with its images, digitisation and slice model; the
// folder of the time point.
fs::path MakeStack(const Folder& folder, bool apart = false) {
    const fs::path frame = folder / "stack/000001";
    fs::create_directories(frame / "ObjectData");
    for (int z = 0; z < 3; ++z) {
        const std::string stem = "Stack_Z00" + std::to_string(z) + "_C";
        for (int c = 1; c <= 4; ++c)
            fs::copy_file(TestData("app/tissue.tif"), frame / (stem + std::to_string(c) + ".000001.tif"));
        std::ofstream(frame / (stem + "2.000001.txt")) << SliceModel(apart);
        std::ofstream(frame / "ObjectData" / (stem + "1.000001.O")) << SliceDigitisation(apart);
    }
    return frame;
}

// The table opened, the stack imported and its spacings set: 1 um across a slice, 2 between slices.
const std::string kTableOnStack =
    "command Triplet Table\nbutton Import\nedit XY Spacing (um) 1\nedit Z Spacing (um) 2\n";

// Runs the steps in the window opened on the stack's first slice.
KorvoRun RunOnStack(const Folder& folder, const fs::path& frame, const std::string& steps) {
    std::ofstream(folder / "steps.txt") << steps;
    return RunKorvoIn(folder.Path(), Quoted(frame / "Stack_Z000_C1.000001.tif") + " --script " +
                                         Quoted(folder / "steps.txt"));
}

TEST(KorvoProgramTriplets, TheTripletTableSolvesAStackAndWritesEverySliceBack) {
    Folder folder("triplets");
    const fs::path frame = MakeStack(folder);
    const fs::path summary = folder / "summary.csv";
    const fs::path picture = folder / "table.png";
    std::ostringstream steps;
    steps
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
        // The open slice's digitisation was written with the rest: nothing is left unsaved,
        // and so after "Update OData" of the triplet's rows.
        << "expect modified no\n"
        << "select Triplets 0 1 2\n"
        << "button Update OData\n"
        << "expect modified no\n"
        << "screenshot tool " << picture.string() << "\n"
        << "expect file " << (frame / "Equilibra_Output.csv").string() << "\n";
    const KorvoRun run = RunOnStack(folder, frame, steps.str());
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string result = ReadAll(frame / "Equilibra_Output.csv");
    EXPECT_NE(result.find("EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError"), std::string::npos) << result;
    EXPECT_NE(result.find("\n1002,1002,"), std::string::npos) << result;
    const std::string exported = ReadAll(summary);
    EXPECT_EQ(exported.rfind("Test,Triplet,Time,ZStack,Weight,Ecto-Ecto", 0), 0u) << exported;
    // The row of the triplet the view filed: its time is the frame's number, its tensions
    // not yet computed.
    EXPECT_NE(exported.find("\nStack,10,1,0,1,0,,0,"), std::string::npos) << exported;
    // Ect-Ect-Mes: arms 2 and 3 pooled into "Ecto-Meso", arm 1 into "Ecto-Ecto". Imported rows
    // are filed by the frame's number too, as the row the view filed.
    EXPECT_NE(exported.find("\nStack,10,1,1,1,1,,1,"), std::string::npos) << exported;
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

// A number field that holds no number refuses the command that would read it, naming the
// field: a scale factor typed "1O" was taken as 0 and moved every arm onto its centre in the
// slices' digitisations, a weight typed "two" was written into them as 0. Each case puts its
// field back before the next. (The ragged-edge switch is named as the window names it.)
TEST(KorvoProgramTriplets, AFieldThatHoldsNoNumberRefusesTheCommandAndTheSlicesStay) {
    struct Case {
        const char* field;
        const char* value;
        const char* button;
        const char* said;
        const char* good;
    };
    const Case cases[] = {
        {"Scale Factor", "1O", "Solve Equilibra", "Scale Factor is not a number: \"1O\"", "10"},
        {"Weight Factor", "two", "Update OData", "Weight Factor is not a number: \"two\"", "1"},
        {"Z Spacing (um)", "2,5", "CalcAll", "Z Spacing (um) is not a number: \"2,5\"", "2"},
        {"XY Spacing (um)", "1e308", "CalcAll", "XY Spacing (um) is out of range: \"1e308\"", "1"},
        {"Face Cell 1", "2.5", "Solve Equilibra", "Face Cell 1 is not a whole number: \"2.5\"", "0"},
        {"ID", "1e12", "Solve Equilibra", "ID is not a whole number: \"1e12\"", "0"},
    };
    Folder folder("triplets_field");
    const fs::path frame = MakeStack(folder);
    const fs::path slice = frame / "ObjectData" / "Stack_Z001_C1.000001.O";
    const std::string before = ReadAll(slice);
    std::ostringstream steps;
    steps << kTableOnStack << "button CalcAll\n"
          << "select Triplets 0 1 2\n"
          << "button Apply Ragged Constraints (All = 1)\n";
    for (const Case& c : cases)
        steps << "edit " << c.field << " " << c.value << "\n"
              << "button " << c.button << "\n"
              << "expect message " << c.said << "\n"
              << "edit " << c.field << " " << c.good << "\n";
    steps << "expect window Triple Vectors\n";
    const KorvoRun run = RunOnStack(folder, frame, steps.str());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const Case& c : cases) EXPECT_NE(run.out.find(c.said), std::string::npos) << c.field;
    EXPECT_EQ(ReadAll(slice), before);
    EXPECT_FALSE(fs::exists(frame / "Equilibra_Output.csv"));
}

// A scale factor that puts the arms beyond single precision leaves them where they were and
// says so: they were written as "inf", which locked the user out of every slice's digitisation.
TEST(KorvoProgramTriplets, ArmsScaledBeyondSinglePrecisionKeepTheirPoints) {
    Folder folder("triplets_huge_scale");
    const fs::path frame = MakeStack(folder);
    const KorvoRun run = RunOnStack(folder, frame,
                                    kTableOnStack + "edit Scale Factor 1e39\n"
                                                    "button CalcAll\n"
                                                    "button Solve Equilibra\n"
                                                    "expect message 9 arm points were left where they were\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (int z = 0; z < 3; ++z) {
        const std::string mesh = ReadAll(frame / "ObjectData" / ("Stack_Z00" + std::to_string(z) + "_C1.000001.O"));
        EXPECT_EQ(mesh.find("inf"), std::string::npos) << mesh;
        EXPECT_NE(mesh.find("\n50  30  3  11  1002"), std::string::npos) << mesh;
    }
}

TEST(KorvoProgramTriplets, ADamagedSliceDigitisationIsNamedAndKeptWhileTheOthersAreSolved) {
    Folder folder("triplets_damaged");
    const fs::path frame = MakeStack(folder);
    const fs::path damaged = frame / "ObjectData" / "Stack_Z002_C1.000001.O";
    const std::string text = "## Structure Points List\n3    # number polygon points\n\n1 2 what\n";
    std::ofstream(damaged, std::ios::binary) << text;
    std::ostringstream steps;
    steps << "command Triplet Table\n"
          << "button Import\n"
          << "expect message " << damaged.string() << "\n"
          << "edit XY Spacing (um) 1\n"
          << "edit Z Spacing (um) 2\n"
          << "button CalcAll\n"
          << "button Solve Equilibra\n"
          << "expect message were left as they were\n";
    const KorvoRun run = RunOnStack(folder, frame, steps.str());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadAll(damaged), text);
    EXPECT_NE(ReadAll(frame / "ObjectData" / "Stack_Z001_C1.000001.O").find("\n50  40  1  11  1002"), std::string::npos);
}

// Two junctions that share no interface balance each at a scale of its own, which made the
// solve singular and changed nothing. Now both are solved: the first keeps 1, 1, 1 and is
// written back; the second's tensions are in the result file marked as not determined, its
// arms keep their points and its model edges get no inferred tension, and the window says so.
TEST(KorvoProgramTriplets, TensionsTheJunctionsLeaveFreeAreMarkedAndNotWrittenBack) {
    Folder folder("triplets_apart");
    const fs::path frame = MakeStack(folder, true);
    const KorvoRun run = RunOnStack(folder, frame,
                                    kTableOnStack + "edit Scale Factor 10\n"
                                                    "button CalcAll\n"
                                                    "button Solve Equilibra\n"
                                                    "expect message not determined by the junctions\n"
                                                    "expect file " + (frame / "Equilibra_Output.csv").string() + "\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string result = ReadAll(frame / "Equilibra_Output.csv");
    for (const char* row : {"\n1002,1002,", "\n1003,1003,", "\n2003,2003,"}) {
        const std::size_t at = result.find(row);
        ASSERT_NE(at, std::string::npos) << result;
        EXPECT_EQ(result.substr(at, result.find('\n', at + 1) - at).find("NaN"), std::string::npos) << result;
    }
    for (const char* row : {"\n4005,4005,", "\n4006,4006,", "\n5006,5006,"}) {
        const std::size_t at = result.find(row);
        ASSERT_NE(at, std::string::npos) << result;
        EXPECT_NE(result.substr(at, result.find('\n', at + 1) - at).find(",NaN"), std::string::npos) << result;
    }
    for (int z = 0; z < 3; ++z) {
        const std::string stem = "Stack_Z00" + std::to_string(z) + "_C";
        const std::string mesh = ReadAll(frame / "ObjectData" / (stem + "1.000001.O"));
        EXPECT_NE(mesh.find("\n50  40  1  11  1002"), std::string::npos) << mesh;
        EXPECT_NE(mesh.find("\n150  30  3  21  4005"), std::string::npos) << mesh;
        // Edges 1 to 3 of cells 1 to 3 carry their tension; 4 to 6, of cells 4 to 6, none.
        const std::string model = ReadAll(frame / (stem + "2.000001.txt"));
        for (int edge = 1; edge <= 6; ++edge) {
            const std::size_t at = model.find("\n" + std::to_string(edge) + "\tEdge2D\t");
            ASSERT_NE(at, std::string::npos) << model;
            const std::string line = model.substr(at + 1, model.find('\n', at + 1) - at - 1);
            const std::size_t special = line.find("Special1\t");
            if (edge <= 3) {
                ASSERT_NE(special, std::string::npos) << line;
                EXPECT_NEAR(std::atof(line.c_str() + special + 9), 1.0, 1e-6) << line;
            } else {
                EXPECT_EQ(special, std::string::npos) << line;
            }
        }
    }
}

// "Selected Only" with no triplet centre selected in the current image solves nothing and says
// that the selection is empty (it blamed the triplets' arms); the slices stay as they were.
TEST(KorvoProgramTriplets, SelectedOnlyWithNoCentreSelectedSaysSo) {
    Folder folder("triplets_none_selected");
    const fs::path frame = MakeStack(folder);
    const fs::path slice = frame / "ObjectData" / "Stack_Z001_C1.000001.O";
    const std::string before = ReadAll(slice);
    const KorvoRun run = RunOnStack(folder, frame,
                                    kTableOnStack + "button CalcAll\n"
                                                    "button Selected Only\n"
                                                    "button Solve Equilibra\n"
                                                    "expect message Solve Equilibra: \"Selected Only\" is set and no triplet's "
                                           "centre point is selected in the current image; nothing was solved.\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("labelled arms"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(slice), before);
    EXPECT_FALSE(fs::exists(frame / "Equilibra_Output.csv"));
}

// "Adjust All Tangents" over a multi-channel stack whose slices each have their own model, the
// junction of slice z at (50 + 4z, 50) (edges up to (x, 30) and down to (33, 60) and (67, 60)),
// and a triplet digitised on it, its arms pointing right: every slice's arms turn along its
// own junction's edges (arm 11, of cells 1 and 2, straight up, its length 20 kept). A fourth
// slice, not digitised, has nothing to align. Only the opened slice was aligned: the others were
// aligned to its junction, which lies beside their triplets; the slice without a digitisation
// failed the command as "not done".
TEST(KorvoProgramTriplets, AdjustAllTangentsAlignsEverySliceToItsOwnModel) {
    Folder folder("adjust_tangents");
    const fs::path frame = MakeStack(folder);
    for (int c = 1; c <= 4; ++c)
        fs::copy_file(TestData("app/tissue.tif"), frame / ("Stack_Z003_C" + std::to_string(c) + ".000001.tif"));
    for (int z = 0; z < 3; ++z) {
        const std::string stem = "Stack_Z00" + std::to_string(z) + "_C";
        const int x = 50 + 4 * z;
        std::ofstream(frame / (stem + "2.000001.txt"))
            << "Slice model\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
            << "1\t" << x << "\t-50\t" << x << "\t-50\n2\t" << x << "\t-30\t" << x << "\t-30\n"
            << "3\t33\t-60\t33\t-60\n4\t67\t-60\t67\t-60\n"
            << "\nBEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t1\t2\n2\tEdge2D\t1\t3\t1\t3\n3\tEdge2D\t1\t4\t2\t3\n"
               "\nBEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\n"
               "BEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
        std::ofstream(frame / "ObjectData" / (stem + "1.000001.O"))
            << "## Structure Points List\n4    # number polygon points\n\n"
            << x << "  50  3  10  1   # x, y, value, iden, home\n"
            << x + 20 << "  50  3  11  1002   # x, y, value, iden, home\n"
            << x + 20 << "  52  3  12  1003   # x, y, value, iden, home\n"
            << x + 20 << "  54  3  13  2003   # x, y, value, iden, home\n"
            << "\n## Structure Polygons List\n0    # number polygons\n\n"
               "## StructureTripletsList\n1    # number triplets\n10 11 12 13 0 0 1 1 \n";
    }
    std::ostringstream steps;
    steps << "command Adjust All Tangents\n";
    const KorvoRun run = RunOnStack(folder, frame, steps.str());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("3 digitisations written; 1 files had no digitised point to align"), std::string::npos)
        << run.out;
    for (int z = 0; z < 3; ++z) {
        SCOPED_TRACE(z);
        const std::string mesh = ReadAll(frame / "ObjectData" / ("Stack_Z00" + std::to_string(z) + "_C1.000001.O"));
        EXPECT_NE(mesh.find("\n" + std::to_string(50 + 4 * z) + "  30  3  11  1002"), std::string::npos) << mesh;
    }
    EXPECT_FALSE(fs::exists(frame / "ObjectData" / "Stack_Z003_C1.000001.O"));
}

namespace {

// The point of id `iden` in a digitisation file's point list (x, y), or false without one.
bool FindDigitisedPoint(const std::string& text, int iden, double& x, double& y) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("# x, y, value, iden, home") == std::string::npos) continue;
        std::istringstream fields(line);
        double px = 0, py = 0, value = 0;
        int id = 0;
        if ((fields >> px >> py >> value >> id) && id == iden) {
            x = px, y = py;
            return true;
        }
    }
    return false;
}

}  // namespace

// In a model document a triplet goes on the junction drawn under the click, and "Save
// ObjectData" keeps it. The Voronoi example (box 0..1000 both ways) is drawn at 0.6 pixels to
// the unit, offsets (100, 700), y upwards: its junction (684.302, 396.690) shows at pixel
// (510.6, 462.0). Junctions are kept as an image document draws them, (x, -y), so the triplet's
// centre is (684.302, -396.690). A click at (511, 462) was read as the image position (511, 462),
// hundreds of units from every junction, and added nothing; the save wrote no file and said
// nothing. A digitisation file already beside the model, which the model document never read,
// is kept: the triplet goes beside it.
TEST(KorvoProgramTriplets, AModelDocumentsTripletGoesOnTheClickedJunctionAndIsSaved) {
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere);
        Folder folder(fileThere ? "model_triplet_kept" : "model_triplet");
        fs::copy_file(Example("voronoi-default.txt"), folder / "vor.txt");
        fs::create_directories(folder / "ObjectData");
        const fs::path digitisation = folder / "ObjectData" / "vor.O";
        const std::string earlier = "## Structure Points List\n1    # number polygon points\n\n"
                                    "5  6  1  1  1   # x, y, value, iden, home\n";
        if (fileThere) std::ofstream(digitisation) << earlier;
        std::ofstream(folder / "steps.txt") << "command Triplet\ncommand Add\nclick 511 462\ncommand Save ObjectData\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "vor.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const fs::path saved = fileThere ? folder / "ObjectData" / "vor.saved.O" : digitisation;
        const std::string text = ReadAll(saved);
        ASSERT_FALSE(text.empty()) << saved << "\n" << run.out;
        double x = 0, y = 0;
        ASSERT_TRUE(FindDigitisedPoint(text, 10, x, y)) << text;
        EXPECT_NEAR(x, 684.301548886738, 1e-3) << text;
        EXPECT_NEAR(y, -396.689738625363, 1e-3) << text;
        // The three arms, 20 units from the centre, and the triplet that joins them.
        for (int arm = 11; arm <= 13; ++arm) {
            double ax = 0, ay = 0;
            ASSERT_TRUE(FindDigitisedPoint(text, arm, ax, ay)) << text;
            EXPECT_NEAR(std::hypot(ax - x, ay - y), 20.0, 1e-2) << "arm " << arm;
        }
        EXPECT_NE(text.find("10 11 12 13"), std::string::npos) << text;
        if (fileThere) {
            EXPECT_EQ(ReadAll(digitisation), earlier);
            EXPECT_NE(run.out.find("was not read when the model opened"), std::string::npos) << run.out;
        }
    }
}

// A model document draws its digitisation through the model's transform: the triplet placed on
// the junction drawn at pixel (510.6, 462.0) of the Voronoi example shows there. It was drawn
// at its junction's (x, -y) in image pixels, outside the drawing, so it was saved but never
// seen. "Adjust All Tangents" in the model document aligns the saved triplet to the model's
// own junction; it found "no digitised point" in every file, as it looked for an image's
// digitisation.
TEST(KorvoProgramTriplets, AModelDocumentsTripletIsDrawnOnItsJunctionAndAligned) {
    Folder folder("model_triplet_drawn");
    fs::copy_file(Example("voronoi-default.txt"), folder / "vor.txt");
    const fs::path before = folder / "before.png", after = folder / "after.png";
    std::ofstream(folder / "steps.txt") << "screenshot " << before.string()
                                        << "\ncommand Triplet\ncommand Add\nclick 511 462\nscreenshot " << after.string()
                                        << "\ncommand Save ObjectData\ncommand Adjust All Tangents\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "vor.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Picture was(before.string()), is(after.string());
    ASSERT_GT(was.Width(), 0);
    ASSERT_EQ(was.Width(), is.Width());
    ASSERT_EQ(was.Height(), is.Height());
    // The pixels the added triplet changed: all of them about pixel (511, 462) of the
    // drawing, within its 20-unit arms (12 pixels at 0.6 to the unit) and the point radius;
    // the drawing starts in the window some 60 pixels down, below the menu and the tool bar.
    int changedNear = 0, changedFar = 0;
    for (int y = 0; y < is.Height(); ++y)
        for (int x = 0; x < is.Width(); ++x) {
            if (was.At(x, y) == is.At(x, y)) continue;
            const bool near = std::abs(x - 511) <= 30 && y >= 462 && y <= 462 + 100;
            (near ? changedNear : changedFar) += 1;
        }
    EXPECT_GE(changedNear, 10);
    EXPECT_EQ(changedFar, 0);
    EXPECT_EQ(run.out.find("no digitised point"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Adjust All Tangents: 1 digitisations written."), std::string::npos) << run.out;
    const std::string text = ReadAll(folder / "ObjectData" / "vor.O");
    double x = 0, y = 0;
    ASSERT_TRUE(FindDigitisedPoint(text, 10, x, y)) << text;
    EXPECT_NEAR(x, 684.301548886738, 1e-3) << text;
}

namespace {

// A slice digitisation of one triplet (centre 10 at (50, 50)) whose arms of length 20 point at
// the given angles (degrees, counter-clockwise on screen), written at full precision.
std::string TurnedSliceDigitisation(const double (&degrees)[3]) {
    std::ostringstream o;
    o.precision(17);
    o << "## Structure Points List\n4    # number polygon points\n\n50  50  3  10  1   # x, y, value, iden, home\n";
    const int labels[3] = {1002, 1003, 2003};
    for (int k = 0; k < 3; ++k) {
        const double a = degrees[k] * 3.14159265358979323846 / 180.0;
        o << 50 + 20 * std::cos(a) << "  " << 50 - 20 * std::sin(a) << "  3  " << 11 + k << "  " << labels[k]
          << "   # x, y, value, iden, home\n";
    }
    o << "\n## Structure Polygons List\n0    # number polygons\n\n"
      << "## StructureTripletsList\n1    # number triplets\n10 11 12 13 0 0 1 1 \n";
    return o.str();
}

}  // namespace

// One junction in balance, its arms exactly as drawn: its single exact balance fixes every
// tension once they sum to 3, so each is determined, written to the result file with a
// standard error, to the arm points and to the model edges. A tension was called free (NaN,
// left unwritten) by rounding, at some turns of the junction and not at others. The middle
// slice of the three is the one solved. Tensions: the null vector of the middle slice's unit
// directions, scaled to sum 3 (numpy).
TEST(KorvoProgramTriplets, AJunctionInExactBalanceHasEveryTensionDeterminedAtAnyTurn) {
    struct Case {
        double outer[3], middle[3];
        double tension[3];   // of 1002, 1003, 2003
    };
    const Case cases[] = {
        {{90, 200, 330}, {80, 215, 320}, {1.141280532, 1.023244132, 0.835475335}},
        {{90, 210, 330}, {90, 210, 330}, {1.0, 1.0, 1.0}},
        {{100, 230, 350}, {100, 230, 350}, {1.010231794, 1.096165722, 0.893602484}},
        {{200, 330, 80}, {200, 330, 80}, {1.096165722, 1.010231794, 0.893602484}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.middle[0]);
        Folder folder("triplets_balanced");
        const fs::path frame = MakeStack(folder);
        for (int z = 0; z < 3; ++z)
            std::ofstream(frame / "ObjectData" / ("Stack_Z00" + std::to_string(z) + "_C1.000001.O"))
                << TurnedSliceDigitisation(z == 1 ? c.middle : c.outer);
        const KorvoRun run = RunOnStack(folder, frame,
                                        kTableOnStack + "edit Scale Factor 10\n"
                                                        "button CalcAll\n"
                                                        "button Solve Equilibra\n"
                                                        "expect modified no\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("not determined"), std::string::npos) << run.out;
        const std::string result = ReadAll(frame / "Equilibra_Output.csv");
        const char* rows[3] = {"\n1002,1002,", "\n1003,1003,", "\n2003,2003,"};
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = result.find(rows[k]);
            ASSERT_NE(at, std::string::npos) << result;
            const std::string row = result.substr(at + 1, result.find('\n', at + 1) - at - 1);
            EXPECT_EQ(row.find("NaN"), std::string::npos) << row;
            // EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError
            std::size_t field = 0;
            for (int comma = 0; comma < 4; ++comma) field = row.find(',', field) + 1;
            EXPECT_NEAR(std::atof(row.c_str() + field), c.tension[k], 2e-6) << row;
        }
        for (int z = 0; z < 3; ++z) {
            const std::string stem = "Stack_Z00" + std::to_string(z) + "_C";
            // Every arm point's value is its tension; every model edge carries it.
            std::istringstream mesh(ReadAll(frame / "ObjectData" / (stem + "1.000001.O")));
            std::string line;
            int arms = 0;
            while (std::getline(mesh, line)) {
                std::istringstream fields(line);
                double x = 0, y = 0, value = 0;
                int id = 0;
                if (line.find("# x, y") == std::string::npos || !(fields >> x >> y >> value >> id) || id < 11 ||
                    id > 13)
                    continue;
                EXPECT_NEAR(value, c.tension[id - 11], 1e-5) << line;
                ++arms;
            }
            EXPECT_EQ(arms, 3) << stem;
            const std::string model = ReadAll(frame / (stem + "2.000001.txt"));
            for (int edge = 1; edge <= 3; ++edge) {
                const std::size_t at = model.find("\n" + std::to_string(edge) + "\tEdge2D\t");
                ASSERT_NE(at, std::string::npos) << model;
                const std::string line = model.substr(at + 1, model.find('\n', at + 1) - at - 1);
                const std::size_t special = line.find("Special1\t");
                ASSERT_NE(special, std::string::npos) << line;
                EXPECT_NEAR(std::atof(line.c_str() + special + 9), c.tension[edge - 1], 1e-5) << line;
            }
        }
    }
}

// The commands of the triplet table that write the slices' digitisations leave the document
// with nothing unsaved: the current image's digitisation holds what its file now holds
// (closing asked "Close it and lose it?").
TEST(KorvoProgramTriplets, CommandsThatWriteTheDigitisationsLeaveNothingUnsaved) {
    const struct {
        const char* steps;
        const char* written;   // in the current slice's digitisation after them
    } cases[] = {
        {"select Triplets 0 1 2\nedit Weight Factor 2.5\nselect Triplets 0 1 2\nbutton Update OData\n", " 2.5"},
        {"edit Scale Factor 10\nbutton Solve Equilibra\n", "\n50  40  1  11  1002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        Folder folder("triplets_saved");
        const fs::path frame = MakeStack(folder);
        const KorvoRun run = RunOnStack(folder, frame,
                                        kTableOnStack + "button CalcAll\nexpect modified no\n"
                                                        + c.steps + "expect modified no\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string mesh = ReadAll(frame / "ObjectData" / "Stack_Z000_C1.000001.O");
        EXPECT_NE(mesh.find(c.written), std::string::npos) << mesh;
    }
}

// The summary file's Solve reads a weight that is no number (the solve does not use the
// weights) and a value that is none (0: no value of that type) as the number each starts with,
// names them with file and line, and solves: the file was refused whole. A value that is no
// finite number is still refused, the file left as it was. E-E 1, E-M 2, M-M 1 (each row's
// ratio is E-M twice the other).
TEST(KorvoProgramTriplets, TheRatioSolveReadsFieldsThatHoldNoNumberAndNamesThem) {
    Folder folder("triplets_ratio_fields");
    fs::copy_file(TestData("app/tissue.tif"), folder / "Stack_C1.tif");
    const std::string header = "Test,Triplet,Time,ZStack,Weight,Ecto-Ecto,Meso-Meso,Ecto-Meso,Ecto-Liquid,Meso-Liquid,"
                               "Ecto-EVL,Meso-EVL,Ecto-Medium,Meso-Medium,EVL-Liquid,EVL-Medium,Comments\n";
    const fs::path read = folder / "read.csv", refused = folder / "refused.csv";
    std::ofstream(read) << header << "S,1,1,1,w,1.0,,2.0\nS,2,1,1,1,,1.5,3.0\nS,3,1,1,1,n/a,4,8\n";
    const std::string infinite = header + "S,1,1,1,1,1.0,,inf\n";
    std::ofstream(refused) << infinite;
    std::ofstream(folder / "steps.txt") << "command Triplet Table\n"
                                        << "edit Summary File " << read.string() << "\nbutton Solve\n"
                                        << "expect message " << read.string()
                                        << ", line 2: the weight \"w\" is not a number\n"
                                        << "expect message " << read.string()
                                        << ", line 4: the value of column 6 \"n/a\" is not a number: read as 0\n"
                                        << "edit Summary File " << refused.string() << "\nbutton Solve\n"
                                        << "expect message " << refused.string()
                                        << ", line 2: the value of column 8 \"inf\" is not a finite number\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "Stack_C1.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(ReadAll(read).find("Solving System\nValue,,,,,1.00,1.00,2.00,"), std::string::npos) << ReadAll(read);
    EXPECT_EQ(ReadAll(refused), infinite);
}

// "Solve Only Cell" with a cell that no junction touches says so (it said that no triplet had
// three labelled arms), and changes no file.
TEST(KorvoProgramTriplets, SolveOnlyCellThatNoJunctionTouchesSaysSo) {
    Folder folder("triplets_only_cell");
    const fs::path frame = MakeStack(folder);
    const fs::path slice = frame / "ObjectData" / "Stack_Z001_C1.000001.O";
    const std::string before = ReadAll(slice);
    const KorvoRun run = RunOnStack(folder, frame,
                                    kTableOnStack + "button CalcAll\nbutton Solve Only Cell\nedit ID 7\n"
                                                    "button Solve Equilibra\n"
                                                    "expect message \"Solve Only Cell\" is set and no junction touches cell 7\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadAll(slice), before);
    EXPECT_FALSE(fs::exists(frame / "Equilibra_Output.csv"));
}
