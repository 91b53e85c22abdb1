// The feature grid over an image set, worked as a user works it through the window: bands,
// clicks and keys act on the feature points drawn under the pointer on the image shown, and the
// grid file saved holds what the picture showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/images/GreyTiff.h"
#include "tests/tools/DigitisationFiles.h"
#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

// Image sq-00N.tif of the set (96 x 64) with its digitisation: six points making the triangles
// (1, 2, 3) and (2, 4, 3) and the quad (2, 5, 6, 4), the points of image 1 moved by (dx, dy)
// on the later images, as tracking leaves them (ids kept).
void WriteImage(const Folder& folder, int n, int dx, int dy) {
    const std::string stem = "sq-00" + std::to_string(n);
    ASSERT_TRUE(greytiff::Write8(folder / (stem + ".tif"), 96, 64, std::vector<std::uint8_t>(96 * 64, 40)));
    fs::create_directories(folder / "ObjectData");
    const int xy[6][2] = {{10, 10}, {50, 10}, {10, 50}, {50, 50}, {80, 10}, {80, 50}};
    std::ostringstream o;
    o << "## Structure Points List\n6    # number polygon points\n\n";
    for (int i = 0; i < 6; ++i)
        o << xy[i][0] + dx << "  " << xy[i][1] + dy << "  1  " << i + 1 << "  1   # x, y, value, iden, home\n";
    o << "\n## Structure Polygons List\n3    # number polygons\n\n";
    const std::vector<std::vector<int>> polygons = {{1, 2, 3}, {2, 4, 3}, {2, 5, 6, 4}};
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        o << k + 1 << "  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n"
          << polygons[k].size() << "  # number lines\n";
        for (const int id : polygons[k]) o << id << ' ';
        o << polygons[k].front() << "\n\n";
    }
    std::ofstream(folder / "ObjectData" / (stem + ".O")) << o.str();
}

// Feature points 1 at s 0.25, t 0.25 of (1, 2, 3), 2 at s 0.5, t 0.25 of (2, 4, 3) and 3 at
// s 0.5, t 0.5 of (1, 2, 3): by P0 + s (P1 - P0) + t (P2 - P0) drawn at (20, 20), (40, 40)
// and (30, 30) on image 1, and moved with their triangles on the others.
void WriteGrid(const fs::path& file) {
    std::ofstream(file, std::ios::binary) << "##Points\r\n1\t0.25\t0.25\t1\t2\t3\r\n2\t0.5\t0.25\t2\t4\t3\r\n"
                                             "3\t0.5\t0.5\t1\t2\t3\r\n\r\n##Lines\r\n\r\n##Buttons\r\n";
}

// The ids of the feature points of a grid file, ascending.
std::vector<int> GridIds(const fs::path& file) {
    std::vector<int> ids;
    for (const auto& [id, record] : FeatureRecords(file)) ids.push_back(id);
    return ids;
}

KorvoRun Play(const Folder& folder, const std::string& image, const std::string& steps) {
    std::ofstream(folder / "steps.txt") << steps;
    return RunKorvoIn(folder.Path(), Quoted(folder / image) + " --script " + Quoted(folder / "steps.txt"));
}

// Right after "Load Feature Grid", and after a step to the next image (whose points lie 10
// right and 5 down of image 1's), a band deletes or selects the feature points drawn inside
// it, and none drawn elsewhere or not drawn at all. The band tested each point's stored
// position, which a load leaves at (0, 0) and a pick writes for the image it was made on: a band
// over the empty corner deleted all three points, one round them none, and on the next image a
// band over a point's old place deleted it while one round its circle did nothing.
TEST(KorvoProgramFeatureGrid, ABandActsOnTheFeaturePointsDrawnInsideIt) {
    const struct {
        const char* name;
        const char* steps;   // after the grid is loaded and shown, feature points chosen
        std::vector<int> left;
    } cases[] = {
        {"delete band over the empty corner", "command Delete\ndrag 0 0 5 5\n", {1, 2, 3}},
        {"delete band round all three", "command Delete\ndrag 5 5 60 60\n", {}},
        {"delete band round one", "command Delete\ndrag 35 35 45 45\n", {1, 3}},
        {"select band over the corner, Delete key", "command Select\ndrag 0 0 5 5\nkey Delete\n", {1, 2, 3}},
        {"select band round two, Delete key", "command Select\ndrag 15 15 35 35\nkey Delete\n", {2}},
        {"after a zoom", "command Zoom In\ncommand Delete\ndrag 70 70 90 90\ndrag 0 0 10 10\n", {1, 3}},
        // Image 1 picks every point (a click in empty space), then the next image: a band over
        // point 1's old place (20, 20) deletes nothing, one round point 2's circle at (50, 45)
        // deletes it.
        {"next image", "command Delete\nclick 90 60\nkey .\nexpect title sq-002.tif\ndrag 15 15 25 22\n"
                       "drag 45 40 55 50\n", {1, 3}},
        // Selected on image 1, not drawn on image 3 (whose mesh lacks point 4): the Delete
        // key there leaves it.
        {"selected, not drawn here", "command Select\nclick 40 40\nkey .\nkey .\nexpect title sq-003.tif\nkey Delete\n",
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("feature_band");
        WriteImage(folder, 1, 0, 0);
        WriteImage(folder, 2, 10, 5);
        WriteImage(folder, 3, 5, 5);
        {
            // Image 3 lacks point 4: feature point 2 is not drawn there.
            const fs::path o3 = folder / "ObjectData" / "sq-003.O";
            std::string text = ReadAll(o3);
            text.replace(text.find("6    # number"), 1, "5");
            text.erase(text.find("55  55  1  4"), text.find('\n', text.find("55  55  1  4")) + 1 - text.find("55  55  1  4"));
            std::ofstream(o3) << text;
        }
        const fs::path grid = folder / "ObjectData" / "sq-001.O.fgd";
        WriteGrid(grid);
        const KorvoRun run = Play(folder, "sq-001.tif",
                                  std::string("command Load Feature Grid\ncommand Feature Points\ncommand Feature Point\n") +
                                      c.steps + "command Save Feature Grid\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // Saved beside the image shown last.
        fs::path saved = grid;
        for (const char* other : {"sq-002.O.fgd", "sq-003.O.fgd"})
            if (fs::exists(folder / "ObjectData" / other)) saved = folder / "ObjectData" / other;
        EXPECT_EQ(GridIds(saved), c.left) << ReadAll(saved);
    }
}

// --- A feature grid over a tracked sequence ---

// seq.0001.tif .. seq.0003.tif (320 x 256): bright round blobs (a Gaussian of 4 pixels) on a
// dark ground at the nine points of a 3 x 3 grid, x 80, 160, 240 and y 64, 128, 192, moved by
// (3, 2) from each image to the next. Image 1's digitisation holds the nine points (id 3 r + c
// + 1 at row r, column c) and the eight triangles that halve the four squares: (1,2,5),
// (1,5,4), (2,3,6), (2,6,5), (4,5,8), (4,8,7), (5,6,9), (5,9,8).
void WriteSequence(const Folder& folder) {
    constexpr int w = 320, h = 256;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> pixels(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = 30;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) {
                        const double dx = x - (80 + 80 * c + 3 * k), dy = y - (64 + 64 * r + 2 * k);
                        v += 200 * std::exp(-(dx * dx + dy * dy) / 32.0);
                    }
                pixels[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(std::min(255.0, v));
            }
        ASSERT_TRUE(greytiff::Write8(folder / ("seq.000" + std::to_string(k + 1) + ".tif"), w, h, pixels));
    }
    fs::create_directories(folder / "ObjectData");
    std::ostringstream o;
    o << "## Structure Points List\n9    # number polygon points\n\n";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o << 80 + 80 * c << "  " << 64 + 64 * r << "  1  " << 3 * r + c + 1 << "  1   # x, y, value, iden, home\n";
    const int triangles[8][3] = {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}, {4, 5, 8}, {4, 8, 7}, {5, 6, 9}, {5, 9, 8}};
    o << "\n## Structure Polygons List\n8    # number polygons\n\n";
    for (int k = 0; k < 8; ++k)
        o << k + 1 << "  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n3  # number lines\n"
          << triangles[k][0] << ' ' << triangles[k][1] << ' ' << triangles[k][2] << ' ' << triangles[k][0] << "\n\n";
    std::ofstream(folder / "ObjectData" / "seq.0001.O") << o.str();
}

constexpr const char* kTrack = "dialog set Search Region (um): X half size = 8\ndialog set Search Region (um): Y half size = 8\n"
                               "dialog set Source Template (um): X half size = 6\n"
                               "dialog set Source Template (um): Y half size = 6\ndialog ok\n"
                               "command Track All Points to Next Image\n";

// Feature points clicked on image 1 at (120, 72), (200, 150) and (100, 170). By P0 + s (P1 -
// P0) + t (P2 - P0) over the triangles in list order: (120, 72) = (80, 64) + 0.375 (80, 0) +
// 0.125 (80, 64) in (1, 2, 5); (200, 150) = (160, 128) + 0.15625 (80, 0) + 0.34375 (80, 64) in
// (5, 6, 9); (100, 170) = (80, 128) + 0.25 (80, 64) + 0.40625 (0, 64) in (4, 8, 7) (not in
// (4, 5, 8), where s would be -0.40625). On image k they are drawn (3, 2) (k - 1) further.
const std::map<int, FeatureRecord> kClicked = {
    {1, {0.375, 0.125, {1, 2, 5}}}, {2, {0.15625, 0.34375, {5, 6, 9}}}, {3, {0.25, 0.40625, {4, 8, 7}}}};
constexpr const char* kAddFeaturePoints = "command Feature Points\ncommand Feature Point\ncommand Add\nclick 120 72\n"
                                          "click 200 150\nclick 100 170\nclick 300 20\n"
                                          "expect message Feature Points Must be inside a triangle\n";

// The researcher's path from the images to the saved grids: image 1's points tracked through
// the set, feature points clicked on image 1, then worked on each image by clicks and bands
// where they are drawn there, and the grid saved beside each image. At each hand-off the file
// left is read: the tracked digitisations (the points moved by (3, 2) an image, the triangles
// copied) and the grid files (ids, s, t and vertex ids from the calculation above). Done in two
// orders (tracking first, or the feature points first), and once over grid files already there
// from an earlier session, whose save asks first: No keeps the earlier file, Yes replaces it.
TEST(KorvoProgramFeatureGrid, AFeatureGridOverATrackedSequenceIsWorkedOnEachImageAndSaved) {
    const std::string onImage2 =
        // Image 2: a click on point 1 where it is drawn, (123, 74), selects it; a Delete band
        // round point 2's circle at (203, 152) deletes it; one over point 3's place on image 1,
        // (100, 170), but not round its circle here, (103, 172), deletes nothing.
        "key .\nexpect title seq.0002.tif\ncommand Feature Point\ncommand Select\nclick 123 74\ncommand Delete\n"
        "drag 196 145 210 159\ndrag 95 165 101 171\ncommand Save Feature Grid\n"
        // Image 3: a click on point 1 at (126, 76) takes its selection off, a Select band round
        // point 3's circle at (106, 174) selects it, and the Delete key deletes point 3 alone.
        "key .\nexpect title seq.0003.tif\ncommand Select\nclick 126 76\ndrag 100 168 112 180\nkey Delete\n"
        "command Save Feature Grid\n";
    const struct {
        const char* name;
        std::string steps;
        bool earlier;           // grid files of an earlier session lie beside images 2 and 3
        const char* answer;     // to the question before saving over them
    } cases[] = {
        {"tracked first", std::string(kTrack) + "key .\nexpect title seq.0002.tif\n" + kTrack +
                              "key ,\nexpect title seq.0001.tif\n" + kAddFeaturePoints + "command Save Feature Grid\n" +
                              onImage2,
         false, nullptr},
        {"feature points first", std::string(kAddFeaturePoints) + "command Save Feature Grid\n" + kTrack +
                                     "key .\nexpect title seq.0002.tif\n" + kTrack + "key ,\nexpect title seq.0001.tif\n" +
                                     onImage2,
         false, nullptr},
        {"earlier grids kept", std::string(kTrack) + "key .\n" + kTrack + "key ,\n" + kAddFeaturePoints +
                                   "command Save Feature Grid\nanswer no\nanswer no\n" + onImage2,
         true, "no"},
        {"earlier grids replaced", std::string(kTrack) + "key .\n" + kTrack + "key ,\n" + kAddFeaturePoints +
                                       "command Save Feature Grid\nanswer yes\nanswer yes\n" + onImage2,
         true, "yes"},
    };
    const std::string earlierGrid = "##Points\r\n7\t0.5\t0.25\t1\t2\t5\r\n\r\n##Lines\r\n\r\n##Buttons\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("feature_sequence");
        WriteSequence(folder);
        if (c.earlier)
            for (const char* name : {"seq.0002.O.0002.fgd", "seq.0003.O.0003.fgd"})
                std::ofstream(folder / "ObjectData" / name, std::ios::binary) << earlierGrid;
        const KorvoRun run = Play(folder, "seq.0001.tif", c.steps);
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        // The tracked digitisations: every point moved (3, 2) an image, the triangles copied.
        const auto first = DigitisedPoints(folder / "ObjectData" / "seq.0001.O");
        ASSERT_EQ(first.size(), 9u);
        for (int k : {2, 3}) {
            const fs::path file = folder / "ObjectData" / ("seq.000" + std::to_string(k) + ".O");
            const auto tracked = DigitisedPoints(file);
            ASSERT_EQ(tracked.size(), 9u) << ReadAll(file);
            for (const auto& [id, at] : first) {
                EXPECT_NEAR(tracked.at(id).first, at.first + 3 * (k - 1), 0.5) << "image " << k << " point " << id;
                EXPECT_NEAR(tracked.at(id).second, at.second + 2 * (k - 1), 0.5) << "image " << k << " point " << id;
            }
            EXPECT_NE(ReadAll(file).find("8    # number polygons"), std::string::npos) << ReadAll(file);
        }

        // The grid as clicked on image 1; on image 2 point 2 deleted; on image 3 point 3 too.
        // With an earlier grid kept, its file stays as it was.
        EXPECT_EQ(FeatureRecords(folder / "ObjectData" / "seq.0001.O.0001.fgd"), kClicked)
            << ReadAll(folder / "ObjectData" / "seq.0001.O.0001.fgd");
        std::map<int, FeatureRecord> second = kClicked;
        second.erase(2);
        const std::map<int, FeatureRecord> third = {{1, kClicked.at(1)}};
        if (c.answer && std::string(c.answer) == "no") {
            for (const char* name : {"seq.0002.O.0002.fgd", "seq.0003.O.0003.fgd"})
                EXPECT_EQ(ReadAll(folder / "ObjectData" / name), earlierGrid) << name;
        } else {
            EXPECT_EQ(FeatureRecords(folder / "ObjectData" / "seq.0002.O.0002.fgd"), second)
                << ReadAll(folder / "ObjectData" / "seq.0002.O.0002.fgd");
            const fs::path last = folder / "ObjectData" / "seq.0003.O.0003.fgd";
            EXPECT_EQ(FeatureRecords(last), third) << ReadAll(last);
        }
    }
}

// --- What every pointer action acts on ---

// The number a digitisation file gives before `label` ("# number polygons"), -1 without it.
int SavedCount(const std::string& text, const char* label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + text.rfind('\n', at) + 1);
}

// The digitising tools' clicks, bands and keys (feature lines and button sets among them), each
// made where its object is drawn and where none is, in each document kind (an image of a set; a channel set, its second channel's model
// drawn over it) and state (the first image; right after "ReLoad Object Data" and "Load
// Feature Grid"; after a step to the next image; zoomed in): the digitisation and the grid
// saved after them hold what the picture showed. Positions are given on image 1 at zoom 1; on
// image 2 the objects are drawn (10, 5) further, zoomed at twice the place.
TEST(KorvoProgramFeatureGrid, EveryDigitisingActionActsOnWhatIsDrawnUnderThePointer) {
    // On image 1: points 1 (10, 10), 2 (50, 10), 3 (10, 50), 4 (50, 50), 5 (80, 10), 6 (80, 50);
    // the quad (2, 5, 6, 4) has its centre at (65, 30); the edge 1-3 its middle at (10, 30);
    // feature points 1, 2, 3 at (20, 20), (40, 40), (30, 30).
    const char* const actions =
        "command Do Nothing (Esc)\ncommand Add Feature Line\nclick 20 20\nclick 90 60\nclick 30 30\n"
        "command Add Feature Line\ncommand Add Feature Button\nclick 0 60\nclick 40 40\ncommand Add Feature Button\n"
        "command Feature Point\ncommand Delete\ndrag 25 25 35 35\ndrag 0 0 8 8\nclick 40 40\nclick 90 60\n"
        "command Polygon\nclick 90 60\nclick 65 30\n"
        "command Edge\nclick 10 30\nclick 66 36\n"
        "command Node\nclick 80 10\ndrag 75 45 85 55\nclick 66 36\ndrag 60 20 70 40\n"
        "command Select\nclick 50 50\nclick 30 40\nkey Delete\n";
    enum State { kFirst, kLoaded, kStepped, kZoomed };
    const char* stateNames[] = {"first image", "after a load", "next image", "zoomed in"};
    for (const bool channels : {false, true}) {
        for (const State state : {kFirst, kLoaded, kStepped, kZoomed}) {
            SCOPED_TRACE(std::string(channels ? "channel set, " : "image set, ") + stateNames[state]);
            const Folder folder("pointer_acts");
            WriteImage(folder, 1, 0, 0);
            WriteImage(folder, 2, 10, 5);
            const std::string stem = channels ? "emb_C1.00" : "sq-00";
            if (channels) {
                for (const char* k : {"1", "2"}) {
                    fs::rename(folder / (std::string("sq-00") + k + ".tif"), folder / (stem + k + ".tif"));
                    fs::copy_file(folder / (stem + k + ".tif"), folder / (std::string("emb_C2.00") + k + ".tif"));
                    fs::rename(folder / "ObjectData" / (std::string("sq-00") + k + ".O"), folder / "ObjectData" / (stem + k + ".O"));
                }
                fs::copy_file(Example("pulled-patch.txt"), folder / "emb_C2.001.txt");
            }
            // The grid file beside a digitisation "a.b.O" is "a.b.O.b.fgd".
            const auto gridOf = [&](const std::string& n) {
                return folder / "ObjectData" / (stem + n + ".O" + (channels ? ".00" + n : "") + ".fgd");
            };
            WriteGrid(gridOf("1"));
            std::string steps = "command Load Feature Grid\ncommand Feature Points\n";
            if (state == kLoaded) steps += "command ReLoad Object Data\ncommand Load Feature Grid\n";
            if (state == kStepped) steps += "key .\nexpect title " + stem + "2.tif\n";
            if (state == kZoomed) steps += "command Zoom In\n";
            const double zoom = state == kZoomed ? 2 : 1;
            const int dx = state == kStepped ? 10 : 0, dy = state == kStepped ? 5 : 0;
            std::istringstream lines(actions);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string verb;
                words >> verb;
                if (verb != "click" && verb != "drag") {
                    steps += line + "\n";
                    continue;
                }
                steps += verb;
                int v = 0;
                for (int k = 0; words >> v; ++k) steps += " " + std::to_string(static_cast<int>((v + (k % 2 ? dy : dx)) * zoom));
                steps += "\n";
            }
            steps += "command Save ObjectData\ncommand Save Feature Grid\n";
            const KorvoRun run = Play(folder, stem + "1.tif", steps);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            const std::string n = state == kStepped ? "2" : "1";
            const fs::path o = folder / "ObjectData" / (stem + n + ".O");
            // Feature points 2 (clicked) and 3 (in a band) deleted; the quad deleted, and with
            // it the edges that were only its sides; the edge 1-3 deleted; points 5 (clicked),
            // 6 (in a band) and 4 (selected) deleted, the triangle (2, 4, 3) with 4.
            std::vector<int> ids;
            for (const auto& [id, at] : DigitisedPoints(o)) ids.push_back(id);
            EXPECT_EQ(ids, std::vector<int>({1, 2, 3})) << ReadAll(o);
            const std::string text = ReadAll(o);
            EXPECT_EQ(SavedCount(text, "# number polygons"), 1) << text;
            EXPECT_EQ(GridIds(gridOf(n)), std::vector<int>({1})) << ReadAll(gridOf(n));
            // The feature line of the points clicked (1, then 3), and the button set of point 2,
            // as built before the points were deleted.
            EXPECT_EQ(FirstFeatureIds(gridOf(n)), " 1 3") << ReadAll(gridOf(n));
            EXPECT_EQ(FirstFeatureIds(gridOf(n), "##Buttons"), " 2") << ReadAll(gridOf(n));
        }
    }
}

}  // namespace
