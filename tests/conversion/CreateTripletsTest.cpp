#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "conversion/CSliceTo3DModel.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "tests/conversion/SliceModels.h"

namespace fs = std::filesystem;

namespace {

struct Series {
    fs::path folder;
    std::vector<std::unique_ptr<CImageEntry>> owned;
    std::vector<CImageEntry*> entries;

    // A dot in a folder name is no file-name extension: the results go into this folder.
    explicit Series(const std::string& name)
        : folder(fs::temp_directory_path() / ("korvo_triplets_" + name + "_" + std::to_string(::getpid())) / "run.1")
    {
        fs::remove_all(folder.parent_path());
        fs::create_directories(folder);
    }
    ~Series() { fs::remove_all(folder.parent_path()); }
    CImageEntry& Add(std::unique_ptr<CMekonData> model)
    {
        auto entry = std::make_unique<CImageEntry>();
        const int k = static_cast<int>(owned.size());
        entry->m_strPath = (folder / ("slice.00" + std::to_string(k) + ".tif")).string();
        entry->m_strObjectDataPath = (folder / ("slice.00" + std::to_string(k) + ".O")).string();
        entry->m_pModel = std::move(model);
        entries.push_back(entry.get());
        owned.push_back(std::move(entry));
        return *entries.back();
    }
};

TEST(CreateTriplets, MiddleThirdOfTheRecords) {
    const struct {
        int n, a, b;
    } cases[] = {{1, 0, 1}, {2, 1, 2}, {3, 1, 2}, {5, 2, 3}, {6, 2, 4}, {9, 3, 6}};
    for (const auto& c : cases) {
        int a = -1, b = -1;
        CSliceTo3DModel::MiddleThird(c.n, a, b);
        EXPECT_EQ(a, c.a) << c.n;
        EXPECT_EQ(b, c.b) << c.n;
    }
}

TEST(CreateTriplets, CellTripleKeyKeepsItsForm) {
    EXPECT_EQ(CSliceTo3DModel::CellTripleKey({7, 3, 5}), 300050007);
    EXPECT_EQ(CSliceTo3DModel::CellTripleKey({4, 2}), 20004);
    EXPECT_EQ(CSliceTo3DModel::CellTripleKey({9}), 9);
}

// Junctions of a brick wall of cells found in slices 2, 3 and 4 (slices 0 and 1 carry no
// model): each becomes a triplet 10k (arms 10k+1 .. 10k+3) in each of the three slices, a
// junction line at z = slice x 31 whatever the spacing, its directions summed from the middle
// slice only, and the inference writes finite values.
TEST(CreateTriplets, JunctionsInSlicesTwoToFourBecomeTripletsAndLines) {
    Series series("stack");
    series.Add(nullptr);
    series.Add(nullptr);
    for (int s = 2; s < 5; ++s)
        series.Add(slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100), [s](int line, int k, Vector2 p) {
            if (line == 1 && k > 0 && k < 6) p.x += 2.0 * s;   // the junctions wander a little
            return p;
        }));
    CSliceTo3DModel converter;
    ASSERT_EQ(converter.CreateTriplets(series.entries, 5, 7.0), 1) << converter.LastMessage();
    ASSERT_FALSE(converter.JunctionLines().empty());

    for (int s : {0, 1}) {
        EXPECT_TRUE(series.entries[static_cast<std::size_t>(s)]->m_ObjectData.m_triplets.empty());
        EXPECT_FALSE(fs::exists(series.entries[static_cast<std::size_t>(s)]->m_strObjectDataPath));
    }
    const std::size_t lines = converter.JunctionLines().size();
    for (int s = 2; s < 5; ++s) {
        const objectdata& d = series.entries[static_cast<std::size_t>(s)]->m_ObjectData;
        EXPECT_TRUE(fs::exists(series.entries[static_cast<std::size_t>(s)]->m_strObjectDataPath));
        ASSERT_GE(d.m_triplets.size(), lines) << "slice " << s;
        for (const ZTri& t : d.m_triplets) {
            EXPECT_EQ(t.centre % 10, 0);
            EXPECT_EQ(t.arm1, t.centre + 1);
            EXPECT_EQ(t.arm2, t.centre + 2);
            EXPECT_EQ(t.arm3, t.centre + 3);
            for (int id = t.centre; id <= t.centre + 3; ++id) EXPECT_TRUE(d.PointExists(id)) << id;
        }
    }
    for (const auto& [key, line] : converter.JunctionLines()) {
        ASSERT_EQ(line.size(), 3u);
        for (const auto& [slice, z] : line) EXPECT_DOUBLE_EQ(z.vectors[0].z, slice * 31.0);
        const JunctionRecord& junction = converter.Junctions().at(key);
        for (int k = 0; k < 3; ++k) {
            const Vector3 middle = line.at(3).vectors[static_cast<std::size_t>(5 + k)];
            EXPECT_DOUBLE_EQ(junction.directions[static_cast<std::size_t>(k)].x, middle.x);
            EXPECT_DOUBLE_EQ(junction.directions[static_cast<std::size_t>(k)].y, middle.y);
            EXPECT_DOUBLE_EQ(junction.directions[static_cast<std::size_t>(k)].z, middle.z);
        }
    }
    for (const auto& [key, edge] : converter.Interfaces()) {
        EXPECT_EQ(edge.node2, -1);
        EXPECT_EQ(edge.uniqueId, -1);
    }
    std::ifstream csv(series.folder / "Equilibra_OutputNew.csv");
    ASSERT_TRUE(csv.good());
    std::stringstream text;
    text << csv.rdbuf();
    for (const char* bad : {"nan", "inf", "NaN", "Inf"}) EXPECT_EQ(text.str().find(bad), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError"), std::string::npos);
}

// The work is told as it goes, the fraction never falling: the slices, the triplets written, and
// the inference ("Solving the tensions"), which takes the last 70 % of the bar and ends it.
TEST(CreateTriplets, ProgressGivesTheSolveItsShareAndEndsAtTheWhole) {
    Series series("progress");
    for (int s = 0; s < 3; ++s)
        series.Add(slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100), [s](int line, int k, Vector2 p) {
            if (line == 1 && k > 0 && k < 6) p.x += 2.0 * s;
            return p;
        }));
    std::vector<std::pair<double, std::string>> told;
    CSliceTo3DModel converter;
    ASSERT_EQ(converter.CreateTriplets(series.entries, 3, 7.0, [&](double f, const std::string& stage) {
        told.emplace_back(f, stage);
    }), 1) << converter.LastMessage();
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told.front().second, "Following the junctions through the slices");
    EXPECT_DOUBLE_EQ(told.front().first, 0.0);
    for (std::size_t k = 1; k < told.size(); ++k) EXPECT_GE(told[k].first, told[k - 1].first) << k;
    EXPECT_DOUBLE_EQ(told.back().first, 1.0);
    EXPECT_EQ(told.back().second, "Solving the tensions");
    // Everything before the solve lies below 30 %; the solve starts there.
    std::size_t solve = 0;
    while (solve < told.size() && told[solve].second != "Solving the tensions") ++solve;
    ASSERT_LT(solve, told.size());
    EXPECT_DOUBLE_EQ(told[solve].first, 0.3);
    for (std::size_t k = 0; k < solve; ++k) EXPECT_LT(told[k].first, 0.3) << told[k].second;
}

// The arms of a triplet lie the scale factor along their edges; a scale whose arms a
// digitisation cannot hold (written as "inf", the file could not be read again) is refused
// before any digitisation is written; a large one that still fits is taken.
TEST(CreateTriplets, AScaleWhoseArmsNoDigitisationCanHoldIsRefusedBeforeAnythingIsWritten) {
    const struct {
        double scale;
        bool refused;
    } cases[] = {{1e308, true}, {-1e308, true}, {1e39, true}, {std::nan(""), true}, {1e30, false}, {7.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Series series("scale");
        for (int s = 0; s < 3; ++s) series.Add(slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100)));
        CSliceTo3DModel converter;
        const int made = converter.CreateTriplets(series.entries, 3, c.scale);
        bool anyWritten = false;
        for (CImageEntry* e : series.entries) anyWritten = anyWritten || fs::exists(e->m_strObjectDataPath);
        if (c.refused) {
            EXPECT_EQ(made, 0);
            EXPECT_NE(converter.LastMessage().find("at no place a digitisation can hold"), std::string::npos)
                << converter.LastMessage();
            EXPECT_FALSE(anyWritten);
        } else {
            EXPECT_TRUE(anyWritten) << converter.LastMessage();
            for (CImageEntry* e : series.entries) {
                objectdata back;
                EXPECT_EQ(back.ReadObjectData(e->m_strObjectDataPath), 1) << e->m_strObjectDataPath;
            }
        }
    }
}

// A cell wrapped round another meets it and the outside at two nodes of one slice: that triple
// is followed nowhere, so nothing is made and the user is told.
TEST(CreateTriplets, TripleMetTwiceInASliceIsNotFollowed) {
    Series series("twice");
    const std::map<int, Vector2> nodes = {{1, {10, 10}}, {2, {40, 10}}, {3, {40, 40}}, {4, {30, 40}},
                                          {5, {30, 20}}, {6, {20, 20}}, {7, {20, 40}}, {8, {10, 40}}};
    const std::map<int, std::vector<int>> cells = {{1, {1, 2, 3, 4, 5, 6, 7, 8}}, {2, {6, 5, 4, 7}}};
    series.Add(slicemodels::PolygonModel(nodes, cells));
    series.Add(slicemodels::PolygonModel(nodes, cells));
    CSliceTo3DModel converter;
    EXPECT_EQ(converter.CreateTriplets(series.entries, 2, 5.0), 0);
    EXPECT_NE(converter.LastMessage().find("no junction"), std::string::npos) << converter.LastMessage();
    for (CImageEntry* e : series.entries) EXPECT_TRUE(e->m_ObjectData.m_triplets.empty());
    EXPECT_FALSE(fs::exists(series.folder / "Equilibra_OutputNew.csv"));
}

}  // namespace

namespace {

// Junctions whose cell ids are too large for the inference's interface keys are not followed;
// each slice tells them in one line, with their count and first node ids (a large stack has
// thousands); the others are still followed.
TEST(CreateTriplets, JunctionsOfCellIdsTooLargeForPairKeysAreToldOnceASlice) {
    Series series("large_ids");
    // Cells 1 and 2 side by side over a row of eight square cells 5000 to 5007: the junction
    // of cells 1, 2 and the outside (node 2) is followed; the sixteen junctions with a cell of
    // a large id (nodes 10 to 18 and 21 to 27; node 14, where four cells meet, by its first
    // three edges) are not.
    std::map<int, Vector2> nodes = {{1, {10, 10}}, {2, {50, 10}}, {3, {90, 10}}};
    std::map<int, std::vector<int>> cells;
    for (int k = 0; k <= 8; ++k) {
        nodes[10 + k] = Vector2(10 + 10 * k, 30);
        nodes[20 + k] = Vector2(10 + 10 * k, 50);
    }
    for (int k = 0; k < 8; ++k) cells[5000 + k] = {10 + k, 20 + k, 21 + k, 11 + k};
    cells[1] = {10, 1, 2, 14, 13, 12, 11};
    cells[2] = {14, 2, 3, 18, 17, 16, 15};
    series.Add(slicemodels::PolygonModel(nodes, cells));
    series.Add(slicemodels::PolygonModel(nodes, cells));
    CSliceTo3DModel converter;
    converter.CreateTriplets(series.entries, 2, 5.0);
    for (int slice : {0, 1}) {
        int lines = 0;
        std::string line;
        for (const std::string& w : converter.Warnings())
            if (w.find(korvo::Format("slice %d:", slice)) != std::string::npos && w.find("not followed") != std::string::npos) {
                ++lines;
                line = w;
            }
        EXPECT_EQ(lines, 1) << slice;
        EXPECT_NE(line.find("16 junctions are not followed"), std::string::npos) << line;
        EXPECT_NE(line.find("cell id is 1000 or more"), std::string::npos) << line;
        EXPECT_NE(line.find("nodes 10, 11, 12, 13, 14 and 11 more"), std::string::npos) << line;
    }
    for (CImageEntry* e : series.entries) EXPECT_EQ(e->m_ObjectData.m_triplets.size(), 1u) << "the junction at node 2";
}

}  // namespace
