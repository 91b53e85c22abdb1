#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Format.h"
#include "platform/Vector3.h"

namespace foamtest {

// A polyhedral cell: its faces, each a ring of corner positions in cycle order.
using Ring = std::vector<Vector3>;
struct Polyhedron {
    std::vector<Ring> faces;
};

struct FoamOptions {
    double minLength = 0.0;   // the cells' exchange length (0: no exchange)
    double newLength = 11.0;  // the length of the edges an exchange makes
    int steps = 1;
    double stepSize = 0.1;
    int outputEvery = 1;
    // Tension of the faces between two cells and towards the Medium.
    double innerTension = 5.0, outerTension = 10.0;
    std::string extraControls;   // lines appended to BEGIN_CONTROLS
};

inline FoamOptions WithMinLength(double minLength)
{
    FoamOptions options;
    options.minLength = minLength;
    return options;
}

// The model file text of a foam of Cell3D cells (ids 1, 2, ... in the order given). Corners
// closer than 1e-6 are one node, rings with the same corners one face (a ring of one cell
// only faces the Medium), and the adjacency is written complete: every edge lists its faces
// (the Medium in a third slot it does not fill) and every node its edges (the Medium in the
// slots it does not fill), as the exchanges keep them. The first cell's centroid is held.
inline std::string FoamText(const std::vector<Polyhedron>& cells, const FoamOptions& options = {})
{
    std::map<std::array<long long, 3>, int> nodeIds;
    std::vector<Vector3> nodes;
    auto node = [&](const Vector3& p) {
        const std::array<long long, 3> key{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
        auto [it, added] = nodeIds.emplace(key, static_cast<int>(nodes.size()) + 1);
        if (added) nodes.push_back(p);
        return it->second;
    };
    std::map<std::pair<int, int>, int> edgeIds;
    std::vector<std::pair<int, int>> edges;
    auto edge = [&](int a, int b) {
        auto [it, added] = edgeIds.emplace(std::minmax(a, b), static_cast<int>(edges.size()) + 1);
        if (added) edges.emplace_back(a, b);
        return it->second;
    };
    struct Face {
        std::vector<int> edges;
        Vector3 centre;
        int cell1 = -1, cell2 = 10000001;
    };
    std::map<std::vector<int>, int> faceIds;
    std::vector<Face> faces;
    std::vector<std::vector<int>> cellFaces(cells.size());
    std::vector<Vector3> cellCentres(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
        Vector3 sum;
        int count = 0;
        for (const Ring& ring : cells[c].faces) {
            std::vector<int> corners;
            Vector3 centre;
            for (const Vector3& p : ring) {
                corners.push_back(node(p));
                centre = centre + p;
            }
            centre = centre * (1.0 / static_cast<double>(ring.size()));
            sum = sum + centre;
            ++count;
            std::vector<int> key = corners;
            std::sort(key.begin(), key.end());
            auto [it, added] = faceIds.emplace(key, static_cast<int>(faces.size()) + 1);
            if (added) {
                Face f;
                for (std::size_t k = 0; k < corners.size(); ++k)
                    f.edges.push_back(edge(corners[k], corners[(k + 1) % corners.size()]));
                f.centre = centre;
                f.cell1 = static_cast<int>(c) + 1;
                faces.push_back(f);
            } else {
                faces[it->second - 1].cell2 = static_cast<int>(c) + 1;
            }
            cellFaces[c].push_back(it->second);
        }
        cellCentres[c] = sum * (1.0 / count);
    }
    std::vector<std::vector<int>> edgeFaces(edges.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int e : faces[f].edges) edgeFaces[e - 1].push_back(static_cast<int>(f) + 1);
    std::vector<std::vector<int>> nodeEdges(nodes.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        nodeEdges[edges[e].first - 1].push_back(static_cast<int>(e) + 1);
        nodeEdges[edges[e].second - 1].push_back(static_cast<int>(e) + 1);
    }

    const int corners = static_cast<int>(nodes.size());
    std::string text = "A foam of Cell3D cells.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    auto writeNode = [&](int id, const Vector3& p, const std::vector<int>& slots) {
        text += korvo::Format("%d\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\tEdge", id, p.x, p.y, p.z, p.x, p.y, p.z);
        for (int k = 0; k < 4; ++k)
            text += korvo::Format("\t%d", k < static_cast<int>(slots.size()) ? slots[k] : (slots.empty() ? -1 : 10000001));
        text += "\n";
    };
    for (int n = 0; n < corners; ++n) writeNode(n + 1, nodes[n], nodeEdges[n]);
    for (std::size_t f = 0; f < faces.size(); ++f) writeNode(corners + static_cast<int>(f) + 1, faces[f].centre, {});
    const int centroidBase = corners + static_cast<int>(faces.size());
    for (std::size_t c = 0; c < cells.size(); ++c) writeNode(centroidBase + static_cast<int>(c) + 1, cellCentres[c], {});

    text += "\nBEGIN_ALLEDGES\n";
    for (std::size_t e = 0; e < edges.size(); ++e) {
        text += korvo::Format("%d\tEdge3D\t%d\t%d", static_cast<int>(e) + 1, edges[e].first, edges[e].second);
        for (int k = 0; k < 3; ++k)
            text += korvo::Format("\t%d", k < static_cast<int>(edgeFaces[e].size()) ? edgeFaces[e][k] : 10000001);
        text += "\tAge 0\tColor (255,0,0)\n";
    }
    text += "\nBEGIN_ALLFACES\n";
    for (std::size_t f = 0; f < faces.size(); ++f) {
        text += korvo::Format("%d\tFace\t%d\t%d\tOrientation -1\tAge 0\tColor (255,0,0)\tCentrenodeID\t%d\n\tEdges",
                              static_cast<int>(f) + 1, faces[f].cell1, faces[f].cell2, corners + static_cast<int>(f) + 1);
        for (int e : faces[f].edges) text += korvo::Format("\t%d", e);
        text += "\n";
    }
    text += "\nBEGIN_ELEMENTS\n";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        text += korvo::Format("%d\tCell3D\tVI1\tFoam\t1\tGreen\tAge 0\tColor (0,200,0)\tCentroidnodeID\t%d\tInitialVolume\t0\t"
                              "Volume\t0\n\tFaces",
                              static_cast<int>(c) + 1, centroidBase + static_cast<int>(c) + 1);
        for (int f : cellFaces[c]) text += korvo::Format("\t%d", f);
        text += "\n";
    }
    text += "\nBEGIN_MATERIALS\nVI1\t100\t0.3\n\nBEGIN_ELEMENT_CONTROLS\n";
    text += korvo::Format("Foam\t%.15g\t%.15g\tVolumeConstraint\t10\tEdgeTonus\t0\n\tGreen\tMedium\n\t%.15g\t%.15g\n\t0\n",
                          options.minLength, options.newLength, options.innerTension, options.outerTension);
    // The first cell's centroid node is held: no exchange removes it.
    text += korvo::Format("\nBEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t%d\tDX\t0\tDY\t0\tDZ\t0\n", centroidBase + 1);
    text += korvo::Format("\nBEGIN_CONTROLS\nStepSize\t%.15g\nNumberSteps\t%d\nOutputEvery\t%d\nSolver\tUmfPack\n%s",
                          options.stepSize, options.steps, options.outputEvery, options.extraControls.c_str());
    return text;
}

// The corners of a ring sorted by angle around its centre in the plane of the normal n.
inline Ring SortedRing(std::vector<Vector3> corners, const Vector3& n)
{
    Vector3 c;
    for (const Vector3& p : corners) c = c + p;
    c = c * (1.0 / static_cast<double>(corners.size()));
    const Vector3 u = (corners[0] - c) * (1.0 / (corners[0] - c).Length());
    const Vector3 v = n.Cross(u) * (1.0 / n.Cross(u).Length());
    std::sort(corners.begin(), corners.end(), [&](const Vector3& a, const Vector3& b) {
        return std::atan2((a - c).Dot(v), (a - c).Dot(u)) < std::atan2((b - c).Dot(v), (b - c).Dot(u));
    });
    return corners;
}

// A truncated octahedron (the cell of the body-centred cubic foam) centred at c: corners at
// the permutations of (0, ±1, ±2) times `scale` (edges of length scale·√2), six squares and
// eight hexagons.
inline Polyhedron TruncatedOctahedron(const Vector3& c, double scale)
{
    std::vector<std::array<int, 3>> corners;
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& p : perms)
        for (int s1 : {-1, 1})
            for (int s2 : {-1, 1}) {
                std::array<int, 3> v{};
                v[p[0]] = 0;
                v[p[1]] = s1 * 1;
                v[p[2]] = s2 * 2;
                corners.push_back(v);
            }
    auto at = [&](const std::array<int, 3>& v) { return Vector3{c.x + scale * v[0], c.y + scale * v[1], c.z + scale * v[2]}; };
    Polyhedron cell;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign : {-1, 1}) {
            std::vector<Vector3> ring;
            for (const auto& v : corners)
                if (v[axis] == 2 * sign) ring.push_back(at(v));
            Vector3 n;
            (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
            cell.faces.push_back(SortedRing(ring, n));
        }
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1}) {
                std::vector<Vector3> ring;
                for (const auto& v : corners)
                    if (sx * v[0] + sy * v[1] + sz * v[2] == 3) ring.push_back(at(v));
                cell.faces.push_back(SortedRing(ring, Vector3{double(sx), double(sy), double(sz)}));
            }
    return cell;
}

// A block of the body-centred cubic foam: the cells at the corners of an nx x ny x nz lattice of
// spacing 4·scale and the cells at the centres of its (nx-1)(ny-1)(nz-1) boxes.
inline std::vector<Polyhedron> TruncatedOctahedronBlock(int nx, int ny, int nz, double scale)
{
    std::vector<Polyhedron> cells;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k)
                cells.push_back(TruncatedOctahedron(Vector3{4.0 * scale * i, 4.0 * scale * j, 4.0 * scale * k}, scale));
    for (int i = 0; i + 1 < nx; ++i)
        for (int j = 0; j + 1 < ny; ++j)
            for (int k = 0; k + 1 < nz; ++k)
                cells.push_back(TruncatedOctahedron(
                    Vector3{4.0 * scale * i + 2.0 * scale, 4.0 * scale * j + 2.0 * scale, 4.0 * scale * k + 2.0 * scale},
                    scale));
    return cells;
}

// A box between the corners lo and hi, as six rectangles.
inline Polyhedron Box(const Vector3& lo, const Vector3& hi)
{
    auto p = [&](int i, int j, int k) { return Vector3{i ? hi.x : lo.x, j ? hi.y : lo.y, k ? hi.z : lo.z}; };
    Polyhedron b;
    b.faces = {{p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)}, {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)},
               {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)}, {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)},
               {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)}, {p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}};
    return b;
}

// The cells with every corner moved by up to `amplitude` in each coordinate, the offset a fixed
// function of the corner's position: a corner shared by several cells moves the same way in
// each, so the foam stays closed while its edges get a spread of lengths (a foam as a user
// meets it, with a few short edges among the long ones).
inline std::vector<Polyhedron> Jittered(std::vector<Polyhedron> cells, double amplitude)
{
    for (Polyhedron& cell : cells)
        for (Ring& ring : cell.faces)
            for (Vector3& p : ring) {
                const long long kx = std::llround(p.x * 1000), ky = std::llround(p.y * 1000),
                                kz = std::llround(p.z * 1000);
                unsigned long long h = static_cast<unsigned long long>(kx * 73856093LL ^ ky * 19349663LL ^ kz * 83492791LL);
                auto next = [&h]() {
                    h = h * 6364136223846793005ULL + 1442695040888963407ULL;
                    return static_cast<double>((h >> 11) & ((1ULL << 53) - 1)) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
                };
                const double dx = next(), dy = next(), dz = next();
                p = Vector3(p.x + amplitude * dx, p.y + amplitude * dy, p.z + amplitude * dz);
            }
    return cells;
}

}  // namespace foamtest
