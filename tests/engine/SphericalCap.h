#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Format.h"

namespace celltest {

// The model file text of a spherical cap of about `cells` Cell2DXYZ cells: a honeycomb of
// hexagons of side 1 about the origin (the cells whose centre lies within the disc holding
// that many), its corners moved by up to `jitter` in the plane by a fixed sequence (no random
// source), laid on a sphere about the origin by the azimuthal equidistant map so that the cap
// spans 60 degrees from the pole (+z). Cells run counter-clockwise seen from outside. Viscous
// cells with edge tension 0.5 between cells and 1 towards the medium, area kept, a background
// drag holding the sheet in place; short edges (below 0.45) exchange to a new length 0.6.
inline std::string SphericalCapText(int cells, double jitter, int steps = 10)
{
    const double cellArea = 1.5 * std::sqrt(3.0);
    const double disc = std::sqrt(cells * cellArea / 3.14159265358979);
    const double radius = disc / (3.14159265358979 / 3.0);
    // Honeycomb rows and columns that cover the disc.
    const int half = static_cast<int>(disc / 1.5) + 2;
    std::map<std::pair<long long, long long>, int> ids;
    std::vector<std::pair<double, double>> points;
    std::vector<std::vector<int>> polygons;
    unsigned state = 4242u;
    auto wobble = [&]() {
        state = state * 1103515245u + 12345u;
        return jitter * (2.0 * static_cast<double>((state >> 8) & 0xFFFF) / 65535.0 - 1.0);
    };
    for (int r = -half; r <= half; ++r)
        for (int c = -half; c <= half; ++c) {
            const double cx = std::sqrt(3.0) * (c + 0.5 * (r & 1)), cy = 1.5 * r;
            if (std::hypot(cx, cy) > disc) continue;
            std::vector<int> polygon;
            for (int k = 0; k < 6; ++k) {
                const double a = (30.0 + 60.0 * k) * 3.14159265358979 / 180.0;
                const double x = cx + std::cos(a), y = cy + std::sin(a);
                const std::pair<long long, long long> key{std::llround(x * 1e4), std::llround(y * 1e4)};
                auto it = ids.find(key);
                if (it == ids.end()) {
                    it = ids.emplace(key, static_cast<int>(points.size()) + 1).first;
                    points.emplace_back(x + wobble(), y + wobble());
                }
                polygon.push_back(it->second);
            }
            polygons.push_back(polygon);
        }
    // Edges: the first cell walks node1 -> node2 counter-clockwise.
    std::map<std::pair<int, int>, int> edgeOf;   // directed (a, b) -> edge id
    struct Edge {
        int a, b, cell1, cell2;
    };
    std::vector<Edge> edges;
    std::vector<std::vector<int>> cellEdges;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        std::vector<int> list;
        const auto& p = polygons[i];
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int a = p[k], b = p[(k + 1) % p.size()];
            auto it = edgeOf.find({b, a});
            if (it != edgeOf.end()) {
                edges[static_cast<std::size_t>(it->second - 1)].cell2 = static_cast<int>(i) + 1;
                list.push_back(it->second);
            } else {
                edges.push_back({a, b, static_cast<int>(i) + 1, 10000001});
                const int id = static_cast<int>(edges.size());
                edgeOf[{a, b}] = id;
                list.push_back(id);
            }
        }
        cellEdges.push_back(list);
    }

    std::string text = "A spherical cap of Cell2DXYZ cells on a sphere about the origin.\nBEGIN_FILE\n\tVersion\t2\n"
                       "\tDimension\tXYZ\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].first, y = points[i].second;
        const double r = std::hypot(x, y), theta = r / radius;
        const double s = r > 0.0 ? radius * std::sin(theta) / r : 0.0;
        const double px = x * s, py = y * s, pz = radius * std::cos(theta);
        text += korvo::Format("%d\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\n", static_cast<int>(i) + 1, px, py, pz, px,
                              py, pz);
    }
    text += "\nBEGIN_ALLEDGES\n";
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        text += korvo::Format("%d\tEdge2DXYZ\t%d\t%d\t%d\t%d\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID %d\n",
                              static_cast<int>(i) + 1, e.a, e.b, e.cell1, e.cell2, static_cast<int>(i) + 1);
    }
    text += "\nBEGIN_ELEMENTS\n";
    for (std::size_t i = 0; i < cellEdges.size(); ++i) {
        text += korvo::Format("%d\tCell2DXYZ\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0\n\tEdges",
                              static_cast<int>(i) + 1);
        for (int e : cellEdges[i]) text += korvo::Format("\t%d", e);
        text += "\n";
    }
    text += "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\n"
            "CellControl\tPlaneStress\t0\t0.45\t0.6\tVolumeConstraint\t1\tBackgroundStiffness\t0.2\n"
            "Normal\tMedium\n0.5\t1\n\t0\n";
    text += korvo::Format("\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t%d\nOutputEvery\t%d\nRandomSeed\t777\n", steps,
                          steps);
    return text;
}

}  // namespace celltest
