#include "conversion/CWatershedToModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "conversion/PrepareForConversion.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Prompts.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<Image> LabelImage(const std::vector<std::vector<int>>& rows, int type = kImageMono16)
{
    std::unique_ptr<Image> image;
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    CImageLoader::CreateImage(image, type, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(rows[r][c]));
    }
    return image;
}

// A w x h image of `outside` with a frame of two pixels, the inside filled by `fill`.
std::vector<std::vector<int>> Framed(int w, int h, int outside, int (*fill)(int c, int r))
{
    std::vector<std::vector<int>> rows(h, std::vector<int>(w, outside));
    for (int r = 2; r < h - 2; ++r) {
        for (int c = 2; c < w - 2; ++c) rows[r][c] = fill(c, r);
    }
    return rows;
}

const CSEdge2DA& Edge(const CMekonData& model, int id) { return dynamic_cast<const CSEdge2DA&>(*model.FindEdge(id)); }
Cell2D& CellOf(CMekonData& model, int id) { return dynamic_cast<Cell2D&>(*model.FindElement(id)); }

std::set<int> Keys(const auto& map)
{
    std::set<int> keys;
    for (const auto& [k, v] : map) keys.insert(k);
    return keys;
}

// The unordered pair of cell ids each edge separates.
std::multiset<std::pair<int, int>> CellPairs(const CMekonData& model)
{
    std::multiset<std::pair<int, int>> pairs;
    for (const auto& [id, e] : model.m_Edges) {
        const auto& edge = dynamic_cast<const CSEdge2DA&>(*e);
        pairs.emplace(std::min(edge.m_Cell1, edge.m_Cell2), std::max(edge.m_Cell1, edge.m_Cell2));
    }
    return pairs;
}

using enginetest::ReadAll;
using enginetest::TempDir;   // a fresh folder of the test's own

//  1 1 1 1 1 1 1 1 1 1 1 1
//  1 1 1 1 1 1 1 1 1 1 1 1
//  1 1 2 2 2 2 3 3 3 3 1 1      rows 2..9: cell 2 in columns 2..5, cell 3 in 6..9
//  ...
//  1 1 1 1 1 1 1 1 1 1 1 1
TEST(CWatershedToModel, FramedCellsSideBySideGiveTwoClosedCells)
{
    auto image = LabelImage(Framed(12, 12, 1, [](int c, int) { return c < 6 ? 2 : 3; }));
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 3.0, 0.0), 1);
    ASSERT_TRUE(model);

    EXPECT_EQ(Keys(model->m_Elements), (std::set<int>{2, 3}));
    // Junction nodes where the two cells meet the outside, top and bottom, numbered from 1.
    EXPECT_EQ(Keys(model->m_Nodes), (std::set<int>{1, 2}));
    EXPECT_EQ(Keys(model->m_Edges), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(CellPairs(*model), (std::multiset<std::pair<int, int>>{
                                     {2, CWatershedToModel::kOutside}, {3, CWatershedToModel::kOutside}, {2, 3}}));
    for (int id : {2, 3}) {
        Cell2D& cell = CellOf(*model, id);
        EXPECT_FALSE(cell.m_Selected) << id;
        EXPECT_EQ(cell.m_Edges.size(), 2u);
        EXPECT_EQ(cell.m_MaterialName, "VI1");
        EXPECT_EQ(cell.m_ControlName, "ECCell1");
    }
    // Model y grows upwards: every node lies at -row.
    for (const auto& [id, node] : model->m_Nodes) EXPECT_LE(node->m_Current[1], 0.0);
    const std::set<double> nodeYs = {model->m_Nodes.at(1)->m_Current[1], model->m_Nodes.at(2)->m_Current[1]};
    EXPECT_EQ(nodeYs, (std::set<double>{-1.0, -9.0}));
    // The shared edge runs down the column where the cells meet.
    for (const auto& [id, e] : model->m_Edges) {
        const auto& edge = dynamic_cast<const CSEdge2DA&>(*e);
        if (edge.m_Cell1 != 2 && edge.m_Cell2 != 2) continue;
        if (edge.m_Cell1 != 3 && edge.m_Cell2 != 3) continue;
        ASSERT_FALSE(edge.m_ShapeNodes.empty());
        for (const Vector2& p : edge.m_ShapeNodes) EXPECT_EQ(p.x, 5.0);
    }
}

// Four regions filling the image: the top-left one is taken as the outside, so it makes no
// cell; that is said. A framed image, whose corner is its frame, says nothing.
TEST(CWatershedToModel, TheCornerRegionOfAnUnframedImageIsNamedAsTheOutside)
{
    std::vector<std::vector<int>> rows(12, std::vector<int>(12));
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) rows[r][c] = 1 + (c >= 6 ? 1 : 0) + (r >= 6 ? 2 : 0);
    auto quadrants = LabelImage(rows);
    korvo::ScriptedPrompts prompts;
    CWatershedToModel conversion;
    conversion.SetPrompts(&prompts);
    std::unique_ptr<CMekonData> model;
    ASSERT_EQ(conversion.ConvertToModel(quadrants.get(), nullptr, model, 3.0, 0.0), 1);
    EXPECT_EQ(Keys(model->m_Elements), (std::set<int>{2, 3, 4}));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("The region of label 1, in the top-left corner"), std::string::npos)
        << prompts.Messages()[0];

    auto framed = LabelImage(Framed(12, 12, 1, [](int c, int) { return c < 6 ? 2 : 3; }));
    korvo::ScriptedPrompts quiet;
    conversion.SetPrompts(&quiet);
    ASSERT_EQ(conversion.ConvertToModel(framed.get(), nullptr, model, 3.0, 0.0), 1);
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST(CWatershedToModel, ModelSettingsAndStartTime)
{
    auto image = LabelImage(Framed(12, 12, 1, [](int c, int) { return c < 6 ? 2 : 3; }));
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 3.0, 12.5), 1);
    EXPECT_EQ(model->m_Dimension, 1);
    EXPECT_EQ(model->m_DofsPerNode, 2);
    EXPECT_EQ(model->m_Version, 2.0);
    EXPECT_FALSE(model->m_InitialConfiguration);
    EXPECT_FALSE(model->m_HistoryRow);
    EXPECT_EQ(model->m_Controls.m_ActiveTime, 12.5);
    EXPECT_EQ(model->m_Controls.m_StepSize, 0.1);
    EXPECT_EQ(model->m_Controls.m_NumberSteps, 10);
    EXPECT_EQ(model->m_Controls.m_OutputEvery, 1);
    EXPECT_TRUE(model->m_Controls.m_BlowUp);
    ASSERT_EQ(model->m_Materials.count("VI1"), 1u);
    auto* control = dynamic_cast<ECCell*>(model->m_ElementControls.at("ECCell1").get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->m_PlaneState, 0);
    EXPECT_TRUE(control->m_VolumeConstraint);
    EXPECT_EQ(control->m_VolumeConstraintValue, -1.0);
    EXPECT_TRUE(control->m_UseQuadStiffness);
    // The border types are those a run gives "Normal" cells on the tissue's boundary.
    EXPECT_EQ(control->m_CellTypeNames, (std::vector<std::string>{"Normal", "Medium", "Border2", "Border"}));
    EXPECT_EQ(control->m_EdgeProperties, std::vector<double>(10, 0.0));
}

//  cell 2 fills the frame, the island cell 3 sits in rows and columns 5..8
TEST(CWatershedToModel, IslandCellHasOneEdgeFromAndToOneNode)
{
    auto image = LabelImage(Framed(14, 14, 1, [](int c, int r) { return c >= 5 && c <= 8 && r >= 5 && r <= 8 ? 3 : 2; }));
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 2.0, 0.0), 1);
    Cell2D& island = CellOf(*model, 3);
    ASSERT_EQ(island.m_Edges.size(), 1u);
    const CSEdge2DA& loop = Edge(*model, island.m_Edges[0]);
    EXPECT_EQ(loop.m_Node1, loop.m_Node2);
    EXPECT_FALSE(island.m_Selected);
    // Its shape points go round the island, in the band of blocks along its border.
    ASSERT_GE(loop.m_ShapeNodes.size(), 3u);
    for (const Vector2& p : loop.m_ShapeNodes) {
        const double x = p.x, y = -p.y;
        EXPECT_TRUE(x >= 4 && x <= 8 && y >= 4 && y <= 8 && (std::fabs(x - 6) >= 1 || std::fabs(y - 6) >= 1))
            << x << "," << y;
    }
    // The cell around it has two loops (its outline and its hole): they never close one cycle.
    EXPECT_TRUE(CellOf(*model, 2).m_Selected);
    EXPECT_EQ(model->m_Nodes.size(), 2u);
}

TEST(CWatershedToModel, ConvertingAgainKeepsTheFileNameAndReplacesTheModel)
{
    auto image = LabelImage(Framed(12, 12, 1, [](int c, int) { return c < 6 ? 2 : 3; }));
    auto old = std::make_unique<CMekonData>("/data/embryo_t01.txt");
    old->AddNodeXYZ(77, 1.0, 2.0, 0.0);
    std::unique_ptr<CMekonData> slot = std::move(old);
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, slot, 3.0, 0.0), 1);
    EXPECT_EQ(slot->m_FileName, "/data/embryo_t01.txt");
    EXPECT_EQ(slot->FindNode(77), nullptr);
    EXPECT_EQ(Keys(slot->m_Elements), (std::set<int>{2, 3}));
}

TEST(CWatershedToModel, DigitisationLosesPointsPolygonsAndEdgesOnly)
{
    auto image = LabelImage(Framed(12, 12, 1, [](int c, int) { return c < 6 ? 2 : 3; }));
    objectdata digitisation;
    digitisation.m_points[1] = ZPoint();
    digitisation.m_edges[1] = ZEdge();
    digitisation.m_polygons.emplace_back();
    digitisation.m_triplets.emplace_back();
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(image.get(), &digitisation, model, 3.0, 0.0), 1);
    EXPECT_TRUE(digitisation.m_points.empty());
    EXPECT_TRUE(digitisation.m_edges.empty());
    EXPECT_TRUE(digitisation.m_polygons.empty());
    EXPECT_EQ(digitisation.m_triplets.size(), 1u);
}

TEST(CWatershedToModel, RefusalsLeaveSlotImageAndDigitisationAlone)
{
    struct Case {
        const char* what;
        std::vector<std::vector<int>> rows;
        int type;
        double length;
        const char* message;
    };
    const std::vector<std::vector<int>> two = {{1, 1, 1, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}, {1, 1, 1, 1}};
    const Case cases[] = {
        {"colour image", two, kImageRGB8, 3.0, kMonochromeOnlyMessage},
        {"single label", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, kImageMono16, 3.0, kSingleLabelMessage},
        {"segment length 0", two, kImageMono16, 0.0, kSegmentLengthMessage},
        {"negative segment length", two, kImageMono8, -1.0, kSegmentLengthMessage},
        // The only other label is an isolated pixel, which the clean-up removes.
        {"isolated pixel only", {{4, 4, 4}, {4, 9, 4}, {4, 4, 4}}, kImageMono16, 3.0, kSingleLabelMessage},
    };
    for (const Case& c : cases) {
        auto image = LabelImage(c.rows, c.type);
        objectdata digitisation;
        digitisation.m_points[1] = ZPoint();
        auto slot = std::make_unique<CMekonData>("kept.txt");
        CMekonData* kept = slot.get();
        korvo::ScriptedPrompts prompts;
        CWatershedToModel conversion;
        conversion.SetPrompts(&prompts);
        EXPECT_EQ(conversion.ConvertToModel(image.get(), &digitisation, slot, c.length, 0.0), -1) << c.what;
        EXPECT_EQ(slot.get(), kept) << c.what;
        EXPECT_EQ(digitisation.m_points.size(), 1u) << c.what;
        EXPECT_EQ(prompts.Messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(conversion.LastMessage(), c.message) << c.what;
    }
}

// Boundaries with a single end are left out. Cell 2 fills a framed 16 x 16 image; the
// island 3 (rows and columns 5..8) touches cell 4 only at its corner, the junction block (8, 8).
//  - cell 4 an island too (rows and columns 9..11): every boundary of 3 and 4 has that one
//    junction, so both cells lose all their edges and are deleted; cell 2 keeps its outline.
//  - cell 4 reaching the frame (rows and columns 9..13): its boundaries with 2 and the outside
//    are converted, the corner contact is not, so 3 is deleted and 4 stays open and selected.
TEST(CWatershedToModel, BoundariesWithOneEndAreLeftOut)
{
    struct Case {
        const char* what;
        int last;   // last row and column of cell 4
        std::set<int> cells;
        std::set<int> selected;
    };
    const Case cases[] = {
        {"corner contact of two islands", 11, {2}, {}},
        {"corner contact with a cell at the frame", 13, {2, 4}, {2, 4}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<int>> rows(16, std::vector<int>(16, 1));
        for (int r = 2; r < 14; ++r) {
            for (int col = 2; col < 14; ++col) {
                const bool island = r >= 5 && r <= 8 && col >= 5 && col <= 8;
                const bool four = r >= 9 && r <= c.last && col >= 9 && col <= c.last;
                rows[r][col] = island ? 3 : (four ? 4 : 2);
            }
        }
        auto image = LabelImage(rows);
        std::unique_ptr<CMekonData> model;
        CWatershedToModel conversion;
        ASSERT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 2.0, 0.0), 1) << c.what;
        EXPECT_EQ(Keys(model->m_Elements), c.cells) << c.what;
        std::set<int> selected;
        for (const auto& [id, element] : model->m_Elements) {
            if (element->m_Selected) selected.insert(id);
        }
        EXPECT_EQ(selected, c.selected) << c.what;
    }
}

// A label image of square cells whose corners are all four-cell junctions, prepared (frame,
// relabelling, junctions made triple) and converted: every cell closes, no node joins four
// edges, and the saved model reads back and saves to the same bytes.
TEST(CWatershedToModel, PreparedGridOfSquareCellsConvertsAndRoundTrips)
{
    TempDir dir;
    const int cells = 4, side = 12, w = cells * side, h = cells * side;
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(1000 + (r / side) * cells + c / side));
    }
    const fs::path tiff = dir / "grid.tif";
    CImageLoader loader;
    ASSERT_EQ(loader.SaveImage(image.get(), tiff.string(), 100, true), CImageLoader::kSaved);
    std::unique_ptr<Image> loaded;
    ASSERT_EQ(loader.LoadImage(loaded, tiff.string()), CImageLoader::kLoaded);
    ASSERT_EQ(loaded->GetType(), kImageMono16);

    const PrepareForConversionResult prepared = RunPrepareForConversion(loaded, tiff.string(), std::nullopt);
    ASSERT_EQ(prepared.m_nStatus, 1);
    EXPECT_TRUE(prepared.m_bBorderAdded);
    EXPECT_GT(prepared.m_nQuadJunctions, 0);

    std::unique_ptr<CMekonData> model = std::make_unique<CMekonData>((dir / "grid.txt").string());
    CWatershedToModel conversion;
    ASSERT_EQ(conversion.ConvertToModel(loaded.get(), nullptr, model, 4.0, 0.0), 1);

    EXPECT_EQ(static_cast<int>(model->m_Elements.size()), cells * cells);
    for (auto& [id, element] : model->m_Elements) {
        auto& cell = dynamic_cast<Cell2D&>(*element);
        EXPECT_FALSE(cell.m_Selected) << "cell " << id;
        EXPECT_GE(cell.m_Edges.size(), 3u) << "cell " << id;
        EXPECT_GT(cell.CalculateArea(), 0.0) << "cell " << id;
        // A grey label image colours each cell with its label.
        EXPECT_EQ(cell.m_Color[0], id);
        EXPECT_EQ(cell.m_Color[1], id);
    }
    std::map<int, int> edgesAtNode;
    for (const auto& [id, e] : model->m_Edges) {
        ++edgesAtNode[static_cast<int>(e->m_Node1)];
        ++edgesAtNode[static_cast<int>(e->m_Node2)];
    }
    for (const auto& [node, count] : edgesAtNode) EXPECT_LE(count, 3) << "node " << node;

    const fs::path first = dir / "grid.txt", second = dir / "again.txt";
    ASSERT_EQ(model->SaveModel(first.string()), 3);
    CMekonData reread(first.string());
    ASSERT_EQ(reread.LoadModel(false), 3) << reread.LastError();
    EXPECT_EQ(reread.m_Elements.size(), model->m_Elements.size());
    EXPECT_EQ(reread.m_Edges.size(), model->m_Edges.size());
    EXPECT_EQ(reread.m_Nodes.size(), model->m_Nodes.size());
    ASSERT_EQ(reread.SaveModel(second.string()), 3);
    EXPECT_EQ(enginetest::SavedRecords(ReadAll(first)), enginetest::SavedRecords(ReadAll(second)));
}

}  // namespace

// A segment length whose model would not fit in the memory limit is refused before any
// polyline is made, naming the field and the smallest length that fits; that length, and the
// lengths above it, pass. The refusal leaves the slot and the digitisation alone.
TEST(CWatershedToModel, ALengthWhoseModelWouldNotFitIsRefusedNamingOneThatFits)
{
    const auto quarters = [](int c, int r) { return 2 + (c >= 20) + 2 * (r >= 20); };
    constexpr double kLimit = 2e6;   // bytes
    auto convert = [&](double length, korvo::ScriptedPrompts& prompts, objectdata* digitisation,
                       std::unique_ptr<CMekonData>& slot) {
        auto image = LabelImage(Framed(40, 40, 1, quarters));
        CWatershedToModel conversion;
        conversion.SetPrompts(&prompts);
        conversion.SetMemoryLimit(kLimit);
        return conversion.ConvertToModel(image.get(), digitisation, slot, length, 0.0);
    };
    objectdata digitisation;
    digitisation.m_points[1] = ZPoint();
    auto slot = std::make_unique<CMekonData>("kept.txt");
    CMekonData* kept = slot.get();
    korvo::ScriptedPrompts prompts;
    EXPECT_EQ(convert(0.001, prompts, &digitisation, slot), -1);
    EXPECT_EQ(slot.get(), kept);
    EXPECT_EQ(digitisation.m_points.size(), 1u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const std::string said = prompts.Messages()[0];
    EXPECT_EQ(said.rfind("Maximum Segment Length 0.001 would make a model that needs about ", 0), 0u) << said;
    EXPECT_NE(said.find(" of memory, more than the 2.0 MB free."), std::string::npos) << said;
    const std::string fits = " A Maximum Segment Length of ";
    const std::size_t at = said.find(fits);
    ASSERT_NE(at, std::string::npos) << said;
    const double length = std::stod(said.substr(at + fits.size()));
    EXPECT_GT(length, 0.001);
    // The length said fits, and so does a longer one; a third of it does not.
    for (const double tried : {length, 2.0 * length, length / 3.0}) {
        korvo::ScriptedPrompts quiet;
        std::unique_ptr<CMekonData> made;
        EXPECT_EQ(convert(tried, quiet, nullptr, made), tried < length ? -1 : 1) << tried;
    }
}

// A boundary is held whole: a length that would cut one into more than ten million
// segments is refused, naming the field and the length taken (it was refused as "must be
// greater than 0", which it was).
TEST(CWatershedToModel, ALengthThatCutsABoundaryTooFineIsRefusedAsSuch)
{
    auto image = LabelImage(Framed(12, 12, 1, [](int c, int) { return c < 6 ? 2 : 3; }));
    korvo::ScriptedPrompts prompts;
    CWatershedToModel conversion;
    conversion.SetPrompts(&prompts);
    conversion.SetMemoryLimit(1e300);
    std::unique_ptr<CMekonData> model;
    EXPECT_EQ(conversion.ConvertToModel(image.get(), nullptr, model, 1e-9, 0.0), -1);
    EXPECT_FALSE(model);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Maximum Segment Length 1e-09 would cut a boundary into "), std::string::npos)
        << prompts.Messages()[0];
    EXPECT_NE(prompts.Messages()[0].find("more than the 10,000,000 one boundary may hold. A Maximum Segment Length of "),
              std::string::npos)
        << prompts.Messages()[0];
}

// The conversion tells how far it has come, and stops when told: the slot and the
// digitisation stay as they were, and nothing is said.
TEST(CWatershedToModel, ProgressIsToldAndAStopLeavesEverythingAsItWas)
{
    for (const int stopAt : {-1, 0, 3, 1000}) {
        SCOPED_TRACE(stopAt);
        auto image = LabelImage(Framed(40, 40, 1, [](int c, int r) { return 2 + (c >= 20) + 2 * (r >= 20); }));
        objectdata digitisation;
        digitisation.m_points[1] = ZPoint();
        auto slot = std::make_unique<CMekonData>("kept.txt");
        CMekonData* kept = slot.get();
        korvo::ScriptedPrompts prompts;
        CWatershedToModel conversion;
        conversion.SetPrompts(&prompts);
        std::vector<double> told;
        conversion.SetProgress([&](double done) {
            told.push_back(done);
            return stopAt < 0 || static_cast<int>(told.size()) <= stopAt;
        });
        const int result = conversion.ConvertToModel(image.get(), &digitisation, slot, 2.0, 0.0);
        EXPECT_TRUE(prompts.Messages().empty());
        ASSERT_FALSE(told.empty());
        for (std::size_t k = 1; k < told.size(); ++k) EXPECT_GE(told[k], told[k - 1]);
        EXPECT_GE(told.front(), 0.0);
        EXPECT_LE(told.back(), 1.0);
        const bool stopped = stopAt >= 0 && stopAt < static_cast<int>(told.size());
        if (stopped) {
            EXPECT_EQ(result, CWatershedToModel::kCancelled);
            EXPECT_EQ(slot.get(), kept);
            EXPECT_EQ(digitisation.m_points.size(), 1u);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_NE(slot.get(), kept);
            EXPECT_TRUE(digitisation.m_points.empty());
            EXPECT_EQ(slot->m_Elements.size(), 4u);
        }
    }
}
