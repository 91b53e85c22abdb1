#include "app/CTripleVectorDlg.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "digitizing/CImageEntry.h"
#include "app/ProgressState.h"
#include "digitizing/TextFiles.h"
#include "digitizing/objectdata.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "platform/PathUtil.h"
#include "tests/app/AppFixtures.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::string text;
    korvo::ReadWholeFile(path.string(), text);
    return text;
}

std::vector<std::string> Lines(const fs::path& path) {
    std::istringstream in(Slurp(path));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

ZTri Triplet(int centre, int z, int c12 = 0, int c13 = 0, int c23 = 0) {
    ZTri t(centre, centre + 1, centre + 2, centre + 3);
    t.zStack = z;
    t.c12 = c12, t.c13 = c13, t.c23 = c23;
    return t;
}

// A digitisation of one triple junction: centre point 10 at (50, 50), its arms 11 to 13 at
// 20 pixels, 120 degrees apart, and triplet 10 on them.
objectdata JunctionDigitisation() {
    const double s = std::sqrt(3.0) / 2.0;
    objectdata mesh;
    auto point = [&](int id, double x, double y, int home) {
        ZPoint p;
        p.iden = id;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.home = home;
        p.value = 3.0;
        mesh.m_points[id] = p;
    };
    point(10, 50, 50, 1);
    point(11, 50, 30, 1002);
    point(12, 50 - 20 * s, 60, 1003);
    point(13, 50 + 20 * s, 60, 2003);
    mesh.m_triplets.push_back(Triplet(10, 0));
    return mesh;
}

// A slice model: a junction of cells 1, 2 and 3 at node 1, one edge per cell pair, and an
// edge of cell 1 on the outside.
std::string SliceModel(int bigCell = 3) {
    std::ostringstream m;
    m << "Slice model\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
      << "1\t50\t50\t50\t50\n2\t50\t30\t50\t30\n3\t33\t60\t33\t60\n4\t67\t60\t67\t60\n\n"
      << "BEGIN_ALLEDGES\n"
      << "1\tEdge2D\t1\t2\t1\t2\n2\tEdge2D\t1\t3\t1\t" << bigCell << "\n3\tEdge2D\t1\t4\t2\t" << bigCell << "\n"
      << "4\tEdge2D\t2\t3\t1\t10000001\n\n"
      << "BEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\n"
      << "BEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
    return m.str();
}

}  // namespace

class TripletTableTest : public AppTest {
protected:
    CKorvoDoc* doc = nullptr;
    CTripleVectorDlg dlg{profile, prompts, [this] { return doc; }};

    // A z-stack of n slices at one time point, each with one triplet (centre 10, arms at 120
    // degrees labelled with the cell pairs 1-2, 1-3 and 2-3) and a slice model; the
    // document opened on the first slice. Returns the images.
    std::vector<std::string> Stack(int n, bool models = true) {
        std::vector<std::string> images;
        for (int z = 0; z < n; ++z) {
            const std::string name = "stack/000001/Stack_Z00" + std::to_string(z) + "_C1.000001.tif";
            images.push_back(WriteImage(name, 100, 100));
            if (models) std::ofstream(SliceModelPathOf(images.back())) << SliceModel();
        }
        doc = app.OpenDocumentFile(images[0]);
        EXPECT_NE(doc, nullptr);
        for (const std::string& image : images) {
            objectdata mesh = JunctionDigitisation();
            EXPECT_EQ(mesh.WriteObjectData(doc->GetObjectDataFileName(image)), 1);
        }
        // The document read its first digitisation before it was written.
        doc->GetCurrentEntry()->m_ObjectData.ReadObjectData(doc->GetObjectDataFileName(images[0]));
        return images;
    }
    // A stack of three slices imported into the table and calculated, at xy spacing 1 and z
    // spacing 2. Gives the images.
    void ImportAndCalculate(std::vector<std::string>& images) {
        images = Stack(3);
        dlg.ReadSpacingKeys();
        ASSERT_TRUE(dlg.OnImport());
        dlg.m_xySpacing = 1.0f;
        dlg.m_zSpacing = 2.0;
        ASSERT_TRUE(dlg.CalculateAll());
    }
    static std::string SliceModelPathOf(const std::string& image) { return CTripleVectorDlg::SliceModelPath(image); }
};

TEST_F(TripletTableTest, ATripletSentTwiceKeepsOneRowAndTheLaterData) {
    dlg.AddTriplet(Triplet(30, 3, 0, 1, 2));
    dlg.AddTriplet(Triplet(30, 1));
    ZTri later = Triplet(30, 3, 4, 4, 4);
    later.vectors[0] = Vector3(7, 8, 0);
    dlg.AddTriplet(later);
    ASSERT_EQ(dlg.m_tripletTable.RowCount(), 2);
    // The rows keep arrival order and their first texts until a refill.
    EXPECT_EQ(dlg.m_tripletTable.Cell(0, 2), "3");
    EXPECT_EQ(dlg.m_tripletTable.Cell(0, 3), "Ect");
    EXPECT_EQ(dlg.m_tripletMap[30][3].vectors[0], Vector3(7, 8, 0));
    EXPECT_EQ(dlg.m_tripletMap[30][3].c12, 4);
    dlg.RefillTripletTable();
    EXPECT_EQ(dlg.m_tripletTable.Cell(0, 2), "1");
    EXPECT_EQ(dlg.m_tripletTable.Cell(1, 2), "3");
    EXPECT_EQ(dlg.m_tripletTable.Cell(1, 3), "Med");
    EXPECT_EQ(CTripleVectorDlg::CellTypeName(-1), "?");
}

TEST_F(TripletTableTest, SummarizePoolsTheArmsBetweenLikeCellPairs) {
    struct Case {
        int c12, c13, c23;
        std::map<int, std::string> cells;   // summary column -> text
    };
    // Rows: T1 1, T2 2, T3 4.
    const Case cases[] = {
        // c13 = c12 (Ect) and c23 differs (Mes): arms 2 and 3 pooled, 3.
        {0, 0, 1, {{4, "1"}, {6, "3"}}},
        // c12 = c23: arms 1 and 3 pooled, 2.5.
        {0, 1, 0, {{6, "2.5"}, {4, "2"}}},
        // c13 = c23: arms 1 and 2 pooled, 1.5.
        {1, 0, 0, {{6, "1.5"}, {4, "4"}}},
        // All three equal: no pooling, T3 is the last written into the one column.
        {0, 0, 0, {{4, "4"}}},
        // Liq-Liq goes to "Comments" (arm 1 between c12 and c13).
        {2, 2, 0, {{15, "1"}, {7, "3"}}},
    };
    for (const Case& c : cases) {
        CTripleVectorDlg table(profile, prompts, [] { return nullptr; });
        table.AddTriplet(Triplet(10, 0, c.c12, c.c13, c.c23));
        table.m_tripletTable.SetCell(0, 6, "1");
        table.m_tripletTable.SetCell(0, 7, "2");
        table.m_tripletTable.SetCell(0, 8, "4");
        table.m_tripletTable.Select(0);
        ASSERT_TRUE(table.OnSummarize());
        ASSERT_EQ(table.m_summaryTable.RowCount(), 1);
        for (const auto& [column, text] : c.cells)
            EXPECT_EQ(table.m_summaryTable.Cell(0, column), text) << c.c12 << c.c13 << c.c23 << " column " << column;
        EXPECT_EQ(table.m_summaryTable.Cell(0, 0), "10");
        EXPECT_EQ(table.m_summaryTable.Cell(0, 3), "1");
    }
}

TEST_F(TripletTableTest, SummarizeRefusesMixedTripletsOrCellTypes) {
    struct Case {
        ZTri second;
        const char* message;
    };
    const Case cases[] = {
        {Triplet(20, 0, 1, 1, 1), "Cell Types Do Not Match For Selected Rows\nFix and Try Again\n"},
        {Triplet(20, 0, 0, 0, 0), "Multiple Triplet IDs Selected\nSelect All Rows of Only 1 Triplet\n"},
    };
    for (const Case& c : cases) {
        CTripleVectorDlg table(profile, prompts, [] { return nullptr; });
        table.AddTriplet(Triplet(10, 0, 0, 0, 0));
        table.AddTriplet(c.second);
        table.m_tripletTable.Select(0);
        table.m_tripletTable.Select(1);
        EXPECT_FALSE(table.OnSummarize());
        EXPECT_EQ(table.m_lastMessage, c.message);
        EXPECT_EQ(table.m_summaryTable.RowCount(), 0);
    }
}

TEST_F(TripletTableTest, CalculateFillsTheTripletsOwnRowsAndBothRefuseAZeroSpacing) {
    const double s = std::sqrt(3.0) / 2.0;
    for (int id : {10, 20})
        for (int z = 0; z < 3; ++z) {
            ZTri t = Triplet(id, z);
            t.vectors[1] = Vector3(0, 20, 0);
            t.vectors[2] = Vector3(-20 * s, -10, 0);
            t.vectors[3] = Vector3(id == 20 ? 40 * s : 20 * s, -10, 0);
            dlg.AddTriplet(t);
        }
    dlg.m_xySpacing = 0.0f;
    for (auto command : {&CTripleVectorDlg::OnCalculate, &CTripleVectorDlg::CalculateAll}) {
        prompts.ClearHistory();
        EXPECT_FALSE((dlg.*command)());
        EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"Enter Spacing!"});
        for (int r = 0; r < dlg.m_tripletTable.RowCount(); ++r) EXPECT_EQ(dlg.m_tripletTable.Cell(r, 6), "");
    }
    dlg.m_xySpacing = 0.5f;
    dlg.m_zSpacing = 1.0;
    // The second row of triplet 20 is selected: its three rows get its values, triplet 10's
    // rows stay empty.
    dlg.m_tripletTable.Select(4);
    ASSERT_TRUE(dlg.OnCalculate());
    for (int r = 0; r < 3; ++r) EXPECT_EQ(dlg.m_tripletTable.Cell(r, 6), "") << r;
    for (int r = 3; r < 6; ++r) {
        EXPECT_EQ(dlg.m_tripletTable.Cell(r, 6), "1") << r;
        EXPECT_NE(dlg.m_tripletTable.Cell(r, 8), "1") << r;
    }
    EXPECT_EQ(profile.GetString("Triplets\\Spacing", "_XY", ""), "0.500000");
}

TEST_F(TripletTableTest, ExportingTwiceLeavesTwoBlocksThatReadBackAsRows) {
    dlg.m_tablePath = (dir.Path() / "summary.csv").string();
    const int row = dlg.m_summaryTable.AppendRow();
    const std::vector<std::string> cells = {"10", "0", "2.5", "1", "1.25", "0.75"};
    for (std::size_t c = 0; c < cells.size(); ++c) dlg.m_summaryTable.SetCell(row, static_cast<int>(c), cells[c]);
    dlg.m_summaryTable.SetCell(row, 15, "note");
    EXPECT_EQ(dlg.FormatSummaryLine(row), ",10,0,2.5,1,1.25,0.75,,,,,,,,,,note");
    EXPECT_EQ(dlg.FormatSummaryLine(1), "");
    ASSERT_TRUE(dlg.OnExport());
    ASSERT_TRUE(dlg.OnExport());
    const auto lines = Lines(dlg.m_tablePath);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], CTripleVectorDlg::kExportHeader);
    EXPECT_EQ(lines[2], CTripleVectorDlg::kExportHeader);
    EXPECT_EQ(lines[3], lines[1]);
    EXPECT_EQ(profile.GetString("Triplets", "Path", ""), dlg.m_tablePath);

    std::vector<std::vector<double>> rows;
    std::vector<double> weights;
    int skip = 0;
    ASSERT_EQ(CTripleVectorDlg::ReadRatioTable(dlg.m_tablePath, rows, weights, skip), 1);
    EXPECT_EQ(skip, 5);
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<double>{1.25, 0.75, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TripletTableTest, TheRatioTableReaderSkipsByTheExactWeightHeader) {
    struct Case {
        const char* text;
        int skip;
        std::vector<double> row;
        double weight;
    };
    const Case cases[] = {
        {"Test,Triplet,Time,ZStack,Weights,EE\nx,1,2,3,0.5,7\n", 4, {0.5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {"Test,Triplet,Time,ZStack,Weight,EE\nx,1,2,3,0.5,7\n", 5, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.5},
        {"A,B\n,,,,1,2,3,4,5,6,7,8,9,10,11,12,13\n", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1.0},
    };
    for (const Case& c : cases) {
        const fs::path file = dir.Path() / "t.csv";
        std::ofstream(file) << c.text;
        std::vector<std::vector<double>> rows;
        std::vector<double> weights;
        int skip = 0;
        ASSERT_EQ(CTripleVectorDlg::ReadRatioTable(file.string(), rows, weights, skip), 1);
        EXPECT_EQ(skip, c.skip) << c.text;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.row) << c.text;
        EXPECT_EQ(weights[0], c.weight);
    }
    std::vector<std::vector<double>> rows;
    std::vector<double> weights;
    int skip = 9;
    EXPECT_EQ(CTripleVectorDlg::ReadRatioTable((dir.Path() / "none.csv").string(), rows, weights, skip), -1);
    EXPECT_EQ(skip, 9);
}

TEST_F(TripletTableTest, RatioSolveOfTheWorkedExampleAppendsItsBlockAndASecondSolveAgrees) {
    dlg.m_tablePath = (dir.Path() / "ratio.csv").string();
    // Row A: E-E 1, E-M 2. Row B: E-M 3, M-M 1.5.
    std::ofstream(dlg.m_tablePath) << CTripleVectorDlg::kExportHeader << "\n"
                                   << "S,10,0,1,1,1,,2,,,,,,,,,a\n"
                                   << "S,20,0,1,1,,1.5,3,,,,,,,,,b\n";
    ASSERT_TRUE(dlg.OnSolve()) << dlg.m_lastMessage;
    const auto first = Lines(dlg.m_tablePath);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[3], "");
    EXPECT_EQ(first[4], "Solving System");
    EXPECT_EQ(first[5], "Value,,,,,1.00,1.00,2.00,,,,,,,,,");
    EXPECT_EQ(first[6], "Stdev,,,,,0.00,0.00,0.00,,,,,,,,,");
    EXPECT_EQ(first[7], "");
    // Row A is consistent already; row B is rescaled by 2/3.
    EXPECT_EQ(first[8], ",,,,,1.000000,,2.000000,,,,,,,,,");
    EXPECT_EQ(first[9], ",,,,,,1.000000,2.000000,,,,,,,,,");
    ASSERT_TRUE(dlg.OnSolve());
    const auto second = Lines(dlg.m_tablePath);
    ASSERT_EQ(second.size(), 17u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(second[10 + i], first[3 + i]) << i;
}

// Rows that "Export" appends after a solve are read by the next solve, as are those before;
// the results a solve appended are not rows.
TEST_F(TripletTableTest, ASolveReadsTheRowsExportedAfterAnEarlierSolve) {
    dlg.m_tablePath = (dir.Path() / "ratio.csv").string();
    std::ofstream(dlg.m_tablePath) << CTripleVectorDlg::kExportHeader << "\n"
                                   << "S,10,0,1,1,1,,2,,,,,,,,,a\n"
                                   << "S,20,0,1,1,,1.5,3,,,,,,,,,b\n";
    ASSERT_TRUE(dlg.OnSolve()) << dlg.m_lastMessage;
    {
        std::ofstream more(dlg.m_tablePath, std::ios::app);
        more << CTripleVectorDlg::kExportHeader << "\n"
             << "S,30,0,1,1,1,4,,,,,,,,,,c\n";
    }
    ASSERT_TRUE(dlg.OnSolve()) << dlg.m_lastMessage;
    const auto lines = Lines(dlg.m_tablePath);
    // The second block: its value and spread lines, an empty line, one line per exported row.
    ASSERT_EQ(lines.size(), 10u + 2u + 8u);
    EXPECT_EQ(lines[13], "Solving System");
    // E-E 1, E-M 2 (rows A and B), M-M 1 from row B and 4 from row C: a compromise of both.
    EXPECT_EQ(lines[14].rfind("Value,,,,,1.00,", 0), 0u) << lines[14];
    EXPECT_NE(lines[14], "Value,,,,,1.00,1.00,2.00,,,,,,,,,");
    EXPECT_EQ(lines[16], "");
    for (std::size_t k = 17; k < 20; ++k) EXPECT_EQ(lines[k].rfind(",,,,,", 0), 0u) << lines[k];
}

// A field that holds no number is named with its file and line: a weight (which the solve
// does not use) or a value is read as the number it starts with, 0 when none (a value of 0 is
// no value of that type), and the file is solved; a value that is no finite number would make
// its row's ratios no number and is refused, the file left as it was.
TEST_F(TripletTableTest, RatioSolveNamesAWeightOrRatioThatIsNoNumber) {
    const struct {
        const char* row;
        const char* said;
        bool solved;
    } cases[] = {{"S,20,0,1,nan,,1.5,3", "line 3: the weight \"nan\" is not a finite number", true},
                 {"S,20,0,1,1,,abc,3", "line 3: the value of column 7 \"abc\" is not a number: read as 0", true},
                 {"S,20,0,1,1,,1.5,inf", "line 3: the value of column 8 \"inf\" is not a finite number", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        dlg.m_tablePath = (dir.Path() / "bad.csv").string();
        const std::string text = std::string(CTripleVectorDlg::kExportHeader) + "\nS,10,0,1,1,1,,2\n" + c.row + "\n";
        std::ofstream(dlg.m_tablePath) << text;
        EXPECT_EQ(dlg.OnSolve(), c.solved);
        EXPECT_NE(dlg.m_lastMessage.find(dlg.m_tablePath + ", " + c.said), std::string::npos) << dlg.m_lastMessage;
        if (c.solved) EXPECT_NE(Slurp(dlg.m_tablePath).find("Solving System"), std::string::npos);
        else EXPECT_EQ(Slurp(dlg.m_tablePath), text);
    }
}

// A summary the program made is solved by its own Solve: a negative "Weight Factor" is
// exported as it stands, and the solve, which does not use the weights, takes it (it was
// refused: "the weight -2 is negative").
TEST_F(TripletTableTest, RatioSolveTakesTheNegativeWeightThatExportWrote) {
    dlg.m_tablePath = (dir.Path() / "weights.csv").string();
    const std::vector<std::vector<std::string>> summary = {{"10", "0", "1", "-2", "1", "", "2"},
                                                           {"20", "0", "1", "-0.5", "", "1.5", "3"}};
    for (const auto& cells : summary) {
        const int row = dlg.m_summaryTable.AppendRow();
        for (std::size_t c = 0; c < cells.size(); ++c) dlg.m_summaryTable.SetCell(row, static_cast<int>(c), cells[c]);
    }
    ASSERT_TRUE(dlg.OnExport());
    EXPECT_NE(Slurp(dlg.m_tablePath).find(",10,0,1,-2,1,,2"), std::string::npos) << Slurp(dlg.m_tablePath);
    ASSERT_TRUE(dlg.OnSolve()) << dlg.m_lastMessage;
    const auto lines = Lines(dlg.m_tablePath);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], "Solving System");
    // As with weights of 1: E-E 1, E-M 2, M-M 1 (the worked example).
    EXPECT_EQ(lines[5], "Value,,,,,1.00,1.00,2.00,,,,,,,,,");
}

TEST_F(TripletTableTest, RatioSolveReportsAFileItCannotReadOrUse) {
    dlg.AddTriplet(Triplet(10, 0));
    struct Case {
        std::string path;
        const char* text;
        std::string says;
    };
    const std::string missing = (dir.Path() / "gone" / "x.csv").string();
    const std::string empty = (dir.Path() / "empty.csv").string();
    const std::string negative = (dir.Path() / "negative.csv").string();
    const Case cases[] = {{missing, nullptr, missing},
                          {empty, "Test,Triplet\n", "no interface values"},
                          {negative, "Test,Triplet,Time,ZStack,Weight\nS,10,0,1,1,1,-2\n", "no finite tensions"}};
    for (const Case& c : cases) {
        if (c.text) std::ofstream(c.path) << c.text;
        dlg.m_tablePath = c.path;
        EXPECT_FALSE(dlg.OnSolve());
        EXPECT_NE(dlg.m_lastMessage.find(c.says), std::string::npos) << dlg.m_lastMessage;
        EXPECT_EQ(dlg.m_tripletTable.RowCount(), 1);
        // Said as an error: a script that asked for the solve ends with a failure (it ended 0).
        ASSERT_FALSE(prompts.History().empty());
        EXPECT_EQ(prompts.History().back().icon, korvo::PromptIcon::Error);
    }
    EXPECT_EQ(Slurp(empty), "Test,Triplet\n");
}

TEST_F(TripletTableTest, TheSolveUsesTheMiddleThirdOfEachTripletsSlices) {
    struct Case {
        int slices;
        std::vector<int> used;
    };
    const Case cases[] = {{1, {0}}, {2, {1}}, {3, {1}}, {6, {2, 3}}};
    for (const Case& c : cases) {
        CTripleVectorDlg table(profile, prompts, [] { return nullptr; });
        for (int w = 0; w < c.slices; ++w) {
            ZTri t = Triplet(10, w);
            // Arm 1 points along x rotated by the slice number; the sum tells which were used.
            const double a = 0.1 * (w + 1);
            t.vectors[5] = Vector3(std::cos(a), std::sin(a), 0);
            t.vectors[6] = Vector3(0, 0, 1);
            t.vectors[7] = Vector3(0, 0, -1);
            table.AddTriplet(t);
        }
        for (int k = 1; k <= 3; ++k) table.m_pointLabels[10 + k] = k == 1 ? 1002 : (k == 2 ? 1003 : 2003);
        ASSERT_EQ(table.BuildJunctions(nullptr, nullptr), 1) << c.slices;
        Vector3 sum;
        for (int w : c.used) sum += Vector3(std::cos(0.1 * (w + 1)), std::sin(0.1 * (w + 1)), 0);
        sum.Normalize();
        EXPECT_NEAR((table.m_junctions[10].directions[0] - sum).Length(), 0.0, 1e-12) << c.slices;
    }
}

TEST_F(TripletTableTest, JunctionsWithAnUnlabelledOrOutsideArmAreDroppedAndBigCellIdsRefused) {
    struct Case {
        std::vector<int> labels;
        int result;
    };
    const Case cases[] = {
        {{1002, 1003, 2003}, 1},
        {{1002, 0, 2003}, 0},        // an arm without a label
        {{1002, 3, 2003}, 0},        // cell 3 against the outside
        {{1002, 1003, 1500002}, -1}, // a key beyond two cells below 1000
        {{1002, 1003, 5002}, -1},    // 5 x 1000 + 2: a larger id than 999 seen through the split
    };
    for (const Case& c : cases) {
        CTripleVectorDlg table(profile, prompts, [] { return nullptr; });
        table.AddTriplet(Triplet(10, 0));
        for (int k = 0; k < 3; ++k) table.m_pointLabels[11 + k] = c.labels[static_cast<std::size_t>(k)];
        std::string refusal;
        EXPECT_EQ(table.BuildJunctions(nullptr, &refusal), c.result) << c.labels[1] << " " << c.labels[2];
        if (c.result < 0) EXPECT_NE(refusal.find("1000 or above"), std::string::npos) << refusal;
    }
}

TEST_F(TripletTableTest, HugeTensionsAreZeroInTheModelButKeptInTheTriplets) {
    const fs::path file = dir.Path() / "m_C2.txt";
    std::ofstream(file) << SliceModel();
    CMekonData model(file.string());
    ASSERT_NE(model.LoadModel(false), 0) << model.LastError();
    std::map<int, InterfaceRecord> solved;
    solved[1002].tension = 20000.0;
    solved[1003].tension = 2.5;
    std::string refusal;
    EXPECT_EQ(CTripleVectorDlg::WriteModelTensions(model, solved, &refusal), 2);
    EXPECT_EQ(model.m_Edges.at(1)->m_Special1, 0.0);
    EXPECT_EQ(model.m_Edges.at(2)->m_Special1, 2.5);
    EXPECT_EQ(model.m_Edges.at(3)->m_Special1, 0.0);   // 2003 not solved

    dlg.m_junctions[10].centre = 10;
    dlg.m_junctions[10].interfaces = {1002, 1003, 2003};
    objectdata mesh;
    mesh.m_triplets.push_back(Triplet(10, 0));
    dlg.WriteJunctionTensions(mesh, solved);
    EXPECT_EQ(mesh.m_triplets[0].vectors[4], Vector3(20000.0, 2.5, -1.0));

    // A model with a cell id of 1000 or above is refused as a whole.
    const fs::path big = dir.Path() / "big_C2.txt";
    std::ofstream(big) << SliceModel(1003);
    CMekonData bigModel(big.string());
    ASSERT_NE(bigModel.LoadModel(false), 0) << bigModel.LastError();
    bigModel.m_Edges.at(1)->m_Special1 = 7.0;
    EXPECT_EQ(CTripleVectorDlg::WriteModelTensions(bigModel, solved, &refusal), -1);
    EXPECT_NE(refusal.find("1003"), std::string::npos) << refusal;
    EXPECT_EQ(bigModel.m_Edges.at(1)->m_Special1, 7.0);
}

TEST_F(TripletTableTest, TheSliceModelNameChangesOnlyTheFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"/d/Stack_Z001_C1.000002.tif", "/d/Stack_Z001_C2.000002.txt"},
        {"/run_C1.tif/x_C1/Stack_Z001_C1.000002.tif", "/run_C1.tif/x_C1/Stack_Z001_C2.000002.txt"},
        {"/run_C1/Stack_Z001.tif", ""},
        {"/run.tif/Stack_Z001_C1.png", ""},
    };
    for (const auto& [image, model] : cases) EXPECT_EQ(CTripleVectorDlg::SliceModelPath(image), model) << image;
}

TEST_F(TripletTableTest, ImportCalcAllAndSolveEquilibraWriteTensionsIntoEverySlice) {
    const auto images = Stack(3);
    dlg.ReadSpacingKeys();
    dlg.m_runInline = false;
    ASSERT_TRUE(dlg.OnImport()) << dlg.m_lastMessage;
    ASSERT_EQ(dlg.m_tripletTable.RowCount(), 3);
    EXPECT_EQ(dlg.m_pointLabels[11], 1002);
    dlg.m_xySpacing = 1.0f;
    dlg.m_zSpacing = 2.0;
    ASSERT_TRUE(dlg.CalculateAll());
    EXPECT_EQ(dlg.m_tripletTable.Cell(2, 7), "1");
    EXPECT_EQ(dlg.m_scaleFactor, 10.0);
    ASSERT_TRUE(dlg.OnSolveEquilibra()) << dlg.m_lastMessage;
    const fs::path result = fs::path(images[0]).parent_path() / "Equilibra_Output.csv";
    EXPECT_EQ(dlg.m_lastResultFile, result.string());
    const auto lines = Lines(result);
    ASSERT_EQ(lines.size(), 7u) << Slurp(result);
    EXPECT_EQ(lines[3], "EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError");
    EXPECT_EQ(lines[4].rfind("1002,1002,", 0), 0u) << lines[4];
    EXPECT_FALSE(fs::exists(result.string() + ".pending"));
    for (const std::string& image : images) {
        objectdata mesh;
        ASSERT_EQ(mesh.ReadObjectData(doc->GetObjectDataFileName(image)), 1);
        const ZPoint& c = mesh.m_points.at(10);
        for (int arm : {11, 12, 13}) {
            EXPECT_NEAR(mesh.m_points.at(arm).DistanceTo(c), 10.0, 1e-4) << image;   // tension 1 x scale 10
            EXPECT_NEAR(mesh.m_points.at(arm).value, 1.0, 1e-6);
        }
        CMekonData model(CTripleVectorDlg::SliceModelPath(image));
        ASSERT_NE(model.LoadModel(false), 0);
        for (int e : {1, 2, 3}) EXPECT_NEAR(model.m_Edges.at(e)->m_Special1, 1.0, 1e-6) << image << " edge " << e;
        EXPECT_EQ(model.m_Edges.at(4)->m_Special1, 0.0);
        // The model alone is saved: no history table appears beside it.
        for (const std::string& base : {korvo::PathBeforeFirstDot(CTripleVectorDlg::SliceModelPath(image)),
                                        korvo::PathBeforeLastDot(CTripleVectorDlg::SliceModelPath(image))})
            EXPECT_FALSE(fs::exists(base + ".xls")) << base;
    }
    // The loaded mesh changed with its file.
    EXPECT_NEAR(doc->GetCurrentEntry()->m_ObjectData.m_points.at(11).value, 1.0, 1e-6);
}

TEST_F(TripletTableTest, CancelBeforeTheWriteBackChangesNoFile) {
    std::vector<std::string> images;
    ASSERT_NO_FATAL_FAILURE(ImportAndCalculate(images));
    const fs::path result = fs::path(images[0]).parent_path() / "Equilibra_Output.csv";
    std::ofstream(result) << "old result\n";
    std::vector<std::string> before;
    for (const std::string& image : images) {
        before.push_back(Slurp(doc->GetObjectDataFileName(image)));
        before.push_back(Slurp(CTripleVectorDlg::SliceModelPath(image)));
    }
    // Cancelled after the solve and the first slice's reading.
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(2); };
    EXPECT_FALSE(dlg.OnSolveEquilibra());
    EXPECT_NE(dlg.m_lastMessage.find("cancelled"), std::string::npos) << dlg.m_lastMessage;
    std::size_t k = 0;
    for (const std::string& image : images) {
        EXPECT_EQ(Slurp(doc->GetObjectDataFileName(image)), before[k++]);
        EXPECT_EQ(Slurp(CTripleVectorDlg::SliceModelPath(image)), before[k++]);
    }
    EXPECT_EQ(Slurp(result), "old result\n");
    EXPECT_FALSE(fs::exists(result.string() + ".pending"));

    // A cancelled CalcAll leaves the table as it was.
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(0); };
    dlg.m_tripletTable.SetCell(0, 6, "x");
    EXPECT_FALSE(dlg.CalculateAll());
    EXPECT_EQ(dlg.m_tripletTable.Cell(0, 6), "x");
}

TEST_F(TripletTableTest, ADigitisationThatCannotBeReadIsNeverReplaced) {
    std::vector<std::string> images;
    ASSERT_NO_FATAL_FAILURE(ImportAndCalculate(images));
    const std::string broken = doc->GetObjectDataFileName(images[1]);
    const std::string damaged = "## Structure Points List\n3    # number polygon points\n\n1 2 what\n";
    std::ofstream(broken, std::ios::binary) << damaged;
    prompts.ClearHistory();
    EXPECT_FALSE(dlg.OnSolveEquilibra());
    EXPECT_EQ(Slurp(broken), damaged);
    EXPECT_NE(dlg.m_lastMessage.find(broken), std::string::npos) << dlg.m_lastMessage;
    // The others were written.
    objectdata mesh;
    ASSERT_EQ(mesh.ReadObjectData(doc->GetObjectDataFileName(images[2])), 1);
    EXPECT_NEAR(mesh.m_points.at(11).value, 1.0, 1e-6);

    // Update OData leaves it too, and changes the loaded mesh of the first slice.
    dlg.RefillTripletTable();
    for (int r = 0; r < 3; ++r) dlg.m_tripletTable.Select(r);
    dlg.m_cellType12 = 1;
    dlg.m_commentText = "checked";
    EXPECT_FALSE(dlg.OnUpdateOData());
    EXPECT_EQ(Slurp(broken), damaged);
    EXPECT_NE(dlg.m_lastMessage.find(broken), std::string::npos) << dlg.m_lastMessage;
    EXPECT_EQ(dlg.m_tripletTable.Cell(1, 3), "Mes");
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_triplets.at(0).comment, "checked");
    objectdata first;
    ASSERT_EQ(first.ReadObjectData(doc->GetObjectDataFileName(images[0])), 1);
    EXPECT_EQ(first.m_triplets.at(0).c12, 1);
}

TEST_F(TripletTableTest, CommandsWithoutAZStackSayWhy) {
    for (auto command : {&CTripleVectorDlg::OnImport, &CTripleVectorDlg::OnSolveEquilibra}) {
        EXPECT_FALSE((dlg.*command)());
        EXPECT_NE(dlg.m_lastMessage.find("no z-slices"), std::string::npos) << dlg.m_lastMessage;
    }
}

TEST_F(TripletTableTest, ThreeDimensionalVectorsDrawEachJunctionAsRibbonsThroughItsSlices) {
    const auto images = Stack(1, false);
    dlg.m_xySpacing = 0.5f;
    dlg.m_zSpacing = 2.0;
    dlg.m_scaleFactor = 10.0;
    for (int z = 0; z < 2; ++z) {
        ZTri t = Triplet(10, z);
        t.time = 3;
        t.vectors[0] = Vector3(4, 6, z * 4.0);   // after a fit: z x zSpacing / xySpacing
        t.vectors[4] = Vector3(1, 2, 3);
        t.vectors[5] = Vector3(1, 0, 0);
        t.vectors[6] = Vector3(0, 1, 0);
        t.vectors[7] = Vector3(0, -1, 0);
        dlg.AddTriplet(t);
    }
    dlg.AddTriplet(Triplet(20, 0));   // one slice: the header lines only
    struct Case {
        bool scaleBy;
        const char* tip1;   // vertex 10: arm 2's tip of the second slice
    };
    for (const Case& c : {Case{false, "10,3,2.000000,13.000000,4.000000,-20.000000,0.000000,0.000000"},
                          Case{true, "10,3,2.000000,23.000000,4.000000,-40.000000,0.000000,0.000000"}}) {
        dlg.m_scaleByTension = c.scaleBy;
        ASSERT_TRUE(dlg.OnExport3DVectors()) << dlg.m_lastMessage;
        const fs::path folder = fs::path(images[0]).parent_path().parent_path() / "3DVectors";
        const auto vertices = Lines(folder / "10_Vertices.csv");
        ASSERT_EQ(vertices.size(), 13u);
        EXPECT_EQ(vertices[0], "Index,Time,Vertices X,Vertices Y,Vertices Z,Normal X,Normal Y,Normal Z");
        EXPECT_EQ(vertices[7].rfind("6,3,2.000000,3.000000,4.000000,", 0), 0u) << vertices[7];
        EXPECT_EQ(vertices[11], c.tip1);
        const auto triangles = Lines(folder / "10_Triangles.csv");
        ASSERT_EQ(triangles.size(), 7u);
        EXPECT_EQ(triangles[1], "0,3,6");
        EXPECT_EQ(triangles[2], "3,9,6");
        EXPECT_EQ(triangles[6], "5,11,8");
        EXPECT_EQ(Lines(folder / "20_Triangles.csv").size(), 1u);
    }
}

TEST_F(TripletTableTest, UpdateODataNeedsTheRowsOfOneTriplet) {
    dlg.AddTriplet(Triplet(10, 0));
    dlg.AddTriplet(Triplet(20, 0));
    EXPECT_FALSE(dlg.OnUpdateOData());
    EXPECT_EQ(dlg.m_lastMessage, "No Triplets Selected");
    dlg.m_tripletTable.Select(0);
    dlg.m_tripletTable.Select(1);
    EXPECT_FALSE(dlg.OnUpdateOData());
    EXPECT_EQ(dlg.m_lastMessage, "Multiple Triplet IDs Selected\nSelect All Rows of Only 1 Triplet\n");
    EXPECT_EQ(dlg.m_tripletTable.Cell(0, 3), "Ect");
}

TEST_F(TripletTableTest, ArmPointsOfOneLabelShareOneInterfaceRecord) {
    // Triplets 10 (cells 1, 2, 3) and 20 (cells 2, 3, 4) meet along the interface of cells 2
    // and 3: arm 13 and arm 21 carry its key 2003. A digitised edge goes on from arm 12 to a
    // plain point 30, and stands for arm 12's interface.
    objectdata mesh;
    const int homes[][2] = {{10, 1}, {11, 1002}, {12, 1003}, {13, 2003}, {20, 1}, {21, 2003}, {22, 2004}, {23, 3004}, {30, 1}};
    for (const auto& [id, home] : homes) {
        ZPoint p;
        p.iden = id;
        p.home = home;
        p.x = static_cast<float>(id);
        mesh.m_points[id] = p;
    }
    mesh.m_edges[5] = ZEdge{5, 12, 30};
    dlg.AddInterfaceRecords(mesh);
    dlg.AddInterfaceRecords(mesh);   // a second slice of the same points adds nothing
    dlg.LinkInterfaceRecords();
    ASSERT_EQ(dlg.m_interfaces.size(), 2u);
    EXPECT_EQ(dlg.m_interfaces[5].uniqueId, 1003);
    EXPECT_EQ(dlg.m_interfaces[6].node1, 13);
    EXPECT_EQ(dlg.m_interfaces[6].node2, 21);
    EXPECT_EQ(dlg.m_interfaces[6].uniqueId, 2003);
    EXPECT_EQ(dlg.FindRecordByPoints(21, 13), 6);
    EXPECT_EQ(dlg.m_pointLabels.at(22), 2004);
    int key = 0;
    ASSERT_TRUE(dlg.FindRecordOfPoint(21, &key));
    EXPECT_EQ(key, 6);
    EXPECT_FALSE(dlg.FindRecordOfPoint(11, &key));

    for (int id : {10, 20}) {
        ZTri t = Triplet(id, 0);
        for (int k = 5; k <= 7; ++k) t.vectors[static_cast<std::size_t>(k)] = Vector3(k == 5, k == 6, k == 7);
        dlg.AddTriplet(t);
    }
    ASSERT_EQ(dlg.BuildJunctions(nullptr, nullptr), 2);
    EXPECT_EQ(dlg.m_junctions[10].interfaces[2], 6);
    EXPECT_EQ(dlg.m_junctions[20].interfaces[0], 6);
    EXPECT_EQ(dlg.m_junctions[10].interfaces[1], 5);
    // Arms without a record get one of their own, labelled from the point.
    EXPECT_EQ(dlg.m_interfaces[dlg.m_junctions[10].interfaces[0]].uniqueId, 1002);
}

TEST_F(TripletTableTest, BrowseTakesTheChosenFileAndKeepsItInTheProfile) {
    prompts.QueuePath(dir.Path() / "chosen");
    dlg.OnBrowse();
    EXPECT_EQ(dlg.m_tablePath, (dir.Path() / "chosen.csv").string());
    prompts.QueuePath(std::nullopt);
    dlg.OnBrowse();   // Cancel keeps the path and stores it all the same
    EXPECT_EQ(profile.GetString("Triplets", "Path", ""), (dir.Path() / "chosen.csv").string());
    CTripleVectorDlg reopened(profile, prompts, [] { return nullptr; });
    EXPECT_EQ(reopened.m_tablePath, dlg.m_tablePath);
}

TEST_F(TripletTableTest, SelectedOnlyAndSolveOnlyCellNarrowTheJunctions) {
    struct Case {
        bool selectedOnly;
        bool centreSelected;
        bool onlyCell;
        int cell;
        int junctions;
    };
    const Case cases[] = {
        {true, false, false, 0, 0},   // nothing selected in the current mesh: no junction
        {true, true, false, 0, 1},
        {false, false, true, 3, 1},   // cell 3 meets at the junction
        {false, false, true, 7, 0},
    };
    for (const Case& c : cases) {
        CTripleVectorDlg table(profile, prompts, [] { return nullptr; });
        table.AddTriplet(Triplet(10, 0));
        for (int k = 0; k < 3; ++k) table.m_pointLabels[11 + k] = k == 0 ? 1002 : (k == 1 ? 1003 : 2003);
        table.m_selectedOnly = c.selectedOnly;
        table.m_solveOnlyCell = c.onlyCell;
        table.m_onlyCellId = c.cell;
        objectdata current;
        ZPoint centre;
        centre.iden = 10;
        centre.selected = c.centreSelected;
        current.m_points[10] = centre;
        EXPECT_EQ(table.BuildJunctions(&current, nullptr), c.junctions)
            << c.selectedOnly << c.centreSelected << c.onlyCell << c.cell;
    }
}

TEST_F(TripletTableTest, CellPairKeysJoinTheSmallerAndLargerCellWithTheOutsideAsZero) {
    struct Case {
        int a, b, key, first, second;
    };
    // "Exclude Face Between Cells" with cells 12 and 5 frees the interface 5012.
    for (const Case& c : {Case{12, 5, 5012, 12, 5}, Case{5, 12, 5012, 12, 5}, Case{7, 10000001, 7, 7, 10000001},
                          Case{10000005, 3, 3, 3, 10000001}}) {
        EXPECT_EQ(CTripleVectorDlg::CellPairKey(c.a, c.b), c.key);
        int first = 0, second = 0;
        CTripleVectorDlg::SplitCellPairKey(c.key, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

#include "app/ViewInput.h"
#include "platform/Format.h"

namespace {

// A set of z-stacks recorded over time whose frame folders and slices are numbered as the
// case says: from 0, from 1 (as real sets are), or by 5 (a multi-channel import with a time
// spacing of 5). Each slice of each frame holds the one triplet of centre 10.
struct Numbering {
    const char* name;
    std::vector<int> frames, slices;
};

}  // namespace

// The triplet table files a row by the numbers of its file's name, whichever way it came
// (stepping through the stack with a key, or Import), so the two give one row, not two; and
// "Update OData" writes a row's change into the digitisation of that file, the one the user is
// on, and no other frame's.
TEST_F(TripletTableTest, RowsAreFiledByTheNumbersOfTheFileNamesOfSetsNumberedAnyWay) {
    const Numbering cases[] = {{"from 0", {0, 1}, {0, 1}}, {"from 1", {1, 2}, {1, 2}}, {"by 5", {0, 5, 10}, {5, 10}}};
    for (const Numbering& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = std::string("numbered ") + c.name + "/";
        std::map<std::pair<int, int>, std::string> images;   // (frame, z) -> image
        for (const int frame : c.frames)
            for (const int z : c.slices) {
                const std::string number = korvo::Format("%06d", frame);
                images[{frame, z}] =
                    WriteImage(root + number + "/Stack_Z" + korvo::Format("%03d", z) + "_C1." + number + ".tif", 100, 100);
            }
        // The user is on the second frame's first slice.
        const int frame = c.frames[1], z = c.slices[0];
        doc = app.OpenDocumentFile(images[{frame, z}]);
        ASSERT_NE(doc, nullptr);
        for (const auto& [key, image] : images) {
            objectdata mesh = JunctionDigitisation();
            ASSERT_EQ(mesh.WriteObjectData(doc->GetObjectDataFileName(image)), 1);
        }
        doc->GetCurrentEntry()->m_ObjectData.ReadObjectData(doc->GetObjectDataFileName(images[{frame, z}]));
        dlg.m_tripletMap.clear();
        dlg.RefillTripletTable();
        app.m_addTripletToTable = [this](const ZTri& t) {
            dlg.AddTriplet(t);
            return 1;
        };

        // Stepping up the stack files the triplet of the file left.
        ViewInput input(*doc);
        input.KeyUp('I');
        app.m_addTripletToTable = nullptr;
        ASSERT_EQ(dlg.m_tripletTable.RowCount(), 1);
        EXPECT_EQ(dlg.m_tripletTable.Cell(0, 1), std::to_string(frame));
        EXPECT_EQ(dlg.m_tripletTable.Cell(0, 2), std::to_string(z));

        // Import files the same rows by the same numbers: one row per slice.
        ASSERT_TRUE(dlg.OnImport()) << dlg.m_lastMessage;
        ASSERT_EQ(dlg.m_tripletTable.RowCount(), static_cast<int>(c.slices.size()));
        for (int r = 0; r < dlg.m_tripletTable.RowCount(); ++r) {
            EXPECT_EQ(dlg.m_tripletTable.Cell(r, 1), std::to_string(frame)) << r;
            EXPECT_EQ(dlg.m_tripletTable.Cell(r, 2), std::to_string(c.slices[static_cast<std::size_t>(r)])) << r;
        }

        // "Update OData" on the row of the slice the user is on writes that file and the mesh in hand.
        dlg.m_tripletTable.Select(0);
        dlg.m_weightFactor = 0.25;
        dlg.m_commentText = "checked";
        ASSERT_TRUE(dlg.OnUpdateOData()) << dlg.m_lastMessage;
        for (const auto& [key, image] : images) {
            objectdata mesh;
            ASSERT_EQ(mesh.ReadObjectData(doc->GetObjectDataFileName(image)), 1);
            const bool written = key == std::make_pair(frame, z);
            EXPECT_EQ(mesh.m_triplets.at(0).comment, written ? "checked" : "") << image;
            EXPECT_EQ(mesh.m_triplets.at(0).weight, written ? 0.25 : 1.0) << image;
        }
        EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_triplets.at(0).comment, "checked");
        dlg.m_tripletTable.DeleteAll();
    }
}
