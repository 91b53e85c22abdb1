// A digitised image series on its way to engine models, driven through the window's script as a
// researcher takes it: each step reads the files the step before it wrote.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "images/CImageLoader.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ModelFileBlocks.h"

namespace {

using namespace korvoprogram;

// A honeycomb of 6 x 5 pointed-top hexagons of radius r, centres from (60, 60) in image pixels
// (y down), corners shared between neighbours: 82 points, 30 polygons of 6 points, the points
// numbered in the order the polygons first name them.
std::string Honeycomb(double r) {
    std::map<std::pair<long, long>, int> ids;
    std::vector<std::pair<double, double>> points;
    std::vector<std::vector<int>> polygons;
    const double pi = std::acos(-1.0), w = std::sqrt(3.0) * r;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) {
            const double cx = 60 + i * w + (j % 2 ? w / 2 : 0), cy = 60 + j * 1.5 * r;
            std::vector<int> polygon;
            for (int k = 0; k < 6; ++k) {
                const double a = (60.0 * k + 30.0) * pi / 180.0, x = cx + r * std::cos(a), y = cy + r * std::sin(a);
                const auto key = std::make_pair(std::lround(x * 100), std::lround(y * 100));
                if (!ids.count(key)) {
                    ids[key] = static_cast<int>(points.size()) + 1;
                    points.emplace_back(x, y);
                }
                polygon.push_back(ids[key]);
            }
            polygons.push_back(polygon);
        }
    std::ostringstream o;
    char line[128];
    o << "## Structure Points List\n" << points.size() << "    # number polygon points\n\n";
    for (std::size_t k = 0; k < points.size(); ++k) {
        std::snprintf(line, sizeof line, "%.3f  %.3f  1  %zu  -1   # x, y, value, iden, home\n", points[k].first,
                      points[k].second, k + 1);
        o << line;
    }
    o << "\n## Structure Polygons List\n" << polygons.size() << "    # number polygons\n\n";
    for (std::size_t n = 0; n < polygons.size(); ++n) {
        o << n + 1 << "  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 80  # Poly color\n6  # number lines\n";
        for (int id : polygons[n]) o << id << " ";
        o << polygons[n][0] << "\n\n";
    }
    return o.str();
}

int CountLinesStarting(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
}

// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The digitisation of two images becomes models (one image, then the whole set); the first
// set model takes a batch command file and the CompuCell3D export; the set's models take
// "Batch Processing" and come back as digitisations. The numbers checked were computed apart:
// a hexagon of radius 26 has the area 3 sqrt(3) / 2 26^2 = 1756.30; its points are the
// digitised pixels with y turned up; the Potts lattice of the 29 cells left has the mean radius
// R = 23.6442, the pixel 2R / 10 = 4.72884, a frame of 0.25 x 292.717 and so the dimensions
// 93 x 75, and 2290 sample points inside a cell (a point-in-polygon count over the lattice).
TEST(Workflows, DigitisationToModelsBatchFilesPottsAndBack) {
    const Folder folder("workflow_digitisation_to_model");
    fs::create_directories(folder / "ObjectData");
    for (int k = 1; k <= 2; ++k) {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 400, 300, 40), 0);
        for (int y = 0; y < 300; y += 7) image->Set(y, y, 200);
        const std::string name = "img.000" + std::to_string(k);
        ASSERT_EQ(CImageLoader().SaveImage(image.get(), (folder / (name + ".tif")).string(), 100, false), CImageLoader::kSaved);
        std::ofstream(folder / "ObjectData" / (name + ".O")) << Honeycomb(25.0 + k);
    }

    // The image: one model of its own, then every image's.
    std::ofstream(folder / "steps1.txt") << "expect points 82\ncommand Convert ObjectData to Cell2D\nexpect cells 30\n"
                                            "command Export to MekonData (All Images)\n";
    KorvoRun run = RunKorvoIn(folder.Path(), "img.0001.tif --script " + Quoted(folder / "steps1.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string own = ReadAll(folder / "ObjectData" / "img_0001.000001.0000.txt");
    ASSERT_NE(own, "") << run.out;
    // Neither model holds conditions, which the export says once for both.
    EXPECT_NE(run.out.find("The other model it wrote holds none either."), std::string::npos) << run.out;
    {
        const std::vector<std::string> nodes = Block(own, "BEGIN_NODES"), cells = Block(own, "BEGIN_ELEMENTS");
        EXPECT_EQ(nodes.size(), 82u);
        // Point 1, digitised at (82.517, 73): the node at (82.517, -73).
        const std::vector<std::string> first = Fields(nodes.at(0));
        EXPECT_NEAR(std::stod(first.at(1)), 82.517, 1e-4);
        EXPECT_DOUBLE_EQ(std::stod(first.at(2)), -73.0);
        EXPECT_EQ(CountLinesStarting(cells, "\tCell2D\tVI1\tECCell1\t"), 30);
        EXPECT_EQ(Block(own, "BEGIN_ALLEDGES").size(), 111u);
        const std::vector<std::string> controls = Block(own, "BEGIN_CONTROLS");
        for (const char* control : {"NumberSteps\t10", "StepSize\t0.1", "ActiveTime\t1", "OutputEvery\t1"})
            EXPECT_EQ(CountLinesStarting(controls, control), 1) << control;
    }
    for (int k = 1; k <= 2; ++k) {
        const std::string model = ReadAll(folder / "ObjectData" / ("img.00000" + std::to_string(k) + ".0000.txt"));
        ASSERT_NE(model, "") << k << run.out;
        const std::vector<std::string> cells = Block(model, "BEGIN_ELEMENTS");
        ASSERT_GE(cells.size(), 1u);
        const double hexagon = 3 * std::sqrt(3.0) / 2 * (25.0 + k) * (25.0 + k);
        // Each cell keeps its polygon's area (signed: the polygons run clockwise in the model).
        const std::vector<std::string> fields = Fields(cells.front());
        EXPECT_NEAR(std::fabs(std::stod(fields.at(fields.size() - 3))), hexagon, 0.1) << k;
    }

    // The first set model: a batch command file takes cell 15 out and ties the left and the
    // right column of nodes; the CompuCell3D export reads the edited model; it is saved.
    std::ofstream(folder / "batch.txt") << "A batch file\nBEGIN_FILE\nDeleteElements 140 160 -148 -128\n"
                                           "CreateEdgeF Left 30 40 -200 -20\nCreateEdgeF Right 325 335 -200 -20\n";
    std::ofstream(folder / "steps2.txt") << "dialog set File = " << (folder / "batch.txt").string()
                                         << "\ndialog ok\ncommand Load  Batch Processing File...\nexpect cells 29\n"
                                            "expect nocell 15\n"
                                            "dialog set Enter Potts pixels per cell Diameter = 10\ndialog ok\n"
                                            "command Convert Cell2D To CompuCell Potts\n"
                                            "dialog set File = "
                                         << (folder / "edited.txt").string() << "\ndialog ok\ncommand Save &As...\n";
    run = RunKorvoIn(folder.Path(), Quoted(folder / "ObjectData" / "img.000001.0000.txt") + " --script " +
                                        Quoted(folder / "steps2.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string edited = ReadAll(folder / "edited.txt");
    const std::vector<std::string> conditions = Block(edited, "BEGIN_BOUNDARY_CONDITIONS");
    EXPECT_EQ(conditions, (std::vector<std::string>{"Left\tEdgeF\t3\t4 43 44 ", "Right\tEdgeF\t38\t40 66 68 "}));
    const fs::path potts = folder / "ObjectData" / "Potts10";
    const std::string xml = ReadAll(potts / "Simulation" / "img.000001.0000.xml");
    EXPECT_NE(xml.find("<Dimensions x=\"93\" y=\"75\" z=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("TypeName=\"Normal\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("TargetVolume=\"78.5398\""), std::string::npos) << xml;
    EXPECT_NE(ReadAll(potts / "img.000001.0000.cc3d").find("Simulation/img.000001.0000.xml"), std::string::npos);
    {
        std::istringstream piff(ReadAll(potts / "img.000001.0000.piff"));
        std::string line;
        std::getline(piff, line);
        EXPECT_EQ(line, "Include Clusters");
        int pixels = 0, ofDeleted = 0;
        while (std::getline(piff, line)) {
            ++pixels;
            ofDeleted += line.rfind("15 ", 0) == 0;
        }
        EXPECT_EQ(pixels, 2290);
        EXPECT_EQ(ofDeleted, 0);
    }

    // "Batch Processing" over the set's two models, their times kept: the wound at the centre
    // edge opens cells 15 and 16 (the edge between them is the nearest to the centre of the
    // nodes' box, (183.84, -138)); then the models come back as digitisations.
    fs::create_directories(folder / "out");
    std::ofstream(folder / "steps3.txt")
        << "dialog set Save Directory:  = " << (folder / "out").string()
        << "\ndialog set Set Active Time To = 0\ndialog click Browse and Apply\ndialog try\ndialog set File = "
        << (folder / "ObjectData").string() << "/\"img.000001.0000.txt\" \"img.000002.0000.txt\"\ndialog ok\n"
        << "command Batch Processing\ncommand Convert Cell2D to ObjectData (All Images)\n";
    run = RunKorvoIn(folder.Path(), Quoted(folder / "ObjectData" / "img.000001.0000.txt") + " --script " +
                                        Quoted(folder / "steps3.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (int k = 1; k <= 2; ++k) {
        const std::string model = ReadAll(folder / "out" / ("img.00000" + std::to_string(k) + ".0000.txt"));
        const std::vector<std::string> cells = Block(model, "BEGIN_ELEMENTS");
        EXPECT_EQ(CountLinesStarting(cells, "\tCell2D\tVI2\tECCell2\t"), 2) << k << run.out;
        EXPECT_EQ(CountLinesStarting(cells, "\tCell2D\t"), 30) << k;
        for (const std::string& cell : cells) {
            if (cell.find("\tECCell2\t") != std::string::npos) {
                EXPECT_TRUE(cell.rfind("15\t", 0) == 0 || cell.rfind("16\t", 0) == 0) << cell;
            }
        }
        const std::string back =
            ReadAll(folder / "ObjectData" / "ObjectData" / ("img.00000" + std::to_string(k) + ".0000.O"));
        EXPECT_NE(back.find("82    # number polygon points"), std::string::npos) << k << run.out;
        EXPECT_NE(back.find("30    # number polygons"), std::string::npos) << k;
    }
}

}  // namespace
