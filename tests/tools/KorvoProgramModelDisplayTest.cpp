// The "Mekon Display" settings as a user opens them in korvo: the window, with some 90 fields,
// fits the screen (scrolling its fields), its buttons in view. And the model as the window
// draws it with the settings a user keeps, read from the pixels of its picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// Width and height of a PNG picture, from its header; 0 x 0 when it is none.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& path) {
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
    const auto word = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

constexpr Rgb kMagenta{255, 0, 255};
constexpr const char* kMagentaSetting = "16711935";

// The picture of the window after korvo opened `model` (its text) with the drawing settings
// `settings` ("name=value" lines of the profile's model drawing section, as "Mekon Display"
// keeps them).
Picture DrawnModel(const Folder& folder, const std::string& model, const std::string& settings) {
    std::ofstream(folder / "model.txt") << model;
    std::ofstream(folder / "Korvo.ini") << "[MekonSettings]\n" << settings;
    const fs::path picture = folder / "model.png";
    std::ofstream(folder / "steps.txt") << "screenshot " << picture.string() << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        fs::copy_file(picture, fs::path(keep) / (folder.Path().filename().string() + ".png"),
                      fs::copy_options::overwrite_existing);
    return Picture(picture.string());
}

// The pulled patch example with `Special1 v` given to each Cell2D: `value(cell, border)`, where
// a border cell has an edge on the outside.
std::string PatchWithCellValues(double (*value)(int cell, bool border)) {
    std::istringstream in(ReadAll(Example("pulled-patch.txt")));
    std::set<int> border;
    std::string text, line;
    enum { Other, Edges, Elements } block = Other;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) block = line == "BEGIN_ALLEDGES" ? Edges : line == "BEGIN_ELEMENTS" ? Elements : Other;
        std::istringstream fields(line);
        int id = 0, n1 = 0, n2 = 0, c1 = 0, c2 = 0;
        std::string type;
        if (block == Edges && fields >> id >> type >> n1 >> n2 >> c1 >> c2 && (c1 == 10000001 || c2 == 10000001))
            border.insert(c1 == 10000001 ? c2 : c1);
        if (block == Elements && fields >> id >> type && type == "Cell2D")
            line += "\tSpecial1\t" + std::to_string(value(id, border.count(id) > 0));
        text += line + "\n";
    }
    return text;
}

}  // namespace

// Nodes are drawn after the element edges and the tension colours: each is a disc of the
// node colour outlined with the pen the window draws with, whatever line came before it. With
// the pen of the last line (5 pixels wide in a tension's colour) a node of radius 3 lost its
// colour entirely. The node looks the same with the tension colours on and off.
TEST(KorvoProgramModelDisplay, NodesKeepTheirColourOverTheLinesDrawnBeforeThem) {
    for (const int radius : {3, 6}) {
        int inside[2] = {0, 0};
        for (const int tonus : {0, 1}) {
            SCOPED_TRACE("radius " + std::to_string(radius) + ", tension colours " + std::to_string(tonus));
            const Folder folder("model_nodes_" + std::to_string(radius) + "_" + std::to_string(tonus));
            const Picture p = DrawnModel(folder, ReadAll(Example("pulled-patch.txt")),
                                         "m_ShowNodes=1\nm_NodeSize=" + std::to_string(radius) + "\nm_ColorNode=" +
                                             kMagentaSetting + "\nm_drawEdgeSpecial1=" + std::to_string(tonus) +
                                             "\nm_useAppliedSource=1\nm_EdgeSpecial1LineThickness=5\n");
            ASSERT_GT(p.Width(), 0);
            inside[tonus] = p.Count(kMagenta);
            // Dozens of nodes show, each with an inside of the node colour.
            EXPECT_GT(inside[tonus], 40 * (radius - 1) * (radius - 1));
            // Around the inside of a node lies its thin black outline, never a line's colour
            // (left of the nodes the view's right edge cuts, by its scroll bar).
            int strays = 0;
            for (int y = 1; y + 1 < p.Height(); ++y)
                for (int x = 1; x + 30 < p.Width(); ++x) {
                    if (!(p.At(x, y) == kMagenta)) continue;
                    constexpr std::pair<int, int> kSides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                    for (const auto& [dx, dy] : kSides) {
                        const Rgb n = p.At(x + dx, y + dy);
                        strays += !(n == kMagenta) && !(n == Rgb{0, 0, 0});
                    }
                }
            EXPECT_EQ(strays, 0);
        }
        EXPECT_EQ(inside[0], inside[1]) << "radius " << radius;
    }
}

// Cells coloured by a value are filled, and the element layer draws their edges; a cell of
// value 0 is not drawn, and neither is a border cell of a ragged patch: no outline either.
// Those cells were outlined all the same.
TEST(KorvoProgramModelDisplay, CellsNotDrawnForTheirValueGetNoOutline) {
    struct Case {
        const char* name;
        double (*value)(int, bool);
        int ragged;
        bool outlined;   // some cell's edges are drawn
    } const cases[] = {
        {"all_zero", [](int, bool) { return 0.0; }, 0, false},
        {"only_border_cells_ragged", [](int, bool border) { return border ? 2.0 : 0.0; }, 1, false},
        {"only_border_cells", [](int, bool border) { return border ? 2.0 : 0.0; }, 0, true},
        {"every_cell_ragged", [](int, bool) { return 2.0; }, 1, true},
    };
    // The element colour is drawn by nothing else here.
    const Rgb edge = kMagenta;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("model_cell_values_") + c.name);
        const Picture p = DrawnModel(folder, PatchWithCellValues(c.value),
                                     std::string("m_drawElementSpecial1=1\nm_ElemSpecial1Min=0\nm_ElemSpecial1Max=4\n"
                                                 "m_ElementLineThickness=3\nm_ColorElement=") +
                                         kMagentaSetting + "\n"
                                     "m_drawElementAsRaggedSubPatch=" + std::to_string(c.ragged) + "\n");
        ASSERT_GT(p.Width(), 0);
        if (c.outlined) EXPECT_GT(p.Count(edge), 500);
        else EXPECT_EQ(p.Count(edge), 0);
    }
}

TEST(KorvoProgramModelDisplay, TheSettingsWindowFitsTheScreen) {
    Folder folder("model_display");
    fs::copy_file(Example("pulled-patch.txt"), folder / "patch.txt");
    const fs::path dialog = folder / "display.png";
    std::ofstream(folder / "steps.txt") << "dialog screenshot " << dialog.string()
                                        << "\ndialog ok\ncommand Mekon Display\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The offscreen screen of the tests is 800 x 800 pixels; the fields alone are some 1150 x 1000.
    const auto [width, height] = PngSize(dialog);
    EXPECT_GT(width, 200u);
    EXPECT_LE(width, 800u);
    EXPECT_GT(height, 200u);
    EXPECT_LE(height, 800u);
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        fs::copy_file(dialog, fs::path(keep) / dialog.filename(), fs::copy_options::overwrite_existing);
}

// The fits the window draws are the model's edge groups. Opening a model fits its interfaces
// by cell pair for the junctions; those fits no longer overwrite an edge group of the same
// number: group 1 (the straight edge between cells 1 and 7, a line) was given the circle of
// radius 10 through the outside corners of cell 1 (cell pair 0 and 1, key 1), and drawn as an
// arc. The drawn fit is the straight line of the file.
TEST(KorvoProgramModelDisplay, AnEdgeGroupKeepsItsOwnFitWhenTheModelOpens) {
    std::string model = ReadAll(Example("pulled-patch.txt"));
    // Edge 1 joins nodes 1 (8.66, 5) and 2 (0, 10) between cells 1 and 7.
    model.insert(model.find("BEGIN_ELEMENTS"),
                 "BEGIN_EDGEGROUPS\n1\t1 2\t1 7\tMid 4.33 7.5\tLine -0.866025403784439 0.5 8.66025403784439 5\n\n");
    const Folder folder("model_fit_line");
    const Picture p = DrawnModel(folder, model,
                                 std::string("m_ShowElements=0\nm_drawFitCircles=1\nm_circleLineThickness=1\n"
                                             "m_circleLineColour=") + kMagentaSetting + "\n");
    ASSERT_GT(p.Width(), 0);
    std::vector<std::pair<double, double>> drawn;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (p.At(x, y) == kMagenta) drawn.emplace_back(x, y);
    // The edge is some 70 pixels long in the window.
    ASSERT_GT(drawn.size(), 60u);
    // Its pixels lie on one straight line: the least-squares line through them (the main axis
    // of their spread) misses none by more than a pixel and a half; the arc's middle lay some
    // 10 pixels off its chord.
    double mx = 0, my = 0;
    for (const auto& [x, y] : drawn) mx += x, my += y;
    mx /= drawn.size();
    my /= drawn.size();
    double sxx = 0, sxy = 0, syy = 0;
    for (const auto& [x, y] : drawn) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my), syy += (y - my) * (y - my);
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    double worst = 0;
    for (const auto& [x, y] : drawn)
        worst = std::max(worst, std::fabs(-(x - mx) * std::sin(angle) + (y - my) * std::cos(angle)));
    EXPECT_LT(worst, 1.5);
}

// A three-dimensional model opens to a view that cannot show its cells: the window says so,
// naming the file and its elements, and stays open; a two-dimensional model opens without it.
// The vectors of "Display Vectors Settings" with arrow heads on a model of small units (ten
// units across, some 80 pixels a unit): each head sits at the tip of its line, its two barbs
// alike on either side. The tip was taken to whole model units first, which put the head up
// to a unit (dozens of pixels) beside the line's end, its barbs on one side.
TEST(KorvoProgramModelDisplay, ArrowHeadsSitAtTheTipsOfTheirVectors) {
    const Folder folder("model_arrow_heads");
    // Nodes 1 and 2 span the model; node 3 points right, node 4 up, both from off-unit places.
    std::ofstream(folder / "model.txt")
        << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n2\t10\t10\t10\t10\n"
           "3\t1.45\t6.45\t1.45\t6.45\tSpecial1\t3\t0\n4\t7.45\t1.45\t7.45\t1.45\tSpecial1\t0\t2\n\nBEGIN_ALLEDGES\n\n"
           "BEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\nBEGIN_BOUNDARY_CONDITIONS\n\n"
           "BEGIN_CONTROLS\nNumberSteps\t1\nStepSize\t1\n";
    const fs::path picture = folder / "vectors.png";
    std::ofstream(folder / "steps.txt") << "dialog set Show Special1 Vectors = 1\ndialog set Scale Factor = 1\n"
                                           "dialog set Line Width = 1\ndialog set Arrow Head Radius = 1\ndialog ok\n"
                                           "command Display Vectors Settings\nscreenshot "
                                        << picture.string() << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Picture p(picture.string());
    ASSERT_GT(p.Width(), 0);
    // The drawing: the rows and columns mostly of the model's grey background (the menus,
    // the tool bar and the scroll bars hold black too). The black pixels of each vector in
    // it: the one pointing right lies left of the middle of the drawing, the one pointing up
    // right of it.
    constexpr Rgb kBackground{128, 128, 128};
    std::vector<int> rows(p.Height()), columns(p.Width());
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (p.At(x, y) == kBackground) ++rows[y], ++columns[x];
    int left = p.Width(), right = -1, top = p.Height(), bottom = -1;
    for (int y = 0; y < p.Height(); ++y)
        if (2 * rows[y] > p.Width()) top = std::min(top, y), bottom = std::max(bottom, y);
    for (int x = 0; x < p.Width(); ++x)
        if (2 * columns[x] > p.Height()) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left, right);
    ASSERT_LT(top, bottom);
    struct Pixel {
        int x, y;
    };
    std::vector<Pixel> pointingRight, pointingUp;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (p.At(x, y) == Rgb{0, 0, 0}) (x < (left + right) / 2 ? pointingRight : pointingUp).push_back({x, y});
    ASSERT_GT(pointingRight.size(), 100u);
    ASSERT_GT(pointingUp.size(), 100u);
    // Along the line (x for the vector pointing right, -y for the one pointing up) and across
    // it; the line itself is the most filled row (column).
    const auto check = [](const std::vector<Pixel>& pixels, bool horizontal) {
        std::map<int, int> across;
        for (const Pixel& q : pixels) ++across[horizontal ? q.y : q.x];
        int axis = across.begin()->first;
        for (const auto& [at, n] : across)
            if (n > across[axis]) axis = at;
        int tip = std::numeric_limits<int>::min(), tipAcross = 0, one = 0, other = 0;
        for (const Pixel& q : pixels) {
            const int along = horizontal ? q.x : -q.y, off = (horizontal ? q.y : q.x) - axis;
            if (along > tip) tip = along, tipAcross = off;
            one += off < -1;
            other += off > 1;
        }
        // The farthest pixel is the end of the line, and the barbs lie alike on both sides.
        EXPECT_LE(std::abs(tipAcross), 1) << "the farthest pixel lies off the line";
        EXPECT_GT(one, 20);
        EXPECT_GT(other, 20);
        EXPECT_LE(std::abs(one - other), std::max(one, other) / 5) << one << " against " << other;
    };
    {
        SCOPED_TRACE("pointing right");
        check(pointingRight, true);
    }
    {
        SCOPED_TRACE("pointing up");
        check(pointingUp, false);
    }
}

TEST(KorvoProgramModelDisplay, AThreeDimensionalModelIsToldNotDrawn) {
    struct Case {
        const char* name;
        fs::path model;
        const char* said;   // nullptr: nothing said
    } const cases[] = {
        {"cubes", TestData("engine/foam/cube-row.txt"),
         "model.txt is a three-dimensional model (3 Cell3D): the view draws two-dimensional models only"},
        // A sheet of cells in space is not drawn either (its view was empty, nothing said).
        {"sheet", TestData("engine/surface/group.txt"),
         "model.txt is a three-dimensional model (3 Cell2DXYZ): the view draws two-dimensional models only"},
        {"patch", Example("pulled-patch.txt"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("model_3d_") + c.name);
        fs::copy_file(c.model, folder / "model.txt");
        std::ofstream(folder / "steps.txt") << (c.said ? std::string("expect message ") + c.said + "\n" : "")
                                            << "expect title model.txt\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (!c.said) {
            EXPECT_EQ(run.out.find("three-dimensional"), std::string::npos) << run.out;
        }
    }
}

// "Export to File" of "Mekon Display" writes Spectrum.csv beside the model, each line ended by
// a line feed alone, and names the file in the output window. An earlier Spectrum.csv is
// replaced only when the user says Yes; No (here the question dismissed, as the window's
// script does with a question inside a dialog) keeps it and writes nothing. (It was replaced
// unasked, with nothing said of where the spectrum went; later its lines ended in CR LF.)
TEST(KorvoProgramModelDisplay, ExportToFileAsksBeforeReplacingAnEarlierSpectrumAndNamesIt) {
    struct Case {
        const char* name;
        bool earlier;         // a Spectrum.csv is there before
        bool written;
    };
    const Case cases[] = {
        {"none there", false, true},
        {"earlier, dismissed", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("model_display_export");
        fs::copy_file(Example("pulled-patch.txt"), folder / "patch.txt");
        const fs::path spectrum = folder / "Spectrum.csv";
        const std::string earlier = "an earlier spectrum\r\n";
        if (c.earlier) std::ofstream(spectrum, std::ios::binary) << earlier;
        std::ofstream(folder / "steps.txt") << "dialog click Export to File\ndialog cancel\ncommand Mekon Display\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string text = ReadAll(spectrum);
        EXPECT_EQ(run.out.find("the colour spectrum was written to " + spectrum.string()) != std::string::npos, c.written)
            << run.out;
        if (!c.written) {
            EXPECT_EQ(text, earlier);
            EXPECT_NE(run.out.find(spectrum.string() + " exists already and would be replaced"), std::string::npos)
                << run.out;
            continue;
        }
        ASSERT_EQ(text.rfind("Spectrum RGB colors\nMin Max,", 0), 0u) << text.substr(0, 80);
        EXPECT_EQ(text.find('\r'), std::string::npos) << text.substr(0, 80);
        EXPECT_NE(text.find("\n\nValue,Red,Green,Blue\n"), std::string::npos) << text.substr(0, 200);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + 363) << "the default scale, -37 to 326";
        EXPECT_EQ(text.back(), '\n');
    }
}

// The colour buttons of "Mekon Display" recolour the current model, whose file keeps each
// cell's colour: a model recoloured is a changed model, so closing it or stepping away asks
// before the colours are lost. A button that changed no colour (Selected Only with nothing
// selected) leaves the model unchanged. (The document was never marked, and the colours went
// with no question.)
TEST(KorvoProgramModelDisplay, TheColourButtonsMarkTheModelChangedWhenTheyRecolourIt) {
    const struct {
        const char* name;
        const char* steps;   // the dialog's answers before OK
        bool modified;
    } cases[] = {
        {"Random Colors", "dialog click Random Colors\n", true},
        {"Random Seed", "dialog click Random Seed\n", true},
        {"Gray Cells", "dialog click Gray Cells\n", true},
        {"Random Colors of the selected, none selected", "dialog set Selected Only = 1\ndialog click Random Colors\n",
         false},
        {"no button", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("model_display_colours");
        fs::copy_file(Example("pulled-patch.txt"), folder / "patch.txt");
        std::ofstream(folder / "steps.txt") << "expect modified no\n"
                                            << c.steps << "dialog ok\ncommand Mekon Display\nexpect modified "
                                            << (c.modified ? "yes" : "no") << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}
