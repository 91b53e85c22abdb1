// Coordinate and face files into Cell2D model files: pairing by name, the models made, the
// settings they carry, and pairs that cannot be read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/XYFaceToCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/digitizing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own TempDir, so files written by one test cannot pair with those of another.
// Tests name files relative to that folder, run the conversion over it and compare the results by
// full path.
class XYFaceToCell2DTest : public ::testing::Test {
protected:
    void Write(const std::string& relative, const std::string& text) {
        const fs::path path = dir.Path() / relative;
        // The output stream does not create folders, so a name such as "sub/d.xyz" needs its
        // folder made first. For a plain name the folder is already there and the call changes
        // nothing.
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a conversion reads it.
        std::ofstream(path) << text;
    }
    bool Exists(const std::string& relative) const { return fs::exists(dir.Path() / relative); }
    std::string PathOf(const std::string& relative) const { return (dir.Path() / relative).string(); }
    // Only the folder is set; the other fields keep the defaults that the last test pins. Each
    // call gives equal settings, so a report can be made from a fresh copy rather than the one the
    // conversion used.
    CConvertXYFace2CellDlg Settings() const {
        CConvertXYFace2CellDlg s;
        s.m_InputFolder = dir.Path().string();
        return s;
    }

    TempDir dir;
    // Three nodes, numbered from 1 in the order they are read, so the face line "1 2 3" names all
    // of them.
    const std::string triangle = "0 0\n1 0\n0 1\n";
};

}  // namespace

TEST_F(XYFaceToCell2DTest, OnlyFilesOfTheSameNameInTheSameFolderPair) {
    Write("a.xyz", triangle);
    Write("a.fac", "1 2 3\n");
    Write("b.xyz", triangle);
    Write("c.fac", "1 2 3\n");
    Write("sub/d.xyz", triangle);
    Write("other/d.fac", "1 2 3\n");   // another folder: no pair
    const XYFaceConversion result = ConvertXYFaceFiles(Settings());
    EXPECT_EQ(result.pairs, 1);
    EXPECT_EQ(result.written, std::vector<std::string>{PathOf("a_Mekon.txt")});
    EXPECT_TRUE(Exists("a_Mekon.txt"));
    EXPECT_FALSE(Exists("b_Mekon.txt"));
    EXPECT_FALSE(Exists("c_Mekon.txt"));
    EXPECT_FALSE(Exists("sub/d_Mekon.txt"));
    // Face files without coordinates do not count here: c.fac and other/d.fac leave the number at
    // 2.
    EXPECT_EQ(result.unpaired.size(), 2u);   // b.xyz and sub/d.xyz are named in the report
    const std::string report = XYFaceReport(Settings(), result);
    EXPECT_NE(report.find("1 of 1 pairs"), std::string::npos) << report;
    EXPECT_NE(report.find(PathOf("b.xyz")), std::string::npos) << report;
}

// Only the last coordinate file has a partner, so neither pairing by position nor giving up after
// the first miss would pass.
TEST_F(XYFaceToCell2DTest, EveryCoordinateFileIsMatchedAgainstAllFaceFiles) {
    Write("p1.xyz", triangle);
    Write("p2.xyz", triangle);
    Write("p3.xyz", triangle);
    Write("p3.fac", "1 2 3\n");
    const XYFaceConversion result = ConvertXYFaceFiles(Settings());
    EXPECT_EQ(result.written, std::vector<std::string>{PathOf("p3_Mekon.txt")});
}

// The values set here differ from the defaults, so a setting lost on the way into the file shows
// up. The dot in the folder name "run.2" must not be taken for the start of an extension, and the
// blank lines around the polygon must not become cells.
TEST_F(XYFaceToCell2DTest, ATriangleBecomesOneCellWithTheSettingsThatLoadsBack) {
    Write("run.2/t.xyz", triangle);
    Write("run.2/t.fac", "\n1 2 3\n\n");
    CConvertXYFace2CellDlg s = Settings();
    s.m_StepSize = 0.5;
    s.m_NumberSteps = 200;
    s.m_OutputEvery = 7;
    s.m_MinLength = 4.0;
    s.m_NewLength = 4.5;
    s.m_RestoreToTarget = 1;
    s.m_TargetArea = 1234.0;
    const XYFaceConversion result = ConvertXYFaceFiles(s);
    // The lines below index the first written file, so the test must stop here if there is none.
    ASSERT_EQ(result.written.size(), 1u) << XYFaceReport(s, result);
    EXPECT_EQ(result.written[0], PathOf("run.2/t_Mekon.txt"));

    CMekonData model(result.written[0]);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_Dimension, 1);
    ASSERT_EQ(model.m_Nodes.size(), 3u);
    // Coordinates are multiplied by 1000 on the way into the model: (1, 0) becomes (1000, 0). Node
    // ids start at 1, hence the id - 1 when indexing.
    const double expected[3][2] = {{0, 0}, {1000, 0}, {0, 1000}};
    for (int id = 1; id <= 3; ++id) {
        EXPECT_EQ(model.FindNode(id)->m_Current[0], expected[id - 1][0]);
        EXPECT_EQ(model.FindNode(id)->m_Current[1], expected[id - 1][1]);
    }
    ASSERT_EQ(model.m_Elements.size(), 1u);
    const auto* cell = dynamic_cast<const Cell2D*>(model.m_Elements.at(1).get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->m_Edges.size(), 3u);
    // The scaled triangle itself covers 1000 x 1000 / 2 = 500000, which is also the default
    // target, so 1234 can only come from the setting.
    EXPECT_EQ(cell->m_InitialArea, 1234.0);
    for (const auto& [id, edge] : model.m_Edges)
        EXPECT_EQ(static_cast<const CSEdge2DA&>(*edge).m_Cell2, 10000001) << "edge " << id;
    const auto* control = dynamic_cast<const ECCell*>(model.m_ElementControls.at("ECCell1").get());
    ASSERT_NE(control, nullptr);
    // The test leaves m_Tonus at its default of 1000: the full value holds between two cells, half
    // of it against "Medium", and none between "Medium" and itself.
    EXPECT_EQ(control->GetEdgeProperty("Normal", "Normal"), 1000);
    EXPECT_EQ(control->GetEdgeProperty("Normal", "Medium"), 500);
    EXPECT_EQ(control->GetEdgeProperty("Medium", "Medium"), 0);
    // The cells a run retypes on the tissue's boundary pull as "Normal" ones.
    EXPECT_EQ(control->GetEdgeProperty("Border2", "Medium"), 500);
    EXPECT_EQ(control->GetEdgeProperty("Border", "Normal"), 1000);
    EXPECT_EQ(control->GetEdgeProperty("Border", "Border2"), 1000);
    EXPECT_EQ(control->m_MinLength, 4.0);
    EXPECT_EQ(control->m_NewLength, 4.5);
    EXPECT_TRUE(control->m_VolumeConstraint);
    // 20 is the default of m_NumRestore, which this test does not change.
    EXPECT_EQ(control->m_VolumeConstraintValue, 20.0);
    EXPECT_EQ(model.m_Controls.m_StepSize, 0.5);
    EXPECT_EQ(model.m_Controls.m_NumberSteps, 200);
    EXPECT_EQ(model.m_Controls.m_OutputEvery, 7);
    EXPECT_TRUE(model.m_Controls.m_OutputMitosisFiles);
}

TEST_F(XYFaceToCell2DTest, APairThatCannotBeReadIsNamedWithItsLineAndTheOthersConvert) {
    struct Case {
        const char* name;
        const char* xy;
        const char* face;
        const char* complaint;
    };
    const Case cases[] = {
        // A line's polygon ends at a word that is no node id: two ids are no cell.
        {"word", "0 0 1 0 0 1 1 1\n", "1 2 3\n2 4 three\n",
         "word.fac: line 2: polygon 2: a cell needs at least three nodes, the polygon names 2 (the line is read up "
         "to 'three', which is not a node id)"},
        {"nonode", "0 0 1 0 0 1\n", "1 2 3\n\n1 3 9\n", "nonode.fac: line 3: the polygon names node 9"},
        // The node list ends at a word that is not a number: node 2 and 3 are not there.
        {"badxy", "0 0\n1 zero\n0 1\n", "1 2 3\n", "badxy.fac: line 1: the polygon names node 2, which the node list lacks"},
        // What the model reader would refuse, or the engine could not run, is refused here.
        {"twoids", "0 0 1 0 0 1\n", "1 2 3\n1 2\n", "twoids.fac: line 2: polygon 2: a cell needs at least three nodes"},
        {"inarow", "0 0 1 0 0 1\n", "1 2 2 3\n", "inarow.fac: line 1: polygon 1: the polygon names node 2 twice"},
        {"apart", "0 0 1 0 0 1 1 1\n", "1 2 4 3\n2 4 1 3 2\n", "apart.fac: line 2: polygon 2: the polygon names node 2 twice"},
        {"onepoint", "0 0 1 0 1 0 0 1\n", "1 2 3 4\n", "onepoint.fac: line 1: polygon 1: its nodes 2 and 3 lie at one point"},
        {"nanxy", "0 0\nnan 0\n0 1\n", "1 2 3\n", "nanxy.xyz: line 2: node 2 at (nan, 0) is not a finite point"},
        {"hugexy", "0 0\n1e306 0\n0 1\n", "1 2 3\n", "hugexy.xyz: line 2: node 2 at (1e+306, 0) is not a finite point"},
        {"eight", "0 0 1 1 1 0 0 1\n", "1 2 3 4\n",
         "eight.fac: line 1: polygon 1: its side from node 1 to node 2 crosses or touches its side from node 3 to node 4"},
        {"collinear", "0 0 1 0 2 0\n", "1 2 3\n",
         "collinear.fac: line 1: polygon 1: its side from node 1 to node 2 folds back over its side from node 3 to node 1"},
        {"threecells", "0 0 1 0 0.5 1 0.5 -1 0.5 2\n", "1 2 3\n2 1 4\n1 2 5\n",
         "threecells.fac: line 3: polygon 3: its side from node 1 to node 2 is already a side of polygons 1 and 2"},
    };
    for (const Case& c : cases) {
        Write(std::string(c.name) + ".xyz", c.xy);
        Write(std::string(c.name) + ".fac", c.face);
    }
    // The good pair shares one run with all the failing ones, which shows that a failure does not
    // end the run.
    Write("good.xyz", triangle);
    Write("good.fac", "1 2 3\n");
    const XYFaceConversion result = ConvertXYFaceFiles(Settings());
    // A pair counts once both its files exist, even if it then fails: 12 cases and the good pair
    // make 13.
    EXPECT_EQ(result.pairs, static_cast<int>(std::size(cases)) + 1);
    EXPECT_EQ(result.written, std::vector<std::string>{PathOf("good_Mekon.txt")});
    const std::string report = XYFaceReport(Settings(), result);
    for (const Case& c : cases) {
        EXPECT_NE(report.find(c.complaint), std::string::npos) << report;
        // A refused pair must leave no model file behind, not even a partial one.
        EXPECT_FALSE(Exists(std::string(c.name) + "_Mekon.txt")) << c.name;
    }
}

TEST_F(XYFaceToCell2DTest, CancelStopsBeforeTheNextPair) {
    Write("a.xyz", triangle);
    Write("a.fac", "1 2 3\n");
    Write("b.xyz", triangle);
    Write("b.fac", "1 2 3\n");
    // Returning false stops the run. With 0 pairs done the callback lets the first one through;
    // with 1 done it stops, so one of the two stays unconverted.
    const XYFaceConversion result = ConvertXYFaceFiles(Settings(), [](int done, int) { return done < 1; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.written.size(), 1u);
    EXPECT_NE(XYFaceReport(Settings(), result).find("Cancelled: 1 pairs were left unconverted"), std::string::npos);
}

TEST(CConvertXYFace2CellDlg, DefaultsAndChecks) {
    CConvertXYFace2CellDlg d;
    EXPECT_EQ(d.m_XYExtension, "xyz");
    EXPECT_EQ(d.m_FaceExtension, "fac");
    EXPECT_EQ(d.m_Tonus, 1000.0);
    EXPECT_EQ(d.m_StepSize, 1.0);
    EXPECT_EQ(d.m_NumberSteps, 1000);
    EXPECT_EQ(d.m_MinLength, 5.0);
    EXPECT_EQ(d.m_NewLength, 5.5);
    EXPECT_EQ(d.m_TargetArea, 500000.0);
    EXPECT_EQ(d.m_NumRestore, 20);
    EXPECT_EQ(d.m_OutputEvery, 10);
    EXPECT_FALSE(d.TargetAreaEnabled());
    // Validate returns its complaint as text, and an empty string means the settings are accepted.
    // The folder has to be set before the checks below, which look at one field at a time.
    EXPECT_NE(d.Validate(), "");   // no folder yet
    d.m_InputFolder = fs::temp_directory_path().string();
    EXPECT_EQ(d.Validate(), "");
    // 0 steps, and an output at every step, are run as they stand; a step count the model
    // file cannot hold is refused.
    d.m_NumberSteps = 0;
    d.m_OutputEvery = 0;
    EXPECT_EQ(d.Validate(), "");
    d.m_NumberSteps = -1;
    EXPECT_NE(d.Validate().find("Number of Steps must lie between 0 and 1000000000"), std::string::npos);
    // The step count goes back to a valid value so that the next complaint can only concern the
    // step size.
    d.m_NumberSteps = 10;
    d.m_StepSize = 0;
    EXPECT_NE(d.Validate().find("Step Size"), std::string::npos);
    // Only the last extension of the file name is cut, so "c.d.xyz" keeps its inner dot. A name
    // without an extension stays whole, even when a folder above it contains a dot.
    EXPECT_EQ(XYFaceBase("/a.b/c.d.xyz"), "/a.b/c.d");
    EXPECT_EQ(XYFaceBase("/a.b/c"), "/a.b/c");
}
