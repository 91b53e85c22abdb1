// Every model the project makes, run to the end of its own NumberSteps as a user runs it: the
// command-line generators, the example scripts, and the window's generators and converters
// through their menu commands, each with its defaults on a small input. A model must run whole,
// or stop saying why (a model made for another use, such as the force inference's meshes without
// conditions, or settings whose limits the run names). No test ran a converted model for more
// than a few steps, and a converter's default output that diverged from its first step went
// unseen. Each group is a test of its own, so they run side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using korvoprogram::KorvoRun;
using korvoprogram::RunKorvoIn;
using korvoprogram::Said;
using tooltest::Quoted;
using tooltest::Result;

// How a model's run ends: whole (status 0 at its own NumberSteps) when `says` is null, else with
// `status` and `says` in what the run says last.
struct Ending {
    int status = 0;
    const char* says = nullptr;
    bool foam = false;
};
constexpr Ending kWhole{};
// A foam runs to its end with no face crossed there. Faces of its cells used to end crossed in
// every generated foam (the centre node of a face slid off its corners within its plane, where
// nothing holds it, and exchanges sent new nodes past the faces around them); the run still
// says faces that crossed for some steps on the way and were whole again (status 6).
constexpr Ending kFoamWholeAtItsEnd{0, nullptr, true};

struct Made {
    std::string what;   // the generator and its input
    fs::path model;     // the model file it wrote
    Ending ending;
};

std::string ControlValue(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find("\n" + key + "\t");
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

// `program` with `args` (each quoted) run in `folder`, its outputs collected there.
Result RunIn(const fs::path& folder, const std::string& program, const std::string& args, const std::string& prefix = "")
{
    return tooltest::RunProgram(folder, program, args, "cd " + Quoted(folder) + " && " + prefix);
}

// Runs the model in a folder of its own to the end of its NumberSteps and checks how it ends.
void RunToItsEnd(const Made& m)
{
    SCOPED_TRACE(m.what);
    ASSERT_TRUE(fs::is_regular_file(m.model)) << m.model;
    const enginetest::TempDir folder;
    const fs::path model = folder / "model.txt";
    fs::copy_file(m.model, model);
    const std::string text = enginetest::ReadAll(model);
    const Result run = RunIn(folder.Path(), MEKON_RUN_PATH, Quoted(model));
    if (m.ending.foam) {
        EXPECT_TRUE(tooltest::FoamEndedWhole(run))
            << run.status << "\n" << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
        EXPECT_NE(run.err.find("mekon-run: run ended at step " + ControlValue(text, "NumberSteps") + ","), std::string::npos)
            << run.err;
        return;
    }
    if (!m.ending.says) {
        EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
        // The model's step counter starts at its ActiveStep; NumberSteps is the step it ends at.
        EXPECT_NE(run.err.find("mekon-run: run ended at step " + ControlValue(text, "NumberSteps") + ","), std::string::npos)
            << run.err;
        return;
    }
    EXPECT_EQ(run.status, m.ending.status) << run.err;
    EXPECT_NE(run.err.find(m.ending.says), std::string::npos) << run.err;
}

// korvo with `steps` played on `document` (or none) in `folder`; the script must pass.
void RunWindow(const korvoprogram::Folder& folder, const std::string& steps, const fs::path& document = {})
{
    std::ofstream(folder / "steps.txt") << steps;
    const std::string open = document.empty() ? std::string() : Quoted(document) + " ";
    const KorvoRun run = RunKorvoIn(folder.Path(), open + "--script " + Quoted(folder / "steps.txt"), {}, 120);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
}

// A patch of 3 x 2 squares 0.01 apart, from (0.01, 0.01) (no node on an axis, which a slice
// stack's 3-D view leaves out), as a coordinate file and a face file.
void WriteSquarePatch(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    std::ofstream xy(folder / (name + ".xyz"));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) xy << 0.01 * (i + 1) << " " << 0.01 * (j + 1) << "\n";
    std::ofstream(folder / (name + ".fac")) << "1 2 6 5\n2 3 7 6\n3 4 8 7\n5 6 10 9\n6 7 11 10\n7 8 12 11\n";
}

// The document the window's generators put their models in.
fs::path EmbryoImage(const korvoprogram::Folder& folder)
{
    const fs::path image = folder / "embryo.tif";
    fs::copy_file(korvoprogram::TestData("app/view/cells.tif"), image);
    return image;
}

const std::string kSingular = "the stiffness matrix is singular";

}  // namespace

// korvo-voronoi, as make_voronoi_default.sh runs it and on small patches of each kind of side.
TEST(GeneratedModelsRun, VoronoiProgramTissues)
{
    const korvoprogram::Folder folder("generated_voronoi_program");
    const struct {
        const char* what;
        const char* options;
    } tissues[] = {
        {"defaults (make_voronoi_default.sh)", ""},
        {"20 cells, straight sides", "--cells 20 --size 300 300"},
        {"20 cells, periodic", "--cells 20 --size 300 300 --periodic"},
        {"20 cells, hexagonal lattice", "--cells 20 --size 300 300 --hex 0.2"},
    };
    int k = 0;
    for (const auto& t : tissues) {
        const fs::path model = folder / ("tissue" + std::to_string(++k) + ".txt");
        const Result made = RunIn(folder.Path(), KORVO_VORONOI_PATH, Quoted(model) + " " + t.options);
        ASSERT_EQ(made.status, 0) << t.what << ": " << made.err;
        RunToItsEnd({std::string("korvo-voronoi ") + t.what, model, kWhole});
    }
}

// korvo-voronoi3d on five forming points (every cell a cell of the foam's boundary).
TEST(GeneratedModelsRun, Voronoi3DProgramFoam)
{
    const korvoprogram::Folder folder("generated_voronoi3d_program");
    const fs::path points = folder / "points.txt";
    std::ofstream(points) << "13.4 84.7 76.4\n25.5 49.5 44.9\n65.1 78.9 9.4\n2.8 83.6 43.3\n76.2 0.2 44.6\n";
    const fs::path model = folder / "foam.txt";
    const Result made = RunIn(folder.Path(), KORVO_VORONOI3D_PATH, Quoted(points) + " " + Quoted(model));
    ASSERT_EQ(made.status, 0) << made.err;
    RunToItsEnd({"korvo-voronoi3d, 5 points", model, kFoamWholeAtItsEnd});
}

// korvo-voronoi3d on 30 random points in a cube 300 wide (the C runtime's sequence from seed 1)
// and on a slightly uneven 3 x 3 x 3 grid 100 apart: their faces used to end crossed (face 14
// through face 222 by 0.57 of the mean edge length in the first), with status 6. The random
// foam's new triangles and edges on the surface, 0.3 of a mean edge long, passed through the
// faces beside them and left cells 1, 12 and 14 crossed at its end; 0.15 long, it ends whole.
TEST(GeneratedModelsRun, Voronoi3DProgramRandomAndGridFoams)
{
    const korvoprogram::Folder folder("generated_voronoi3d_foams");
    tooltest::WriteRandomPoints(folder / "random.txt", 30, 300.0, 1);
    {
        std::ofstream grid(folder / "grid.txt");
        int k = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int l = 0; l < 3; ++l, ++k)
                    grid << i * 100 + (k * 7 % 11) << ' ' << j * 100 - (k * 5 % 9) << ' ' << l * 100 + (k * 3 % 13)
                         << " ID " << k + 1 << '\n';
    }
    for (const char* points : {"random", "grid"}) {
        const fs::path model = folder / (std::string(points) + "-foam.txt");
        const Result made = RunIn(folder.Path(), KORVO_VORONOI3D_PATH,
                                  Quoted(folder / (std::string(points) + ".txt")) + " " + Quoted(model));
        ASSERT_EQ(made.status, 0) << made.err;
        RunToItsEnd({std::string("korvo-voronoi3d, ") + points + " points", model, kFoamWholeAtItsEnd});
    }
}

// The example scripts with their defaults.
TEST(GeneratedModelsRun, ExampleScriptTissues)
{
    const korvoprogram::Folder folder("generated_example_scripts");
    const struct {
        const char* script;
        bool toStandardOutput;   // writes the model to standard output, else to the file named
    } scripts[] = {
        {"make_pulled_patch.py", true},
        {"make_wound_patch.py", true},
        {"make_cell_honeycomb.py", false},
        {"make_spherical_cap.py", false},
    };
    for (const auto& s : scripts) {
        const fs::path model = folder / (std::string(s.script) + ".txt");
        const std::string script = Quoted(fs::path(KORVO_EXAMPLES) / s.script);
        const Result made = RunIn(folder.Path(), "python3", script + (s.toStandardOutput ? "" : " " + Quoted(model)),
                                  "PYTHONDONTWRITEBYTECODE=1");
        ASSERT_EQ(made.status, 0) << s.script << ": " << made.err;
        if (s.toStandardOutput) enginetest::WriteAll(model, made.out);
        RunToItsEnd({s.script, model, kWhole});
    }
}

// "Generate Voronoi2D" on a patch of 20 cells with each kind of side, and "Batch Processing"'s
// series from the same settings.
TEST(GeneratedModelsRun, WindowVoronoiTissues)
{
    const korvoprogram::Folder folder("generated_voronoi");
    const fs::path image = EmbryoImage(folder);
    fs::create_directories(folder / "series");
    const std::string small = "dialog set Length = 300\ndialog set Width = 300\ndialog set Number of Cells To Generate = 20\n";
    auto save = [&](const std::string& name) {
        return "dialog set File = " + (folder / name).string() + "\ndialog ok\ncommand &Save\n";
    };
    RunWindow(folder,
              small + "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\n" + save("straight.txt") +
                  "dialog set Name Base for File Naming  = run\ndialog set Save Directory:  = " +
                  (folder / "series").string() +
                  "\ndialog set Generate and Save Meshes = 1\ndialog click Apply\ndialog ok\ncommand Batch Processing\n"
                  "dialog click Boundaries\ndialog click Periodic Mesh\ndialog click Generate\ndialog cancel\n"
                  "command Generate Voronoi2D\n" + save("periodic.txt") +
                  "dialog click Boundaries\ndialog click Periodic Mesh\ndialog click Circular Mesh\ndialog click Generate\n"
                  "dialog cancel\ncommand Generate Voronoi2D\n" + save("circular.txt"),
              image);
    const Made made[] = {
        {"Generate Voronoi2D, straight sides", folder / "straight.txt", kWhole},
        {"Generate Voronoi2D, periodic", folder / "periodic.txt", kWhole},
        // No condition holds a circular patch: the generation says so, and so does the run.
        {"Generate Voronoi2D, circular", folder / "circular.txt", {3, kSingular.c_str()}},
        // The series' Normal-Normal tonus of 7460 on edges a few units long overshoots at the
        // generator's step of 0.1: the run says so and names the step that keeps it steady.
        {"Batch Processing, Voronoi series", folder / "series" / "run_00.txt", {3, "or shorter"}},
    };
    for (const Made& m : made) RunToItsEnd(m);
}

// The block, rod and epithelium generators, the triangle mesher's model, and the block
// converted into Cell2D cells.
TEST(GeneratedModelsRun, WindowGeneratedModels)
{
    const korvoprogram::Folder folder("generated_models");
    const fs::path image = EmbryoImage(folder);
    std::ofstream(folder / "square.txt") << "0 0 100 0 100 100 0 100\n";
    auto save = [&](const std::string& name) {
        return "dialog set File = " + (folder / name).string() + "\ndialog ok\ncommand &Save\n";
    };
    RunWindow(folder,
              "dialog ok\ncommand Generate Circular Epithelium\n" + save("epithelium.txt") +
                  "dialog ok\ncommand Generate Truss 1D Elements\n" + save("truss.txt") +
                  "dialog set Boundary Points = " + (folder / "square.txt").string() +
                  "\ndialog ok\ncommand Generate Triangle Mesh\n" + save("triangles.txt") +
                  "dialog ok\ncommand Generate Quad Elements\n" + save("quads.txt") +
                  "command Convert Quad To Cell2D\n" + save("quad-cells.txt"),
              image);
    const Made made[] = {
        // Its dialog says its own constants cannot run the whole run: the mesoderm's apical
        // trusses shorten to nothing and the run stops singular, naming them.
        {"Generate Circular Epithelium", folder / "epithelium.txt", {3, "Trusses shortened to nothing"}},
        {"Generate Truss 1D Elements", folder / "truss.txt", kWhole},
        // Only node 1 is held; the dialog names the condition to add.
        {"Generate Triangle Mesh", folder / "triangles.txt", {3, kSingular.c_str()}},
        {"Generate Quad Elements", folder / "quads.txt", kWhole},
        {"Convert Quad To Cell2D", folder / "quad-cells.txt", kWhole},
    };
    for (const Made& m : made) RunToItsEnd(m);
}

// The converters of files and images into Cell2D models, and of models into other models.
TEST(GeneratedModelsRun, WindowConvertedModels)
{
    const korvoprogram::Folder folder("converted_models");
    WriteSquarePatch(folder / "xy", "grid");
    RunWindow(folder, "dialog set Select Input Folder = " + (folder / "xy").string() +
                          "\ndialog ok\ncommand Convert XY + Face Files to Cell2D\n");

    fs::copy_file(korvoprogram::TestData("app/series/labels.tif"), folder / "labelsW.tif");
    RunWindow(folder, "dialog ok\ncommand Convert Watershed To Cell2D\n", folder / "labelsW.tif");

    fs::create_directories(folder / "equilibra");
    fs::copy_file(korvoprogram::TestData("app/series/labels.tif"), folder / "equilibra" / "cells_C6.tif");
    fs::copy_file(korvoprogram::TestData("app/membranes.tif"), folder / "equilibra" / "cells_C2.tif");
    RunWindow(folder, "dialog ok\ncommand Create Equilibra Meshes\n", folder / "equilibra" / "cells_C2.tif");

    fs::create_directories(folder / "digitised" / "ObjectData");
    fs::copy_file(korvoprogram::TestData("app/membranes.tif"), folder / "digitised" / "cell.tif");
    fs::copy_file(korvoprogram::TestData("app/series/two_squares.O"), folder / "digitised" / "ObjectData" / "cell.O");
    RunWindow(folder, "command Convert ObjectData to Cell2D\n", folder / "digitised" / "cell.tif");
    fs::rename(folder / "digitised" / "ObjectData" / "cell.000000.0000.txt", folder / "digitised" / "converted.txt");
    RunWindow(folder, "command Export to MekonData (This Image)\n", folder / "digitised" / "cell.tif");

    fs::copy_file(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt", folder / "honeycomb.txt");
    RunWindow(folder, "command Convert Cell To Cell2D\ndialog set File = " + (folder / "honeycomb-cells.txt").string() +
                          "\ndialog ok\ncommand &Save\n",
              folder / "honeycomb.txt");

    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", folder / "patch.txt");
    RunWindow(folder,
              "dialog set \"Thickness  (Note: File will be saved with _3D appended to name) \" = 2\ndialog ok\n"
              "command Convert Cell2D to Cell3D (Extrude)\n",
              folder / "patch.txt");
    RunWindow(folder, "command Create CellPE2D Model\n", folder / "patch.txt");

    const Made made[] = {
        {"Convert XY + Face Files to Cell2D", folder / "xy" / "grid_Mekon.txt", kWhole},
        {"Convert Watershed To Cell2D", folder / "MekonSlices" / "labelsW.txt", kWhole},
        // Meshes for the force inference and models of digitisations hold no condition, as their
        // commands say.
        {"Create Equilibra Meshes", folder / "equilibra" / "Meshes" / "cells_C2.txt", {3, kSingular.c_str()}},
        {"Convert ObjectData to Cell2D", folder / "digitised" / "converted.txt", {3, kSingular.c_str()}},
        {"Export to MekonData (This Image)", folder / "digitised" / "ObjectData" / "cell.000000.0000.txt",
         {3, kSingular.c_str()}},
        {"Convert Cell To Cell2D", folder / "honeycomb-cells.txt", kWhole},
        // The extrusion gives its cells a material "VI1" of no viscosity unless the model has one
        // of that name (the patch's is "VICell"): the run names it.
        {"Convert Cell2D to Cell3D (Extrude)", folder / "patch_3D.txt",
         {3, "Materials of zero viscosity (their elements add nothing to the system): \"VI1\""}},
        // The middle-node model keeps the source's time and nothing of its run controls.
        {"Create CellPE2D Model", folder / "patch_PE.000000.0000.txt", {3, "StepSize 0 is not a positive number"}},
    };
    for (const Made& m : made) RunToItsEnd(m);
}

// A stack of three slices (the converted patch of squares): the grouping's slice snapshots and
// the 3-D foam "Convert to CellPE3D Model" grows from their forming points, 10 apart and at the
// spacing its prompt offers (0.5, a stack far thinner than its cells are wide, whose foam blew up
// at step 152); the stacked views are pictures of the stack, with no run controls.
TEST(GeneratedModelsRun, SliceStackModels)
{
    const korvoprogram::Folder folder("slice_models");
    WriteSquarePatch(folder / "xy", "grid");
    RunWindow(folder, "dialog set Select Input Folder = " + (folder / "xy").string() +
                          "\ndialog ok\ncommand Convert XY + Face Files to Cell2D\n");
    const char* const stacks[] = {"group", "pe3d", "pe3d-thin"};
    for (const char* stack : stacks) {
        fs::create_directories(folder / stack);
        for (int k = 1; k <= 3; ++k)
            fs::copy_file(folder / "xy" / "grid_Mekon.txt", folder / stack / ("stack.000" + std::to_string(k) + ".txt"));
        // The thin stack takes the prompt's own offer.
        if (std::string(stack) != "pe3d-thin") std::ofstream(folder / stack / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    }
    std::ofstream(folder / "group" / "steps.txt") << "dialog ok\ncommand Group Cells Across Slices\n";
    for (const char* stack : {"pe3d", "pe3d-thin"})
        std::ofstream(folder / stack / "steps.txt") << "dialog ok\ncommand Convert to CellPE3D Model\n";
    for (const char* stack : stacks) {
        // The slice spacing is asked by a prompt whose answer the profile of the stack's folder holds.
        const KorvoRun run =
            RunKorvoIn(folder / stack, Quoted(folder / stack / "stack.0001.txt") + " --script " + Quoted(folder / stack / "steps.txt"));
        ASSERT_EQ(run.status, 0) << stack << ": " << run.out << run.err;
    }
    const Made made[] = {
        {"Group Cells Across Slices, slice snapshot", folder / "group" / "stack.0001.000000.0000.txt", kWhole},
        {"Group Cells Across Slices, stacked view", folder / "group" / "SlicesView3D.txt",
         {3, "StepSize 0 is not a positive number"}},
        {"Convert to CellPE3D Model, 3-D foam", folder / "pe3d" / "voronoi3D.txt", kFoamWholeAtItsEnd},
        {"Convert to CellPE3D Model at the prompt's spacing, 3-D foam", folder / "pe3d-thin" / "voronoi3D.txt",
         kFoamWholeAtItsEnd},
    };
    for (const Made& m : made) RunToItsEnd(m);
}

namespace {

struct EnclosedAndTarget {
    int cell = 0;
    double enclosed = 0.0, target = 0.0;
};

// Each Cell3D of a model file: the volume its written faces enclose and its InitialVolume, read
// from the file's text. A face's loop follows its edges; the volume is the divergence sum over
// the fans of its faces from their centre nodes (their corners' mean where a face has none; a
// run's faces bulge off their corners' plane), each turned outward from the mean of the cell's
// corners (a Voronoi cell as written is convex, so every face looks away from it, and a run's
// rounded cells stay so).
// `slanted` counts the edges that are neither level nor upright.
std::vector<EnclosedAndTarget> EnclosedVolumes(const fs::path& model, double& lowestZ, double& highestZ, int& slanted)
{
    struct P {
        double x = 0.0, y = 0.0, z = 0.0;
    };
    std::map<int, P> nodes;
    std::map<int, std::pair<int, int>> edges;
    std::map<int, std::vector<int>> faces;
    std::map<int, int> centres;   // each face's centre node
    std::vector<std::tuple<int, double, std::vector<int>>> cells;
    std::ifstream in(model);
    std::string section, line;
    lowestZ = 1e300, highestZ = -1e300;
    auto numbers = [](const std::string& text) {
        std::istringstream words(text);
        std::string word;
        words >> word;   // "Edges" or "Faces"
        std::vector<int> list;
        for (int k; words >> k;) list.push_back(k);
        return list;
    };
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) section = line.substr(6);
        else if (line.rfind("END_", 0) == 0) section.clear();
        std::istringstream words(line);
        std::string id, type;
        if (!(words >> id >> type)) continue;
        if (section == "NODES") {
            P p;
            p.x = std::stod(type);
            words >> p.y >> p.z;
            nodes[std::stoi(id)] = p;
            lowestZ = std::min(lowestZ, p.z), highestZ = std::max(highestZ, p.z);
        } else if (section == "ALLEDGES" && type == "Edge3D") {
            int a = 0, b = 0;
            words >> a >> b;
            edges[std::stoi(id)] = {a, b};
        } else if (section == "ALLFACES" && type == "Face") {
            if (const std::size_t at = line.find("CentrenodeID\t"); at != std::string::npos)
                centres[std::stoi(id)] = std::stoi(line.substr(at + 13));
            std::getline(in, line);
            faces[std::stoi(id)] = numbers(line);
        } else if (section == "ELEMENTS" && type == "Cell3D") {
            const std::size_t at = line.find("InitialVolume\t");
            const double target = at == std::string::npos ? 0.0 : std::stod(line.substr(at + 14));
            std::getline(in, line);
            cells.emplace_back(std::stoi(id), target, numbers(line));
        }
    }
    slanted = 0;
    for (const auto& [id, ends] : edges) {
        const P& a = nodes.at(ends.first);
        const P& b = nodes.at(ends.second);
        const double level = std::fabs(a.z - b.z), across = std::hypot(a.x - b.x, a.y - b.y);
        if (level > 1e-6 && across > 1e-6) ++slanted;
    }
    std::vector<EnclosedAndTarget> result;
    for (const auto& [id, target, cellFaces] : cells) {
        std::vector<std::vector<P>> loops;
        std::vector<const P*> hubs;
        P mean;
        int corners = 0;
        for (int f : cellFaces) {
            const std::vector<int>& list = faces.at(f);
            auto [a, b] = edges.at(list.front());
            if (list.size() > 1 && b != edges.at(list[1]).first && b != edges.at(list[1]).second) std::swap(a, b);
            std::vector<int> order{a, b};
            for (std::size_t k = 1; k + 1 < list.size(); ++k) {
                const auto [p, q] = edges.at(list[k]);
                order.push_back(p == order.back() ? q : p);
            }
            loops.emplace_back();
            const auto centre = centres.find(f);
            hubs.push_back(centre != centres.end() && nodes.count(centre->second) ? &nodes.at(centre->second) : nullptr);
            for (int n : order) {
                const P& p = nodes.at(n);
                loops.back().push_back(p);
                mean.x += p.x, mean.y += p.y, mean.z += p.z, ++corners;
            }
        }
        mean.x /= corners, mean.y /= corners, mean.z /= corners;
        double enclosed = 0.0;
        for (std::size_t l = 0; l < loops.size(); ++l) {
            const std::vector<P>& loop = loops[l];
            P c;
            if (hubs[l]) {
                c = {hubs[l]->x - mean.x, hubs[l]->y - mean.y, hubs[l]->z - mean.z};
            } else {
                for (const P& p : loop) c.x += p.x - mean.x, c.y += p.y - mean.y, c.z += p.z - mean.z;
                c.x /= loop.size(), c.y /= loop.size(), c.z /= loop.size();
            }
            double face = 0.0;
            for (std::size_t k = 0; k < loop.size(); ++k) {
                const P& p = loop[k];
                const P& q = loop[(k + 1) % loop.size()];
                const double ax = p.x - mean.x, ay = p.y - mean.y, az = p.z - mean.z;
                const double bx = q.x - mean.x, by = q.y - mean.y, bz = q.z - mean.z;
                face += c.x * (ay * bz - az * by) + c.y * (az * bx - ax * bz) + c.z * (ax * by - ay * bx);
            }
            enclosed += std::fabs(face) / 6.0;
        }
        result.push_back({id, enclosed, target});
    }
    return result;
}

}  // namespace

// Five slices of the default Voronoi tissue at the spacing the prompt offers (0.5): the 3-D
// cells' volumes are their outlines' areas times the step, and the cells are cut flat at the
// stack's top and bottom, half a step beyond its outer slices. Closed by the ghost points alone
// they reached about 60 above and below a stack 2.5 thick and enclosed 21 to 71 times their
// volumes; cut flat but grown from points at their own heights and closed by ghosts above and
// below as well as beside them, their sides ran slantwise through the stack and the edge cells
// reached out 1.6 point spacings (0.70 to 3.37 times). Now every cell stands upright on the
// stack's middle, closed sideways by ghosts level with their points as far out as their nearest
// neighbours stand: 0.59 to 1.59 times (median 0.99; numpy gives the same), the cells beyond 1.5
// times or under two thirds counted by the closing message, which says why.
TEST(GeneratedModelsRun, SliceStackAtTheDefaultSpacingHoldsItsVolumes)
{
    const korvoprogram::Folder folder("slice_default_spacing");
    for (int k = 1; k <= 5; ++k)
        fs::copy_file(fs::path(KORVO_EXAMPLES) / "voronoi-default.txt", folder / ("stack.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Convert to CellPE3D Model\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The prompt's own offer, kept in the profile.
    EXPECT_NE(enginetest::ReadAll(folder / "Korvo.ini").find("DoublePrompt=0.5"), std::string::npos)
        << enginetest::ReadAll(folder / "Korvo.ini");

    double lowestZ = 0.0, highestZ = 0.0;
    int slanted = 0;
    const std::vector<EnclosedAndTarget> cells = EnclosedVolumes(folder / "voronoi3D.txt", lowestZ, highestZ, slanted);
    ASSERT_EQ(cells.size(), 200u);
    // The slices lie at z = 0, -0.5, ... -2.
    EXPECT_NEAR(highestZ, 0.25, 1e-5);
    EXPECT_NEAR(lowestZ, -2.25, 1e-5);
    // Upright prisms: every edge lies in the top or the bottom or runs straight between them.
    EXPECT_EQ(slanted, 0);
    std::vector<double> ratios;
    int far = 0;
    bool nearTheLine = false;
    for (const EnclosedAndTarget& c : cells) {
        ASSERT_GT(c.target, 0.0) << "cell " << c.cell;
        const double ratio = c.enclosed / c.target;
        EXPECT_GT(ratio, 0.55) << "cell " << c.cell;
        EXPECT_LT(ratio, 1.7) << "cell " << c.cell;
        ratios.push_back(ratio);
        if (ratio > 1.5 || ratio < 1.0 / 1.5) ++far;
        nearTheLine |= std::fabs(ratio - 1.5) < 1e-6 || std::fabs(ratio - 1.0 / 1.5) < 1e-6;
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = 0.5 * (ratios[99] + ratios[100]);
    EXPECT_GT(median, 0.9);
    EXPECT_LT(median, 1.15);
    // The cells far off their volumes are counted where the conversion ends.
    ASSERT_GT(far, 0);
    if (!nearTheLine) {
        EXPECT_NE(run.out.find(std::to_string(far) + " cells enclose more than 1.5 times or less than two thirds of their "
                                                      "volume (their outlines' areas times the slice step"),
                  std::string::npos)
            << run.out;
    }
    EXPECT_NE(run.out.find("the cells on the stack's edge end where the ghost points close them"), std::string::npos) << run.out;
}

// Three slices of the patch of squares at the prompt's spacing (0.5; the cells 10 wide, the stack
// 1.5 thick), run to the end of its own NumberSteps: the cells' sides used to run slantwise
// through the stack, leaving slivers and edges a few hundredths long; the first step crushed
// them, the cells' volumes ran off and the run blew up at step 152. Now upright, the foam ends
// whole and every cell encloses its own volume (its outlines' areas times the slice step).
TEST(GeneratedModelsRun, ThinSliceStackRunsToItsEndHoldingItsVolumes)
{
    const korvoprogram::Folder folder("slice_thin_stack");
    WriteSquarePatch(folder / "xy", "grid");
    RunWindow(folder, "dialog set Select Input Folder = " + (folder / "xy").string() +
                          "\ndialog ok\ncommand Convert XY + Face Files to Cell2D\n");
    fs::create_directories(folder / "stack");
    for (int k = 1; k <= 3; ++k)
        fs::copy_file(folder / "xy" / "grid_Mekon.txt", folder / "stack" / ("stack.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "stack" / "steps.txt") << "dialog ok\ncommand Convert to CellPE3D Model\n";
    const KorvoRun converted = RunKorvoIn(folder / "stack", Quoted(folder / "stack" / "stack.0001.txt") + " --script " +
                                                                Quoted(folder / "stack" / "steps.txt"));
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    double lowestZ = 0.0, highestZ = 0.0;
    int slanted = 0;
    const std::vector<EnclosedAndTarget> written = EnclosedVolumes(folder / "stack" / "voronoi3D.txt", lowestZ, highestZ, slanted);
    ASSERT_EQ(written.size(), 6u);
    EXPECT_NEAR(highestZ, 0.25, 1e-5);
    EXPECT_NEAR(lowestZ, -1.25, 1e-5);
    EXPECT_EQ(slanted, 0);

    fs::create_directories(folder / "run");
    fs::copy_file(folder / "stack" / "voronoi3D.txt", folder / "run" / "model.txt");
    const Result run = RunIn(folder / "run", MEKON_RUN_PATH, Quoted(folder / "run" / "model.txt"));
    EXPECT_TRUE(tooltest::FoamEndedWhole(run)) << run.status << "\n" << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
    ASSERT_NE(run.err.find("mekon-run: run ended at step 1000,"), std::string::npos) << run.err;
    // The snapshot of its end, at time 100.
    const std::vector<EnclosedAndTarget> ended = EnclosedVolumes(folder / "run" / "model.000100.0000.txt", lowestZ, highestZ, slanted);
    ASSERT_EQ(ended.size(), 6u);
    for (const EnclosedAndTarget& c : ended) {
        EXPECT_DOUBLE_EQ(c.target, 150.0) << "cell " << c.cell;
        EXPECT_NEAR(c.enclosed / c.target, 1.0, 0.02) << "cell " << c.cell;
    }
}
