// The image-based inference window on the user's path: korvo opens a segmented image, the
// Equilibra menu opens the window, its buttons mesh and solve the image.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// A folder "seg" holding the fixture: the 16-bit label image of a round 50-cell Voronoi tissue
// (labels 2 to 51, the outside 1; made by tests/inference/VoronoiLabels.h, 240 x 240).
fs::path SegmentedImageIn(const Folder& folder) {
    fs::create_directories(folder / "seg");
    const fs::path image = folder / "seg" / "img01.tif";
    fs::copy_file(TestData("inference/voronoi50.tif"), image);
    return image;
}

// The mean tension of the interfaces in a result file: the rows of its tension table hold the
// interface id first and its tension second.
double MeanTensionOf(const fs::path& csv, int& interfaces) {
    std::ifstream in(csv);
    std::string line;
    double sum = 0.0;
    interfaces = 0;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.find("Tension") != std::string::npos && !inTable) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::stringstream row(line);
        std::string id, tension;
        if (!std::getline(row, id, ',') || !std::getline(row, tension, ',')) break;
        char* end = nullptr;
        std::strtol(id.c_str(), &end, 10);
        if (id.empty() || *end) break;
        sum += std::strtod(tension.c_str(), nullptr);
        ++interfaces;
    }
    return interfaces ? sum / interfaces : 0.0;
}

}  // namespace

TEST(KorvoProgramInferenceWindow, SkeletonCreatesTheMeshAndSolveWritesTheTensions) {
    Folder folder("inference_window");
    const fs::path image = SegmentedImageIn(folder);
    const fs::path mesh = folder / "Meshes" / "Mesh001" / "img01.txt";
    const fs::path results = folder / "Meshes" / "Mesh001" / "img01_Output.csv";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\nexpect window Image Based Force Inference\n"
              << "command Skeleton\n"   // open already: the same window
              << "screenshot tool " << (folder / "window.png").string() << "\n"
              << "button Create\nexpect status Watershed Segmented Image Detected\n"
              << "expect status Average Cell Radius = \nexpect file " << mesh.string() << "\n"
              << "button Solve\nexpect status Equilibra2D Solver...\nexpect file " << results.string() << "\n"
              << "screenshot " << (folder / "solved.png").string() << "\n"
              << "screenshot tool " << (folder / "solved-window.png").string() << "\n"
              << "button Advanced\nexpect window Advanced Display Settings\n"
              << "screenshot tool " << (folder / "advanced.png").string() << "\n"
              << "button Apply\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(folder / "window.png"));
    EXPECT_TRUE(fs::exists(folder / "solved.png"));
    int interfaces = 0;
    const double mean = MeanTensionOf(results, interfaces);
    EXPECT_GT(interfaces, 50) << ReadAll(results).substr(0, 400);
    EXPECT_NEAR(mean, 1.0, 1e-5);   // six decimals each
    // "Apply" of the advanced settings kept them in the profile.
    EXPECT_NE(ReadAll(folder / "Korvo.ini").find("m_EquilibraInit"), std::string::npos)
        << ReadAll(folder / "Korvo.ini");
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        for (const char* name : {"window.png", "solved.png", "solved-window.png", "advanced.png"})
            fs::copy_file(folder / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
}

// "Load" in the window while a document shows another set: the loaded file starts a set of
// its own in that document. Next steps through the loaded file's folder, and "Create All"
// meshes its files and shows the mesh of the image in view; the files shown before are left
// alone.
TEST(KorvoProgramInferenceWindow, LoadWithADocumentOpenStartsTheLoadedFilesSet) {
    Folder folder("inference_load_set");
    fs::create_directories(folder / "old");
    fs::create_directories(folder / "seg");
    for (const char* name : {"old/a.001.tif", "old/a.002.tif", "seg/b.001.tif", "seg/b.002.tif"})
        fs::copy_file(TestData("inference/voronoi50.tif"), folder / name);
    const fs::path meshes = folder / "Meshes" / "Mesh001";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\n"
              << "dialog set File = " << (folder / "seg" / "b.001.tif").string() << "\ndialog ok\nbutton Load\n"
              << "expect title b.001.tif\nexpect entries 1\n"
              << "button Next\nexpect title b.002.tif\nexpect entries 1\n"
              << "button Create All\nexpect file " << (meshes / "b.001.txt").string() << "\n"
              << "expect file " << (meshes / "b.002.txt").string() << "\n"
              << "expect cells 50\n"
              << "button Previous\nexpect title b.001.tif\n";
    }
    const KorvoRun r =
        RunKorvoIn(folder.Path(), Quoted(folder / "old" / "a.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(meshes / "a.001.txt"));
    EXPECT_FALSE(fs::exists(meshes / "a.002.txt"));
}

// Once the window is open, each image of the set shows its mesh of the mesh set in use as
// "Next" and "Previous" reach it (they showed it bare, the mesh on disk). Before any mesh set
// is made, no model is looked for: not even a model file of the image's name in the current
// folder.
TEST(KorvoProgramInferenceWindow, StepsShowEachImagesMeshOfTheMeshSet) {
    Folder folder("inference_steps_show_meshes");
    fs::create_directories(folder / "seg");
    for (const char* name : {"seg/img.001.tif", "seg/img.002.tif"})
        fs::copy_file(TestData("inference/voronoi50.tif"), folder / name);
    fs::copy_file(Example("voronoi-default.txt"), folder / "seg" / "img.002.txt");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\nexpect window Image Based Force Inference\n"
              << "button Next\nexpect title img.002.tif\nexpect cells 0\nbutton Previous\nexpect title img.001.tif\n"
              << "button Create All\nexpect cells 50\n"
              << "button Next\nexpect title img.002.tif\nexpect cells 50\n"
              << "button Previous\nexpect title img.001.tif\nexpect cells 50\n";
    }
    const KorvoRun r =
        RunKorvoIn(folder.Path(), Quoted(folder / "seg" / "img.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// Solve without a mesh: "First Create Mesh", and nothing is written.
TEST(KorvoProgramInferenceWindow, SolveWithoutAMeshSaysFirstCreateMesh) {
    Folder folder("inference_nomesh");
    const fs::path image = SegmentedImageIn(folder);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\nbutton Solve\nexpect message First Create Mesh\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(folder / "Meshes"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "seg"), fs::directory_iterator()), 1);
}

// A node count per edge of 1 is refused before anything is written.
TEST(KorvoProgramInferenceWindow, OneNodePerEdgeIsRefused) {
    Folder folder("inference_nodes");
    const fs::path image = SegmentedImageIn(folder);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\nedit Num Nodes Per Edge 1\nbutton Create\nexpect message Num Nodes Per Edge\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(folder / "Meshes"));
}

// "Set Selected To ..." asks in its dialog ("Set Selected Cells To") for a colour and a type.
TEST(KorvoProgramInferenceWindow, SetSelectedToAsksForColourAndType) {
    Folder folder("set_selected");
    fs::copy_file(Example("pulled-patch.txt"), folder / "model.txt");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Cell Type = Wound\ndialog screenshot " << (folder / "set-selected.png").string()
              << "\ndialog ok\ncommand Set Selected To ...\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(folder / "set-selected.png"));
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        fs::copy_file(folder / "set-selected.png", fs::path(keep) / "set-selected.png", fs::copy_options::overwrite_existing);
}

// Layers on the user's path: a layer drawn with the mouse is burnt into the image only after
// the user agreed to replace the file; "No" leaves the file and the layer alone.
TEST(KorvoProgramInferenceWindow, CombineLayerIntoImageAsksBeforeReplacingTheFile) {
    Folder folder("combine_layer");
    fs::copy_file(TestData("app/view/cells.tif"), folder / "cells.tif");
    const std::string before = ReadAll(folder / "cells.tif");
    const auto steps = [&](const std::string& answer) {
        std::ofstream out(folder / "steps.txt");
        out << "command Create Layer\nclick 10 20\nclick 40 22\nclick 70 20\ncommand Do Nothing (Esc)\n"
            << "answer " << answer << "\ncommand Combine Layer Into Image\n";
    };
    steps("no");
    KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "cells.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Combine Layer Into Image replaces the file"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(folder / "cells.tif"), before);
    steps("yes");
    r = RunKorvoIn(folder.Path(), Quoted(folder / "cells.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(ReadAll(folder / "cells.tif"), before);
}

// The real fields of the advanced settings keep what the user did not touch, exactly: a
// tension minimum of 0.00012 and a pressure maximum of 123456789012 stay so when only the
// tension maximum is edited; a field that holds no number is refused, naming it.
TEST(KorvoProgramInferenceWindow, AdvancedSettingsKeepTheBoundsTheUserDidNotTouch) {
    Folder folder("advanced_bounds");
    const fs::path image = SegmentedImageIn(folder);
    {
        std::ofstream ini(folder / "Korvo.ini");
        ini << "[MekonSettings]\nm_EquilibraInit=1\nm_edgeSpecial1Min=0.00012\nm_ElemSpecial1Max=123456789012\n";
    }
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\nbutton Advanced\nexpect window Advanced Display Settings\n"
              << "edit Tensions Max 5.25\nbutton Apply\n"
              << "screenshot tool " << (folder / "advanced.png").string() << "\n"
              << "edit Pressures Min abc\nbutton Apply\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string ini = ReadAll(folder / "Korvo.ini");
    EXPECT_NE(ini.find("m_edgeSpecial1Min=0.000120\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("m_ElemSpecial1Max=123456789012.000000\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("m_edgeSpecial1Max=5.250000\n"), std::string::npos) << ini;
    EXPECT_NE(r.out.find("Advanced Display Settings: Pressures Min is not a number: abc"), std::string::npos) << r.out;
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        fs::copy_file(folder / "advanced.png", fs::path(keep) / "advanced-bounds.png", fs::copy_options::overwrite_existing);
}

// "Num Nodes Per Edge" is used as typed: 1.55 nodes per edge meshes otherwise than 1.6 (a
// field of one decimal took both as 1.6), and text that is no number is refused, naming the
// field.
TEST(KorvoProgramInferenceWindow, NodesPerEdgeIsUsedAsTypedAndTextThatIsNoNumberIsRefused) {
    Folder folder("inference_nodes_typed");
    const fs::path image = SegmentedImageIn(folder);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\n"
              << "edit Num Nodes Per Edge 1.55\nedit Mesh Name Typed\nbutton Create\n"
              << "edit Num Nodes Per Edge 1.6\nedit Mesh Name Rounded\nbutton Create\n"
              << "edit Num Nodes Per Edge four\nedit Mesh Name Refused\nbutton Create\n"
              << "expect message Num Nodes Per Edge is not a number\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto nodes = [](const std::string& model) {
        const std::size_t from = model.find("BEGIN_NODES"), to = model.find("BEGIN_ALLEDGES");
        return std::count(model.begin() + static_cast<long>(from), model.begin() + static_cast<long>(to), '\n');
    };
    const std::string typed = ReadAll(folder / "Meshes" / "Typed" / "img01.txt");
    const std::string rounded = ReadAll(folder / "Meshes" / "Rounded" / "img01.txt");
    ASSERT_NE(typed.find("BEGIN_ALLEDGES"), std::string::npos);
    ASSERT_NE(rounded.find("BEGIN_ALLEDGES"), std::string::npos);
    // Nodes are spaced radius / (n - 1): the wider spacing of 1.55 gives fewer nodes.
    EXPECT_LT(nodes(typed), nodes(rounded));
    EXPECT_FALSE(fs::exists(folder / "Meshes" / "Refused"));
}

// The cell pairs of the edges of each interface id (GroupID) of a model file.
std::map<long, std::set<std::pair<long, long>>> CellPairsByInterface(const std::string& model) {
    std::map<long, std::set<std::pair<long, long>>> pairs;
    const std::size_t from = model.find("BEGIN_ALLEDGES"), to = model.find("BEGIN_EDGEGROUPS");
    std::istringstream edges(model.substr(from, to - from));
    std::string line;
    std::getline(edges, line);
    while (std::getline(edges, line)) {
        std::istringstream words(line);
        std::string id, kind;
        long node1 = 0, node2 = 0, cell1 = 0, cell2 = 0;
        if (!(words >> id >> kind >> node1 >> node2 >> cell1 >> cell2)) continue;
        const std::size_t at = line.find("GroupID ");
        if (at == std::string::npos) continue;
        pairs[std::stol(line.substr(at + 8))].insert({std::min(cell1, cell2), std::max(cell1, cell2)});
    }
    return pairs;
}

// The mesh saved by Solve names each interface by one id: the boundary cells pruned from the
// solved copy left their edges with ids of the conversion that the copy's numbering gave to
// other interfaces (three ids named two interfaces each), so that mekon-infer, reading the
// saved mesh, merged them and used 74 of its 76 junctions.
TEST(KorvoProgramInferenceWindow, TheSolvedMeshNamesEachInterfaceByOneId) {
    Folder folder("inference_interface_ids");
    const fs::path image = SegmentedImageIn(folder);
    const fs::path mesh = folder / "Meshes" / "Mesh001" / "img01.txt";
    std::ofstream(folder / "steps.txt") << "command Skeleton\nbutton Create\nbutton Solve\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto pairs = CellPairsByInterface(ReadAll(mesh));
    ASSERT_GT(pairs.size(), 100u);
    for (const auto& [id, cells] : pairs) EXPECT_EQ(cells.size(), 1u) << "interface " << id;
}

// "Calculate && Display" solves nothing (tensions cleared, Pressures off): the tables of the
// Solve before it are kept, and the status window says so (every display refresh deleted them
// without a word).
TEST(KorvoProgramInferenceWindow, CalculateAndDisplayKeepsTheTablesOfTheSolveBefore) {
    Folder folder("inference_tables_kept");
    const fs::path image = SegmentedImageIn(folder);
    const fs::path results = folder / "Meshes" / "Mesh001" / "img01_Output.csv";
    const fs::path residuals = folder / "Meshes" / "Mesh001" / "img01_Residuals.csv";
    std::ofstream(folder / "steps.txt") << "command Skeleton\nbutton Create\nbutton Solve\nexpect file " << results.string()
                                        << "\nbutton Calculate && Display\n"
                                        << "expect status nothing solved; the earlier result files are kept: "
                                        << results.string() << ", " << residuals.string() << "\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(ReadAll(results).find("Tension"), std::string::npos) << ReadAll(results);
    EXPECT_TRUE(fs::exists(residuals));
}

// What a user may type as nodes per edge: counts that would space the nodes closer than a tenth
// of a pixel (a million per edge kept the window busy for good) are refused, naming the field
// and the largest count the image takes, as are 0, negative counts and words; no mesh is made.
TEST(KorvoProgramInferenceWindow, NodesPerEdgeThatNoMeshCanTakeAreRefused) {
    Folder folder("inference_nodes_refused");
    const fs::path image = SegmentedImageIn(folder);
    const struct {
        const char* typed;
        const char* said;
    } cases[] = {
        {"1e6", "Num Nodes Per Edge 1e+06 gives a node spacing of"},
        {"1e308", "Num Nodes Per Edge 1e+308 gives a node spacing of"},
        {"0", "must be more than 1, not 0:"},
        {"-3", "must be more than 1, not -3:"},
        {"inf", "Num Nodes Per Edge is not a number"},
    };
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\n";
        for (const auto& c : cases)
            steps << "edit Num Nodes Per Edge " << c.typed << "\nbutton Create\nexpect message " << c.said << "\n";
        steps << "expect message nodes per edge.\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(folder / "Meshes" / "Mesh001" / "img01.txt"));
}

// A mesh the window cannot write (here a full disk: a file size limit the mesh passes) is
// refused, naming the file and the cause, and leaves no empty "Meshes/Mesh001" folder behind
// (it was made before the write and kept).
TEST(KorvoProgramInferenceWindow, AMeshNotWrittenLeavesNoEmptyMeshFolder) {
    Folder folder("inference_mesh_refused");
    const fs::path image = SegmentedImageIn(folder);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Skeleton\nbutton Create\nexpect message could not be written\n";
    }
    // Writes past 16 blocks of 512 bytes fail with "File too large" (the signal ignored).
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"),
                                  "trap '' XFSZ; ulimit -f 16;");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find((folder / "Meshes" / "Mesh001" / "img01.txt").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(folder / "Meshes"));
}

// The window begun on an image already open (no "Load") takes a free mesh name as Load does:
// its Create made "Mesh001" again and replaced the solved mesh of an earlier session, whose
// result file then stayed beside an unsolved mesh. Create and Solve write the mesh to its file,
// so the document holds nothing unsaved after either (closing asked to lose the changes).
TEST(KorvoProgramInferenceWindow, CreateOnAnOpenImageKeepsAnEarlierMeshSet) {
    Folder folder("inference_earlier_set");
    const fs::path image = SegmentedImageIn(folder);
    const fs::path earlier = folder / "Meshes" / "Mesh001";
    fs::create_directories(earlier);
    const std::string solved = "a solved mesh of an earlier session\n";
    std::ofstream(earlier / "img01.txt") << solved;
    std::ofstream(earlier / "img01_Output.csv") << solved;
    const fs::path mesh = folder / "Meshes" / "Mesh002" / "img01.txt";
    std::ofstream(folder / "steps.txt") << "command Skeleton\nbutton Create\nexpect file " << mesh.string()
                                        << "\nexpect modified no\nbutton Solve\nexpect modified no\n"
                                        << "expect file " << (folder / "Meshes" / "Mesh002" / "img01_Output.csv").string()
                                        << "\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadAll(earlier / "img01.txt"), solved);
    EXPECT_EQ(ReadAll(earlier / "img01_Output.csv"), solved);
    EXPECT_NE(ReadAll(mesh).find("Special1"), std::string::npos);
}

// The window begun on an image already open (no "Load") draws the solved tensions in colour
// with their legend on its white card, whether the mesh came from "Create" or "Create All" (after
// "Create All" every edge was drawn in one colour and no legend, the display never prepared).
TEST(KorvoProgramInferenceWindow, TheSolvedTensionsShowTheirLegendAfterCreateAllToo) {
    for (const char* create : {"Create", "Create All"}) {
        SCOPED_TRACE(create);
        Folder folder(std::string("inference_legend_") + (create[6] ? "all" : "one"));
        const fs::path image = SegmentedImageIn(folder);
        const fs::path picture = folder / "solved.png";
        std::ofstream(folder / "steps.txt") << "command Skeleton\nbutton " << create << "\nbutton Solve\nscreenshot "
                                            << picture.string() << "\n";
        const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const Picture shown(picture.string());
        ASSERT_GT(shown.Width(), 0);
        // The tension legend's card, some 110 x 70 pixels, is the one white of the picture.
        EXPECT_GT(shown.Count({255, 255, 255}), 2000);
    }
}

// A model opened as a document (a run's snapshot; here the bundled pulled patch) has no image
// to lay the legend out on: the solved tensions' legend takes the drawing's width, its colour
// bar some 350 pixels long on its white card (its rectangle had no width: a card of the two
// numbers written over each other, without a bar).
TEST(KorvoProgramInferenceWindow, TheLegendOfAModelDocumentShowsItsColourBar) {
    Folder folder("inference_legend_model");
    fs::copy_file(Example("pulled-patch.txt"), folder / "patch.txt");
    const fs::path picture = folder / "solved.png";
    std::ofstream(folder / "steps.txt") << "command Skeleton\nbutton Solve\nexpect file "
                                        << (folder / "patch_Output.csv").string() << "\nscreenshot " << picture.string()
                                        << "\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Picture shown(picture.string());
    ASSERT_GT(shown.Width(), 0);
    // The card is the one white of the picture: its widest row of white spans the bar.
    int widest = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0, run = 0; x < shown.Width(); ++x) {
            run = shown.At(x, y) == Rgb{255, 255, 255} ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    EXPECT_GT(widest, 300);
}

// A label image cut from a watershed of a membrane image (labels 52 to 75 on the outside 1),
// where the outside and cells 63, 72 and 73 meet at one point: the boundaries there are not
// traced to a second end, label 72 makes no cell and the edges of cell 73 do not close. The
// inference window's "Create" and the menu's "Create Equilibra Meshes" mesh the other cells and
// name those two (the mesh was refused whole: the model file reader would refuse cell 73).
// An image none of whose regions closes gets no mesh, as before.
TEST(KorvoProgramInferenceWindow, CellsWhoseEdgesDoNotCloseAreLeftOutOfTheMeshAndNamed) {
    struct Case {
        const char* how;
        const char* image;   // the name the fixture takes in "seg"
        const char* steps;
        const char* mesh;    // below the folder
    };
    const Case cases[] = {
        {"the window's Create", "crop.tif",
         "command Skeleton\nbutton Create\nexpect status Cell2D 73 is not closed\n"
         "expect status The label 72 of the label image makes no cell\n",
         "Meshes/Mesh001/crop.txt"},
        {"Create Equilibra Meshes", "crop_C6.tif",
         "dialog set Number Nodes Per Edge = 4\ndialog ok\ncommand Create Equilibra Meshes\n"
         "expect message Cell2D 73 is not closed\nexpect message The label 72 of the label image makes no cell\n",
         "seg/Meshes/crop_C2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Folder folder("inference_open_cells");
        fs::create_directories(folder / "seg");
        const fs::path image = folder / "seg" / c.image;
        fs::copy_file(TestData("inference/corner-junction.tif"), image);
        std::ofstream(folder / "steps.txt") << c.steps;
        const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const fs::path mesh = folder / c.mesh;
        ASSERT_TRUE(fs::exists(mesh)) << r.out;
        std::set<int> cells;
        std::istringstream text(ReadAll(mesh));
        for (std::string line; std::getline(text, line);)
            if (line.find("\tCell2D\t") != std::string::npos) cells.insert(std::stoi(line));
        EXPECT_EQ(cells, (std::set<int>{52, 53, 56, 57, 60, 62, 63, 74, 75}));
    }
    // A membrane image is no label image: none of its grey levels closes into an outline, and
    // no mesh of no cell is written (it would take the place of an earlier mesh of the image).
    Folder folder("inference_no_closed_cell");
    fs::create_directories(folder / "seg");
    fs::copy_file(TestData("app/membranes.tif"), folder / "seg" / "raw.tif");
    std::ofstream(folder / "steps.txt") << "command Skeleton\nbutton Create\n"
                                           "expect message raw.tif: no cell of the image closes into one outline; no mesh "
                                           "was written.\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "seg" / "raw.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(folder / "Meshes" / "Mesh001" / "raw.txt"));
}
