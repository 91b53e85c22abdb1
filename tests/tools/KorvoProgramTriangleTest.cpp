// "Generate Triangle Mesh" through the workbench as a user runs it: the dialog answered, the
// mesher beside the program, the model drawn; a failing mesher keeps the model and says why.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// The outline, the steps and a model to open.
void Prepare(const Folder& folder, const std::string& steps)
{
    std::ofstream(folder / "square.txt") << "0 0 100 0\n100 100 0 100\n";
    std::ofstream(folder / "holes.txt") << "40 40 60 40 60 60 40 60\n";
    std::ofstream(folder / "steps.txt") << steps;
    fs::copy_file(Example("voronoi-default.txt"), folder / "model.txt");
}

}  // namespace

TEST(KorvoProgramTriangle, GenerateGivesADrawnModel)
{
    Folder folder("triangle_mesh");
    Prepare(folder, "dialog set Boundary Points = " + (folder / "square.txt").string() +
                        "\n"
                        "dialog set Hole Boundary Points (Optional) = " + (folder / "holes.txt").string() +
                        "\n"
                        "dialog set Maximum Triangle Area = 200\n"
                        "dialog screenshot " + (folder / "dialog.png").string() +
                        "\n"
                        "dialog ok\n"
                        "command Generate Triangle Mesh\n"
                        "expect cell 1\n"
                        "expect nocell 200\n"
                        "screenshot " + (folder / "model.png").string() + "\n");
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(folder / "temp.1.ele"));
    EXPECT_TRUE(fs::file_size(folder / "dialog.png") > 0);
    EXPECT_TRUE(fs::file_size(folder / "model.png") > 0);
    // The exchange files lie beside the outline; the mesh avoids the hole.
    std::ifstream ele(folder / "temp.1.ele");
    int triangles = 0;
    ele >> triangles;
    EXPECT_GT(triangles, 48);   // 9600 in triangles of at most 200
    // The model holds node 1 only, which a run cannot solve: said where the model is made,
    // with the condition to add.
    EXPECT_NE(r.out.find("output: Generate Triangle Mesh: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Tri elements made. The model holds node 1 only (its x and y fixed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Add a node condition that also holds node 2"), std::string::npos) << r.out;
}

TEST(KorvoProgramTriangle, FailingMesherKeepsTheModelAndSaysWhy)
{
    Folder folder("triangle_fails");
    Prepare(folder, "dialog set Boundary Points = " + (folder / "square.txt").string() +
                        "\n"
                        "dialog ok\n"
                        "command Generate Triangle Mesh\n"
                        "expect message exit status 1): no room for triangles here\n"
                        "expect message The model shown was kept.\n"
                        "expect cells 200\n");
    const fs::path fake = folder / "fake-mesher";
    std::ofstream(fake) << "#!/bin/sh\necho 'no room for triangles here' >&2\nexit 1\n";
    fs::permissions(fake, fs::perms::owner_all);
    std::ofstream(folder / "Korvo.ini") << "[Mesh Tools]\nTriangle Mesher=" << fake.string() << "\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// An input named as a file the mesher writes beside the outline ("temp.poly", "temp.1.node")
// was written over and the generation said "made": it is refused, naming the file, before
// anything is written or removed, and the model shown is kept.
TEST(KorvoProgramTriangle, AnInputNamedAsAnExchangeFileIsRefusedAndKept)
{
    Folder folder("triangle_exchange_names");
    Prepare(folder, "dialog set Boundary Points = " + (folder / "temp.poly").string() +
                        "\n"
                        "dialog set Interior Points (Optional) = " + (folder / "temp.1.node").string() +
                        "\n"
                        "dialog ok\n"
                        "command Generate Triangle Mesh\n"
                        "expect message temp.poly has the name of a file the mesher writes in its folder\n"
                        "expect message The model shown was kept.\n"
                        "expect cells 200\n");
    fs::rename(folder / "square.txt", folder / "temp.poly");
    std::ofstream(folder / "temp.1.node") << "50 50\n";
    const std::string outline = ReadAll(folder / "temp.poly"), inside = ReadAll(folder / "temp.1.node");
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadAll(folder / "temp.poly"), outline);
    EXPECT_EQ(ReadAll(folder / "temp.1.node"), inside);
}

// An interior point outside the outline is not made a vertex by the mesher: the mesh is made
// and the point is named (it was dropped without a word).
TEST(KorvoProgramTriangle, AnInteriorPointOutsideTheOutlineIsNamed)
{
    Folder folder("triangle_interior_outside");
    Prepare(folder, "dialog set Boundary Points = " + (folder / "square.txt").string() +
                        "\n"
                        "dialog set Interior Points (Optional) = " + (folder / "inside.txt").string() +
                        "\n"
                        "dialog set Maximum Triangle Area = 500\n"
                        "dialog ok\n"
                        "command Generate Triangle Mesh\n"
                        "expect message 1 interior point of " + (folder / "inside.txt").string() +
                        " lies outside the boundary or in a hole and is not in the mesh: (300, 300)\n"
                        "expect cell 1\n");
    std::ofstream(folder / "inside.txt") << "50 50 300 300\n";
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

namespace {

// The area of the mesh the mesher left beside the outline ("temp.1.node", "temp.1.ele").
double MeshArea(const Folder& folder)
{
    std::ifstream nodes(folder / "temp.1.node"), elements(folder / "temp.1.ele");
    int count = 0, ignored = 0;
    nodes >> count >> ignored >> ignored >> ignored;
    std::vector<double> x(static_cast<std::size_t>(count) + 1), y(x.size());
    for (int k = 0; k < count; ++k) {
        int number = 0, marker = 0;
        double px = 0.0, py = 0.0;
        nodes >> number >> px >> py >> marker;
        x.at(static_cast<std::size_t>(number)) = px;
        y.at(static_cast<std::size_t>(number)) = py;
    }
    int triangles = 0;
    elements >> triangles >> ignored >> ignored;
    double area = 0.0;
    for (int k = 0; k < triangles; ++k) {
        std::size_t number = 0, a = 0, b = 0, c = 0;
        elements >> number >> a >> b >> c;
        area += 0.5 * std::fabs((x.at(b) - x.at(a)) * (y.at(c) - y.at(a)) - (y.at(b) - y.at(a)) * (x.at(c) - x.at(a)));
    }
    return area;
}

}  // namespace

// A hole is left out of the mesh whatever its shape: the U-shaped hole's corners have their
// mean (200, 212.5) in the U's gap, and the mesher, told to remove the region round that
// point, removed the ring round the hole and meshed the U itself (36 triangles of area
// 25,000 where the ring is 160,000 - 25,000 = 135,000), saying "made". A hole that encloses
// no area is refused, naming it, and the model shown is kept.
TEST(KorvoProgramTriangle, AHoleIsLeftOutWhereverItsCornersMeanLies)
{
    struct Case {
        const char* name;
        const char* holes;
        double area;          // of the mesh; 0: refused
        const char* said;
    };
    const Case cases[] = {
        {"U", "100 100 300 100 300 300 250 300 250 150 150 150 150 300 100 300\n", 135000.0,
         " Tri elements made."},
        {"square", "150 150 250 150 250 250 150 250\n", 150000.0, " Tri elements made."},
        {"U and square", "100 100 300 100 300 300 250 300 250 150 150 150 150 300 100 300 *\n"
                         "320 320 380 320 380 380 320 380\n",
         131400.0, " Tri elements made."},
        {"on a line", "50 50 100 50 150 50\n", 0.0, "hole 1 (3 corners, the first at 50 50) encloses no area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("triangle_hole");
        std::ofstream(folder / "outline.txt") << "0 0 400 0 400 400 0 400\n";
        std::ofstream(folder / "holes.txt") << c.holes;
        std::ofstream(folder / "steps.txt")
            << "dialog set Boundary Points = " << (folder / "outline.txt").string() << "\n"
            << "dialog set Hole Boundary Points (Optional) = " << (folder / "holes.txt").string() << "\n"
            << "dialog set Maximum Triangle Area = 2000\ndialog ok\ncommand Generate Triangle Mesh\n"
            << (c.area > 0.0 ? "expect nocell 200\n" : std::string("expect cells 200\nexpect message ") + c.said + "\n")
            << "screenshot " << (folder / "mesh.png").string() << "\n";
        fs::copy_file(Example("voronoi-default.txt"), folder / "model.txt");
        const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        if (c.area > 0.0) {
            EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
            EXPECT_NEAR(MeshArea(folder), c.area, 1e-6 * c.area);
        } else {
            EXPECT_FALSE(fs::exists(folder / "temp.poly"));
        }
        if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
            fs::copy_file(folder / "mesh.png", fs::path(keep) / (std::string("triangle-hole-") + c.name + ".png"),
                          fs::copy_options::overwrite_existing);
    }
}
