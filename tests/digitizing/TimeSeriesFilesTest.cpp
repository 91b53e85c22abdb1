// The time-series tables of an image set (points, polygons, edges, apical and basal nodes,
// tracked points) and the readers of traction grids, tissue lists and Kalman tables.

#include "digitizing/CFileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

void Spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ZPoint P(int id, float x, float y, int home = 1) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    p.home = home;
    return p;
}

CCSVOData Record(double time, std::vector<ZPoint> points, std::vector<std::pair<int, double>> polygons = {},
                 std::vector<ZEdge> edges = {}) {
    CCSVOData r;
    r.time = time;
    for (const ZPoint& p : points) r.mesh.m_points[p.iden] = p;
    for (const auto& [id, area] : polygons) {
        ZPoly poly(id);
        poly.area = area;
        r.mesh.m_polygons.push_back(poly);
    }
    for (const ZEdge& e : edges) r.mesh.m_edges[e.id] = e;
    return r;
}

ZEdge E(int id, int a, int b) {
    ZEdge e;
    e.id = id;
    e.first = a;
    e.second = b;
    return e;
}

}  // namespace

// Each table of "Export to CSV (All Images)" over small sets: the union of ids in ascending
// (unsigned) order, empty cells where an image lacks an id, CR LF line ends.
TEST(TimeSeriesExport, ColumnTablesOfTheDigitisations) {
    struct Case {
        const char* what;
        std::vector<CCSVOData> records;
        std::string (*text)(const std::vector<CCSVOData>&);
        std::string expected;
    };
    const auto apical = [](const std::vector<CCSVOData>& r) { return CFileIO::ApicalBasalNodesCSVText(r, true); };
    const auto basal = [](const std::vector<CCSVOData>& r) { return CFileIO::ApicalBasalNodesCSVText(r, false); };
    const Case cases[] = {
        {"disjoint point ids", {Record(1, {P(1, 10, 20)}), Record(2, {P(2, 30, 40)})}, &CFileIO::PointsCSVText,
         "Time,1X,1Y,2X,2Y\r\n1,10,20, , \r\n2, , ,30,40\r\n"},
        {"%g numbers", {Record(0.5, {P(7, 1.25f, 1234567.f)})}, &CFileIO::PointsCSVText,
         "Time,7X,7Y\r\n0.5,1.25,1.23457e+06\r\n"},
        {"a polygon missing from one image", {Record(1, {}, {{3, 12.5}, {4, 2}}), Record(2, {}, {{4, 3}})},
         &CFileIO::PolygonsCSVText, "Time,3Area,4Area\r\n1,12.5,2\r\n2, ,3\r\n"},
        {"edge lengths; an edge whose point is gone is empty",
         {Record(1, {P(1, 0, 0), P(2, 3, 4)}, {}, {E(5, 1, 2)}), Record(2, {P(1, 0, 0)}, {}, {E(5, 1, 2)})},
         &CFileIO::EdgesCSVText, "Time,5Length\r\n1,5\r\n2, \r\n"},
        {"negative ids sort as unsigned, after the others", {Record(1, {P(-1, 1, 1), P(2, 2, 2)})},
         &CFileIO::PointsCSVText, "Time,2X,2Y,4294967295X,4294967295Y\r\n1,2,2,1,1\r\n"},
        {"no apical points", {Record(1, {P(1, 0, 0), P(2, 0, 0, 6)})}, apical, "ApicalNodes\r\n"},
        {"apical ids of every image, once each",
         {Record(1, {P(9, 0, 0, 5), P(2, 0, 0, 5)}), Record(2, {P(2, 0, 0, 5), P(4, 0, 0, 6)})}, apical,
         "ApicalNodes\r\n2\r\n9\r\n"},
        {"basal ids", {Record(1, {P(9, 0, 0, 5), P(4, 0, 0, 6)})}, basal, "BasalNodes\r\n4\r\n"},
        {"no images", {}, &CFileIO::PointsCSVText, "Time\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text(c.records), c.expected) << c.what;
}

TEST(TimeSeriesExport, TrackedPointsTableHeadsWithTheFirstRecordsPoints) {
    std::vector<CExcelTrackData> records(2);
    records[0].name = "a.0001.tif";
    records[0].time = 1;
    records[0].points = {P(3, 1, 2), P(5, 3, 4), P(8, 5.5f, 6)};
    records[1].name = "a.0002.tif";
    records[1].time = 2;
    records[1].points = {P(3, 1, 1), P(5, 0, 0), P(8, 2, 2)};
    EXPECT_EQ(CFileIO::TrackedPointsText(records),
              "FileName\tTime\tX3\tY3\tX5\tY5\tX8\tY8\t\r\n"
              "a.0001.tif\t1\t1\t2\t3\t4\t5.5\t6\t\r\n"
              "a.0002.tif\t2\t1\t1\t0\t0\t2\t2\t\r\n");
}

// A table that cannot be written says which file, and leaves what was there.
TEST(TimeSeriesExport, AFileThatCannotBeWrittenIsNamedAndTheOldOneStays) {
    TempDir dir;
    const std::string blocked = dir.File("blocked");
    std::filesystem::create_directories(blocked + "/Points.csv");   // a folder where the file should go
    CFileIO io;
    EXPECT_FALSE(io.WritePointsCSVAllImages(blocked + "/Points.csv", {Record(1, {P(1, 1, 1)})}));
    EXPECT_NE(io.LastError().find(blocked + "/Points.csv"), std::string::npos) << io.LastError();
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/Points.csv"));
    // The next table of the same call is still written.
    EXPECT_TRUE(io.WritePolygonsCSVAllImages(blocked + "/Polygons.csv", {Record(1, {}, {{1, 2}})}));
    EXPECT_EQ(ReadBytes(blocked + "/Polygons.csv"), "Time,1Area\r\n1,2\r\n");
}

TEST(DataReaders, TractionGridFillsColumnAfterColumn) {
    TempDir dir;
    const std::string path = dir.File("traction.txt");
    std::string text;
    for (int k = 0; k < 58 * 154; ++k) text += std::to_string(k) + "\r\n";
    Spit(path, text);
    matrixT<double> grid;
    double lo = 0, hi = 0;
    CFileIO io;
    ASSERT_EQ(io.ReadTractionFile(path, 58, 154, grid, lo, hi), 1);
    ASSERT_EQ(grid.Rows(), 58u);
    ASSERT_EQ(grid.Cols(), 154u);
    EXPECT_EQ(grid(0, 0), 0);
    EXPECT_EQ(grid(57, 0), 57);
    EXPECT_EQ(grid(0, 1), 58);
    EXPECT_EQ(grid(57, 153), 58 * 154 - 1);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 58 * 154 - 1);
    EXPECT_TRUE(io.LastError().empty());
}

// Only numbers actually read reach the grid: trailing blanks, blank lines, several numbers on
// a line (the last counts), lines past the grid and a line longer than any buffer.
TEST(DataReaders, TractionGridTakesOnlyNumbersRead) {
    TempDir dir;
    const std::string path = dir.File("t.txt");
    Spit(path, "1 2 \r\n\r\n  -3\t\n" + std::string(20000, ' ') + "7\n5\n9\n");
    matrixT<double> grid;
    grid.Null(1, 1);
    grid(0, 0) = 99;
    double lo = 0, hi = 0;
    ASSERT_EQ(CFileIO().ReadTractionFile(path, 2, 2, grid, lo, hi), 1);
    EXPECT_EQ(grid(0, 0), 2);
    EXPECT_EQ(grid(1, 0), -3);
    EXPECT_EQ(grid(0, 1), 7);
    EXPECT_EQ(grid(1, 1), 5);
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 7);

    // Fewer values than cells: the rest stay 0; no number at all reports an empty file.
    Spit(path, "4\n");
    ASSERT_EQ(CFileIO().ReadTractionFile(path, 2, 2, grid, lo, hi), 1);
    EXPECT_EQ(grid(0, 0), 4);
    EXPECT_EQ(grid(1, 1), 0);
    Spit(path, " \r\nabc\r\n");
    CFileIO io;
    lo = hi = 42;
    ASSERT_EQ(io.ReadTractionFile(path, 2, 2, grid, lo, hi), 1);
    EXPECT_NE(io.LastError().find("empty"), std::string::npos);
    EXPECT_EQ(lo, 42);
    EXPECT_EQ(grid(0, 0), 0);

    // "nan" and "inf" are not read as numbers: a line of them fills no cell and no bound.
    Spit(path, "nan\n3\n1 inf 2\n-4\n-inf\n");
    ASSERT_EQ(CFileIO().ReadTractionFile(path, 2, 2, grid, lo, hi), 1);
    EXPECT_EQ(grid(0, 0), 3);
    EXPECT_EQ(grid(1, 0), 1);
    EXPECT_EQ(grid(0, 1), -4);
    EXPECT_EQ(grid(1, 1), 0);
    EXPECT_EQ(lo, -4);
    EXPECT_EQ(hi, 3);

    // A file that cannot be opened leaves the grid as it was.
    grid(0, 0) = 8;
    EXPECT_EQ(CFileIO().ReadTractionFile(dir.File("absent.txt"), 3, 3, grid, lo, hi), 0);
    EXPECT_EQ(grid.Rows(), 2u);
    EXPECT_EQ(grid(0, 0), 8);
}

TEST(DataReaders, TissueFileTriplesFollowBeginFile) {
    TempDir dir;
    const std::string path = dir.File("tissue.txt");
    struct Case {
        const char* text;
        std::vector<std::tuple<std::string, int, int>> expected;
        bool error;
    };
    const Case cases[] = {
        {"BEGIN_FILE\r\nA 1 5\r\nB 2 6\r\n", {{"A", 1, 5}, {"B", 2, 6}}, false},
        // No "BEGIN_FILE": no row, and the file is named with why.
        {"A 1 5\nB 2 6\n", {}, true},
        // Words before it on the same line, and line breaks inside a triple.
        {"head words BEGIN_FILE Embryo_P090\n0\n12", {{"Embryo_P090", 0, 12}}, false},
        {"BEGIN_FILE\nA 1 5\nB x 6\n", {{"A", 1, 5}}, true},
    };
    // A row ending before its start is kept, as "Add" keeps it, and named; it is still named
    // when the file then ends inside a triple.
    {
        Spit(path, "BEGIN_FILE\nA 1 5\nB 7 2\nC 3\n");
        std::vector<CTissueAVIData> list;
        CFileIO io;
        ASSERT_EQ(io.ReadTissueFile(path, list), 1);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].m_nameFilter, "B");
        EXPECT_EQ(list[1].m_startTime, 7);
        EXPECT_EQ(list[1].m_endTime, 2);
        EXPECT_NE(io.LastError().find("line 3: the end time lies before the start time"), std::string::npos) << io.LastError();
        EXPECT_NE(io.LastError().find("line 4: a name filter"), std::string::npos) << io.LastError();
    }
    for (const Case& c : cases) {
        Spit(path, c.text);
        std::vector<CTissueAVIData> list;
        CFileIO io;
        ASSERT_EQ(io.ReadTissueFile(path, list), 1) << c.text;
        ASSERT_EQ(list.size(), c.expected.size()) << c.text;
        for (std::size_t k = 0; k < list.size(); ++k) {
            EXPECT_EQ(list[k].m_nameFilter, std::get<0>(c.expected[k]));
            EXPECT_EQ(list[k].m_startTime, std::get<1>(c.expected[k]));
            EXPECT_EQ(list[k].m_endTime, std::get<2>(c.expected[k]));
        }
        EXPECT_EQ(!io.LastError().empty(), c.error) << c.text << io.LastError();
        if (c.error) {
            EXPECT_NE(io.LastError().find(c.expected.empty() ? "no \"BEGIN_FILE\"" : "line 3"), std::string::npos)
                << io.LastError();
            EXPECT_NE(io.LastError().find(path), std::string::npos) << io.LastError();
        }
    }
    std::vector<CTissueAVIData> list;
    EXPECT_EQ(CFileIO().ReadTissueFile(dir.File("absent.txt"), list), 0);
}

TEST(DataReaders, KalmanRowsAreTheNumbersOfEachLine) {
    TempDir dir;
    const std::string path = dir.File("Kalman.txt");
    Spit(path, "1 2.5 -3 \r\n\r\n4e2\t5\n" + std::string(15000, ' ') + "6\n");
    std::vector<std::vector<double>> rows;
    ASSERT_EQ(CFileIO().ReadKalmanResult(path, rows), 1);
    const std::vector<std::vector<double>> expected = {{1, 2.5, -3}, {}, {400, 5}, {6}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(CFileIO().ReadKalmanResult(dir.File("absent.txt"), rows), 0);
    EXPECT_EQ(rows.size(), 4u);
}

// The model-based tables of "Export to CSV (All Files)": two models of two unit squares, in
// the second of which id 2 names a truss instead of a cell, and an entry without a model.
TEST(TimeSeriesExport, ModelTablesGiveEmptyCellsForAnythingNotThere) {
    CImageEntry first, second, third;
    first.m_pModel = std::make_unique<CMekonData>();
    second.m_pModel = std::make_unique<CMekonData>();
    cell2dtest::BuildTwoSquares(*first.m_pModel);
    cell2dtest::BuildTwoSquares(*second.m_pModel);
    first.m_pModel->m_Controls.m_ActiveTime = 0.5;
    second.m_pModel->m_Controls.m_ActiveTime = 1.5;
    second.m_pModel->DeleteElement(2);
    second.m_pModel->AddElement(0, 2);
    static_cast<CSEdge2DA&>(*first.m_pModel->m_Edges.at(1)).m_Desc = CSEdge2DA::kApical;
    static_cast<CSEdge2DA&>(*first.m_pModel->m_Edges.at(3)).m_Desc = CSEdge2DA::kBasal;
    static_cast<CSEdge2DA&>(*second.m_pModel->m_Edges.at(6)).m_Desc = CSEdge2DA::kApical;
    CImageEntry* entries[] = {&first, &second, &third};

    EXPECT_EQ(CFileIO::PolygonsCSVAllFilesText(entries), "Time,1Area,2Area\r\n0.5,1,1\r\n1.5,1, \r\n, , \r\n");
    EXPECT_EQ(CFileIO::ApicalBasalNodesCSVAllFilesText(entries, true), "ApicalNodes\r\n1\r\n2\r\n5\r\n6\r\n");
    EXPECT_EQ(CFileIO::ApicalBasalNodesCSVAllFilesText(entries, false), "BasalNodes\r\n3\r\n4\r\n");
    const std::string points = CFileIO::PointsCSVAllFilesText(entries);
    EXPECT_EQ(points.substr(0, points.find("\r\n")), "Time,1X,1Y,2X,2Y,3X,3Y,4X,4Y,5X,5Y,6X,6Y");
    EXPECT_NE(points.find("\r\n0.5,0,0,1,0,1,1,0,1,2,0,2,1\r\n"), std::string::npos) << points;
    EXPECT_EQ(CFileIO::EdgesCSVAllFilesText(entries).substr(0, 45), "Time,1Length,2Length,3Length,4Length,5Length,");

    const std::string tension = CFileIO::NetTensionMomentCSVAllFilesText(entries);
    EXPECT_EQ(tension.substr(0, tension.find("\r\n")), "Time,1_T,1_M,1_Angle,2_T,2_M,2_Angle");
    EXPECT_NE(tension.find("\r\n1.5,0,0,"), std::string::npos) << tension;
    EXPECT_NE(tension.find("\r\n1.5,0,0,135, , , \r\n, , , , , , \r\n"), std::string::npos) << tension;

    // Cell 1 of the first model: apical edge 1, basal edge 3, lateral sides {2} and {4}.
    const std::string lengths = CFileIO::CellLengthsCSVAllFilesText(entries);
    EXPECT_EQ(lengths.substr(0, lengths.find("\r\n")),
              "Time,1PolyLenA,1ChordLenA,1PolyLenB,1ChordLenB,1ApicalLen,1BasalLen,"
              "2PolyLenA,2ChordLenA,2PolyLenB,2ChordLenB,2ApicalLen,2BasalLen");
    EXPECT_NE(lengths.find("\r\n0.5,1,1,1,1,1,1,"), std::string::npos) << lengths;
    EXPECT_NE(lengths.find(", , , , , , \r\n, , , , , , , , , , , , \r\n"), std::string::npos) << lengths;
}
