#pragma once

// The image set of the document benches: "embryo<separator>NNNN.tif" 16-bit images of one
// gradient, each with its digitisation "ObjectData/embryo<separator>NNNN.O" (a 30 x 30 grid of
// points, its 841 quadrilaterals and their edges). Every file is a hard link to the first
// image or the first digitisation, so a large set costs little disk.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "digitizing/objectdata.h"
#include "images/CImageLoader.h"

namespace benchsupport {

// "embryo<separator>NNNN<extension>".
inline std::string EmbryoName(int i, char separator, const char* extension) {
    char name[48];
    std::snprintf(name, sizeof name, "embryo%c%04d%s", separator, i, extension);
    return name;
}

// Writes the set of `count` images of width x height into `dir`. With `homeRows` the first
// and last rows of points are marked as home rows 5 and 6 (the apical and basal rows).
inline void WriteEmbryoSet(const std::filesystem::path& dir, int count, char separator, int width, int height,
                           bool homeRows) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "ObjectData");
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image->Set(x, y, static_cast<std::uint16_t>((x * 7 + y * 13) & 0x0FFF));
    CImageLoader loader;
    const fs::path first = dir / EmbryoName(0, separator, ".tif");
    loader.SaveImage(image.get(), first.string(), 75, false);

    objectdata mesh;
    const int n = 30;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            ZPoint p;
            p.iden = 1 + i + j * n;
            p.x = 20.0f + 40.0f * i;
            p.y = 20.0f + 30.0f * j;
            if (homeRows) p.home = j == 0 ? 5 : (j == n - 1 ? 6 : 1);
            mesh.m_points[p.iden] = p;
        }
    int polygon = 1;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            ZPoly poly(polygon++);
            const int a = 1 + i + j * n;
            poly.pointIds = {a, a + 1, a + 1 + n, a + n};
            mesh.m_polygons.push_back(poly);
        }
    mesh.AddAllPolygonEdges();
    const fs::path firstMesh = dir / "ObjectData" / EmbryoName(0, separator, ".O");
    mesh.WriteObjectData(firstMesh.string());

    for (int i = 1; i < count; ++i) {
        fs::create_hard_link(first, dir / EmbryoName(i, separator, ".tif"));
        fs::create_hard_link(firstMesh, dir / "ObjectData" / EmbryoName(i, separator, ".O"));
    }
}

}  // namespace benchsupport
