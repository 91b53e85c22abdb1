#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "images/CImageLoader.h"
#include "tests/images/GreyTiff.h"
#include "tests/images/MembraneImage.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ModelOutlines.h"
#include "tests/tools/ToolRun.h"

// A membrane image taken the whole way a researcher takes it: the digitizing tool's seeds and
// watershed, "Convert Watershed To Cell2D", the run of the model from the window, a run going
// on from its last snapshot with mekon-run, and the tensions inferred by mekon-infer and by
// the image-based inference window. Each step reads what the step before it left.

namespace {

using namespace korvoprogram;

// The tension rows of a result table ("EdgeID,Tension" up to the blank line): interface id to
// tension.
std::map<int, double> Tensions(const fs::path& table) {
    std::istringstream in(ReadAll(table));
    std::map<int, double> tensions;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "EdgeID,Tension") << table;
    while (std::getline(in, line) && !line.empty()) {
        const std::size_t comma = line.find(',');
        tensions[std::stoi(line.substr(0, comma))] = std::stod(line.substr(comma + 1));
    }
    return tensions;
}

fs::path MekonInfer() { return MEKON_INFER_PATH; }

TEST(KorvoProgramImageToTensions, AMembraneImageIsSegmentedConvertedRunAndItsTensionsInferred) {
    const Folder folder("image_to_tensions");
    const fs::path image = folder / "cells.001.tif", labels = folder / "cells.001W.tif";
    greytiff::Write8(image, 300, 300, membranes::MembranePixels(300, 2));
    const fs::path slices = folder / "MekonSlices";
    const fs::path model = slices / "cells.001.txt";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Create Watershed Incr\nedit Cell Diameter 30\nbutton Create Seeds\nbutton Watershed\n"
              << "expect file " << labels.string() << "\nexpect documents 2\n"
              << "answer yes\ndialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\n"
              << "command Convert Watershed To Cell2D\nexpect file " << model.string() << "\n"
              << "dialog set File = " << model.string() << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n"
              << "expect title cells.000002.0000.txt\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(image) + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    // The watershed's label image: the flood's outside is the label of the corner pixel.
    std::unique_ptr<Image> labelImage;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(labelImage, labels.string()), CImageLoader::kLoaded);
    std::map<int, int> pixels;   // label -> its pixel count
    for (int y = 0; y < labelImage->GetHeight(); ++y)
        for (int x = 0; x < labelImage->GetWidth(); ++x) ++pixels[labelImage->Get(x, y)];
    const int outside = labelImage->Get(0, 0);
    ASSERT_GT(pixels.size(), 40u);

    // The converted model: one Cell2D a label, each as large as the label's pixels, its nodes
    // at (column, -row), held in place, starting at the image's series key.
    const auto converted = LoadModelFile(model);
    std::set<int> cells;
    for (const auto& [id, element] : converted->m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        ASSERT_NE(cell, nullptr) << id;
        cells.insert(id);
        ASSERT_TRUE(pixels.count(id)) << "cell " << id << " is no label";
        const double area = OutlineArea(*converted, *cell);
        EXPECT_NEAR(area, pixels[id], 0.15 * pixels[id]) << "cell " << id;
    }
    EXPECT_EQ(cells.size(), pixels.size() - 1);
    EXPECT_EQ(cells.count(outside), 0u);
    for (const auto& [id, node] : converted->m_Nodes) {
        EXPECT_GE(node->m_Current[0], 0.0);
        EXPECT_LE(node->m_Current[0], 299.0);
        EXPECT_LE(node->m_Current[1], 0.0);
        EXPECT_GE(node->m_Current[1], -299.0);
    }
    EXPECT_NE(converted->m_BoundaryConditions.count("Corner1"), 0u);
    EXPECT_DOUBLE_EQ(converted->m_Controls.m_ActiveTime, 1.0);

    // The window's run: ten steps of 0.1 from time 1, a snapshot each, the same cells.
    for (const char* name : {"cells.000001.0000.txt", "cells.000001.5000.txt", "cells.000002.0000.txt"})
        EXPECT_TRUE(fs::exists(slices / name)) << name;
    const fs::path last = slices / "cells.000002.0000.txt";
    EXPECT_EQ(LoadModelFile(last)->m_Elements.size(), cells.size());

    // mekon-run goes on from the window's last snapshot, in a folder of its own, five steps more.
    const fs::path goneOn = folder / "on";
    fs::create_directories(goneOn);
    fs::copy_file(last, goneOn / last.filename());
    const tooltest::Result more =
        tooltest::RunProgram(goneOn, MEKON_RUN_PATH, Quoted(goneOn / last.filename()) + " --steps 5");
    ASSERT_EQ(more.status, 0) << more.err;
    const fs::path end = goneOn / "cells.000002.5000.txt";
    ASSERT_TRUE(fs::exists(end)) << more.err;
    const auto ended = LoadModelFile(end);
    EXPECT_NEAR(ended->m_Controls.m_ActiveTime, 2.5, 1e-9);
    EXPECT_EQ(ended->m_Elements.size(), cells.size());

    // mekon-infer on the snapshot: every tension finite and positive, their mean 1.
    const tooltest::Result inferred = tooltest::RunProgram(goneOn, MekonInfer(), Quoted(end));
    ASSERT_EQ(inferred.status, 0) << inferred.err;
    const std::map<int, double> fromSnapshot = Tensions(goneOn / "cells.000002.5000_Output.csv");
    ASSERT_GT(fromSnapshot.size(), 50u);
    double sum = 0;
    for (const auto& [id, t] : fromSnapshot) {
        EXPECT_TRUE(std::isfinite(t) && t > 0) << "interface " << id << ": " << t;
        sum += t;
    }
    EXPECT_NEAR(sum / static_cast<double>(fromSnapshot.size()), 1.0, 1e-5);

    // The inference window on the label image: its mesh and tensions, and mekon-infer on the
    // mesh it saved, its boundary cells pruned as the window prunes them, gives the same.
    const fs::path seg = folder / "seg";
    fs::create_directories(seg);
    fs::copy_file(labels, seg / labels.filename());
    const fs::path mesh = folder / "Meshes" / "Mesh001" / "cells.001W.txt";
    const fs::path windowTable = folder / "Meshes" / "Mesh001" / "cells.001W_Output.csv";
    std::ofstream(folder / "window.txt") << "command Skeleton\nbutton Create\nexpect file " << mesh.string()
                                         << "\nbutton Solve\nexpect file " << windowTable.string() << "\n";
    const KorvoRun window =
        RunKorvoIn(folder.Path(), Quoted(seg / labels.filename()) + " --script " + Quoted(folder / "window.txt"));
    ASSERT_EQ(window.status, 0) << Said(folder.Path());
    const std::map<int, double> fromWindow = Tensions(windowTable);
    ASSERT_GT(fromWindow.size(), 50u);
    const fs::path again = folder / "again";
    fs::create_directories(again);
    fs::copy_file(mesh, again / "mesh.txt");
    const tooltest::Result reinferred =
        tooltest::RunProgram(again, MekonInfer(), Quoted(again / "mesh.txt") + " --prune-boundary-cells");
    ASSERT_EQ(reinferred.status, 0) << reinferred.err;
    const std::map<int, double> fromMesh = Tensions(again / "mesh_Output.csv");
    ASSERT_EQ(fromMesh.size(), fromWindow.size());
    for (const auto& [id, t] : fromWindow) {
        ASSERT_TRUE(fromMesh.count(id)) << "interface " << id;
        EXPECT_NEAR(fromMesh.at(id), t, 1e-5) << "interface " << id;
    }
}

}  // namespace
