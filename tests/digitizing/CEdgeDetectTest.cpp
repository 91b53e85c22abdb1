/*
 * Checks edge scoring and edge building on small synthetic meshes. Each test places points in an
 * objectdata by hand, gives CEdgeDetect an 8-bit image whose grey values are known, and compares
 * the mean intensity or the edges left in the mesh. Generation writes into the mesh it is given,
 * so a second call on the same mesh meets the edges of the first.
 */
#include <gtest/gtest.h>

#include "digitizing/CEdgeDetect.h"
#include "digitizing/objectdata.h"
#include "tests/digitizing/TrackingFixtures.h"

namespace {

void AddPoint(objectdata& mesh, int id, float x, float y) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    mesh.m_points.emplace(id, p);
}

std::unique_ptr<Image> Dark(int size) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, size, size, 0);
    return image;
}

TEST(EdgeMeanIntensity, SameIdAndSamePositionScoreMinusOne) {
    objectdata mesh;
    AddPoint(mesh, 1, 10, 10);
    AddPoint(mesh, 2, 10, 10);
    const auto image = Dark(40);
    image->Fill(50);
    CEdgeDetect edges;
    EXPECT_EQ(edges.EdgeMeanIntensity(1, 1, &mesh, image.get(), 2), -1.0);
    EXPECT_EQ(edges.EdgeMeanIntensity(1, 2, &mesh, image.get(), 2), -1.0);
    // Id 9 is not in the mesh. It scores -1 like a pair with no distance between its ends, a value
    // that cannot be mistaken for a mean of grey values, which is 0 or more.
    EXPECT_EQ(edges.EdgeMeanIntensity(1, 9, &mesh, image.get(), 2), -1.0);
    AddPoint(mesh, 3, 20, 10);
    EXPECT_DOUBLE_EQ(edges.EdgeMeanIntensity(1, 3, &mesh, image.get(), 2), 50.0);
}

TEST(GenerateEdgesFromPoints, ALonePointGetsASelfEdgeOnce) {
    objectdata mesh;
    AddPoint(mesh, 1, 10, 10);
    AddPoint(mesh, 2, 90, 90);
    const auto image = Dark(100);
    CEdgeDetect edges;
    EXPECT_EQ(edges.GenerateEdgesFromPoints(&mesh, image.get(), 2, 50), 2);
    ASSERT_EQ(mesh.m_edges.size(), 2u);
    EXPECT_EQ(mesh.m_edges.begin()->second.first, 1);
    EXPECT_EQ(mesh.m_edges.begin()->second.second, 1);
    // The return value counts the edges added by this call: 2 at first, then 0, because both
    // points already have their self edge.
    EXPECT_EQ(edges.GenerateEdgesFromPoints(&mesh, image.get(), 2, 50), 0);
    EXPECT_EQ(mesh.m_edges.size(), 2u);
}

TEST(GenerateEdgesFromPoints, JoinsEachPointToTheNeighbourAlongTheBrightestStrip) {
    objectdata mesh;
    AddPoint(mesh, 1, 20, 20);
    AddPoint(mesh, 2, 40, 20);   // joined to 1 by a bright row
    AddPoint(mesh, 3, 20, 40);   // dark strip to 1
    const auto image = Dark(60);
    for (int x = 0; x < 60; ++x) image->Set(x, 20, 200);
    CEdgeDetect edges;
    edges.GenerateEdgesFromPoints(&mesh, image.get(), 2, 50);
    std::vector<std::pair<int, int>> found;
    for (const auto& [id, e] : mesh.m_edges) found.emplace_back(e.first, e.second);
    // 1 and 2 join each other once; 3 joins 1, whose strip reaches the bright row.
    const std::vector<std::pair<int, int>> expected = {{1, 2}, {3, 1}};
    EXPECT_EQ(found, expected);
}

}  // namespace
