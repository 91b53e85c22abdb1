#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iomanip>
#include <memory>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/TextEdits.h"

using namespace enginetest;

namespace {

// A decimal comma in the process-wide locale, as a user's locale may have.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

// Load, save, load the saved file and save again: the two saved files are identical.
TEST(ModelFileRoundTrip, SavedFilesAreByteIdentical)
{
    for (const char* fixture : {"model2d.txt", "model3d.txt"}) {
        TempDir dir;
        const std::string a = LoadAndSave(DataFile(fixture), dir / "a.txt");
        const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
        EXPECT_FALSE(a.empty()) << fixture;
        EXPECT_EQ(a, b) << fixture;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
            << "no temporary file is left behind";
    }
}

TEST(ModelFileRoundTrip, TwoDimensionalModelReadsEveryRecord)
{
    CMekonData m(DataFile("model2d.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    m.m_HistoryRow = false;   // no history row beside the test data
    EXPECT_EQ(m.m_Dimension, 1);
    EXPECT_EQ(m.m_DofsPerNode, 2);
    EXPECT_EQ(m.m_Version, 2.0);
    EXPECT_FALSE(m.m_InitialConfiguration);
    ASSERT_EQ(m.m_Nodes.size(), 5u);
    const Node& n3 = *m.FindNode(3);
    EXPECT_EQ(n3.m_Special1, Vector3(1.5, -2, 0));
    EXPECT_EQ(n3.m_Vec1, Vector2(0.25, 0.5));
    EXPECT_EQ(n3.m_Desc, 10000002);
    const Node& n4 = *m.FindNode(4);
    EXPECT_EQ(n4.m_EdgePE, 9);
    EXPECT_EQ(n4.m_PeriodicBuddies, (std::vector<int>{7, 9}));
    EXPECT_EQ(m.FindNode(5)->m_Desc, 10000003);

    const auto& e1 = static_cast<const CSEdge2DA&>(*m.FindEdge(1));
    EXPECT_EQ(e1.m_Color[0], 12);
    EXPECT_EQ(e1.m_Color[2], 56);
    EXPECT_EQ(e1.m_Periodic, 0);
    EXPECT_EQ(e1.m_TonusAdjustFactor, 1.25);
    EXPECT_EQ(e1.m_Desc, 10000004);
    const auto& e2 = static_cast<const CSEdge2DA&>(*m.FindEdge(2));
    EXPECT_TRUE(e2.m_Lamellipod);
    EXPECT_EQ(e2.m_LamellipodSourceType, "Normal");
    EXPECT_EQ(e2.m_Strength, 4.0);
    EXPECT_EQ(e2.m_GroupID, 7u);
    ASSERT_EQ(e2.m_ShapeNodes.size(), 3u);
    EXPECT_EQ(e2.m_ShapeNodes[2], Vector2(10, 7.5));
    EXPECT_EQ(static_cast<const CSEdge2DA&>(*m.FindEdge(3)).m_GroupID, 3u) << "an unset group is the edge's id";
    EXPECT_EQ(m.FindEdge(4)->m_EdgeType, 2);

    ASSERT_EQ(m.m_EdgeGroups.size(), 2u);
    EXPECT_TRUE(m.m_EdgeGroups[1]->m_Circle);
    EXPECT_FALSE(m.m_EdgeGroups[7]->m_Circle);
    EXPECT_EQ(m.m_EdgeGroups[7]->m_PressureResid, Vector2(0.5, -0.5));

    EXPECT_FALSE(m.m_pVoronoi2D->Enabled) << "the 2D generator block is skipped";
    EXPECT_EQ(m.m_MitosisHistogram.size(), 8u);
    EXPECT_EQ(m.m_Controls.m_NumberSteps, 200);
    EXPECT_EQ(m.m_Controls.m_MitosisHistogramSize, 8);
    EXPECT_EQ(m.m_Controls.m_Protrusions.m_Site, 2);
}

TEST(ModelFileRoundTrip, ThreeDimensionalModelReadsEdgesFacesAndGenerator)
{
    CMekonData m(DataFile("model3d.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    m.m_HistoryRow = false;   // no history row beside the test data
    EXPECT_EQ(m.m_Dimension, 5);
    EXPECT_EQ(m.FindNode(4)->m_Special2, Vector3(1, 2, 3));
    const auto& e1 = static_cast<const CSEdge3DA&>(*m.FindEdge(1));
    EXPECT_EQ(e1.m_FaceSlots[1], 2);
    EXPECT_EQ(e1.m_Periodic, (std::vector<int>{8, 9}));
    // "EdgeVectors", written after the periodic ids, ends them (it was refused as an id).
    ASSERT_EQ(e1.m_LengthHistory.size(), 2u);
    EXPECT_EQ(e1.m_LengthHistory[1], Vector3(0.5, 0.25, 0));
    EXPECT_EQ(e1.m_Age, 1.5);
    EXPECT_TRUE(e1.m_MadeByExchange);
    EXPECT_FALSE(static_cast<const CSEdge3DA&>(*m.FindEdge(2)).m_MadeByExchange);
    const auto& f1 = static_cast<const CSFace3DA&>(*m.FindFace(1));
    EXPECT_EQ(f1.m_Edges, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f1.m_Cell2, 10000001);
    EXPECT_TRUE(f1.m_RefTarget && f1.m_SphereFit && f1.m_PlaneFit && f1.m_Filopod);
    EXPECT_EQ(f1.m_SphereFitRadius, 4.5);
    EXPECT_EQ(f1.m_FilopodCell2, 6u);
    EXPECT_EQ(static_cast<const CSFace3DA&>(*m.FindFace(2)).m_Edges, (std::vector<int>{1}));
    EXPECT_TRUE(m.m_pVoronoi3D->Enabled);
    EXPECT_EQ(m.m_pVoronoi3D->BoxY, 900.0);
    EXPECT_EQ(m.m_Controls.m_Solver, 1);
}

// Windows line ends read like plain ones.
TEST(ModelFileRoundTrip, WindowsLineEndsReadAsPlainOnes)
{
    TempDir dir;
    std::string text = ReadAll(DataFile("model2d.txt"));
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    WriteAll(dir / "crlf.txt", crlf);
    EXPECT_EQ(LoadAndSave((dir / "crlf.txt").string(), dir / "a.txt"),
              LoadAndSave(DataFile("model2d.txt"), dir / "b.txt"));
}

// A decimal comma in the process locale changes neither what is written nor what is read.
TEST(ModelFileRoundTrip, UserLocaleDoesNotChangeNumbers)
{
    TempDir dir;
    const std::string plain = LoadAndSave(DataFile("model2d.txt"), dir / "plain.txt");
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string local = LoadAndSave(DataFile("model2d.txt"), dir / "local.txt");
    std::locale::global(old);
    EXPECT_EQ(plain, local);
    EXPECT_NE(plain.find("StepSize\t0.125\n"), std::string::npos);
}

// An edge with 100 shape nodes writes one long line that reads back.
TEST(ModelFileRoundTrip, LongShapeNodeLineReadsBack)
{
    TempDir dir;
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYZ(1, 0, 0, 0);
    m.AddNodeXYZ(2, 1, 0, 0);
    ASSERT_EQ(m.AddEdge(0, 1, 1, 2), 1);
    auto& edge = static_cast<CSEdge2DA&>(*m.FindEdge(1));
    for (int i = 0; i < 100; ++i) edge.m_ShapeNodes.emplace_back(i / 3.0, 1.0 / (i + 7));
    ASSERT_EQ(m.SaveModel((dir / "long.txt").string()), 3);

    CMekonData back((dir / "long.txt").string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    const auto& read = static_cast<CSEdge2DA&>(*back.FindEdge(1)).m_ShapeNodes;
    ASSERT_EQ(read.size(), edge.m_ShapeNodes.size());
    for (std::size_t i = 0; i < read.size(); ++i) {   // written at 15 significant digits
        EXPECT_NEAR(read[i].x, edge.m_ShapeNodes[i].x, 1e-14 * (1 + std::fabs(read[i].x))) << i;
        EXPECT_NEAR(read[i].y, edge.m_ShapeNodes[i].y, 1e-15) << i;
    }
}

// A failed save reports it and leaves what is on disk alone.
TEST(ModelFileRoundTrip, FailedSaveIsReportedAndKeepsTheOldFile)
{
    TempDir dir;
    CMekonData m(DataFile("model2d.txt"));
    ASSERT_EQ(m.LoadModel(false), 3);
    m.m_HistoryRow = false;   // no history row beside the test data

    fs::create_directories(dir / "occupied" / "inside");
    WriteAll(dir / "occupied" / "inside" / "keep.txt", "keep");
    EXPECT_EQ(m.SaveModel((dir / "occupied").string()), 0);
    EXPECT_NE(m.LastError().find((dir / "occupied").string()), std::string::npos) << m.LastError();
    EXPECT_EQ(ReadAll(dir / "occupied" / "inside" / "keep.txt"), "keep");

    EXPECT_EQ(m.SaveModel((dir / "missing" / "m.txt").string()), 0);
    EXPECT_NE(m.LastError().find("cannot be created"), std::string::npos) << m.LastError();

    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

// A model the reader would refuse (an edge of no length) is not written: the refusal names the
// target, not the temporary file, the old file stays, and the check fills no log.
TEST(ModelFileRoundTrip, AModelThatWouldNotLoadIsNotWrittenAndLogsNothing)
{
    TempDir dir;
    CMekonData m(DataFile("model2d.txt"));
    ASSERT_EQ(m.LoadModel(false), 3);
    m.m_HistoryRow = false;
    Node* moved = m.FindNode(2);
    for (int k = 0; k < 3; ++k) moved->m_Current[k] = m.FindNode(1)->m_Current[k];
    const fs::path target = dir / "m.txt";
    WriteAll(target, "keep");
    enginetest::LogCapture log;
    std::string error;
    EXPECT_EQ(WriteLoadableModelFile(m, target.string(), false, &error), 0);
    EXPECT_NE(error.find(target.string() + ": line"), std::string::npos) << error;
    EXPECT_NE(error.find("length 0"), std::string::npos) << error;
    EXPECT_EQ(error.find(".tmp"), std::string::npos) << error;
    EXPECT_EQ(log.Captured(), "");
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

// Saving over an existing file replaces it whole.
TEST(ModelFileRoundTrip, SaveReplacesAnExistingFile)
{
    TempDir dir;
    WriteAll(dir / "m.txt", std::string(100000, 'x'));
    CMekonData m(DataFile("model3d.txt"));
    ASSERT_EQ(m.LoadModel(false), 3);
    m.m_HistoryRow = false;   // no history row beside the test data
    ASSERT_EQ(m.SaveModel((dir / "m.txt").string()), 3);
    const std::string text = ReadAll(dir / "m.txt");
    EXPECT_EQ(text.rfind("BEGIN_FILE\n", 0), 0u);
    EXPECT_EQ(text.find('x' + std::string("xxxx")), std::string::npos);
}

TEST(ModelFileRoundTrip, SnapshotNamesCutTheFileNameOnly)
{
    struct Case {
        const char* model;
        double time;
        bool initial;
        const char* snapshot;
    };
    const Case cases[] = {
        {"/tmp/a.b/run/run.old.txt", 2.5, false, "/tmp/a.b/run/run.000002.5000.txt"},
        {"/tmp/a.b/run/run.old.txt", 2.5, true, "/tmp/a.b/run/run.txt"},
        {"relative/model", 12.25, false, "relative/model.000012.2500.txt"},
        {"m.txt", 0.0, false, "m.000000.0000.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapshotFileName(c.model, c.time, c.initial), c.snapshot) << c.model;
}

TEST(ModelFileRoundTrip, HeaderFollowsTheModel)
{
    TempDir dir;
    CMekonData m;
    m.m_Version = 1.25;
    m.m_Dimension = 9;
    ASSERT_EQ(m.SaveModel((dir / "h.txt").string()), 3);
    const std::string text = ReadAll(dir / "h.txt");
    EXPECT_EQ(text.rfind("BEGIN_FILE\n\tVersion\t1.25\n\tDimension\t?\n\nBEGIN_BLOCK\n", 0), 0u) << text;
    EXPECT_EQ(text.find("BEGIN_CONTACTS"), std::string::npos);
    EXPECT_EQ(text.find("BEGIN_PROTRUSIONS"), std::string::npos);
    for (const char* block : {"\nBEGIN_NODES\n", "\nBEGIN_ALLEDGES\n", "\nBEGIN_EDGEGROUPS\n", "\nBEGIN_ALLFACES\n",
                              "\nBEGIN_ELEMENTS\n", "\nBEGIN_MATERIALS\n", "\nBEGIN_ELEMENT_CONTROLS\n",
                              "\nBEGIN_BOUNDARY_CONDITIONS\n", "\nBEGIN_CONTROLS\n", "\nBEGIN_OUTPUT_VARIABLES\n"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
}

// With the initial-configuration flag the header says so and nodes carry one coordinate set;
// after reading, the flag is cleared and the initial coordinates equal the current ones.
TEST(ModelFileRoundTrip, InitialConfigurationFlag)
{
    TempDir dir;
    WriteAll(dir / "ic.txt",
             "BEGIN_FILE\n\tDimension\tXY\n\tInitialConfiguration\nBEGIN_BLOCK\nBEGIN_NODES\n1\t3\t4\tEdge\t-1\t-1\t-1\t-1\n");
    CMekonData m((dir / "ic.txt").string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    EXPECT_FALSE(m.m_InitialConfiguration);
    EXPECT_EQ(m.FindNode(1)->m_Initial[0], 3.0);
    EXPECT_EQ(m.FindNode(1)->m_Initial[1], 4.0);
    m.m_InitialConfiguration = true;
    ASSERT_EQ(m.SaveModel((dir / "out.txt").string()), 3);
    const std::string text = ReadAll(dir / "out.txt");
    EXPECT_NE(text.find("\tInitialConfiguration\n"), std::string::npos);
    EXPECT_NE(text.find("\n1\t3\t4\tEdge\t-1\t-1\t-1\t-1\n"), std::string::npos);
}

TEST(ModelFileRoundTrip, LoadModelCentresAnXYModel)
{
    TempDir dir;
    WriteAll(dir / "c.txt",
             "BEGIN_FILE\nDimension XY\nBEGIN_BLOCK\nBEGIN_NODES\n1 10 -4 0 0\n2 30 0 0 0\n3 20 -2 0 0\n");
    CMekonData m((dir / "c.txt").string());
    ASSERT_EQ(m.LoadModel(true), 3) << m.LastError();
    EXPECT_EQ(m.FindNode(1)->GetXY(), Vector2(-10, -2));
    EXPECT_EQ(m.FindNode(2)->GetXY(), Vector2(10, 2));
    EXPECT_EQ(m.m_BoxMinX, -10.0);
    EXPECT_EQ(m.m_BoxMaxY, 2.0);
}

namespace {

// An element whose record writer leaves the stream in fixed notation with three decimals.
class CarelessElement : public StubElement {
public:
    void Write(std::ostream& out) override
    {
        out << std::fixed << std::setprecision(3) << m_ID << "\tCareless\t" << 1.0 / 3 << '\n';
    }
};

}  // namespace

// Number formats set by one record writer do not reach the records after it.
TEST(ModelFileRoundTrip, RecordWritersDoNotChangeEachOthersFormat)
{
    TempDir dir;
    CMekonData m;
    m.m_Dimension = 1;
    for (int id : {1, 2}) {
        auto e = std::make_unique<CarelessElement>();
        e->m_ID = id;
        m.m_Elements.emplace(id, std::move(e));
    }
    m.m_Controls.m_StepSize = 1.0 / 3;
    ASSERT_EQ(m.SaveModel((dir / "f.txt").string()), 3);
    const std::string text = ReadAll(dir / "f.txt");
    EXPECT_NE(text.find("1\tCareless\t0.333\n2\tCareless\t0.333\n"), std::string::npos) << text;
    // The run controls keep their six digits where those read back, more where they do not.
    EXPECT_NE(text.find("StepSize\t0.3333333333333333\n"), std::string::npos) << text;
}

// Records keep 15 significant digits, the header's Version, the run controls (with the
// protrusion settings) and the generator parameters six, and each number more where it needs
// them to read back exactly (1/3 took 15 and read back 4e-17 away; it now takes 16; a StepSize
// of 0.123456789 was kept as 0.123457, and a run going on from the file took other steps); the
// output-variables section, which no run reads back, keeps six.
TEST(ModelFileRoundTrip, SettingsAndRecordsReadBackExactly)
{
    TempDir dir;
    CMekonData m;
    m.m_Dimension = 1;
    m.m_Version = 1.23456789;
    m.AddNodeXYZ(1, 1.0 / 3, 2.0 / 3, 0);
    m.m_Controls.m_ActiveTime = 0.3;
    m.m_Controls.m_StepSize = 0.123456789;
    m.m_Controls.m_Protrusions.m_Rate = 0.987654321;
    m.m_pVoronoi2D->Enabled = true;   // default spacing
    m.m_pVoronoi3D->Enabled = true;
    m.m_Controls.m_OutputTypes = {52};   // the position of node 1
    m.m_Controls.m_OutputArguments = {"1"};
    m.m_HistoryRow = false;
    ASSERT_EQ(m.SaveModel((dir / "n.txt").string()), 3);
    const std::string text = ReadAll(dir / "n.txt");
    const char* const expected[] = {
        "\tVersion\t1.23456789\n",
        "\n1\t0.3333333333333333\t0.6666666666666666\t",   // the node record, exact
        "ActiveTime\t0.3\n",                              // not 0.300000011920929
        "StepSize\t0.123456789\n",
        "Protrusions\t0.987654321 ",
        "MinSpacing\t417.74299",                           // the default 3D spacing, exact
        "NodeX_1\t0.333333\nNodeY_1\t0.666667\n",
    };
    for (const char* piece : expected) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(text.find("MinSpacing\t417.743\t"), std::string::npos) << text;
}

TEST(ModelFileRoundTrip, OutputTimeStepWritesTheSnapshot)
{
    TempDir dir;
    CMekonData m((dir / "run.old.txt").string());
    m.m_Dimension = 1;
    m.m_Controls.m_ActiveTime = 2.5;
    LogCapture log;
    EXPECT_EQ(m.OutputTimeStep(), 3);
    EXPECT_TRUE(fs::exists(dir / "run.000002.5000.txt"));
    EXPECT_EQ(m.m_SnapshotName, (dir / "run.000002.5000.txt").string());
    EXPECT_NE(log.Captured().find("\noutputting " + m.m_SnapshotName + "\nTotal Time (s): "), std::string::npos)
        << log.Captured();
}

// The saved form of each fixture, checked by hand against the record formats: the free text
// above "BEGIN_FILE" kept, every key of the run controls in its written form and order, the
// records in id order, the 2D generator block not restored, an edge's AssocTrussID that names
// no truss (44 of model2d's edge 3: the fixture holds no element) dropped.
TEST(ModelFileRoundTrip, SavedTextIsTheCheckedForm)
{
    for (const char* fixture : {"model2d", "model3d"}) {
        TempDir dir;
        const std::string saved = LoadAndSave(DataFile((std::string(fixture) + ".txt").c_str()), dir / "s.txt");
        EXPECT_EQ(saved, ReadAll(DataFile((std::string(fixture) + ".saved.txt").c_str()))) << fixture;
    }
}

// A file of several megabytes, read through the sliding window, gives the same model as the
// same text read whole; words, lines and numbers that straddle the window's edges included.
TEST(ModelFileRoundTrip, LargeFileReadsLikeTheWholeText)
{
    TempDir dir;
    CMekonData built;
    built.m_Dimension = 1;
    for (int id = 1; id <= 30000; ++id) built.AddNodeXYZ(id, id / 7.0, -id / 13.0, 0);
    for (int id = 1; id < 30000; id += 2) {
        built.AddEdge(0, id, id, id + 1);
        auto& e = static_cast<CSEdge2DA&>(*built.FindEdge(id));
        for (int k = 0; k < (id % 97); ++k) e.m_ShapeNodes.emplace_back(k / 3.0, id / 11.0);
        if (id % 5 == 0) {
            e.m_Lamellipod = true;
            e.m_LamellipodSourceType = "Normal";
        }
    }
    const fs::path file = dir / "big.txt";
    ASSERT_EQ(built.SaveModel(file.string()), 3);
    ASSERT_GT(fs::file_size(file), 3u << 20);

    CMekonData fromFile(file.string());
    ASSERT_EQ(fromFile.LoadModel(false), 3) << fromFile.LastError();
    CMekonData fromText;
    std::string word;
    ASSERT_EQ(fromText.m_Reader.ReadModelText(fromText, ReadAll(file), "big.txt", word), 1);
    ASSERT_EQ(fromFile.SaveModel((dir / "a.txt").string()), 3);
    ASSERT_EQ(fromText.SaveModel((dir / "b.txt").string()), 3);
    const std::string a = SavedRecords(ReadAll(dir / "a.txt"));
    // Compared as a whole only when they differ, so that a failure does not diff megabytes.
    EXPECT_TRUE(a == SavedRecords(ReadAll(dir / "b.txt")));
    EXPECT_TRUE(a == SavedRecords(ReadAll(file)));
}

// Nodes marked Desc 888555 load as any other, with no message, and the save leaves them out;
// one that an edge still names is kept, or the saved model would not load, and so is one a
// written node names as its periodic buddy (node 5 for node 3, and node 6 for node 5 in turn).
TEST(ModelFileRoundTrip, NodesMarkedNotWrittenLoadAndAreLeftOutOfTheSave)
{
    TempDir dir;
    const std::string source = (dir / "m.txt").string();
    WriteAll(source, "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                     "1\t0\t0\t0\t0\n2\t10\t0\t10\t0\t\tDesc\t888555\n3\t5\t8\t5\t8\tPeriodic\t5\n"
                     "4\t4\t3\t4\t3\tDesc\t888555\n5\t6\t9\t6\t9\tDesc\t888555\tPeriodic\t6\n"
                     "6\t7\t9\t7\t9\tDesc\t888555\n"
                     "\nBEGIN_ALLEDGES\n"
                     "1\tEdge2D\t1\t2\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 1\n"
                     "2\tEdge2D\t2\t3\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 2\n"
                     "3\tEdge2D\t3\t1\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 3\n"
                     "\nBEGIN_ELEMENTS\n1\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t40\t"
                     "Area\t40\tAge\t0\n\tEdges\t1\t2\t3\n\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\n"
                     "BEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\nNormal\tMedium\n1\t1\n"
                     "\t0\n");
    {
        LogCapture log;
        CMekonData model(source);
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        EXPECT_EQ(log.Captured().find("888555"), std::string::npos) << log.Captured();
        EXPECT_EQ(model.FindNode(4)->m_Desc, Node::kNotWritten);
    }
    const std::string a = LoadAndSave(source, dir / "a.txt");
    const std::string nodes = BlockText(a, "BEGIN_NODES");
    EXPECT_EQ(nodes.find("\n4\t"), std::string::npos) << nodes;
    EXPECT_NE(nodes.find("\n2\t10\t0\t10\t0\tDesc\t888555"), std::string::npos) << "named by edges 1 and 2\n" << nodes;
    // Every periodic buddy a saved node names is a saved node.
    std::set<int> saved;
    std::vector<int> buddies;
    std::istringstream lines(nodes);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int id = 0;
        if (!(words >> id)) continue;
        saved.insert(id);
        for (std::string word; words >> word;)
            if (word == "Periodic")
                for (int buddy = 0; words >> buddy;) buddies.push_back(buddy);
    }
    EXPECT_EQ(buddies, (std::vector<int>{5, 6})) << nodes;
    for (int buddy : buddies) EXPECT_TRUE(saved.count(buddy)) << "node " << buddy << " is named but not saved\n" << nodes;
    EXPECT_EQ(LoadAndSave((dir / "a.txt").string(), dir / "b.txt"), a);
}

namespace {

// `text` (a model file) with each of the nodes `ids` marked Desc 888555, as a user marks a node
// to be left out of the saves.
std::string WithNodesMarked(std::string text, const std::vector<int>& ids)
{
    const std::size_t block = text.find("\nBEGIN_NODES\n");
    for (int id : ids) {
        const std::size_t at = text.find("\n" + std::to_string(id) + "\t", block);
        if (block == std::string::npos || at == std::string::npos) {
            ADD_FAILURE() << "no node " << id;
            continue;
        }
        const std::size_t end = text.find('\n', at + 1);
        const std::size_t edge = text.find("\tEdge", at);
        text.insert(edge < end ? edge : end, "\tDesc\t888555");
    }
    return text;
}

using korvo_test::Replaced;

}  // namespace

// A node marked Desc 888555 stays in the save, as the window and the tools write it, while any
// record names it: a foam's face centre node and cell centroid node, an id of a partial face's
// edge list (a node of the partial-face cells), a Cell's centroid and pseudopod nodes, a
// protrusion's node and a partial edge's middle node. Left out, the face ran around the origin,
// the partial-face cells and the protrusion reached no node there, and the saves of the foam and
// of the Cell were refused (the model reader would refuse what was written). The saved model
// reads back without a word about a missing node and saves the same; a marked node nothing
// names is still left out.
TEST(ModelFileRoundTrip, AMarkedNodeAnyRecordNamesIsKept)
{
    const std::string foam = ReadAll(DataFile("foam/cube-row.txt"));
    // Three Cells with three free nodes besides.
    const std::string cells = Replaced(ReadAll(DataFile("cell/short-side-at-medium.txt")), "\n6\t-1\t-1\t-1\t-1\n",
                                       "\n6\t-1\t-1\t-1\t-1\n7\t0\t0.6\t0\t0.6\n8\t0.5\t0\t0.5\t0\n"
                                       "9\t0.5\t0.5\t0.5\t0.5\n");
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> kept;   // marked nodes a record names
        int leftOut;             // a marked node nothing names; 0 for none
    };
    const Case cases[] = {
        {"face centre node 19 and cell centroid node 23 of a foam",
         WithNodesMarked(Replaced(foam, "\n35\t25\t5\t5\t25\t5\t5\tEdge\t-1\t-1\t-1\t-1\n",
                                  "\n35\t25\t5\t5\t25\t5\t5\tEdge\t-1\t-1\t-1\t-1\n"
                                  "36\t40\t5\t5\t40\t5\t5\tEdge\t-1\t-1\t-1\t-1\n"),
                         {19, 23, 36}),
         {19, 23},
         36},
        {"node 3 in the edge list of partial face 2", WithNodesMarked(ReadAll(DataFile("groups/cellpe3d.txt")), {3}),
         {3},
         0},
        {"centroid node 7 of Cell 1",
         WithNodesMarked(Replaced(cells, "Normal\t1\t0\tInitialArea\t0\n\tNodes\t1\t2\t4\t5",
                                  "Normal\t1\t0\tInitialArea\t0\tCentroidNodeID\t7\n\tNodes\t1\t2\t4\t5"),
                         {7}),
         {7},
         0},
        {"pseudopod nodes 8 and 9 of Cell 2",
         WithNodesMarked(Replaced(cells, "Normal\t1\t0\tInitialArea\t0\n\tNodes\t2\t3\t4",
                                  "Normal\t1\t0\tInitialArea\t0\n\tPseudopod\t8\t9\tNormal\t1\t0\n\tNodes\t2\t3\t4"),
                         {8, 9}),
         {8, 9},
         0},
        {"node 13 a protrusion pulls",
         WithNodesMarked(Replaced(Replaced(ReadAll(DataFile("runon/protrusions.txt")), "\n12\t23.6602540378444\t-4\t",
                                           "\n13\t30\t0\t30\t0\n12\t23.6602540378444\t-4\t"),
                                  "1\t Node 1 1 2 ", "1\t Node 1 1 13 "),
                         {13}),
         {13},
         0},
        {"middle node 6 of partial edge 5",
         WithNodesMarked(Replaced(ReadAll(DataFile("edges/partial_edges.txt")), "\n2\t4\t0\t4\t0\n",
                                  "\n2\t4\t0\t4\t0\n6\t2\t0.6\t2\t0.6\n"),
                         {6}),
         {6},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path source = dir / "m.txt", saved = dir / "saved.txt";
        WriteAll(source, c.text);
        {
            CMekonData model(source.string());
            ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
            model.m_HistoryRow = false;
            std::string error;
            const int written = WriteLoadableModelFile(model, saved.string(), false, &error);
            EXPECT_EQ(written, 1) << error;
            if (written != 1) continue;
        }
        const std::string text = ReadAll(saved);
        const std::string nodes = BlockText(text, "BEGIN_NODES");
        for (int id : c.kept)
            EXPECT_NE(nodes.find("\n" + std::to_string(id) + "\t"), std::string::npos) << "node " << id << "\n" << nodes;
        if (c.leftOut) EXPECT_EQ(nodes.find("\n" + std::to_string(c.leftOut) + "\t"), std::string::npos) << nodes;
        LogCapture log;
        CMekonData again(saved.string());
        ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
        for (int id : c.kept) {
            const Node* node = again.FindNode(id);
            EXPECT_TRUE(node && node->m_Desc == Node::kNotWritten) << "node " << id;
        }
        for (const char* missing : {"does not have", "no node of the model", "not in the model"})
            EXPECT_EQ(log.Captured().find(missing), std::string::npos) << log.Captured();
        EXPECT_EQ(LoadAndSave(saved.string(), dir / "again.txt"), SavedRecords(text));
    }
}

// A node without edges marked Desc 888555 that a condition names (node 5 in the edge chain
// "Chain") is kept in the save, as one named by an edge is: read back, the chain keeps it
// without a warning about it and saves the same.
TEST(ModelFileRoundTrip, ANodeAConditionNamesIsKept)
{
    TempDir dir;
    const std::string a = LoadAndSave(DataFile("roundtrip-chain-names-dropped-node.txt"), dir / "a.txt");
    const auto chain = [](const std::string& text) {
        const std::size_t at = text.find("Chain\tEdgeN");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_NE(BlockText(a, "BEGIN_NODES").find("\n5\t"), std::string::npos) << BlockText(a, "BEGIN_NODES");
    EXPECT_NE(chain(a).find(" 5 "), std::string::npos) << chain(a);
    LogCapture log;
    const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
    EXPECT_EQ(chain(b), chain(a));
    EXPECT_EQ(a, b);
    // Only the chain's end node 47, which the model never had, is warned about.
    EXPECT_EQ(log.Captured().find("node 5"), std::string::npos) << log.Captured();
    EXPECT_EQ(log.Captured().find("nodes"), std::string::npos) << log.Captured();
}

// A cell's saved Area is that of its coordinates as saved (15 digits): the reload computes
// the same area and saves the same text, for a cell walked either way.
TEST(ModelFileRoundTrip, SavedCellAreaIsThatOfTheSavedCoordinates)
{
    for (const char* y3 : {"8.7777777777777777", "-8.7777777777777777"}) {
        SCOPED_TRACE(y3);
        TempDir dir;
        const std::string source = (dir / "m.txt").string();
        WriteAll(source, std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                                     "1\t0\t0\t0\t0\n2\t10.7777777777777777\t0.1111111111111111\t10\t0\n"
                                     "3\t5.12345678901234567\t") +
                             y3 + "\t5\t8\n\nBEGIN_ALLEDGES\n"
                                  "1\tEdge2D\t1\t2\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 1\n"
                                  "2\tEdge2D\t2\t3\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 2\n"
                                  "3\tEdge2D\t3\t1\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 3\n"
                                  "\nBEGIN_ELEMENTS\n1\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\t"
                                  "InitialArea\t40\tArea\t40\tAge\t0\n\tEdges\t1\t2\t3\n\nBEGIN_MATERIALS\nVICell\t1\t0.3\n"
                                  "\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n"
                                  "Normal\tMedium\n1\t1\n\t0\n");
        const std::string a = LoadAndSave(source, dir / "a.txt");
        const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
        EXPECT_EQ(BlockText(a, "BEGIN_ELEMENTS"), BlockText(b, "BEGIN_ELEMENTS"));
        EXPECT_EQ(a, b);
    }
}

namespace {

// The saved text without its CPU_Time_S line (the processor time at the save).
std::string WithoutProcessorTime(std::string text)
{
    const std::size_t at = text.find("\nCPU_Time_S\t");
    if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
    return text;
}

}  // namespace

// Load, save, load the saved file and save again: the two saves are the same text, their
// output-variables sections too, and the value read first is the value read back. A node the
// file leaves out (Desc 888555) counted in the measures of the first save (PatchWidth 10 where
// the saved nodes span 9); an active time below single precision's range was saved as 0 beside
// the section's "Time 9.99989e-321". A node line with words beyond its fields still reads, the
// words passed over.
TEST(ModelFileRoundTrip, EverySaveReadsBackToItself)
{
    struct Case {
        const char* fixture;
        std::vector<std::string> saved;   // lines both saves hold
    };
    const Case cases[] = {
        {"model-round-trip-patchwidth-changes.txt", {"\nPatchWidth\t9\n", "\nPatchHeight\t10\n", "\n1\t1\t1\t1\t1\t"}},
        {"model-round-trip-time-subnormal.txt", {"\nActiveTime\t9.99989e-321\n", "\nTime\t9.99989e-321\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        std::string saved[2];
        double activeTime[2] = {0.0, 0.0};
        std::string source = DataFile(c.fixture);
        for (int k = 0; k < 2; ++k) {
            CMekonData model(source);
            ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
            model.m_HistoryRow = false;
            activeTime[k] = model.m_Controls.m_ActiveTime;
            const fs::path target = dir / (k == 0 ? "a.txt" : "b.txt");
            ASSERT_EQ(model.SaveModel(target.string()), 3) << model.LastError();
            saved[k] = WithoutProcessorTime(ReadAll(target));
            source = target.string();
        }
        EXPECT_EQ(saved[0], saved[1]);
        EXPECT_EQ(activeTime[0], activeTime[1]);
        for (const std::string& line : c.saved)
            for (const std::string& text : saved) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// A model read from a file keeps the block that says how its tissue was generated: the save
// writes its lines back as they were (the reader takes none of its values), and so does the
// save of the saved file.
TEST(ModelFileRoundTrip, GeneratorBlockOfAReadModelIsWrittenBack)
{
    TempDir dir;
    const std::string source = DataFile("periodic/voronoi-30-periodic.txt");
    const std::string block = BlockText(ReadAll(source), "BEGIN_2DVORONOI");
    ASSERT_NE(block.find("seed Num = 3"), std::string::npos) << block;
    const std::string a = LoadAndSave(source, dir / "a.txt");
    EXPECT_EQ(BlockText(a, "BEGIN_2DVORONOI"), block) << a.substr(0, 200);
    EXPECT_EQ(LoadAndSave((dir / "a.txt").string(), dir / "b.txt"), a);
}
