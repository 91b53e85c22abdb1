#include "conversion/ImageInference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "tests/digitizing/TempDir.h"
#include "tests/inference/VoronoiLabels.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mean tension of the interfaces the inference solved (those with a nonzero tension); an
// interface is the edges of one GroupID.
double MeanTension(const CMekonData& model)
{
    std::map<long long, double> tensions;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Special1 != 0.0)
            tensions[static_cast<long long>(e->m_GroupID)] = e->m_Special1;
    double sum = 0.0;
    for (const auto& [group, tension] : tensions) sum += tension;
    return tensions.empty() ? 0.0 : sum / static_cast<double>(tensions.size());
}

class ImageInferenceTest : public ::testing::Test {
protected:
    ImageInferenceTest()
    {
        fs::create_directories(dir.Path() / "seg");
        image = VoronoiLabelImage(240, 50);
        inference.m_output = [this](const std::string& line) { said += line; };
    }
    // The label image saved as seg/<name>.
    std::string Save(const std::string& name)
    {
        const fs::path path = dir.Path() / "seg" / name;
        EXPECT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, true), CImageLoader::kSaved);
        return path.string();
    }

    TempDir dir;
    std::unique_ptr<Image> image;
    CImageInference inference;
    std::string said;
};

TEST(ImageInferenceNames, MeshNamesAdvance)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Mesh001", "Mesh002"}, {"Mesh009", "Mesh010"}, {"Mesh099", "Mesh100"},
        {"Run7", "Run008"},     {"Mesh", "Mesh002"},    {"123", "123002"},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(CImageInference::AdvanceMeshName(from), to) << from;
}

TEST(ImageInferenceNames, WorkingDirectoryIsAboveTheImagesFolder)
{
    EXPECT_EQ(CImageInference::WorkingDirectoryOf("/data/seg/img01.tif"), "/data");
    CImageInference inference;
    inference.m_workingDirectory = "/data";
    EXPECT_EQ(inference.MeshFolder(), "/data/Meshes/Mesh001");
    EXPECT_EQ(CImageInference::MeshFilePath(inference.MeshFolder(), "img01.tif"), "/data/Meshes/Mesh001/img01.txt");
}

TEST(ImageInferenceNames, NodeSpacingAndRefusedNodeCounts)
{
    CImageInference inference;
    EXPECT_EQ(inference.m_nodesPerEdge, 4.0);
    EXPECT_DOUBLE_EQ(inference.NodeSpacing(12.0), 4.0);
    EXPECT_TRUE(inference.NodesPerEdgeRefusal().empty());
    for (double refused : {1.0, 0.5, -3.0}) {
        inference.m_nodesPerEdge = refused;
        EXPECT_NE(inference.NodesPerEdgeRefusal().find("Num Nodes Per Edge"), std::string::npos) << refused;
    }
}

TEST_F(ImageInferenceTest, FreeMeshNameSkipsSetsThatExist)
{
    inference.m_workingDirectory = dir.Path().string();
    fs::create_directories(dir.Path() / "Meshes" / "Mesh001");
    std::ofstream(dir.Path() / "Meshes" / "Mesh002") << "a file counts too";
    EXPECT_EQ(inference.ChooseFreeMeshName(), "Mesh003");
    EXPECT_EQ(inference.MeshSetNames(), std::vector<std::string>{"Mesh001"});
}

// A label image of 50 cells: detected as a watershed image, meshed into the folder above its
// own, solved with tensions averaging 1 and a result file beside the mesh.
TEST_F(ImageInferenceTest, LabelImageMeshesAndSolves)
{
    const std::string path = Save("img01.tif");
    EXPECT_EQ(inference.DetectSegmentation(*image), CImageInference::kWatershed);
    EXPECT_GT(inference.m_averageCellRadius, 5.0);
    std::unique_ptr<CMekonData> model;
    std::string error;
    ASSERT_EQ(inference.CreateMesh(*image, path, model, true, error), 1) << error;
    const fs::path mesh = dir.Path() / "Meshes" / "Mesh001" / "img01.txt";
    EXPECT_TRUE(fs::exists(mesh));
    EXPECT_EQ(inference.m_currentMeshFolder, (dir.Path() / "Meshes" / "Mesh001").string());
    EXPECT_NE(said.find("Watershed Segmented Image Detected\n"), std::string::npos);
    EXPECT_NE(said.find("Average Cell Radius = "), std::string::npos);
    EXPECT_NE(said.find("Saving Mesh: " + mesh.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.Path() / "WatershedImages"));   // a label image needs no labelling
    ASSERT_TRUE(model);
    EXPECT_GE(model->m_Elements.size(), 45u);

    MessageLog::CreateWithoutFile(nullptr, 0);
    ASSERT_EQ(inference.SolveModel(*model, error), 1) << error;
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "img01_Output.csv"));
    // The mean of all solved interfaces is 1; the short edges that split junctions of four
    // edges are the solved copy's alone, so the mesh's own interfaces average close to it.
    EXPECT_NEAR(MeanTension(*model), 1.0, 1e-3);
    EXPECT_FALSE(model->m_EdgeGroups.empty());
    // The saved mesh holds the results.
    std::string loadError;
    const auto reread = CImageInference::LoadMesh(inference.m_currentMeshFolder, "img01.tif", loadError);
    ASSERT_TRUE(reread) << loadError;
    EXPECT_NEAR(MeanTension(*reread), MeanTension(*model), 1e-5);
}

// An outline image is labelled first, and its label image kept in WatershedImages.
TEST_F(ImageInferenceTest, OutlineImageIsLabelledIntoWatershedImages)
{
    std::unique_ptr<Image> outlines;
    ASSERT_EQ(CImageLoader::CreateImage(outlines, kImageMono8, kFormatTiff, 240, 240, 0), 0);
    for (int r = 1; r + 1 < 240; ++r)
        for (int c = 1; c + 1 < 240; ++c)
            if (image->Get(c, r) != image->Get(c + 1, r) || image->Get(c, r) != image->Get(c, r + 1)) outlines->Set(c, r, 255);
    const fs::path path = dir.Path() / "seg" / "skel.tif";
    ASSERT_EQ(CImageLoader().SaveImage(outlines.get(), path.string(), 75, true), CImageLoader::kSaved);
    EXPECT_EQ(inference.DetectSegmentation(*outlines), CImageInference::kSkeleton);
    std::unique_ptr<CMekonData> model;
    std::string error;
    ASSERT_EQ(inference.CreateMesh(*outlines, path.string(), model, true, error), 1) << error;
    EXPECT_TRUE(fs::exists(dir.Path() / "WatershedImages" / "skel.tif"));
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "skel.txt"));
    EXPECT_NE(said.find("Skeleton Segmented Image Detected\n"), std::string::npos);
}

TEST_F(ImageInferenceTest, RefusedNodeCountWritesNothing)
{
    const std::string path = Save("img01.tif");
    inference.m_nodesPerEdge = 1.0;
    std::unique_ptr<CMekonData> model;
    std::string error;
    EXPECT_EQ(inference.CreateMesh(*image, path, model, true, error), 0);
    EXPECT_NE(error.find("Num Nodes Per Edge"), std::string::npos);
    EXPECT_FALSE(model);
    EXPECT_FALSE(fs::exists(dir.Path() / "Meshes"));
}

// A solve that fails leaves the model, its file and the older result file as they were.
TEST_F(ImageInferenceTest, FailedSolveChangesNothing)
{
    const std::string path = Save("img01.tif");
    std::unique_ptr<CMekonData> model;
    std::string error;
    ASSERT_EQ(inference.CreateMesh(*image, path, model, true, error), 1) << error;
    const fs::path mesh = model->m_FileName;
    const std::string before = Bytes(mesh);
    // Every node at one point: the inference refuses the model.
    for (auto& [id, node] : model->m_Nodes) node->SetXY(5.0, 5.0);
    const std::size_t edges = model->m_Edges.size();
    EXPECT_EQ(inference.SolveModel(*model, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Bytes(mesh), before);
    EXPECT_EQ(model->m_Edges.size(), edges);
    EXPECT_TRUE(model->m_EdgeGroups.empty());
    EXPECT_FALSE(fs::exists(mesh.parent_path() / "img01_Output.csv"));
}

// Create All meshes every image it can load and lists the others; Solve All solves the mesh
// set's models and lists the files that are none.
TEST_F(ImageInferenceTest, CreateAllAndSolveAllListWhatTheySkip)
{
    const std::vector<std::string> files = {Save("a.tif"), (dir.Path() / "seg" / "broken.tif").string(), Save("b.tif")};
    std::ofstream(files[1]) << "not an image";
    std::vector<int> seen;
    const auto created = inference.CreateAll(files, [&](int k, int) {
        seen.push_back(k);
        return true;
    });
    EXPECT_EQ(created.done, 2);
    ASSERT_EQ(created.skipped.size(), 1u);
    EXPECT_NE(created.skipped[0].find("broken.tif"), std::string::npos);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

    std::ofstream(fs::path(inference.m_currentMeshFolder) / "notes.txt") << "no model here\n";
    MessageLog::CreateWithoutFile(nullptr, 0);
    const auto solved = inference.SolveAll({});
    EXPECT_EQ(solved.done, 2);
    ASSERT_EQ(solved.skipped.size(), 1u);
    EXPECT_NE(solved.skipped[0].find("notes.txt"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(inference.m_currentMeshFolder) / "b_Output.csv"));

    // Cancel stops between images.
    const auto cancelled = inference.SolveAll([](int k, int) { return k < 1; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.done, 1);
}

}  // namespace

namespace {

// Four square cells meeting at one point, the outside around them.
TEST_F(ImageInferenceTest, AJunctionOfFourEdgesIsSplitBeforeTheSolve)
{
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 60, 60, 1), 0);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x) image->Set(x, y, static_cast<std::uint16_t>(2 + (x >= 30) + 2 * (y >= 30)));
    const std::string path = Save("quad.tif");
    std::unique_ptr<CMekonData> model;
    std::string error;
    ASSERT_EQ(inference.CreateMesh(*image, path, model, true, error), 1) << error;
    inference.m_options.m_ExcludeOutsideEdges = false;
    const std::size_t edges = model->m_Edges.size();
    inference.SolveModel(*model, error);
    EXPECT_NE(said.find("junctions of four or more edges split into triple junctions"), std::string::npos) << said;
    EXPECT_EQ(model->m_Edges.size(), edges);   // the split is the solved copy's alone
    // The interface the split made runs between nodes the saved mesh does not hold: it is named
    // as in the result file only, and every edge group of the mesh as saved names its nodes.
    EXPECT_NE(said.find("made by splitting a junction of four or more edges, is in the result file only"),
              std::string::npos)
        << said;
    CMekonData saved(model->m_FileName);
    ASSERT_EQ(saved.LoadModel(false), 3) << saved.LastError();
    ASSERT_FALSE(saved.m_EdgeGroups.empty());
    for (const auto& [id, group] : saved.m_EdgeGroups) {
        EXPECT_NE(saved.FindNode(static_cast<int>(group->m_U1)), nullptr) << "edge group " << id;
        EXPECT_NE(saved.FindNode(static_cast<int>(group->m_U2)), nullptr) << "edge group " << id;
    }
}

}  // namespace
