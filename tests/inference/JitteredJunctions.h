#pragma once

// The junctions of a jittered hexagonal tissue as the three-dimensional force inference takes
// them: cells on a triangular lattice, moved at random by up to `jitter` of their spacing, meet
// three at a time at the centre of the circle through their centres; each junction pulls along
// its three interfaces towards the neighbouring junctions (or, at the tissue's edge, outwards
// along the interface), tilted out of the plane by a little, as junction lines followed through
// a few slices are. Junction keys are multiples of 10 (a triplet's centre id); an interface
// joins the two junctions it runs between, or, at the edge, its junction to one of that
// junction's arm points (a boundary interface under ragged constraints).

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "inference/InferForces3D.h"

namespace jittered {

struct Point {
    double x = 0.0, y = 0.0;
};

inline Point Circumcentre(Point a, Point b, Point c) {
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    return {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
            (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

// A tissue of columns x rows cells. `tilt` is the largest z of a direction before it is made
// unit; `seed` picks the jitter and the tilts.
inline void MakeTissue(int columns, int rows, double jitter, double tilt, unsigned seed,
                       std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Point> centre(static_cast<std::size_t>(columns * rows));
    const auto cell = [&](int i, int j) { return j * columns + i; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            centre[static_cast<std::size_t>(cell(i, j))] = {i + 0.5 * (j % 2) + jitter * unit(random),
                                                            j * std::sqrt(3.0) / 2.0 + jitter * unit(random)};
    std::vector<std::array<int, 3>> triangles;
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
            if (j % 2 == 0) {
                triangles.push_back({cell(i, j), cell(i + 1, j), cell(i, j + 1)});
                triangles.push_back({cell(i + 1, j), cell(i + 1, j + 1), cell(i, j + 1)});
            } else {
                triangles.push_back({cell(i, j), cell(i + 1, j), cell(i + 1, j + 1)});
                triangles.push_back({cell(i, j), cell(i + 1, j + 1), cell(i, j + 1)});
            }
        }
    // The junctions on each side of a cell pair.
    std::map<std::pair<int, int>, std::vector<int>> sides;
    std::vector<Point> vertex(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto& c = triangles[t];
        vertex[t] = Circumcentre(centre[static_cast<std::size_t>(c[0])], centre[static_cast<std::size_t>(c[1])],
                                 centre[static_cast<std::size_t>(c[2])]);
        for (int k = 0; k < 3; ++k) {
            const int a = c[static_cast<std::size_t>(k)], b = c[static_cast<std::size_t>((k + 1) % 3)];
            sides[{std::min(a, b), std::max(a, b)}].push_back(static_cast<int>(t));
        }
    }
    std::map<std::pair<int, int>, int> key;
    for (const auto& [pair, list] : sides) key.emplace(pair, 1 + static_cast<int>(key.size()));
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto& c = triangles[t];
        JunctionRecord j;
        j.centre = 10 * (static_cast<int>(t) + 1);
        for (int k = 0; k < 3; ++k) {
            const int a = c[static_cast<std::size_t>(k)], b = c[static_cast<std::size_t>((k + 1) % 3)];
            const int other = c[static_cast<std::size_t>((k + 2) % 3)];
            const std::pair<int, int> pair{std::min(a, b), std::max(a, b)};
            const std::vector<int>& list = sides.at(pair);
            Point to;
            const int neighbour = list.size() == 2 ? (list[0] == static_cast<int>(t) ? list[1] : list[0]) : -1;
            if (neighbour >= 0) {
                to = vertex[static_cast<std::size_t>(neighbour)];
            } else {
                // Along the interface, away from the third cell.
                const Point pa = centre[static_cast<std::size_t>(a)], pb = centre[static_cast<std::size_t>(b)];
                const Point po = centre[static_cast<std::size_t>(other)];
                Point n{-(pb.y - pa.y), pb.x - pa.x};
                const Point mid{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2};
                if (n.x * (mid.x - po.x) + n.y * (mid.y - po.y) < 0) n = {-n.x, -n.y};
                to = {vertex[t].x + n.x, vertex[t].y + n.y};
            }
            Vector3 d(to.x - vertex[t].x, to.y - vertex[t].y, 0.0);
            d.Normalize();
            d.z = tilt * unit(random);
            d.Normalize();
            const int k2 = key.at(pair);
            j.interfaces.push_back(k2);
            j.directions.push_back(d);
            InterfaceRecord& r = interfaces[k2];
            if (r.id == 0) {
                r.id = r.uniqueId = k2;
                r.node1 = j.centre;
                r.node2 = neighbour >= 0 ? 10 * (neighbour + 1) : j.centre + 1 + k;
                r.length = std::hypot(to.x - vertex[t].x, to.y - vertex[t].y);
            }
        }
        junctions[j.centre] = j;
    }
}

}  // namespace jittered
