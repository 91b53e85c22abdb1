/*
 * Checks the text format of layer files: layer maps are written through CFileIO into a temporary
 * folder, compared byte for byte, and read back into a fresh map. Hand-written files then probe
 * how reading copes with duplicate ids and with text it does not understand. A return value of 1
 * from reading says nothing about the content, so those cases look at LastError() as well. A
 * failed write is seen through the application prompts, which the last test replaces for a while.
 */
#include "digitizing/CFileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/Prompts.h"

namespace {

// Binary mode keeps "\r\n" as two characters on Windows too, so the line ends can be compared. A
// file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of the statement, so the text is on disk before a
// test reads the file. Existing content is replaced, which lets one file name serve a whole table
// of cases.
void Spit(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// points and ids run in parallel, one id for each point, so pass lists of equal length. Style and
// flags keep the defaults of CLayerData, which the written text of layer 2 depends on.
std::unique_ptr<CLayerData> Layer(std::vector<Vector2> points, std::vector<int> ids) {
    auto layer = std::make_unique<CLayerData>();
    layer->m_points = std::move(points);
    layer->m_pointIds = std::move(ids);
    return layer;
}

}  // namespace

TEST(LayerFile, AnImageWithoutLayersIsOneLineThatReadsBackEmpty) {
    TempDir dir;
    const auto path = dir.Path() / "ObjectData" / "cells.t1.lay";   // the folder is created
    ASSERT_EQ(CFileIO().WriteLayerData(path.string(), LayerMap(), "cells.t1.tif"), 1);
    EXPECT_EQ(Slurp(path), "BEGIN_FILE\tcells.t1.tif\r\n");
    LayerMap read;
    EXPECT_EQ(CFileIO().ReadLayerData(path.string(), read), 1);
    EXPECT_TRUE(read.empty());
    // A missing file is the case that returns 0; a file that exists but holds no layers returns 1.
    EXPECT_EQ(CFileIO().ReadLayerData((dir.Path() / "absent.lay").string(), read), 0);
}

TEST(LayerFile, LayersRoundTripWithTheirStyleIdsLinesAndCircles) {
    TempDir dir;
    LayerMap layers;
    auto closed = Layer({{123.4567, 2}, {3, 4.5}, {1e-7, 7}}, {-1, 12, -1});
    closed->m_closed = true;
    closed->m_colour = 0xFF8000;   // red 0, green 128, blue 255
    closed->m_lineWidth = 3;
    closed->m_vertexSize = 4;
    closed->m_active = true;
    closed->m_selected = 1;
    closed->m_lines = {{1, 2, 3, 4}, {5.5, 6, 7, 8}};
    closed->m_circles = {{10, 20, 5.25}};
    layers[7] = std::move(closed);
    layers[2] = Layer({{0, 0}, {10, 0}}, {-1, -1});
    const auto path = dir.Path() / "a.lay";
    ASSERT_EQ(CFileIO().WriteLayerData(path.string(), layers, "a.tif"), 1);
    // Layers come out in id order, 2 before 7, although 7 was added first. Coordinates carry six
    // significant digits, so 123.4567 becomes 123.457. The last number of a layer head is the
    // closed flag.
    EXPECT_EQ(Slurp(path),
              "BEGIN_FILE\ta.tif\r\n"
              "BEGIN_LAYER\t2\t(255,0,0)\t2\t6\t0\r\n-1\t0\t0\r\n-1\t10\t0\r\n"
              "BEGIN_LAYER\t7\t(0,128,255)\t3\t4\t1\r\n-1\t123.457\t2\r\n12\t3\t4.5\r\n-1\t1e-07\t7\r\n"
              "\tBEGIN_LINE\t0\t1\t2\t3\t4\r\n\tBEGIN_LINE\t1\t5.5\t6\t7\t8\r\n"
              "\tBEGIN_CIRCLE\t0\t10\t20\t5.25\r\n");

    LayerMap read;
    ASSERT_EQ(CFileIO().ReadLayerData(path.string(), read), 1);
    ASSERT_EQ(read.size(), 2u);
    const CLayerData& back = *read.at(7);
    EXPECT_TRUE(back.m_closed);
    // The active flag and the selected point were set before writing but have no field in the
    // file, so they come back as false and -1.
    EXPECT_FALSE(back.m_active);
    EXPECT_EQ(back.m_selected, -1);
    EXPECT_EQ(back.m_colour, 0xFF8000u);
    EXPECT_EQ(back.m_lineWidth, 3);
    EXPECT_EQ(back.m_vertexSize, 4);
    EXPECT_EQ(back.m_pointIds, (std::vector<int>{-1, 12, -1}));
    EXPECT_NEAR(back.m_points[0].X(), 123.457, 1e-4);
    ASSERT_EQ(back.m_lines.size(), 2u);
    EXPECT_EQ(back.m_lines[1].x, 5.5);
    ASSERT_EQ(back.m_circles.size(), 1u);
    EXPECT_EQ(back.m_circles[0].r, 5.25);
    EXPECT_EQ(read.at(2)->m_pointIds, (std::vector<int>{-1, -1}));
}

TEST(LayerFile, ReadingKeepsTheFirstOfOneIdAndEndsAtWhatItCannotRead) {
    TempDir dir;
    struct Case {
        const char* text;
        std::vector<int> ids;   // layers read
        const char* complaint;  // what LastError() starts with after the file's name, or nullptr
    };
    const Case cases[] = {
        // Two heads with one id: the first stays.
        {"BEGIN_FILE\tx.tif\nBEGIN_LAYER\t1\t(1,2,3)\t2\t6\t0\n-1\t1\t1\nBEGIN_LAYER\t1\t(9,9,9)\t2\t6\t0\n", {1}, nullptr},
        // A name with blanks is passed over whole.
        {"junk BEGIN_FILE\tmy cells.tif\nBEGIN_LAYER\t4\t(1,2,3)\t2\t6\t1\n", {4}, nullptr},
        // No head: not a layer file at all (empty, or of another kind); nothing is read, and
        // the complaint names the file.
        {"nothing here\n", {}, ": not a layer file"},
        {"", {}, ": not a layer file"},
        // An unexpected word or a value that is not a number ends reading, keeping what came before.
        {"BEGIN_FILE\tx\nBEGIN_LAYER\t1\t(1,2,3)\t2\t6\t0\nBEGIN_LAYER\t2\t(1,2,3)\t2\t6\t0\nhello 1 2\n", {1, 2}, ", line"},
        {"BEGIN_FILE\tx\nBEGIN_LAYER\t1\t(1,2,3)\t2\t6\t0\n3\tabc\t4\n", {1}, ", line"},
        {"BEGIN_FILE\tx\nBEGIN_LAYER\t1\t(1,2,3)\t2\t6\t0\nSTRAY\n", {1}, ", line"},
        {"BEGIN_FILE\tx\nBEGIN_LAYER\tone\n", {}, ", line"},
    };
    for (const Case& c : cases) {
        const auto path = dir.Path() / "case.lay";
        Spit(path, c.text);
        LayerMap read;
        CFileIO io;
        // Reading returns 1 for all of these texts, even the empty one; a caller learns of trouble
        // through LastError().
        EXPECT_EQ(io.ReadLayerData(path.string(), read), 1) << c.text;
        std::vector<int> ids;
        for (const auto& [id, layer] : read) ids.push_back(id);
        EXPECT_EQ(ids, c.ids) << c.text;
        EXPECT_EQ(!io.LastError().empty(), c.complaint != nullptr) << c.text;
        if (c.complaint) {
            EXPECT_NE(io.LastError().find(std::string("case.lay") + c.complaint), std::string::npos) << io.LastError();
        }
    }
    LayerMap read;
    Spit(dir.Path() / "dup.lay", cases[0].text);
    CFileIO().ReadLayerData((dir.Path() / "dup.lay").string(), read);
    // The first head's (1,2,3) is packed with red in the lowest byte, giving 0x030201. The second
    // head would have given 0x090909.
    EXPECT_EQ(read.at(1)->m_colour, 0x030201u);
}

TEST(LayerFile, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    TempDir dir;
    korvo::ScriptedPrompts prompts;
    korvo::SetAppPrompts(&prompts);
    // Two folder levels are missing here, against one in the first test, where the folder is made.
    const auto path = dir.Path() / "no" / "such" / "x.lay";
    EXPECT_EQ(CFileIO().WriteLayerData(path.string(), LayerMap(), "x"), 0);
    // The prompts object is local to this test, so the global pointer to it must be reset before
    // the test ends, and before an ASSERT can leave early.
    korvo::SetAppPrompts(nullptr);
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_EQ(prompts.Messages().back(), "Cannot open output file: " + path.string());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no" / "such"));
}
