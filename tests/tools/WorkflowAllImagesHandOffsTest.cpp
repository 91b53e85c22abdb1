// The "(All Images)" and "(All Files)" commands, each followed by the command that reads what
// it wrote, driven through the window's script as a researcher runs them. The numbers checked
// were worked out apart from the program (by hand, or with a point-in-polygon, spline or
// trapezoid calculation from the commands' rules).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ModelFileBlocks.h"
#include "tests/tools/ToolRun.h"

namespace {

using namespace korvoprogram;

// The absolute "Area" of the first cells of a model file, in id order.
std::vector<double> CellAreas(const std::string& model) {
    std::vector<double> areas;
    for (const std::string& line : Block(model, "BEGIN_ELEMENTS")) {
        const std::size_t at = line.find("\tArea\t");
        if (at != std::string::npos) areas.push_back(std::fabs(std::stod(line.substr(at + 6))));
    }
    return areas;
}

// A set of two models, v.0001.txt and v.0002.txt, each the bundled Voronoi tissue of 200 cells.
void VoronoiSet(const Folder& folder) {
    for (const char* model : {"v.0001.txt", "v.0002.txt"}) fs::copy_file(Example("voronoi-default.txt"), folder / model);
}

// A polygon of a digitisation file, its `sides` point ids closed by the first again.
std::string OnePolygon(const std::string& ids, int sides, int id = 1) {
    return std::to_string(id) + "  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 80  # Poly color\n" +
           std::to_string(sides) + "  # number lines\n" + ids + "\n\n";
}

// A plain 400 x 300 image with a few bright dots.
void WriteImage(const fs::path& path, int width = 400, int height = 300) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 40);
    for (std::size_t k = 0; k < pixels.size(); k += 97) pixels[k] = 200;
    greytiff::Write8(path, width, height, pixels);
}

// A ring of 20 quadrilateral cells between radii 120 s and 80 s about (200, 150), outer
// (apical) points 1-20 marked 5, inner (basal) points 21-40 marked 6; with or without its
// polygons.
std::string Ring(double s, bool polygons) {
    const double pi = std::acos(-1.0);
    std::string text = "## Structure Points List\n40    # number polygon points\n\n";
    char line[160];
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < 20; ++k) {
            const double a = 2 * pi * k / 20, r = (ring ? 80 : 120) * s;
            std::snprintf(line, sizeof line, "%.3f  %.3f  1  %d  %d   # x, y, value, iden, home\n",
                          200 + r * std::cos(a), 150 + r * std::sin(a), ring * 20 + k + 1, ring ? 6 : 5);
            text += line;
        }
    text += std::string("\n## Structure Polygons List\n") + (polygons ? "20" : "0") + "    # number polygons\n\n";
    for (int k = 0; polygons && k < 20; ++k) {
        const int k1 = (k + 1) % 20;
        std::snprintf(line, sizeof line, "%d %d %d %d %d", k + 1, k1 + 1, 21 + k1, 21 + k, k + 1);
        text += std::to_string(k + 1) + "  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 80  # Poly color\n"
                                        "4  # number lines\n" + line + "\n\n";
    }
    return text;
}

// A label image of 2 x 3 cells of width `w` and height 20 (labels 2 to 7) in a 10-pixel frame
// of the outside (label 1).
void WriteLabels(const fs::path& path, int w) {
    const int width = 3 * w + 20, height = 60;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 1);
    for (int y = 10; y < height - 10; ++y)
        for (int x = 10; x < width - 10; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(2 + (y - 10) / 20 * 3 + (x - 10) / w);
    greytiff::Write8(path, width, height, pixels);
}

struct HandOff {
    const char* name;
    std::function<void(const Folder&)> prepare;
    const char* opened;   // the file korvo opens, in the folder
    const char* steps;    // "@" stands for the folder
    std::function<void(const Folder&, const KorvoRun&)> check;
};

TEST(Workflows, AllImagesAndAllFilesCommandsHandOverToTheirReaders) {
    const HandOff cases[] = {
        // The mesh of the first image, its reference areas set, synchronised to the two others,
        // whose points sit on rings 1.05 and 0.95 times as large; their basal points moved
        // toward the reference areas (each basal point along its lateral side by h - s, s the
        // height of the trapezoid of the reference area: 1362.75 becomes 1237.66, 1115.55
        // becomes 1234.62); the three images' models then read those meshes.
        {"sync, adjust to Area0, export",
         [](const Folder& folder) {
             fs::create_directories(folder / "ObjectData");
             const double scales[] = {1.0, 1.05, 0.95};
             for (int k = 0; k < 3; ++k) {
                 WriteImage(folder / ("ring.000" + std::to_string(k + 1) + ".tif"));
                 std::ofstream(folder / "ObjectData" / ("ring.000" + std::to_string(k + 1) + ".O")) << Ring(scales[k], k == 0);
             }
         },
         "ring.0001.tif",
         "command Set Polygon Reference Areas\ncommand Save ObjectData\ncommand Sync to this ObjectData (All Images)\n"
         "command Adjust Polygons to Area0 (Basal, Quads Only)  (All Images)\ncommand Export to MekonData (All Images)\n",
         [](const Folder& folder, const KorvoRun& run) {
             for (const char* synced : {"ring.0002.O", "ring.0003.O"})
                 EXPECT_NE(ReadAll(folder / "ObjectData" / synced).find("20    # number polygons"), std::string::npos)
                     << synced;
             const struct {
                 const char* model;
                 double first, second;
             } models[] = {{"ring.000001.0000.txt", 1236.055, 1236.084},
                           {"ring.000002.0000.txt", 1237.656, 1237.687},
                           {"ring.000003.0000.txt", 1234.625, 1234.657}};
             for (const auto& m : models) {
                 const std::vector<double> areas = CellAreas(ReadAll(folder / "ObjectData" / m.model));
                 ASSERT_EQ(areas.size(), 20u) << m.model << run.out;
                 EXPECT_NEAR(areas[0], m.first, 0.02) << m.model;
                 EXPECT_NEAR(areas[1], m.second, 0.02) << m.model;
             }
         }},
        // A chain of five points on the top side of a square, spaced unevenly, is spaced along
        // the natural spline through it, then read into the models: the spline overshoots
        // x = 200 (to 201.17 for the chain 100, 110, 132, 190, 200), so the equal steps of its
        // length 102.35 put the inner points at 125.588, 151.175 and 176.762.
        {"equi-space multi-edges, export",
         [](const Folder& folder) {
             fs::create_directories(folder / "ObjectData");
             for (int k = 1; k <= 2; ++k) {
                 WriteImage(folder / ("sq.000" + std::to_string(k) + ".tif"));
                 std::ofstream(folder / "ObjectData" / ("sq.000" + std::to_string(k) + ".O"))
                     << "## Structure Points List\n7    # number polygon points\n\n"
                        "100  100  1  1  -1\n200  100  1  2  -1\n200  200  1  3  -1\n100  200  1  4  -1\n"
                        "110  100  1  5  -1\n" << 130 + k << "  100  1  6  -1\n190  100  1  7  -1\n\n"
                        "## Structure Polygons List\n1    # number polygons\n\n"
                     << OnePolygon("1 5 6 7 2 3 4 1", 7) << "## MultiEdgeList\n1\n1\t5 1 5 6 7 2\n";
             }
         },
         "sq.0001.tif", "command Equi-Space MultiEdges (All Images)\ncommand Export to MekonData (All Images)\n",
         [](const Folder& folder, const KorvoRun& run) {
             const std::vector<std::string> nodes = Block(ReadAll(folder / "ObjectData" / "sq.000002.0000.txt"), "BEGIN_NODES");
             ASSERT_EQ(nodes.size(), 7u) << run.out;
             const double expected[] = {125.588, 151.175, 176.762};
             for (int k = 0; k < 3; ++k) {
                 const std::vector<std::string> node = Words(nodes[4 + k]);
                 EXPECT_NEAR(std::stod(node.at(1)), expected[k], 0.01) << nodes[4 + k];
                 EXPECT_DOUBLE_EQ(std::stod(node.at(2)), -100.0) << nodes[4 + k];
             }
         }},
        // Two label images of one tissue, the second with its cells 2 pixels wider, become
        // models and then a one-step traction run: each node matched by its cells moves by 2 per
        // cell to its left (the top and bottom sides' junctions 2 and 4 twice, the two nodes
        // each four-way junction splits into 2 and 4 twice, the middle row's side junctions 0
        // and 6; the corners share their cells with their sides' shape nodes and are not
        // matched), over the 5 time units between the images; the run holds no other load, so
        // the forces that move the nodes sum to nothing.
        {"watershed to models, traction runs",
         [](const Folder& folder) {
             WriteLabels(folder / "g.0000.tif", 20);
             WriteLabels(folder / "g.0005.tif", 22);
         },
         "g.0000.tif",
         "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\n"
         "command Convert Watershed To Cell2D (All Images)\ndialog set File = @MekonSlices/g.0000.txt\ndialog ok\ncommand Open New Files\n"
         "command Mesh to Traction (All Files)\n",
         [](const Folder& folder, const KorvoRun& run) {
             const fs::path traction = folder / "MekonSlices" / "Tractions" / "g.0000.txt";
             const std::string model = ReadAll(traction);
             std::vector<double> dx;
             for (const std::string& line : Block(model, "BEGIN_BOUNDARY_CONDITIONS")) {
                 const std::vector<std::string> w = Words(line);
                 ASSERT_EQ(w.size(), 7u) << line;
                 EXPECT_EQ(w[1], "Node");
                 EXPECT_EQ(w[5], "DY");
                 EXPECT_EQ(std::stod(w[6]), 0.0) << line;
                 dx.push_back(std::stod(w[4]));
             }
             std::sort(dx.begin(), dx.end());
             EXPECT_EQ(dx, (std::vector<double>{0, 2, 2, 2, 2, 4, 4, 4, 4, 6})) << run.out;
             for (const char* control : {"\nNumberSteps\t1\n", "\nStepSize\t5\n"})
                 EXPECT_NE(model.find(control), std::string::npos) << control;
             // The engine runs it; its table's forces balance.
             const enginetest::TempDir runs;
             fs::copy_file(traction, runs / "g.0000.txt");
             const tooltest::Result ran = tooltest::RunMekon(runs, tooltest::Quoted(runs / "g.0000.txt"));
             ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
             std::istringstream table(ReadAll(runs / "g.0000.xls"));
             std::string head, row, last;
             std::getline(table, head);
             while (std::getline(table, row))
                 if (!row.empty()) last = row;
             const std::vector<std::string> names = Words(head), values = Words(last);
             ASSERT_EQ(names.size(), values.size()) << head << "\n" << last;
             double sumX = 0, sumY = 0, largest = 0;
             for (std::size_t k = 0; k < names.size(); ++k) {
                 if (names[k].rfind("ConstraintForceX_", 0) == 0) sumX += std::stod(values[k]);
                 if (names[k].rfind("ConstraintForceY_", 0) == 0) sumY += std::stod(values[k]);
                 if (names[k].rfind("ConstraintForce", 0) == 0) largest = std::max(largest, std::fabs(std::stod(values[k])));
             }
             EXPECT_GT(largest, 0.1) << last;
             EXPECT_NEAR(sumX, 0.0, 1e-6 * largest) << last;
             EXPECT_NEAR(sumY, 0.0, 1e-6 * largest) << last;
         }},
        // A traction field of 58 rows by 154 columns (x component half the column, y component
        // minus a quarter of the row) becomes the digitisation of the channel-1 image it is named
        // for, which reads its 8932 points: the last, id 18931, at (2488, 952).
        {"traction to image, reloaded",
         [](const Folder& folder) {
             std::ofstream x(folder / "Tr_X.0012"), y(folder / "Tr_Y.0012");
             for (int column = 0; column < 154; ++column)
                 for (int row = 0; row < 58; ++row) {
                     x << column * 0.5 << "\n";
                     y << -row * 0.25 << "\n";
                 }
             WriteImage(folder / "PC_C1.00012.tif", 2496, 960);
         },
         "PC_C1.00012.tif",
         "dialog set File = @\ndialog ok\ncommand Traction To Image (All Files)\ncommand ReLoad Object Data\n"
         "expect points 8932\n",
         [](const Folder& folder, const KorvoRun& run) {
             const std::string written = ReadAll(folder / "ObjectData" / "PC_C1.00012.O");
             EXPECT_NE(written.find("\n8  8  1  10000  1  0  0"), std::string::npos) << run.out;
             EXPECT_NE(written.find("\n2488  952  1  18931  1  76.5  -14.25"), std::string::npos) << run.out;
         }},
        // The digitisations of a series tabulated: the honeycomb-free hexagon of radius r has
        // the area 3 sqrt(3) / 2 r^2 (1756.30 for 26) and sides of r.
        {"export to CSV of digitisations",
         [](const Folder& folder) {
             fs::create_directories(folder / "ObjectData");
             for (int k = 1; k <= 2; ++k) {
                 WriteImage(folder / ("h.000" + std::to_string(k) + ".tif"));
                 const double r = 25.0 + k, pi = std::acos(-1.0);
                 std::string text = "## Structure Points List\n6    # number polygon points\n\n";
                 char line[120];
                 for (int j = 0; j < 6; ++j) {
                     std::snprintf(line, sizeof line, "%.4f  %.4f  1  %d  -1\n", 200 + r * std::cos(pi / 3 * j),
                                   150 + r * std::sin(pi / 3 * j), j + 1);
                     text += line;
                 }
                 text += "\n## Structure Polygons List\n1    # number polygons\n\n" + OnePolygon("1 2 3 4 5 6 1", 6);
                 std::ofstream(folder / "ObjectData" / ("h.000" + std::to_string(k) + ".O")) << text;
             }
         },
         "h.0001.tif", "command Export to CSV (All Images)\n",
         [](const Folder& folder, const KorvoRun& run) {
             std::istringstream table(ReadAll(folder / "ObjectData" / "Polygons.csv"));
             std::string line;
             std::getline(table, line);
             EXPECT_EQ(line.rfind("Time,1Area", 0), 0u) << line << run.out;
             for (int k = 1; k <= 2; ++k) {
                 ASSERT_TRUE(std::getline(table, line));
                 const double r = 25.0 + k;
                 EXPECT_NEAR(std::stod(line.substr(line.find(',') + 1)), 3 * std::sqrt(3.0) / 2 * r * r, 0.05) << line;
             }
         }},
        // A ring of 20 quadrilaterals whose outer radius grows by 2 per cell (110, 112, ...)
        // around an inner polygon of 20 points, which marks the ring's inner sides basal and its
        // outer sides apical as the set becomes models; the first model's cells then take the
        // radial value (inner side + outer side) / 2, each side between two cells the mean of
        // theirs, and its factor that over the smallest: 1.163852 for the side at angle 0
        // (nodes 21 and 1, between the widest and the narrowest cell), 1.010385 at angle 2
        // (nodes 3 and 23). The second model takes the first's factors.
        {"export, radial division factors",
         [](const Folder& folder) {
             fs::create_directories(folder / "ObjectData");
             const double pi = std::acos(-1.0);
             std::string text = "## Structure Points List\n40    # number polygon points\n\n";
             char line[160];
             for (int ring = 0; ring < 2; ++ring)
                 for (int k = 0; k < 20; ++k) {
                     const double a = 2 * pi * k / 20, r = ring ? 80 : 110 + 2 * k;
                     std::snprintf(line, sizeof line, "%.3f  %.3f  1  %d  -1   # x, y, value, iden, home\n",
                                   200 + r * std::cos(a), 150 + r * std::sin(a), ring * 20 + k + 1);
                     text += line;
                 }
             text += "\n## Structure Polygons List\n21    # number polygons\n\n";
             for (int k = 0; k < 20; ++k) {
                 const int k1 = (k + 1) % 20;
                 std::snprintf(line, sizeof line, "%d %d %d %d %d", k + 1, k1 + 1, 21 + k1, 21 + k, k + 1);
                 text += OnePolygon(line, 4, k + 1);
             }
             std::string inner;
             for (int k = 0; k < 20; ++k) inner += std::to_string(21 + k) + " ";
             text += OnePolygon(inner + "21", 20, 21);
             for (int k = 1; k <= 2; ++k) {
                 WriteImage(folder / ("rad.000" + std::to_string(k) + ".tif"));
                 std::ofstream(folder / "ObjectData" / ("rad.000" + std::to_string(k) + ".O")) << text;
             }
         },
         "rad.0001.tif",
         "command Export to MekonData (All Images)\ndialog set File = @ObjectData/rad.000001.0000.txt\ndialog ok\n"
         "command Open New Files\nanswer yes\ncommand Apply Radial Division Factor (All Files)\n",
         [](const Folder& folder, const KorvoRun& run) {
             for (const char* model : {"rad.000001.0000.txt", "rad.000002.0000.txt"}) {
                 std::map<std::string, double> factors;   // by the edge's two nodes
                 for (const std::string& line : Block(ReadAll(folder / "ObjectData" / model), "BEGIN_ALLEDGES")) {
                     const std::vector<std::string> w = Words(line);
                     const auto at = std::find(w.begin(), w.end(), "Special1Divisor");
                     if (at != w.end() && at + 1 != w.end()) factors[w.at(2) + "-" + w.at(3)] = std::stod(*(at + 1));
                 }
                 EXPECT_EQ(factors.size(), 19u) << model << run.out;   // the narrowest keeps 1, which is not written
                 EXPECT_NEAR(factors["21-1"], 1.163852, 1e-5) << model;
                 EXPECT_NEAR(factors["3-23"], 1.010385, 1e-5) << model;
             }
         }},
        // A set whose edges carry no apical or basal mark gets no factor, which the command
        // says (it said only that its snapshots were written).
        {"radial division factors of an unmarked set",
         [](const Folder& folder) { VoronoiSet(folder); },
         "v.0001.txt",
         "command Apply Radial Division Factor (All Files)\n"
         "expect message Apply Radial Division Factor (All Files): no division factor was set\n",
         [](const Folder&, const KorvoRun& run) {
             EXPECT_NE(run.out.find("has a radial value, as none of its cells has edges marked apical and basal"),
                       std::string::npos)
                 << run.out;
         }},
        // Two sets of the pulled patch take edge values from a Kalman result of their own (edge
        // e gets 1 + 0.01 e, or 1 + 0.02 e, plus 0.1 in the second file; every cell 0.5); the
        // models written are compared, the first set with its mirror image about the vertical
        // and with the second set: the mean value per whole degree of each edge kind, seen from
        // the nodes' centroid, gives the ratios 0.129821 and 0.392890.
        {"Kalman results compared left-right and with another set",
         [](const Folder& folder) {
             for (const auto& [set, step] : {std::pair{"one", 0.01}, std::pair{"two", 0.02}}) {
                 fs::create_directories(folder / set);
                 for (const char* model : {"p.0001.txt", "p.0002.txt"}) fs::copy_file(Example("pulled-patch.txt"), folder / set / model);
                 {
                     std::ofstream kalman(folder / set / "Kalman.txt");
                     for (int line = 0; line < 2; ++line) {
                         for (int e = 1; e <= 111; ++e) kalman << 1 + step * e + 0.1 * line << " ";
                         for (int c = 0; c < 30; ++c) kalman << "0.5 ";
                         kalman << "\n";
                     }
                 }
                 std::ofstream(folder / set / "steps.txt") << "command Import Kalman Matlab Result\n";
                 const KorvoRun run = RunKorvoIn(folder / set, "p.0001.txt --script " + Quoted(folder / set / "steps.txt"));
                 EXPECT_EQ(run.status, 0) << run.out << run.err;
             }
         },
         "two/KalmanResult/p.0001.txt",
         "dialog set File = @one/KalmanResult/p.0001.txt\ndialog ok\ncommand Open New Files\n"
         "dialog set Enter Angle from Horizontal To Symmetry (degrees) = 90\ndialog ok\n"
         "command Compare Left-Right (All Files)\n"
         "dialog set Enter Angle from Horizontal To Symmetry (degrees) = 90\ndialog ok\n"
         "command Compare Mesh1-Mesh2 (All Files)\n",
         [](const Folder&, const KorvoRun& run) {
             EXPECT_NE(run.out.find("RMS Left-Right Difference/RMS Left = 0.129821"), std::string::npos) << run.out;
             EXPECT_NE(run.out.find("RMS Mesh1-Mesh2 Difference/RMS mesh1 = 0.392890"), std::string::npos) << run.out;
         }},
        // The border cells of a Voronoi tissue set (52 of its 200 cells have a node on the
        // border) deleted from every model of the set; the models written read back with the
        // 148 others, and every node left is a node of an edge left.
        {"delete selected elements everywhere",
         [](const Folder& folder) { VoronoiSet(folder); },
         "v.0001.txt",
         "command Select Medium Elements\ncommand Delete Selected Elements (All)\n"
         "dialog set File = @DeletedElements/v.0002.txt\ndialog ok\ncommand Open New Files\nexpect cells 148\n",
         [](const Folder& folder, const KorvoRun& run) {
             for (const char* model : {"v.0001.txt", "v.0002.txt"}) {
                 const std::string text = ReadAll(folder / "DeletedElements" / model);
                 int cells = 0;
                 for (const std::string& line : Block(text, "BEGIN_ELEMENTS")) cells += line.find("\tCell2D\t") != std::string::npos;
                 EXPECT_EQ(cells, 148) << model << run.out;
                std::set<std::string> nodes, onEdges;
                for (const std::string& line : Block(text, "BEGIN_NODES"))
                    if (const auto words = Words(line); words.size() > 2) nodes.insert(words[0]);
                for (const std::string& line : Block(text, "BEGIN_ALLEDGES"))
                    if (const auto words = Words(line); words.size() > 3 && words[1] == "Edge2D") {
                        onEdges.insert(words[2]);
                        onEdges.insert(words[3]);
                    }
                EXPECT_FALSE(nodes.empty()) << model;
                for (const std::string& node : nodes) EXPECT_EQ(onEdges.count(node), 1u) << model << ": node " << node;
             }
         }},
    };
    int k = 0;
    for (const HandOff& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("workflow_all_images_" + std::to_string(++k));
        c.prepare(folder);
        std::string steps = c.steps;
        for (std::size_t at; (at = steps.find('@')) != std::string::npos;)
            steps.replace(at, 1, folder.Path().string() + "/");
        std::ofstream(folder / "steps.txt") << steps;
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / c.opened) + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        c.check(folder, run);
    }
}

}  // namespace
