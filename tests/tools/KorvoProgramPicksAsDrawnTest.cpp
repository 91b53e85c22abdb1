// What the pointer acts on is what the window draws under it. The model tools worked through the window where the model is drawn: nodes, cells and edges
// picked by click and band, nodes dragged and moved by a key, triplets placed on the model's
// junctions and deleted, layers drawn and dragged. In a set of images that carry a model (a
// channel set, whose second channel's model is drawn over the image) and in a set of models
// opened on their own (drawn to fit the window), on the first file, after a load, after a step
// to the next file and zoomed in. Each action is made once where its object is drawn and once
// where nothing is; the window and the files saved after it hold what the picture showed. And
// the commands that change an image keep its digitisation drawn and picked where it was drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/images/GreyTiff.h"
#include "tests/tools/DigitisationFiles.h"
#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

// The pulled patch example (30 hexagonal cells of side 10) doubled and moved onto the image:
// its point (x, y) at (2 x + 30 + dx, 2 y - 160 + dy). An image draws it at the model's (x,
// -y), so over the image's rows 20 to 180 (the second file's (dx, dy) = (10, -5) draws it 10
// pixels right and 5 down).
std::unique_ptr<CMekonData> Patch(double dx, double dy) {
    auto model = std::make_unique<CMekonData>(Example("pulled-patch.txt").string());
    model->m_HistoryRow = false;
    EXPECT_EQ(model->LoadModel(false), 3) << model->LastError();
    for (auto& [id, node] : model->m_Nodes)
        for (double* p : {node->m_Current, node->m_Initial}) {
            p[0] = 2 * p[0] + 30 + dx;
            p[1] = 2 * p[1] - 160 + dy;
        }
    return model;
}

// The model shown after the case's steps, loaded from its file.
std::unique_ptr<CMekonData> Load(const fs::path& file) {
    auto model = std::make_unique<CMekonData>(file.string());
    model->m_HistoryRow = false;
    EXPECT_EQ(model->LoadModel(false), 3) << model->LastError();
    return model;
}

struct Point {
    double x = 0, y = 0;
};

// The objects acted on, by their ids in the example. Triplets on the junctions (nodes of three
// edges) 59, 62 and 53; edge 56 clicked at its middle and edge 96 banded; cell 4 clicked at
// its centre and cell 6 banded; node 8 clicked, node 33 banded, node 49 hovered and moved by
// a key. Junction 16 is clicked where it was drawn before the model's drawing was moved. Nothing of the patch is drawn at its point (50, -25) of the example, 15 below it.
constexpr int kJunctions[3] = {59, 62, 53}, kFormerJunction = 16;
constexpr int kClickedEdge = 56, kBandedEdge = 96;
constexpr int kClickedCell = 4, kBandedCell = 6;
constexpr int kClickedNode = 8, kBandedNode = 33, kKeyedNode = 49;

enum class Kind { ImageModel, ModelDocument };
enum class State { First, Loaded, Stepped, Zoomed, Stretched, Placed };

std::string Int(double v) { return std::to_string(static_cast<long>(std::lround(v))); }
std::string At(Point p) { return Int(p.x) + " " + Int(p.y); }
std::string Band(Point p) { return Int(p.x - 6) + " " + Int(p.y - 6) + " " + Int(p.x + 6) + " " + Int(p.y + 6); }
std::string Num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

// The points of the layers of a layer file, in file order.
std::vector<Point> LayerPoints(const fs::path& file) {
    std::vector<Point> points;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int id = 0;
        Point p;
        if (line.rfind("BEGIN_", 0) != 0 && (words >> id >> p.x >> p.y)) points.push_back(p);
    }
    return points;
}

TEST(KorvoProgramPicksAsDrawn, EveryModelToolActsOnWhatIsDrawnUnderThePointer) {
    const auto first = Patch(0, 0), second = Patch(10, -5);
    // A model document fits the box of the model it opened with into its drawing (1000 x 800
    // at zoom 1, the zoom times that after a zoom) with a tenth of the width as margin, y
    // upwards; the next model of the set is drawn in the same frame.
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const auto& [id, node] : first->m_Nodes) {
        xmin = std::min(xmin, node->m_Current[0]);
        xmax = std::max(xmax, node->m_Current[0]);
        ymin = std::min(ymin, node->m_Current[1]);
        ymax = std::max(ymax, node->m_Current[1]);
    }
    const char* const stateNames[] = {"first file", "after a load", "next file", "zoomed in", "zoomed 2 across, 1 down",
                                      "placed by Transform Overlay"};
    for (const Kind kind : {Kind::ImageModel, Kind::ModelDocument}) {
        for (const State state :
             {State::First, State::Loaded, State::Stepped, State::Zoomed, State::Stretched, State::Placed}) {
            const bool images = kind == Kind::ImageModel;
            SCOPED_TRACE(std::string(images ? "images carrying a model, " : "models opened on their own, ") +
                         stateNames[static_cast<int>(state)]);
            const Folder folder(images ? "model_picks_image" : "model_picks_model");
            fs::create_directories(folder / "ObjectData");
            std::vector<fs::path> files;
            for (int n : {1, 2}) {
                const std::string k = std::to_string(n);
                const fs::path model = images ? folder / ("emb_C2.00" + k + ".txt") : folder / ("patch.000" + k + ".txt");
                ASSERT_EQ((n == 1 ? first : second)->SaveModel(model.string()), 3);
                files.push_back(model);
                if (images)
                    for (const char* c : {"1", "2"})
                        ASSERT_TRUE(greytiff::Write8(folder / ("emb_C" + std::string(c) + ".00" + k + ".tif"), 300, 240,
                                                     std::vector<std::uint8_t>(300 * 240, 40)));
            }
            const fs::path opened = images ? folder / "emb_C1.001.tif" : files[0];
            const std::string shownName = images ? (state == State::Stepped ? "emb_C1.002" : "emb_C1.001")
                                                 : (state == State::Stepped ? "patch.0002" : "patch.0001");
            const double zx = state == State::Zoomed || state == State::Stretched ? 2 : 1, zy = state == State::Zoomed ? 2 : 1;
            const CMekonData& model = state == State::Stepped ? *second : *first;
            const double W = 1000 * zx, H = 800 * zy, m = 0.1 * W;
            const double s = std::min((W - 2 * m) / (xmax - xmin), (H - 2 * m) / (ymax - ymin));
            // "Transform Overlay" scales the model's drawing by 1.25 and shifts it by (20, 10)
            // pixels: the model is drawn there, over the image or in its fitted frame.
            const double f = state == State::Placed ? 1.25 : 1;
            const Point shift = state == State::Placed ? Point{20, 10} : Point{0, 0};
            // Where a model point is drawn, and was drawn before the placement.
            auto unplaced = [&](Point p) -> Point {
                if (images) return {p.x * zx, -p.y * zy};
                return {m + (p.x - xmin) * s, m + (ymax - p.y) * s};
            };
            auto drawn = [&](Point p) -> Point {
                if (images) return {p.x * zx * f + shift.x, -p.y * zy * f + shift.y};
                return {p.x * s * f + m - xmin * s + shift.x, -p.y * s * f + m + ymax * s + shift.y};
            };
            auto node = [&](int id) -> Point {
                const Node* n = model.FindNode(id);
                return {n->m_Current[0], n->m_Current[1]};
            };
            auto middle = [&](int a, int b) -> Point {
                return {(node(a).x + node(b).x) / 2, (node(a).y + node(b).y) / 2};
            };
            auto centre = [&](std::vector<int> ids) -> Point {
                Point c;
                for (int id : ids) c.x += node(id).x / ids.size(), c.y += node(id).y / ids.size();
                return c;
            };
            const Point nothing = drawn({state == State::Stepped ? 140.0 : 130.0, state == State::Stepped ? -215.0 : -210.0});
            // Layers lie in image pixels at the zoom, in both kinds: below the patch of an
            // image, above the model of a model document.
            const std::vector<Point> layer = images ? std::vector<Point>{{40, 220}, {100, 230}, {160, 220}}
                                                    : std::vector<Point>{{300, 40}, {400, 60}, {500, 40}};
            auto layerAt = [&](Point p) { return Point{p.x * zx, p.y * zy}; };
            // A drag of (12, 8) pixels moves the selected nodes by that much over the scale at
            // which the model is drawn, y upwards; the Up key moves the node under the pointer
            // one unit up.
            const Point dragged = images ? Point{12 / (zx * f), -8 / (zy * f)} : Point{12 / (s * f), -8 / (s * f)};

            std::string steps;
            if (state == State::Loaded)
                steps += "command ReLoad Object Data\ndialog set File = " + files[1].string() +
                         "\ndialog ok\ncommand Open New Mekon File To Overlay\n";
            if (state == State::Stepped) steps += "key .\nexpect title " + shownName + (images ? ".tif" : ".txt") + "\n";
            if (state == State::Zoomed) steps += "command Zoom In\n";
            if (state == State::Placed)
                steps += "command Transform Overlay\nedit X 20\nedit Y 10\nedit \"X Factor\" 1.25\nedit \"Y Factor\" 1.25\n"
                         "button Update\n";
            if (state == State::Stretched)
                steps += "dialog set Proportional = 0\ndialog set X Zoom Factor = 2\ndialog set YZoom Factor = 1\n"
                         "dialog ok\ncommand Zoom\n";
            // Triplets on three junctions and beside the patch (nothing), then deleted by a
            // click and a band on their junctions and on nothing: the first one is left. Where a
            // junction was drawn before the placement, none is now: a click there adds nothing.
            if (state == State::Placed) {
                const Point before = unplaced(node(kFormerJunction));
                for (const auto& [id, n] : model.m_Nodes) {
                    const Point now = drawn({n->m_Current[0], n->m_Current[1]});
                    ASSERT_GT(std::hypot(now.x - before.x, now.y - before.y), 12) << "node " << id;
                }
                steps += "command Triplet\ncommand Add\nclick " + At(before) + "\n";
            }
            for (int j : kJunctions) steps += "command Triplet\ncommand Add\nclick " + At(drawn(node(j))) + "\n";
            // An image's triplets are drawn as its digitisation is, in its pixels: at the
            // junction's (x, -y), where the model is drawn unless it was placed; a model
            // document draws its digitisation with its model.
            auto triplet = [&](int junction) { return images ? unplaced(node(junction)) : drawn(node(junction)); };
            steps += "command Add\nclick " + At(nothing) + "\ncommand Delete\nclick " + At(triplet(kJunctions[1])) +
                     "\nclick " + At(nothing) + "\ndrag " + Band(triplet(kJunctions[2])) + "\ndrag " + Band(nothing) + "\n";
            // Edges and cells selected by a click and a band where they are drawn, nothing by
            // those made beside the patch; the selected cells deleted.
            steps += "command Edge\ncommand Information\nclick " + At(drawn(middle(28, 41))) + "\nclick " + At(nothing) +
                     "\ndrag " + Band(drawn(middle(56, 69))) + "\ndrag " + Band(nothing) + "\nexpect selected edges " +
                     std::to_string(kClickedEdge) + " " + std::to_string(kBandedEdge) + "\n";
            steps += "command Polygon\nclick " + At(drawn(centre({11, 14, 15, 16, 17, 18}))) + "\nclick " + At(nothing) +
                     "\ndrag " + Band(drawn(centre({19, 22, 23, 24, 25, 26}))) + "\ndrag " + Band(nothing) +
                     "\nexpect selected cells " + std::to_string(kClickedCell) + " " + std::to_string(kBandedCell) +
                     "\ncommand Delete Selected Elements\nexpect nocell 4\nexpect nocell 6\nexpect cells 28\n";
            // Nodes: one clicked and one banded are dragged; the one under the pointer moves up
            // with the Up key.
            const Point a = node(kClickedNode), b = node(kBandedNode), c = node(kKeyedNode);
            const Point a2 = {a.x + dragged.x, a.y + dragged.y}, b2 = {b.x + dragged.x, b.y + dragged.y};
            steps += "command Node\nclick " + At(drawn(a)) + "\nclick " + At(nothing) + "\ndrag " + Band(drawn(b)) +
                     "\ndrag " + Band(nothing) + "\nexpect selected nodes " + std::to_string(kClickedNode) + " " +
                     std::to_string(kBandedNode) + "\nmove " + At(drawn(c)) + "\nkey Up\nexpect node " +
                     std::to_string(kKeyedNode) + " " + Num(c.x) + " " + Num(c.y + 1) + "\ncommand Move\ndrag " +
                     At(drawn(a)) + " " + Int(drawn(a).x + 12) + " " + Int(drawn(a).y + 8) + "\nexpect node " +
                     std::to_string(kClickedNode) + " " + Num(a2.x) + " " + Num(a2.y) + "\nexpect node " +
                     std::to_string(kBandedNode) + " " + Num(b2.x) + " " + Num(b2.y) + "\n";
            // A layer of three clicks, its middle point dragged by (6, 4) pixels; a point added
            // between the first two, the last deleted by "Delete Point" and the first by the
            // Delete key, each picked by the pointer over it.
            steps += "command Create Layer\n";
            for (const Point& p : layer) steps += "click " + At(layerAt(p)) + "\n";
            const Point moved = {layerAt(layer[1]).x + 6, layerAt(layer[1]).y + 4};
            const Point added = {(layerAt(layer[0]).x + moved.x) / 2, (layerAt(layer[0]).y + moved.y) / 2};
            steps += "command Edit Layer\nmove " + At(layerAt(layer[1])) + "\ndrag " + At(layerAt(layer[1])) + " " +
                     At(moved) + "\ncommand \"     Add Point\"\nclick " + At(added) +
                     "\ncommand \"     Delete Point (Del)\"\nmove " + At(layerAt(layer[2])) + "\nclick " +
                     At(layerAt(layer[2])) + "\nmove " + At(layerAt(layer[0])) + "\nkey Delete\ncommand Save LayerData\n";
            steps += "command Save ObjectData\n";
            const fs::path saved = folder / "saved.txt";
            if (!images) steps += "dialog set File = " + saved.string() + "\ndialog ok\ncommand &Save\n";
            std::ofstream(folder / "steps.txt") << steps;
            const KorvoRun run =
                RunKorvoIn(folder.Path(), Quoted(opened) + " --script " + Quoted(folder / "steps.txt"));
            ASSERT_EQ(run.status, 0) << run.out << run.err << steps;

            // The triplet on the first junction alone: its centre and three arms, the centre
            // where an image draws the junction, (x, -y).
            const fs::path digitisation = folder / "ObjectData" / (shownName + ".O");
            const auto points = DigitisedPoints(digitisation);
            EXPECT_EQ(points.size(), 4u) << ReadAll(digitisation);
            const Point j = node(kJunctions[0]);
            bool centred = false;
            for (const auto& [id, at] : points)
                centred = centred || (id % 10 == 0 && std::fabs(at.first - j.x) < 0.01 && std::fabs(at.second + j.y) < 0.01);
            EXPECT_TRUE(centred) << ReadAll(digitisation);

            // The layer left: the point added and the middle point where it was dragged, in
            // image pixels.
            const std::vector<Point> savedLayer = LayerPoints(folder / "ObjectData" / (shownName + ".lay"));
            ASSERT_EQ(savedLayer.size(), 2u) << ReadAll(folder / "ObjectData" / (shownName + ".lay"));
            const Point want[2] = {{std::lround(added.x) / zx, std::lround(added.y) / zy}, {moved.x / zx, moved.y / zy}};
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(savedLayer[k].x, want[k].x, 1.01) << "layer point " << k;
                EXPECT_NEAR(savedLayer[k].y, want[k].y, 1.01) << "layer point " << k;
            }

            // The model saved holds the nodes dragged and moved, every other node where it was,
            // and every cell but the two deleted.
            if (!images) {
                const auto back = Load(saved);
                for (const auto& [id, n] : model.m_Nodes) {
                    const Node* got = back->FindNode(id);
                    if (!got) continue;   // a node of the deleted cells alone
                    Point want = {n->m_Current[0], n->m_Current[1]};
                    if (id == kClickedNode) want = a2;
                    if (id == kBandedNode) want = b2;
                    if (id == kKeyedNode) want.y += 1;
                    EXPECT_NEAR(got->m_Current[0], want.x, 1e-6) << "node " << id;
                    EXPECT_NEAR(got->m_Current[1], want.y, 1e-6) << "node " << id;
                }
                EXPECT_EQ(back->m_Elements.size(), 28u);
                EXPECT_EQ(back->FindElement(kClickedCell), nullptr);
                EXPECT_EQ(back->FindElement(kBandedCell), nullptr);
            }
        }
    }
}

// The smallest box round the pixels two pictures of the window differ in: left, top, right,
// bottom (all -1 when they are the same).
std::vector<int> Changed(const fs::path& before, const fs::path& after) {
    const Picture a(before.string()), b(after.string());
    std::vector<int> box = {-1, -1, -1, -1};
    if (a.Width() != b.Width() || a.Height() != b.Height()) return {-2, -2, -2, -2};
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            if (a.At(x, y) == b.At(x, y)) continue;
            if (box[0] < 0) box = {x, y, x, y};
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

// The commands that change an image (turned, cropped, padded, unwrapped, filtered, resized) on
// an image that carries a digitisation, alone and in a channel set whose second channel's model
// is drawn over it: they change the image and leave the digitisation's points where they are,
// so each point is drawn where it was drawn before and a click there picks it. Seen in the
// window: the pixels a click on point 2 changes (its mark turns to the colour of a selected
// point) are the same before the command and after it; a Delete click where no point is drawn
// deletes nothing and one on point 2 deletes it.
TEST(KorvoProgramPicksAsDrawn, ImageCommandsKeepTheDigitisationDrawnAndPickedWhereItWas) {
    const struct {
        const char* name;
        const char* steps;
    } commands[] = {
        {"Rotate by 90, sides exchanged", "dialog set Degrees = 90\ndialog set Keep Dimensions = 0\ndialog ok\ncommand Rotate\nexpect size 150 x 200\n"},
        {"Rotate by 30 in place", "dialog set Degrees = 30\ndialog set Keep Dimensions = 1\ndialog ok\ncommand Rotate\nexpect modified yes\n"},
        {"Crop", "command Do Nothing (Esc)\ndrag 50 20 180 140\ncommand Crop\nexpect size 130 x 120\n"},
        {"Pad", "command Pad\nexpect size 350 x 150\n"},
        {"Unwrap From Cylinder", "dialog ok\ndialog ok\ncommand Unwrap From Cylinder\nexpect modified yes\n"},
        {"Filter, resized to twice the size", "dialog set Resize Factor X = 2\ndialog set Resize Factor Y = 2\ndialog ok\ncommand Filter\nexpect size 400 x 300\n"},
        {"Median", "command Median\nexpect modified yes\n"},
        {"Convert ObjectData to Cell2D", "command Convert ObjectData to Cell2D\nexpect cells 2\n"},
    };
    for (const bool channels : {false, true}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(channels ? "channel set, " : "image, ") + c.name);
            const Folder folder("commands_keep_points");
            fs::create_directories(folder / "ObjectData");
            // A checked image of 200 x 150 and its digitisation: the triangles (1, 2, 3) and
            // (2, 4, 3), point 2 at (100, 60).
            std::vector<std::uint8_t> pixels(200 * 150);
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x) pixels[static_cast<std::size_t>(y * 200 + x)] = (x / 20 + y / 20) % 2 ? 60 : 120;
            const std::string stem = channels ? "emb_C1.001" : "cells";
            ASSERT_TRUE(greytiff::Write8(folder / (stem + ".tif"), 200, 150, pixels));
            if (channels) {
                ASSERT_TRUE(greytiff::Write8(folder / "emb_C2.001.tif", 200, 150, pixels));
                ASSERT_EQ(Patch(0, 0)->SaveModel((folder / "emb_C2.001.txt").string()), 3);
            }
            std::ofstream(folder / "ObjectData" / (stem + ".O"))
                << "## Structure Points List\n4    # number polygon points\n\n"
                   "30  30  1  1  1   # x, y, value, iden, home\n100  60  1  2  1   # x, y, value, iden, home\n"
                   "40  120  1  3  1   # x, y, value, iden, home\n150  120  1  4  1   # x, y, value, iden, home\n\n"
                   "## Structure Polygons List\n2    # number polygons\n\n"
                   "1  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n"
                   "3  # number lines\n1 2 3 1\n\n"
                   "2  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n"
                   "3  # number lines\n2 4 3 2\n";
            auto picture = [&](const char* name) { return folder / name; };
            std::ofstream(folder / "steps.txt")
                << "command Node\ncommand Select\nscreenshot " << picture("a.png").string() << "\nclick 100 60\nscreenshot "
                << picture("b.png").string() << "\nclick 100 60\n"
                << c.steps << "command Node\ncommand Select\nscreenshot " << picture("c.png").string()
                << "\nclick 100 60\nscreenshot " << picture("d.png").string()
                << "\ncommand Delete\nclick 70 45\nexpect points 4\nclick 100 60\nexpect points 3\n";
            const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / (stem + ".tif")) + " --script " +
                                                               Quoted(folder / "steps.txt"));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            const std::vector<int> before = Changed(picture("a.png"), picture("b.png"));
            EXPECT_GE(before[0], 0);
            EXPECT_EQ(Changed(picture("c.png"), picture("d.png")), before);
        }
    }
}

}  // namespace
