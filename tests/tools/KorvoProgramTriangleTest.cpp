// "Generate Triangle Mesh" through the workbench as a user runs it: the dialog answered, the
// mesher beside the program, the model drawn; a failing mesher keeps the model and says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
