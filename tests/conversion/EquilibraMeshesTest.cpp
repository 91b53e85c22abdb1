/*
 * Draws small synthetic images of four square cells, has CreateEquilibraMeshes turn them into
 * model files, and loads the results back with CMekonData to check them. Each test makes a Folder
 * first, since WriteImage saves into the F directory that its constructor creates. The flag passed
 * to the conversion has to match the kind of image drawn: false for labels, true for outlines. The
 * last test feeds in unusable input and checks the result code, the message and that no model file
 * appears.
 */
#include "conversion/EquilibraMeshes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "images/Image.h"

namespace {

namespace fs = std::filesystem;

// The path depends only on the process id, so all tests of one run use the same directory, one
// after another. Two Folder objects alive together would delete each other's files.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("korvo_meshes_" + std::to_string(::getpid()));
    // Clearing first removes what an aborted run with the same process id may have left.
    Folder() { fs::remove_all(path), fs::create_directories(path / "F"); }
    ~Folder() { fs::remove_all(path); }
};

// 60 x 60: the outside (label 1) around four square cells of 20 x 20 (labels 2 to 5), or with
// `outline` the same cells drawn as one-pixel lines (255) on zero.
void WriteImage(const fs::path& file, bool outline) {
    std::unique_ptr<Image> image;
    // A failed ASSERT leaves only this helper, not the calling test, and needs a void return type.
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 60, 60, outline ? 0 : 1), 0);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x) {
            if (outline) {
                if (x == 10 || x == 30 || x == 49 || y == 10 || y == 30 || y == 49) image->Set(x, y, 255);
            } else {
                // The two comparisons count as 0 or 1: (12, 12) gets 2, (35, 12) gets 3, (12, 35)
                // gets 4 and (35, 35) gets 5.
                image->Set(x, y, static_cast<std::uint16_t>(2 + (x >= 30) + 2 * (y >= 30)));
            }
        }
    ASSERT_EQ(CImageLoader().SaveImage(image.get(), file.string(), 75, false), CImageLoader::kSaved);
}

// The file without its timing line, which differs from one write to the next.
std::string Read(const fs::path& file) {
    // A file that cannot be opened reads as an empty string, so callers check existence
    // separately.
    std::ifstream in(file);
    std::string text;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CPU_Time_S", 0) != 0) text += line + "\n";
    return text;
}

TEST(EquilibraMeshes, ALabelImageGivesTheMembraneChannelsModelInMeshesAndBesideIt) {
    Folder folder;
    const fs::path image = folder.path / "F" / "Emb_Z004_C6.000010.tif";
    WriteImage(image, false);
    std::string error;
    ASSERT_EQ(CreateEquilibraMeshes(image.string(), 4, false, &error), kMeshesWritten) << error;
    const fs::path inMeshes = folder.path / "F" / "Meshes" / "Emb_Z004_C2.000010.txt";
    const fs::path beside = folder.path / "F" / "Emb_Z004_C2.000010.txt";
    ASSERT_TRUE(fs::exists(inMeshes));
    ASSERT_TRUE(fs::exists(beside));
    EXPECT_FALSE(fs::exists(folder.path / "F" / "Emb_Z004_C6.000010.txt"));

    CMekonData model(beside.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_Elements.size(), 4u);
    // Shape points became nodes: no edge keeps any, and the pieces are no longer than the
    // segment length, the median region's radius (400 pixels: 11.28) over 3, give or take
    // the pixel steps of the traced boundary.
    const double segment = std::sqrt(400 / 3.14159265359) / 3;
    // A 2 x 2 grid of squares has 12 sides, so more edges than that means sides were divided.
    ASSERT_GT(model.m_Edges.size(), 12u);
    for (const auto& [id, e] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(e.get());
        ASSERT_TRUE(edge);
        EXPECT_TRUE(edge->m_ShapeNodes.empty());
        const Node* a = model.FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = model.FindNode(static_cast<int>(edge->m_Node2));
        ASSERT_TRUE(a && b);
        // The limit is 2 * 3.76 + 2, about 9.5 pixels, so an undivided 20-pixel side would fail.
        EXPECT_LE(std::hypot(a->m_Current[0] - b->m_Current[0], a->m_Current[1] - b->m_Current[1]), 2 * segment + 2) << "edge " << id;
    }
}

TEST(EquilibraMeshes, AnOutlineImageIsLabelledFirstAndKeepsItsName) {
    Folder folder;
    const fs::path image = folder.path / "F" / "Emb_Z004_C6.000010.tif";
    WriteImage(image, true);
    std::string error;
    ASSERT_EQ(CreateEquilibraMeshes(image.string(), 3, true, &error), kMeshesWritten) << error;
    const fs::path beside = folder.path / "F" / "Emb_Z004_C6.000010.txt";
    ASSERT_TRUE(fs::exists(beside));
    EXPECT_EQ(Read(beside), Read(folder.path / "F" / "Meshes" / "Emb_Z004_C6.000010.txt"));
    CMekonData model(beside.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_Elements.size(), 4u);
}

TEST(EquilibraMeshes, BadInputIsRefusedAndWritesNothing) {
    Folder folder;
    const fs::path image = folder.path / "F" / "cells_C6.1.tif";
    WriteImage(image, false);
    std::unique_ptr<Image> flat;
    ASSERT_EQ(CImageLoader::CreateImage(flat, kImageMono16, kFormatTiff, 30, 30, 7), 0);
    ASSERT_EQ(CImageLoader().SaveImage(flat.get(), (folder.path / "F" / "flat.tif").string(), 75, false), 0);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // conversion reads it.
    std::ofstream(folder.path / "F" / "broken.tif") << "not an image";
    struct Case {
        std::string file;
        int nodes;
        int result;
    } cases[] = {
        {"cells_C6.1.tif", 1, kMeshesRefused},
        {"cells_C6.1.tif", 0, kMeshesRefused},
        {"flat.tif", 4, kMeshesSingleValue},
        {"broken.tif", 4, kMeshesUnreadable},
        {"missing.tif", 4, kMeshesUnreadable},
        {"", 4, kMeshesUnreadable},   // the folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Declared afresh for each case, so a message from an earlier one cannot satisfy the check
        // below.
        std::string error;
        EXPECT_EQ(CreateEquilibraMeshes((folder.path / "F" / c.file).string(), c.nodes, false, &error), c.result);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(fs::exists(folder.path / "F" / "Meshes"));
    for (const auto& entry : fs::directory_iterator(folder.path / "F")) EXPECT_NE(entry.path().extension(), ".txt");
}

}  // namespace
