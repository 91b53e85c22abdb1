// Sweeps of the built mekon-run program by kind: every element type in every order of its
// nodes moves alike; a run going on from any step's snapshot ends where the whole run ends; a
// run that goes wrong ends non-zero naming why.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SheetInSpace.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

// mekon-run on `model` with `more` arguments, started in the model's folder.
Result RunModel(const Folder& log, const fs::path& model, const std::string& more = "")
{
    return RunMekon(log, Quoted(model.filename().string()) + more, "cd " + Quoted(model.parent_path()) + " &&");
}

// The snapshot a run of `model` wrote at `time` (StepSize x steps).
fs::path SnapshotAt(const fs::path& model, double time)
{
    char name[64];
    std::snprintf(name, sizeof name, ".%011.4f.txt", time);
    return model.parent_path() / (model.stem().string() + name);
}

struct Positions {
    std::vector<int> ids;
    std::vector<std::array<double, 3>> at;
    std::vector<std::pair<int, std::string>> elements;   // id and material of every element
};

Positions Load(const fs::path& file)
{
    Positions p;
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << file << ": " << model.LastError();
    for (const auto& [id, node] : model.m_Nodes) {
        p.ids.push_back(id);
        p.at.push_back({node->m_Current[0], node->m_Current[1], node->m_Current[2]});
    }
    for (const auto& [id, element] : model.m_Elements) p.elements.emplace_back(id, element->m_MaterialName);
    return p;
}

// A lone tetrahedron with its three base corners held and its fourth node free along z only,
// under its volume condition, nodes listed in `order` (the corners (0,0,0), (1,0,0), (0,1,0) and
// the apex (0,0,1.5) are nodes 1 to 4).
std::string TetraModel(const std::array<int, 4>& order, int steps)
{
    std::string elements = "1\tTetra\tVI1\tET";
    for (int id : order) elements += "\t" + std::to_string(id);
    elements += "\t0\n";
    return "A tetrahedron under its volume condition.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t0\t1\t0\t0\t1\t0\n4\t0\t0\t1.5\t0\t0\t1.5\n\n"
           "BEGIN_ELEMENTS\n" +
           elements +
           "\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nET\tVolumeConstraint\t1\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nHold2\tNode\t2\tDX\t0\tDY\t0\tDZ\t0\n"
           "Hold3\tNode\t3\tDX\t0\tDY\t0\tDZ\t0\nSide4\tNode\t4\tDX\t0\tDY\t0\tFZ\t0.01\n\n"
           "BEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" +
           std::to_string(steps) + "\nOutputEvery\t1\nOutputOFF\n";
}

// Two elastic triangles on a unit square held along its bottom, under gravity; the first
// triangle's nodes listed in `order` (of 1, 2, 3), the second's (1, 3, 4) as they stand.
std::string TriModel(const std::array<int, 3>& order, int steps)
{
    std::string first = "1\tTri\tEL1\tET\t(0,255,0)";
    for (int id : order) first += "\t" + std::to_string(id);
    first += "\t1\t0\n";
    return "Two elastic triangles under gravity.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t2\t2\t2\t2\n4\t0\t2\t0\t2\n\nBEGIN_ELEMENTS\n" +
           first +
           "2\tTri\tEL1\tET\t(0,255,0)\t1\t3\t4\t1\t0\n\nBEGIN_MATERIALS\nEL1\t100\t0.3\n\n"
           "BEGIN_ELEMENT_CONTROLS\nET\tPlaneStress\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n"
           "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold2\tNode\t2\tDX\t0\tDY\t0\nGrav\tBodyForce\t0\t-9.81\tAll\n\n"
           "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t" +
           std::to_string(steps) + "\nOutputEvery\t1\n";
}

std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A model file around the given blocks; `steps` steps of `stepSize`, the last one written.
std::string SolidModel(const std::string& dimension, const std::string& nodes, const std::string& elements,
                       const std::string& materials, const std::string& controls, const std::string& conditions,
                       int steps, double stepSize)
{
    return "A node order sweep.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\t" + dimension + "\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n" +
           nodes + "\nBEGIN_ELEMENTS\n" + elements + "\nBEGIN_MATERIALS\n" + materials + "\nBEGIN_ELEMENT_CONTROLS\n" +
           controls + "\nBEGIN_BOUNDARY_CONDITIONS\n" + conditions + "\nBEGIN_CONTROLS\nStepSize\t" +
           Num(stepSize) + "\nNumberSteps\t" + std::to_string(steps) + "\nOutputEvery\t" +
           std::to_string(steps) + "\n";
}

std::string IdList(const std::vector<int>& ids)
{
    std::string text;
    for (int id : ids) text += "\t" + std::to_string(id);
    return text;
}

// The orders a polygon 1 to n may be listed in: each corner first, turning either way.
std::vector<std::vector<int>> PolygonOrders(int n)
{
    std::vector<std::vector<int>> orders;
    for (int start = 0; start < n; ++start)
        for (int turn : {1, -1}) {
            std::vector<int> order;
            for (int k = 0; k < n; ++k) order.push_back(1 + ((start + turn * k) % n + n) % n);
            orders.push_back(order);
        }
    return orders;
}

// The orders of a wedge whose bottom triangle is 1 2 3 and whose top is 4 5 6 (node k + 3
// above node k) that list the same solid: the bottom triangle in any of its six orders with
// the top above it in the same order, and the same with top and bottom exchanged.
std::vector<std::vector<int>> PentaOrders()
{
    std::vector<std::vector<int>> orders;
    for (const bool flip : {false, true}) {
        std::array<int, 3> p = {0, 1, 2};
        do {
            std::vector<int> order;
            for (int level : {0, 1})
                for (int k : p) order.push_back(1 + k + 3 * ((level == 1) != flip ? 1 : 0));
            orders.push_back(order);
        } while (std::next_permutation(p.begin(), p.end()));
    }
    return orders;
}

// The natural corners of a brick's nodes 1 to 8 as the element lists them.
constexpr int kBrickCorner[8][3] = {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};

// The 48 orders of a brick that list the same solid: its 24 turns and their mirror images
// (every signed permutation of the three natural axes carries corner k of the list to the
// corner the order puts at position k).
std::vector<std::vector<int>> BrickOrders()
{
    std::vector<std::vector<int>> orders;
    std::array<int, 3> axes = {0, 1, 2};
    do {
        for (int signs = 0; signs < 8; ++signs) {
            std::vector<int> order;
            for (const auto& at : kBrickCorner) {
                int image[3];
                for (int a = 0; a < 3; ++a) image[a] = ((signs >> a) & 1 ? -1 : 1) * at[axes[static_cast<std::size_t>(a)]];
                for (int n = 0; n < 8; ++n)
                    if (kBrickCorner[n][0] == image[0] && kBrickCorner[n][1] == image[1] && kBrickCorner[n][2] == image[2])
                        order.push_back(n + 1);
            }
            orders.push_back(order);
        }
    } while (std::next_permutation(axes.begin(), axes.end()));
    return orders;
}

// A lone node-based cell, an irregular pentagon, held at a corner and along y at the next one
// and pulled at a third.
std::string CellUnder(const std::vector<int>& order)
{
    const std::size_t n = order.size();
    std::string medium, ages;
    for (std::size_t k = 0; k < n; ++k) {
        medium += "\t100001";
        ages += "\t0";
    }
    return SolidModel("XY", "1\t0\t0\t0\t0\n2\t2\t0.1\t2\t0.1\n3\t2.4\t1.5\t2.4\t1.5\n4\t1\t2.3\t1\t2.3\n5\t-0.3\t1.2\t-0.3\t1.2\n",
                      "1\tCell\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\n\tNodes" + IdList(order) +
                          "\t\n\tNeighbours" + medium + "\t\n\tAges" + ages + "\t\n",
                      "VICell\t1\t0.3\n", "CellControl\tPlaneStress\t0\t0.2\t1\nVICell\tMedium\n3\t1\n\t0\n",
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold2\tNode\t2\tDY\t0\nPull3\tNode\t3\tFX\t0.5\tFY\t0.3\n", 3, 0.1);
}

// Two node-based hexagonal cells sharing an edge, the second listed in `order` (positions in
// its list 7 8 1 6 9 10, whose third edge, 1-6, it shares with the first), its neighbours
// following its edges; held at the first's left corners and pulled at the second's right one.
std::string CellPairUnder(const std::vector<int>& order)
{
    static const int kSecond[6] = {7, 8, 1, 6, 9, 10};
    const double r = 0.866025403784439;
    const double at[10][2] = {{r, 0.5},  {0, 1},       {-r, 0.5},    {-r, -0.5},      {0, -1},
                              {r, -0.5}, {3 * r, 0.5}, {2 * r, 1.0}, {2 * r, -1.0},   {3 * r, -0.5}};
    std::string nodes;
    for (int n = 0; n < 10; ++n) nodes += std::to_string(n + 1) + "\t" + Num(at[n][0]) + "\t" + Num(at[n][1]) + "\t" +
                                          Num(at[n][0]) + "\t" + Num(at[n][1]) + "\n";
    std::vector<int> ids;
    for (int k : order) ids.push_back(kSecond[k - 1]);
    std::string neighbours, ages;
    for (std::size_t j = 0; j < ids.size(); ++j) {
        const int a = ids[j], b = ids[(j + 1) % ids.size()];
        neighbours += (a == 1 && b == 6) || (a == 6 && b == 1) ? "\t1" : "\t100001";
        ages += "\t0";
    }
    const std::string head = "\tCell\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\n\tNodes";
    return SolidModel("XY", nodes,
                      "1" + head + "\t1\t2\t3\t4\t5\t6\t\n\tNeighbours\t100001\t100001\t100001\t100001\t100001\t2\t\n"
                          "\tAges\t0\t0\t0\t0\t0\t0\t\n2" + head + IdList(ids) + "\t\n\tNeighbours" + neighbours +
                          "\t\n\tAges" + ages + "\t\n",
                      "VICell\t1\t0.3\n", "CellControl\tPlaneStress\t0\t0.2\t1\tVolumeConstraint\t1\nVICell\tMedium\n3\t1\n\t0\n",
                      "Hold3\tNode\t3\tDX\t0\tDY\t0\nHold4\tNode\t4\tDX\t0\nPull7\tNode\t7\tFX\t0.5\tFY\t0.3\n", 3, 0.1);
}

// A lone Cell2D, an irregular pentagon whose edges 1 to 5 run from node k to node k + 1 (or the
// other way with `reversed`, the cell on their other side), listed in `order`; under its edges'
// tension towards the medium and holding its area, held at a corner and along y at the next
// and pulled at a third.
std::string CellTwoDUnder(const std::vector<int>& order, bool reversed)
{
    std::string edges;
    for (int e = 1; e <= 5; ++e) {
        const int a = e, b = e % 5 + 1;
        edges += std::to_string(e) + "\tEdge2D\t" + std::to_string(reversed ? b : a) + "\t" + std::to_string(reversed ? a : b) +
                 (reversed ? "\t10000001\t1" : "\t1\t10000001") + "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " +
                 std::to_string(e) + "\n";
    }
    return SolidModel("XY",
                      "1\t0\t0\t0\t0\n2\t2\t0.1\t2\t0.1\n3\t2.4\t1.5\t2.4\t1.5\n4\t1\t2.3\t1\t2.3\n5\t-0.3\t1.2\t-0.3\t1.2\n"
                      "\nBEGIN_ALLEDGES\n" + edges,
                      "1\tCell2D\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\n\tEdges" +
                          IdList(order) + "\n",
                      "VICell\t1\t0.3\n", "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\nNormal\tMedium\n1\t1\n\t0\n",
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold2\tNode\t2\tDY\t0\nPull3\tNode\t3\tFX\t0.5\tFY\t0.3\n", 3, 0.1);
}

// The row of three cube Cell3D cells between a basal and an apical plate, four steps, listed as
// `form` says: its first two numbers turn each cell's face list (the face it starts at, and 1
// for the other way round), the third reverses each face's ring of edges and the fourth turns
// it to start at another edge, the fifth names the outside first and the cell second on every
// boundary face, the sixth exchanges the two cells of every inner face.
std::string CubeRowListed(const std::vector<int>& form)
{
    std::istringstream in(ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "cube-row.txt"));
    std::string text, line;
    auto words = [](const std::string& rest) {
        std::vector<std::string> list;
        std::istringstream split(rest);
        for (std::string w; split >> w;) list.push_back(w);
        return list;
    };
    while (std::getline(in, line)) {
        if (line.rfind("\tFaces\t", 0) == 0) {
            const std::vector<std::string> faces = words(line.substr(7));
            const int n = static_cast<int>(faces.size());
            line = "\tFaces";
            for (int k = 0; k < n; ++k)
                line += "\t" + faces[static_cast<std::size_t>(((form[0] + (form[1] ? -k : k)) % n + n) % n)];
        } else if (line.rfind("\tEdges\t", 0) == 0) {
            std::vector<std::string> edges = words(line.substr(7));
            if (form[2]) std::reverse(edges.begin(), edges.end());
            std::rotate(edges.begin(), edges.begin() + form[3] % static_cast<int>(edges.size()), edges.end());
            line = "\tEdges";
            for (const std::string& e : edges) line += "\t" + e;
        } else if (line.find("\tFace\t") != std::string::npos) {
            std::istringstream record(line);
            std::string id, type, rest;
            long first = 0, second = 0;
            record >> id >> type >> first >> second;
            std::getline(record, rest);
            const bool boundary = second >= 10000001;
            if ((boundary && form[4]) || (!boundary && form[5])) std::swap(first, second);
            line = id + "\t" + type + "\t" + std::to_string(first) + "\t" + std::to_string(second) + rest;
        } else if (line.rfind("NumberSteps\t", 0) == 0) {
            line = "NumberSteps\t4";
        } else if (line.rfind("OutputEvery\t", 0) == 0) {
            line = "OutputEvery\t4";
        }
        text += line + "\n";
    }
    return text;
}

std::vector<std::vector<int>> CubeRowForms()
{
    std::vector<std::vector<int>> forms;
    for (int start = 0; start < 6; ++start)
        for (int back : {0, 1}) forms.push_back({start, back, 0, 0, 0, 0});
    for (const std::vector<int>& f : std::vector<std::vector<int>>{
             {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 1, 2, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1},
             {3, 1, 1, 1, 1, 1}})
        forms.push_back(f);
    return forms;
}

// One element of each type, its nodes listed in `order`, under a condition that acts on it.
struct OrderCase {
    const char* name;
    std::vector<std::vector<int>> orders;
    std::string (*model)(const std::vector<int>& order);
    double endTime;
    double tolerance;                  // of the largest displacement
    const char* turnedWord = nullptr;  // said at load for the orders `turned` picks
    bool (*turned)(const std::vector<int>& order) = nullptr;
    // Numbers the snapshot writes besides the positions, compared to 1e-9 across the orders; a
    // NaN is not compared (a measure the order itself decides).
    std::vector<double> (*measures)(const std::string& snapshot, const std::vector<int>& order) = nullptr;
};

// A polygon's order runs clockwise when its second corner is not the next one.
bool Clockwise(const std::vector<int>& order)
{
    return static_cast<std::size_t>(order[1]) != static_cast<std::size_t>(order[0]) % order.size() + 1;
}

// An irregular quadrilateral held along one side, viscoelastic in plane strain, under gravity
// and a pull at its free corner; `area` holds its area through its control.
std::string QuadUnder(const std::vector<int>& order, bool area)
{
    return SolidModel("XY", "1\t0\t0\t0\t0\n2\t2\t0.2\t2\t0.2\n3\t2.3\t1.9\t2.3\t1.9\n4\t-0.1\t1.6\t-0.1\t1.6\n",
                      "1\tQuad\tVE1\tQS" + IdList(order) + "\t0.5\t0\n", "VE1\t100\t10\t5\t20\t0.3\n",
                      std::string("QS\tPlaneStrain\t0\t2\t0") + (area ? "\tVolumeConstraint\t1" : "") + "\n",
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold2\tNode\t2\tDX\t0\tDY\t0\nPull3\tNode\t3\tFX\t3\tFY\t-1\n"
                      "Grav\tBodyForce\t0\t-9.81\tAll\n",
                      3, 0.1);
}

// A tapered wedge held at its bottom, its top nodes free along z only (a wedge integrated at one
// point of its triangle does not resist a twist), viscoelastic, under gravity and a push at a
// top corner; `volume` holds its volume through its control.
std::string PentaUnder(const std::vector<int>& order, bool volume)
{
    return SolidModel("XYZ",
                      "1\t0\t0\t0\t0\t0\t0\n2\t1.2\t0.1\t0\t1.2\t0.1\t0\n3\t0.2\t1\t0.1\t0.2\t1\t0.1\n"
                      "4\t0.1\t0.05\t1\t0.1\t0.05\t1\n5\t1\t0.2\t1.1\t1\t0.2\t1.1\n6\t0.15\t0.9\t0.9\t0.15\t0.9\t0.9\n",
                      "1\tPenta\tVE1\tEP" + IdList(order) + "\t0\n", "VE1\t100\t10\t5\t20\t0.3\n",
                      std::string("EP\t3\tDLGauss\t3") + (volume ? "\tVolumeConstraint\t1" : "") + "\n",
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nHold2\tNode\t2\tDX\t0\tDY\t0\tDZ\t0\n"
                      "Hold3\tNode\t3\tDX\t0\tDY\t0\tDZ\t0\nSide4\tNode\t4\tDX\t0\tDY\t0\nSide6\tNode\t6\tDX\t0\tDY\t0\n"
                      "Push5\tNode\t5\tDX\t0\tDY\t0\tFZ\t-2\n"
                      "Grav\tBodyForce\t0\t0\t-9.81\tAll\n",
                      3, 0.1);
}

// An irregular hexahedron held at its corners of natural t = -1, under gravity and a pull at a
// top corner: viscoelastic on the Gauss formulation (`volume`: its volume held), or viscous on
// the hourglass-controlled one.
std::string BrickUnder(const std::vector<int>& order, bool volume, bool hourglass)
{
    static const double kShift[8][3] = {{0.05, -0.03, 0.02}, {-0.04, 0.06, 0.1},  {0.02, 0.01, -0.05}, {0.07, -0.02, 0.03},
                                        {-0.06, 0.04, -0.02}, {0.03, 0.05, 0.06}, {-0.01, -0.07, 0.04}, {0.04, 0.02, -0.03}};
    std::string nodes;
    for (int n = 0; n < 8; ++n) {
        std::string at;
        const double scale[3] = {1.0, 0.8, 1.2};
        for (int a = 0; a < 3; ++a) at += "\t" + Num(scale[a] * kBrickCorner[n][a] + kShift[n][a]);
        nodes += std::to_string(n + 1) + at + at + "\n";
    }
    std::string holds;
    for (int n = 0; n < 8; ++n)
        if (kBrickCorner[n][2] == -1)
            holds += "Hold" + std::to_string(n + 1) + "\tNode\t" + std::to_string(n + 1) + "\tDX\t0\tDY\t0\tDZ\t0\n";
    return SolidModel("XYZ", nodes, "1\tBrick\t" + std::string(hourglass ? "VI1" : "VE1") + "\tEB" + IdList(order) + "\t0\n",
                      hourglass ? "VI1\t10\t0.3\n" : "VE1\t100\t10\t5\t20\t0.3\n",
                      std::string("EB\t2\t") + (hourglass ? "1" : "0") + "\tDLGauss\t2" +
                          (volume ? "\tVolumeConstraint\t1" : "") + "\n",
                      holds + "Pull2\tNode\t2\tFX\t4\tFY\t1\tFZ\t-2\nGrav\tBodyForce\t0\t0\t-9.81\tAll\n", 3, 0.1);
}

// The corners of the irregular pentagon of the plane cells, laid in the plane z = 1 or on a
// tilted plane through (0, 0, 1) spanned by (1, 0, 0.3) and (0, 0.8, 0.6).
std::string SheetPoint(double x, double y, bool tilted)
{
    const double at[3] = {x, tilted ? 0.8 * y : y, tilted ? 1.0 + 0.3 * x + 0.6 * y : 1.0};
    std::string text;
    for (int copy = 0; copy < 2; ++copy)
        for (double v : at) text += "\t" + Num(v);
    return text;
}

// The ECCell of the cells of a sheet in space: their edges pull towards the medium, their area
// is held and a background drag holds each node across the sheet.
const char* kSheetControl = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\tBackgroundStiffness\t0.2\n"
                            "Normal\tMedium\n1\t1\n\t0\n";

// An Edge2DXYZ record from node a to node b with `left` on its left and `right` on its other
// side, or from b to a with the sides exchanged when `reversed`.
std::string SheetEdge(int id, int a, int b, int left, int right, bool reversed)
{
    return std::to_string(id) + "\tEdge2DXYZ\t" + std::to_string(reversed ? b : a) + "\t" +
           std::to_string(reversed ? a : b) + "\t" + std::to_string(reversed ? right : left) + "\t" +
           std::to_string(reversed ? left : right) + "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " +
           std::to_string(id) + "\n";
}

// A lone Cell2DXYZ, the pentagon of CellTwoDUnder laid in space (flat or tilted), its edges
// listed in `order` and running the other way with `reversed`; under its edges' tension, holding
// its area, held at a corner, along y and z at the next and pulled at a third.
std::string SheetCellUnder(const std::vector<int>& order, bool reversed, bool tilted)
{
    const double xy[5][2] = {{0, 0}, {2, 0.1}, {2.4, 1.5}, {1, 2.3}, {-0.3, 1.2}};
    std::string nodes, edges;
    for (int k = 0; k < 5; ++k) nodes += std::to_string(k + 1) + SheetPoint(xy[k][0], xy[k][1], tilted) + "\n";
    for (int e = 1; e <= 5; ++e) edges += SheetEdge(e, e, e % 5 + 1, 1, 10000001, reversed);
    return SolidModel("XYZ", nodes + "\nBEGIN_ALLEDGES\n" + edges,
                      "1\tCell2DXYZ\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\n\tEdges" +
                          IdList(order) + "\n",
                      "VICell\t1\t0.3\n", kSheetControl,
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nHold2\tNode\t2\tDY\t0\tDZ\t0\n"
                      "Pull3\tNode\t3\tFX\t0.5\tFY\t0.3\tFZ\t0.2\n",
                      3, 0.1);
}

// Two Cell2DXYZ quadrilaterals on the tilted plane sharing their edge 2 (from node 2 to node 3,
// the first cell on its left) and a SuperCell over them. `form`: the first cell's edges in the
// order of its first four numbers; the fifth lists the sub-cells the other way round; the
// sixth lists the second cell's edges clockwise. With `group`, a CellGroup 10 of the two cells
// besides, listed in the order of the sub-cells.
std::string SuperCellListed(const std::vector<int>& form, bool group)
{
    const double xy[6][2] = {{0, 0}, {2, 0.1}, {2.1, 2}, {-0.2, 1.8}, {4, 0.3}, {4.2, 2.2}};
    std::string nodes, edges;
    for (int k = 0; k < 6; ++k) nodes += std::to_string(k + 1) + SheetPoint(xy[k][0], xy[k][1], true) + "\n";
    const int ends[7][3] = {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 1, 1}, {2, 5, 2}, {5, 6, 2}, {6, 3, 2}};
    for (int e = 0; e < 7; ++e)
        edges += SheetEdge(e + 1, ends[e][0], ends[e][1], ends[e][2], e == 1 ? 2 : 10000001, false);
    const std::vector<int> first(form.begin(), form.begin() + 4);
    const std::vector<int> second = form[5] ? std::vector<int>{2, 7, 6, 5} : std::vector<int>{5, 6, 7, 2};
    const std::string head = "\tCell2DXYZ\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\n\tEdges";
    return SolidModel("XYZ", nodes + "\nBEGIN_ALLEDGES\n" + edges,
                      "1" + head + IdList(first) + "\n2" + head + IdList(second) + "\n9\tSuperCell\tSubCells" +
                          (form[4] ? "\t2\t1" : "\t1\t2") + "\n" +
                          (group ? std::string("10\tCellGroup\tCells") + (form[4] ? "\t2\t1" : "\t1\t2") + "\n" : ""),
                      "VICell\t1\t0.3\n", kSheetControl,
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nHold4\tNode\t4\tDX\t0\tDY\t0\tDZ\t0\n"
                      "Pull6\tNode\t6\tFX\t0.5\tFY\t0.3\tFZ\t0.2\n",
                      3, 0.1);
}

std::vector<std::vector<int>> SuperCellForms()
{
    std::vector<std::vector<int>> forms;
    for (std::vector<int> order : PolygonOrders(4)) {
        order.insert(order.end(), {0, 0});
        forms.push_back(order);
    }
    for (const std::vector<int>& f : std::vector<std::vector<int>>{
             {1, 2, 3, 4, 1, 0}, {1, 2, 3, 4, 0, 1}, {1, 2, 3, 4, 1, 1}, {4, 3, 2, 1, 1, 1}, {2, 1, 4, 3, 0, 1}})
        forms.push_back(f);
    return forms;
}

// Four cells round a short edge, edge 1 from node 1 (-0.1, 0) to node 2 (0.1, 0) between cell 1
// above (on its left) and cell 2 below, with cell 3 to the left and cell 4 to the right; their
// outer corners held, their edges under tension. Edge 1 is shorter than the control's least length and is exchanged in
// the first step: cells 3 and 4 come to share it. In the plane, or (`sheet`) as Edge2DXYZ and
// Cell2DXYZ on the tilted plane of the sheet cells. `form`: for each cell in turn, the edge its
// list starts at (counted round its walk) and 1 for a list running against its walk
// (clockwise); the ninth lists every edge from its second node to its first with its cells
// exchanged. With `split`, no edge is exchanged and the two edges longer than 3 (4 long, the
// outer sides of cells 1 and 2) are split in the first step.
std::string FourCellsListed(const std::vector<int>& form, bool sheet, bool split = false)
{
    const double xy[8][2] = {{-0.1, 0}, {0.1, 0}, {-2, 1.5}, {-2, -1.5}, {2, 1.5}, {2, -1.5}, {-3, 0}, {3, 0}};
    std::string nodes, edges, elements, holds;
    for (int k = 0; k < 8; ++k) {
        const std::string at = sheet ? SheetPoint(xy[k][0], xy[k][1], true)
                                     : "\t" + Num(xy[k][0]) + "\t" + Num(xy[k][1]) + "\t" + Num(xy[k][0]) + "\t" +
                                           Num(xy[k][1]);
        nodes += std::to_string(k + 1) + at + "\n";
        if (k >= 2)
            holds += "Hold" + std::to_string(k + 1) + "\tNode\t" + std::to_string(k + 1) + "\tDX\t0\tDY\t0" +
                     (sheet ? "\tDZ\t0\n" : "\n");
    }
    // id, from, to, the cell walking it from -> to (on its left), the cell on its other side.
    const int out = 10000001;
    const int ends[11][4] = {{1, 2, 1, 2}, {3, 1, 1, 3},   {2, 5, 1, 4},   {5, 3, 1, out}, {1, 4, 2, 3},   {2, 6, 4, 2},
                             {4, 6, 2, out}, {3, 7, 3, out}, {7, 4, 3, out}, {6, 8, 4, out}, {8, 5, 4, out}};
    const bool back = form[8] != 0;
    for (int e = 0; e < 11; ++e) {
        const int* d = ends[e];
        if (sheet) {
            edges += SheetEdge(e + 1, d[0], d[1], d[2], d[3], back);
        } else {
            edges += std::to_string(e + 1) + "\tEdge2D\t" + std::to_string(back ? d[1] : d[0]) + "\t" +
                     std::to_string(back ? d[0] : d[1]) + "\t" + std::to_string(back ? d[3] : d[2]) + "\t" +
                     std::to_string(back ? d[2] : d[3]) + "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " +
                     std::to_string(e + 1) + "\n";
        }
    }
    const std::vector<int> walks[4] = {{1, 3, 4, 2}, {1, 5, 7, 6}, {2, 8, 9, 5}, {6, 10, 11, 3}};
    for (int c = 0; c < 4; ++c) {
        const int start = form[static_cast<std::size_t>(2 * c)];
        const bool clockwise = form[static_cast<std::size_t>(2 * c + 1)] != 0;
        std::vector<int> list;
        for (int k = 0; k < 4; ++k)
            list.push_back(walks[c][static_cast<std::size_t>(((start + (clockwise ? -k : k)) % 4 + 4) % 4)]);
        elements += std::to_string(c + 1) + (sheet ? "\tCell2DXYZ" : "\tCell2D") +
                    "\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\n\tEdges" +
                    IdList(list) + "\n";
    }
    return SolidModel(sheet ? "XYZ" : "XY", nodes + "\nBEGIN_ALLEDGES\n" + edges, elements, "VICell\t1\t0.3\n",
                      std::string("CellControl\tPlaneStress\t0\t") + (split ? "0\t0 MaxLength 3" : "0.3\t0.5") +
                          (sheet ? "\tBackgroundStiffness\t0.2" : "") + "\nNormal\tMedium\n1\t1\n\t0\n",
                      holds, 3, 0.1);
}

std::vector<std::vector<int>> FourCellForms()
{
    return {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0},
            {0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0},
            {1, 0, 2, 0, 3, 0, 1, 0, 0}, {1, 1, 2, 1, 3, 1, 2, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1},
            {0, 1, 0, 1, 0, 1, 0, 1, 1}, {2, 1, 1, 0, 3, 1, 2, 0, 1}};
}

// The edge lists of cells 1 to 4 as a snapshot writes them.
std::vector<std::vector<int>> FourCellEdgeLists(const std::string& snapshot)
{
    std::vector<std::vector<int>> lists;
    for (const char* cell : {"\n1\tCell2D", "\n2\tCell2D", "\n3\tCell2D", "\n4\tCell2D"}) {
        const std::size_t at = snapshot.find(cell);
        const std::size_t edges = at == std::string::npos ? at : snapshot.find("Edges", at);
        EXPECT_NE(edges, std::string::npos) << cell << " in\n" << snapshot;
        if (edges == std::string::npos) return {};
        std::istringstream line(snapshot.substr(edges + 5, snapshot.find('\n', edges) - edges - 5));
        lists.emplace_back();
        for (int id; line >> id;) lists.back().push_back(id);
    }
    return lists;
}

// Which cells list edge 1 after the run of FourCellsListed: cells 3 and 4, and not 1 and 2,
// once it is exchanged.
std::vector<double> ExchangedEdgeOne(const std::string& snapshot, const std::vector<int>&)
{
    std::vector<double> lists;
    for (const std::vector<int>& list : FourCellEdgeLists(snapshot))
        lists.push_back(std::count(list.begin(), list.end(), 1) ? 1.0 : 0.0);
    EXPECT_EQ(lists, (std::vector<double>{0, 0, 1, 1})) << "edge 1 was not exchanged";
    return lists;
}

// How many edges cells 1 to 4 have after the run of FourCellsListed with its long edges split:
// cells 1 and 2 five, cells 3 and 4 four.
std::vector<double> SplitOuterEdges(const std::string& snapshot, const std::vector<int>&)
{
    std::vector<double> sizes;
    for (const std::vector<int>& list : FourCellEdgeLists(snapshot)) sizes.push_back(static_cast<double>(list.size()));
    EXPECT_EQ(sizes, (std::vector<double>{5, 5, 4, 4})) << "the long edges were not split";
    return sizes;
}

// A CellPE2D triangle (corners 1 2 3) bounded by three partial edges 11, 12 and 13 whose middle
// nodes bulge outwards, its edges listed in `order` (of 11, 12, 13); `form[3]` lists each
// edge's end nodes and points the other way round. The cell carries geometry only: trusses
// along its sides and through its middle nodes hold it, and it is pulled at a corner.
std::string PartialCellUnder(const std::vector<int>& form)
{
    const double at[6][2] = {{0, 0}, {4, 0.2}, {1.5, 3.5}, {2, -0.6}, {3.2, 2.2}, {0.1, 2.0}};
    const int ids[6] = {1, 2, 3, 11, 12, 13};
    std::string nodes;
    for (int k = 0; k < 6; ++k)
        nodes += std::to_string(ids[k]) + "\t" + Num(at[k][0]) + "\t" + Num(at[k][1]) + "\t" + Num(at[k][0]) + "\t" +
                 Num(at[k][1]) + "\n";
    const bool back = form.size() > 3 && form[3] != 0;
    std::string edges;
    for (int e = 0; e < 3; ++e) {
        const int a = e + 1, b = (e + 1) % 3 + 1, mid = 11 + e;
        const double* pa = at[a - 1];
        const double* pm = at[3 + e];
        const double* pb = at[b - 1];
        std::string points[3];
        for (int k = 0; k < 3; ++k) {
            const double* p = k == 0 ? pa : k == 1 ? pm : pb;
            points[k] = "(" + Num(p[0]) + "," + Num(p[1]) + ")";
        }
        if (back) std::swap(points[0], points[2]);
        edges += std::to_string(mid) + "\tEdgePartial2D\t" + std::to_string(mid) + "\t" + std::to_string(back ? b : a) +
                 "\t" + std::to_string(back ? a : b) + "\t\tColor (255,0,0)\tOrientation 0 Points [" + points[0] + "," +
                 points[1] + "," + points[2] + "]\tNeighbourEdges [(0,0,0,0)]\n";
    }
    std::string elements = "1\tCellPE2D\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t5\tArea\t5.25\tAge\t0\n"
                           "\tEdges";
    for (int k = 0; k < 3; ++k) elements += "\t" + std::to_string(10 + form[static_cast<std::size_t>(k)]);
    elements += "\n";
    const int bars[9][2] = {{1, 2}, {2, 3}, {3, 1}, {1, 11}, {11, 2}, {2, 12}, {12, 3}, {3, 13}, {13, 1}};
    for (int k = 0; k < 9; ++k)
        elements += std::to_string(k + 2) + "\tTruss\tTRBar\t" + std::to_string(bars[k][0]) + "\t" +
                    std::to_string(bars[k][1]) + "\t1\t0\tColor (0,0,0)\tAge 0\n";
    return SolidModel("XY", nodes + "\nBEGIN_ALLEDGES\n" + edges, elements,
                      "VICell\t1\t0.3\nTRBar\t0\t0\t100\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n",
                      "CellControl\tPlaneStress\t0\t1\t2\n",
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold2\tNode\t2\tDY\t0\nPull3\tNode\t3\tFX\t0.5\tFY\t0.3\n", 3, 0.1);
}

std::vector<std::vector<int>> PartialCellForms()
{
    std::vector<std::vector<int>> forms;
    for (int back : {0, 1})
        for (std::vector<int> order : PolygonOrders(3)) {
            order.push_back(back);
            forms.push_back(order);
        }
    return forms;
}

// A CellPE3D whose two partial faces carry points on the ellipsoid of semi-axes 3, 2 and 1 and
// whose faces' edge lists name its four nodes; held at node 3 and pulled at node 1. `form`: the
// faces listed the other way round; the first face's and the second face's edges reversed; each
// face's points listed backwards; the outside named first on the boundary face and the cells of
// the inner face exchanged.
std::string PartialSolidListed(const std::vector<int>& form)
{
    // Points on the ellipsoid: x = 3 sin t cos p, y = 2 sin t sin p, z = cos t.
    std::vector<std::string> points[2];
    const double pi = 3.14159265358979323846;
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const double t = pi * (1 + 2 * j) / 8.0, p = pi * (f + (0.5 + i) / 4.0);
                points[f].push_back("(" + Num(3 * std::sin(t) * std::cos(p)) + "," + Num(2 * std::sin(t) * std::sin(p)) +
                                    "," + Num(std::cos(t)) + ")");
            }
    points[1].push_back("(0,0,1)");
    points[1].push_back("(0,0,-1)");
    std::string faces[2];
    const std::vector<std::vector<int>> rings = {{1, 2}, {3, 4}};
    for (int f = 0; f < 2; ++f) {
        std::vector<int> ring = rings[static_cast<std::size_t>(f)];
        if (form[static_cast<std::size_t>(1 + f)]) std::reverse(ring.begin(), ring.end());
        std::vector<std::string> list = points[f];
        if (form[3]) std::reverse(list.begin(), list.end());
        std::string first = "1", second = f == 0 ? "2" : "10000001";
        if (form[4]) std::swap(first, second);
        faces[f] = std::to_string(f + 1) + "\tFace_Partial\t" + first + "\t" + second + "\n\tEdges" + IdList(ring) +
                   "\n\tPoints [ ";
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k > 0 && (k + 1) % 7 == 0) faces[f] += "  CONT\n\t\t";
            faces[f] += (k > 0 ? ", " : "") + list[k] + " ";
        }
        faces[f] += " ]\n";
    }
    return SolidModel("XYZ",
                      "1\t3\t0\t0\t3\t0\t0\n2\t0\t2\t0\t0\t2\t0\n3\t-3\t0\t0\t-3\t0\t0\n4\t0\t-2\t0\t0\t-2\t0\n"
                      "\nBEGIN_ALLFACES\n" + (form[0] ? faces[1] + faces[0] : faces[0] + faces[1]),
                      std::string("1\tCellPE3D\tELCell\tCellControl\t0\tNormal\tAge 0\tColor (0,255,0)\tCentroidnodeID\t0\t"
                                  "InitialVolume\t0\tVolume\t0\n\tFaces") +
                          (form[0] ? "\t2\t1" : "\t1\t2") + "\n",
                      "ELCell\t10\t0.3\n", "CellControl\tPlaneStress\t0\t1\t2\n",
                      "Hold3\tNode\t3\tDX\t0\tDY\t0\tDZ\t0\nPull1\tNode\t1\tFX\t1\tFY\t0.5\tFZ\t0.2\n", 3, 0.1);
}

std::vector<std::vector<int>> PartialSolidForms()
{
    return {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
            {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
}

// Two interface trusses from the held nodes 1 (0, 0) and 3 (6, 0) to node 2 (3, 4), each listed
// either way (`form`: the first and the second bond reversed), under their tonus, elastic,
// viscous and Maxwell branches; node 2, the upper node of both, is pulled up, and the bonds are
// checked every step with changes whose chance grows over the run (decided by the seeded draws).
std::string BondsListed(const std::vector<int>& form)
{
    const auto bond = [](int id, int a, int b, bool back) {
        return std::to_string(id) + "\tInterfaceTruss\tTRBond\tBonds\t" + std::to_string(back ? b : a) + "\t" +
               std::to_string(back ? a : b) + "\t0.5\t0\tBondInterface\tBirth\t0\n";
    };
    return SolidModel("XY", "1\t0\t0\t0\t0\n2\t3\t4\t3\t4\n3\t6\t0\t6\t0\n",
                      bond(1, 1, 2, form[0] != 0) + bond(2, 3, 2, form[1] != 0),
                      "TRBond\t0.2\t0\t100\t5\t20\t50\t0.3\t0\t0\t0\t0\t0\t0\n"
                      "TRTether\t0\t0\t30\t5\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
                      "TRFree\t0\t0\t0\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n",
                      "Bonds\t1\t10\t1\t10\t1\t10\t0\t0\t0\n",
                      "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold3\tNode\t3\tDX\t0\tDY\t0\nPull2\tNode\t2\tFX\t0.3\tFY\t1\n", 5,
                      0.1) +
           "CheckBondsEvery\t1\nRandomSeed\t777\n";
}

// The SuperCell's written Kappa, and its Alpha where the outline runs as in the first form:
// the angle is measured in the outline's own frame, which turns over with an outline listed
// the other way round (its sense is that of the first sub-cell of its list).
std::vector<double> SuperCellShape(const std::string& snapshot, const std::vector<int>& form)
{
    const std::size_t at = snapshot.find("\n9\tSuperCell Kappa ");
    double kappa = std::nan(""), alpha = std::nan("");
    EXPECT_NE(at, std::string::npos) << snapshot;
    if (at != std::string::npos) {
        EXPECT_EQ(std::sscanf(snapshot.c_str() + at, "\n9\tSuperCell Kappa %lf Alpha %lf", &kappa, &alpha), 2);
    }
    const bool clockwise = form[4] ? form[5] != 0 : Clockwise(std::vector<int>(form.begin(), form.begin() + 4));
    return {kappa, clockwise ? std::nan("") : alpha};
}

// The CellGroup's written Kappa and Alpha. (Its Alpha is the angle to the nearest "AS" cell,
// 0 without one.)
std::vector<double> CellGroupShape(const std::string& snapshot, const std::vector<int>&)
{
    const std::size_t at = snapshot.find("\n10\tCellGroup Kappa ");
    double kappa = std::nan(""), alpha = std::nan("");
    EXPECT_NE(at, std::string::npos) << snapshot;
    if (at != std::string::npos) {
        EXPECT_EQ(std::sscanf(snapshot.c_str() + at, "\n10\tCellGroup Kappa %lf Alpha %lf", &kappa, &alpha), 2);
    }
    EXPECT_GT(kappa, 1.0);
    return {kappa, alpha};
}

// The bonds' states and materials after the run (1 bond, 0 tether, 2 free).
std::vector<double> BondStates(const std::string& snapshot, const std::vector<int>&)
{
    std::vector<double> states;
    for (const char* word : {"BondInterface", "TetherInterface", "FreeInterface"}) states.push_back(static_cast<double>(tooltest::CountOf(snapshot, word)));
    return states;
}

}  // namespace

// A right-handed tetrahedron (nodes 1 2 3 4 have a negative signed volume) under its volume
// condition turned inside out at every step (apex z 1.5, -1.5, 1.5 ...), and its snapshots kept
// no reference volume; every one of the 24 orders now keeps its apex where the volume holds it
// against the small push, and each snapshot keeps "InitialVolume 0.25". The OFF surface file
// holds its four vertices and no face: a Tetra adds no face line and no count (with four it
// wrote every inner face of a mesh of tetrahedra twice).
TEST(MekonRunSweeps, ATetraInEveryNodeOrderKeepsItsVolume)
{
    std::array<int, 4> order = {1, 2, 3, 4};
    int orders = 0;
    do {
        ++orders;
        const std::string name = std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]) +
                                 std::to_string(order[3]);
        SCOPED_TRACE("node order " + name);
        const Folder folder;
        const fs::path model = folder / "tet.txt";
        WriteAll(model, TetraModel(order, 4));
        const Result run = RunModel(folder, model);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (int step = 1; step <= 4; ++step) {
            const fs::path snapshot = SnapshotAt(model, step);
            ASSERT_TRUE(fs::exists(snapshot)) << snapshot;
            const Positions p = Load(snapshot);
            ASSERT_EQ(p.ids.size(), 4u);
            EXPECT_NEAR(p.at[3][2], 1.5, 1e-6) << "step " << step;
            EXPECT_NE(ReadAll(snapshot).find("InitialVolume\t0.25"), std::string::npos) << ReadAll(snapshot);
        }
        const std::string off = ReadAll(folder / "tet.004.000000.off");
        EXPECT_EQ(off.rfind("OFF\n4\t0\t1\n", 0), 0u) << off;
        EXPECT_EQ(tooltest::CountOf(off, "\n3\t"), 0u) << off;
        EXPECT_EQ(tooltest::CountOf(off, "\n"), 6u) << off;   // the head and the four vertices
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
}

// A Tri listed in any of its six orders (three turning each way) moves as the others.
TEST(MekonRunSweeps, ATriInEveryNodeOrderMovesAlike)
{
    std::array<int, 3> order = {1, 2, 3};
    Positions first;
    bool have = false;
    do {
        SCOPED_TRACE("node order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        const Folder folder;
        const fs::path model = folder / "tri.txt";
        WriteAll(model, TriModel(order, 3));
        const Result run = RunModel(folder, model);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const Positions p = Load(SnapshotAt(model, 0.3));
        if (!have) {
            first = p;
            have = true;
            EXPECT_LT(p.at[2][1], 2.0 - 1e-3);   // it sags
            continue;
        }
        ASSERT_EQ(p.ids, first.ids);
        for (std::size_t k = 0; k < p.ids.size(); ++k)
            for (int c = 0; c < 2; ++c) EXPECT_NEAR(p.at[k][c], first.at[k][c], 1e-9) << "node " << p.ids[k];
    } while (std::next_permutation(order.begin(), order.end()));
}

// Every solid and plane element type in every order of its nodes that lists the same element
// (right- and left-handed), under each condition that acts on it, ends where the first order
// ends: to 1e-9 of the largest displacement (the wedge to 1e-6, below); a polygon the engine
// must walk counter-clockwise is turned at load with a word.
TEST(MekonRunSweeps, EveryElementTypeInEveryNodeOrderMovesAlike)
{
    const auto quad = [](bool area) {
        return area ? +[](const std::vector<int>& o) { return QuadUnder(o, true); }
                    : +[](const std::vector<int>& o) { return QuadUnder(o, false); };
    };
    const OrderCase cases[] = {
        {"Quad under gravity and a pull", PolygonOrders(4), quad(false), 0.3, 1e-9},
        {"Quad holding its area", PolygonOrders(4), quad(true), 0.3, 1e-9},
        // The wedge's triangle is integrated at one point, (c, c) with c one third rounded to
        // single precision: 1e-8 off the centroid, so that each corner of the triangle weighs
        // a little differently and the orders agree to a few parts in ten million.
        {"Penta under gravity and a push", PentaOrders(), [](const std::vector<int>& o) { return PentaUnder(o, false); },
         0.3, 1e-6},
        {"Penta holding its volume", PentaOrders(), [](const std::vector<int>& o) { return PentaUnder(o, true); }, 0.3,
         1e-6},
        {"Brick under gravity and a pull", BrickOrders(),
         [](const std::vector<int>& o) { return BrickUnder(o, false, false); }, 0.3, 1e-9},
        {"Brick holding its volume", BrickOrders(), [](const std::vector<int>& o) { return BrickUnder(o, true, false); },
         0.3, 1e-9},
        {"Brick on the hourglass-controlled formulation", BrickOrders(),
         [](const std::vector<int>& o) { return BrickUnder(o, false, true); }, 0.3, 1e-9},
        // Listed clockwise, a cell's ellipse had negative moments: its first matrix was no
        // number and the run stopped at step 0 ("Cell 1 has invalid stiffness Matrix").
        {"node-based Cell pulled at a corner", PolygonOrders(5), CellUnder, 0.3, 1e-9, "listed its nodes clockwise", Clockwise},
        {"node-based Cell beside another, holding its area", PolygonOrders(6), CellPairUnder, 0.3, 1e-9,
         "listed its nodes clockwise", Clockwise},
        {"Cell2D under tension, holding its area", PolygonOrders(5),
         [](const std::vector<int>& o) { return CellTwoDUnder(o, false); }, 0.3, 1e-9},
        {"Cell2D whose edges run the other way", PolygonOrders(5),
         [](const std::vector<int>& o) { return CellTwoDUnder(o, true); }, 0.3, 1e-9},
        // A boundary face that named the outside first was never marked basal or apical by the
        // plates, so the cells' faces there pulled with the outside's tension: 0.02 apart.
        {"Cell3D row between plates, faces and their edges in other orders", CubeRowForms(), CubeRowListed, 0.4, 1e-9,
         "named the outside as", [](const std::vector<int>& form) { return form[4] != 0; }},
        {"Cell2DXYZ on a tilted plane, holding its area", PolygonOrders(5),
         [](const std::vector<int>& o) { return SheetCellUnder(o, false, true); }, 0.3, 1e-9},
        {"Cell2DXYZ on a tilted plane whose edges run the other way", PolygonOrders(5),
         [](const std::vector<int>& o) { return SheetCellUnder(o, true, true); }, 0.3, 1e-9},
        // Listed clockwise, the flat cell faces straight down and its frame is turned over.
        {"flat Cell2DXYZ facing up or down", PolygonOrders(5),
         [](const std::vector<int>& o) { return SheetCellUnder(o, false, false); }, 0.3, 1e-9},
        // A cell whose list runs against its walk (clockwise while its edges name it as the
        // cell on their left) moved alike but had its exchanges refused: "the edges of cell 1 do
        // not form a closed loop" (its list was walked by position, one way only).
        {"four Cell2D round a short edge exchanged, their edge lists either way", FourCellForms(),
         [](const std::vector<int>& f) { return FourCellsListed(f, false); }, 0.3, 1e-9, nullptr, nullptr,
         ExchangedEdgeOne},
        {"four Cell2DXYZ round a short edge exchanged, their edge lists either way", FourCellForms(),
         [](const std::vector<int>& f) { return FourCellsListed(f, true); }, 0.3, 1e-9, nullptr, nullptr,
         ExchangedEdgeOne},
        // A split edge's new half went in by the walk, not beside the list neighbour it meets:
        // a list running against its walk was left open.
        {"four Cell2D whose long edges split, their edge lists either way", FourCellForms(),
         [](const std::vector<int>& f) { return FourCellsListed(f, false, true); }, 0.3, 1e-9, nullptr, nullptr,
         SplitOuterEdges},
        {"SuperCell over two Cell2DXYZ, sub-cells and their edges in other orders", SuperCellForms(),
         [](const std::vector<int>& f) { return SuperCellListed(f, false); }, 0.3, 1e-9, nullptr, nullptr, SuperCellShape},
        // The group's normal was the plain sum of its cells': one listed the other way round
        // cancelled it, and its moments were added with the other sign (Kappa 52.0 for 1.37).
        {"CellGroup of two Cell2DXYZ, cells and their edges in other orders", SuperCellForms(),
         [](const std::vector<int>& f) { return SuperCellListed(f, true); }, 0.3, 1e-9, nullptr, nullptr,
         CellGroupShape},
        {"CellPE2D carried by trusses, its partial edges in other orders", PartialCellForms(), PartialCellUnder, 0.3,
         1e-9},
        {"CellPE3D, its partial faces, their edges and points in other orders", PartialSolidForms(),
         PartialSolidListed, 0.3, 1e-9},
        {"two InterfaceTruss bonds, each listed either way", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, BondsListed, 0.5, 1e-9,
         nullptr, nullptr, BondStates},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Positions first, start;
        std::vector<double> firstMeasures;
        double scale = 0.0;
        for (const std::vector<int>& order : c.orders) {
            std::string name;
            for (int id : order) name += std::to_string(id);
            SCOPED_TRACE("node order " + name);
            const Folder folder;
            const fs::path model = folder / "m.txt";
            WriteAll(model, c.model(order));
            const Result run = RunModel(folder, model);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            if (c.turnedWord && c.turned) {
                EXPECT_EQ(run.out.find(c.turnedWord) != std::string::npos, c.turned(order)) << run.out;
            }
            const Positions p = Load(SnapshotAt(model, c.endTime));
            if (first.ids.empty()) {
                first = p;
                if (c.measures) firstMeasures = c.measures(ReadAll(SnapshotAt(model, c.endTime)), order);
                start = Load(model);
                for (std::size_t k = 0; k < p.ids.size(); ++k)
                    for (int a = 0; a < 3; ++a) scale = std::max(scale, std::fabs(p.at[k][a] - start.at[k][a]));
                EXPECT_GT(scale, 1e-3) << "nothing moved";
                continue;
            }
            ASSERT_EQ(p.ids, first.ids);
            if (c.measures) {
                const std::vector<double> m = c.measures(ReadAll(SnapshotAt(model, c.endTime)), order);
                ASSERT_EQ(m.size(), firstMeasures.size());
                for (std::size_t k = 0; k < m.size(); ++k) {
                    if (std::isnan(m[k]) || std::isnan(firstMeasures[k])) continue;
                    EXPECT_NEAR(m[k], firstMeasures[k], 1e-9) << "measure " << k;
                }
            }
            int differ = 0;
            for (std::size_t k = 0; k < p.ids.size(); ++k)
                for (int a = 0; a < 3; ++a)
                    if (!(std::fabs(p.at[k][a] - first.at[k][a]) <= c.tolerance * scale) && differ++ < 3)
                        ADD_FAILURE() << "node " << p.ids[k] << " axis " << a << ": " << p.at[k][a] << " against "
                                      << first.at[k][a] << " (moved " << p.at[k][a] - start.at[k][a] << ")";
            EXPECT_EQ(differ, 0);
        }
    }
}

// The bundled patch of 30 Cell2D whose every cell divides as soon as it may, with every cell's
// edge list running against its walk (clockwise, its edges naming it as the cell on their
// left): the division followed the list by position, found "its edges do not close one loop"
// and refused every cell. It now divides its cells, and the tissue stays whole, as the patch
// listed as it stands does (where each divides differs: the division edges are drawn by their
// place in the list, so the counts differ by a cell or two).
TEST(MekonRunSweeps, APatchListedAgainstItsWalkDividesAsOften)
{
    const std::string plain = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "cell2d" / "pulled-patch-mitosis.txt");
    std::istringstream in(plain);
    std::string turned, line;
    while (std::getline(in, line)) {
        if (line.rfind("\tEdges\t", 0) == 0) {
            std::istringstream ids(line.substr(7));
            std::vector<std::string> list;
            for (std::string id; ids >> id;) list.push_back(id);
            std::reverse(list.begin(), list.end());
            line = "\tEdges";
            for (const std::string& id : list) line += "\t" + id;
        }
        turned += line + "\n";
    }
    ASSERT_NE(turned, plain);
    std::size_t cells[2] = {};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "as it stands" : "every edge list the other way round");
        const Folder folder;
        const fs::path model = folder / "m.txt";
        WriteAll(model, k == 0 ? plain : turned);
        const Result run = RunModel(folder, model, " --steps 4");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("do not close one loop"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
        cells[k] = tooltest::CountOf(ReadAll(SnapshotAt(model, 4.0)), "\tCell2D\t");
    }
    EXPECT_GT(cells[0], 50u);
    EXPECT_GT(cells[1], 50u);
}

// A tilted sheet of nine Cell2DXYZ cells whose centre cell is a wound: every step the run
// lays a passive truss (TR2) along each wound edge and turns half of them into contractile
// ones (TR1).
std::string WoundSheetModel(int steps)
{
    sheettest::Sheet s;
    s.lay = sheettest::About(1.0, 2.0, 0.0, 35.0);
    s.types = {"Normal", "Normal", "Normal", "Normal", "Wound", "Normal", "Normal", "Normal", "Normal"};
    s.table = "Normal\tWound\tMedium\n0.5\t0.2\t1\n\t0\t1\n\t\t0\n";
    s.materials = "TR1\t0.5\t0\t1\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\nTR2\t0\t0\t1\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n";
    s.controls = "RandomSeed\t777\nMaintainWoundTrusses\t0.5\n";
    s.steps = steps;
    return sheettest::SheetModel(s);
}

// A run going on from the snapshot of any step ends where the whole run ends: to 1e-9 for the
// elastic triangles (their first forces took the snapshot's area where the saving run had the
// area at the start of its step: node 3 y 1.79028 against 1.76853) and the tetrahedron, bit for
// bit for a periodic tissue whose edges exchange (the snapshot kept 15 digits, and the run on
// decided a length threshold the other way). A three-dimensional Voronoi tissue ends to 1e-9
// too: its snapshots kept no edge vectors, from which an edge is judged inverted or shrinking,
// so the run on started their history afresh, missed the exchange of an edge inverted in its
// first step and ended with other nodes, hundreds of units apart. A sheet in space with wound
// trusses ends to 1e-9 and with the same trusses: its snapshots kept no truss of a surface edge
// (Edge2DXYZ), so the run on laid a second truss along every wound edge and made two more
// contractile.
// The pulled patch of 30 cells dividing as soon as they may and regrowing over 5 steps, run
// `steps` steps. A run going on from a snapshot seeds the generator afresh, so the division
// is kept free of draws: the largest cell of the earliest birth is picked, its first edge is
// met by its principal axis and its second by the line through its centroid.
std::string DividingPatchModel(int steps)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/cell2d/pulled-patch-mitosis.txt");
    const auto replaceLine = [&text](const std::string& start, const std::string& line) {
        const std::size_t at = text.find("\n" + start);
        EXPECT_NE(at, std::string::npos) << start;
        if (at == std::string::npos) return;
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end == std::string::npos ? std::string::npos : end - at - 1, line);
    };
    replaceLine("NumberSteps\t", "NumberSteps\t" + std::to_string(steps));
    replaceLine("Mitosis\t", "Mitosis\t100\t0\t0\t0\t0\t0\t0.05\tGrowth\t5\tRateNumber\tNextDivide Largest\n"
                             "MitosisFirstEdge\t0\t1\t0\t0\t0");
    return text;
}

TEST(MekonRunSweeps, ARunGoingOnFromAnySnapshotEndsAsTheWholeRun)
{
    enum class Made { Text, Periodic, Foam };
    struct Case {
        const char* name;
        std::string text;      // the model written as it stands (Made::Text)
        int steps;
        double stepSize;
        std::vector<int> from;  // the steps whose snapshots are run on
        double tolerance;       // 0: equal bit for bit
        Made made = Made::Text;
    };
    const Case cases[] = {
        {"two elastic triangles under gravity", TriModel({1, 2, 3}, 4), 4, 0.1, {1, 2, 3}, 1e-9},
        {"a tetrahedron under its volume condition", TetraModel({1, 2, 3, 4}, 4), 4, 1.0, {1, 3}, 1e-9},
        {"a periodic tissue that exchanges edges", "", 16, 0.1, {3, 9}, 0.0, Made::Periodic},
        {"a 20-cell 3-D Voronoi tissue whose edges invert and exchange", "", 6, 0.1, {1, 2, 4}, 1e-9, Made::Foam},
        {"a tilted sheet of surface cells with wound trusses", WoundSheetModel(6), 6, 0.1, {1, 3}, 1e-9},
        // Daughters in their regrowth (from step 1) and growth (from step 3) phases, and more
        // divisions after the snapshot, picked by birth time.
        {"a dividing patch whose daughters regrow", DividingPatchModel(8), 8, 1.0, {1, 3, 5}, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path whole = folder / "whole" / "m.txt";
        fs::create_directories(whole.parent_path());
        if (c.made != Made::Text) {
            tooltest::Result made;
            if (c.made == Made::Periodic) {
                made = tooltest::RunProgram(folder, KORVO_VORONOI_PATH,
                                            Quoted(whole) + " --periodic --cells 60 --size 550 550 --seed 6",
                                            "timeout 60");
            } else {
                // 20 forming points, a 2 x 2 x 5 grid pushed off its lattice.
                std::string points;
                int k = 0;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        for (int l = 0; l < 5; ++l, ++k)
                            points += std::to_string(i * 100 + (k * 7 % 11)) + ' ' + std::to_string(j * 100 - (k * 5 % 9)) +
                                      ' ' + std::to_string(l * 100 + (k * 3 % 13)) + " ID " + std::to_string(k + 1) + '\n';
                WriteAll(folder / "points.txt", points);
                made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, Quoted(folder / "points.txt") + " " + Quoted(whole),
                                            "timeout 60");
            }
            ASSERT_EQ(made.status, 0) << made.err;
            std::string text = ReadAll(whole);
            for (const char* key : {"OutputEvery\t", "NumberSteps\t"}) {
                const std::size_t at = text.find(key);
                ASSERT_NE(at, std::string::npos) << key;
                const std::size_t end = text.find('\n', at);
                text.replace(at, end - at, std::string(key) + (key[0] == 'O' ? "1" : std::to_string(c.steps)));
            }
            WriteAll(whole, text);
        } else {
            WriteAll(whole, c.text);
        }
        const Result run = RunModel(folder, whole);
        ASSERT_TRUE(run.status == 0 || run.status == 6) << run.out << run.err;
        const Positions end = Load(SnapshotAt(whole, c.steps * c.stepSize));
        for (int k : c.from) {
            SCOPED_TRACE("from step " + std::to_string(k));
            const fs::path again = folder / ("from" + std::to_string(k)) / "m.txt";
            fs::create_directories(again.parent_path());
            fs::copy_file(SnapshotAt(whole, k * c.stepSize), again);
            const Result more = RunModel(folder, again, " --steps " + std::to_string(c.steps - k));
            ASSERT_EQ(more.status, run.status) << more.out << more.err;
            const Positions p = Load(SnapshotAt(again, c.steps * c.stepSize));
            ASSERT_EQ(p.ids, end.ids);
            EXPECT_EQ(p.elements, end.elements);
            int differ = 0;
            for (std::size_t n = 0; n < p.ids.size(); ++n)
                for (int a = 0; a < 3; ++a) {
                    const bool same = c.tolerance == 0.0 ? p.at[n][a] == end.at[n][a]
                                                         : std::fabs(p.at[n][a] - end.at[n][a]) <= c.tolerance;
                    if (!same && differ++ < 5)
                        ADD_FAILURE() << "node " << p.ids[n] << " axis " << a << ": " << p.at[n][a] << " against "
                                      << end.at[n][a];
                }
            EXPECT_EQ(differ, 0);
        }
    }
}

// Settings and element state a snapshot must keep: the protrusion rule paused (rate 0) with
// its force distributed kept no line, so the "Distribution" switch was lost at every snapshot;
// a Truss whose fields are separated by blanks took everything after "Description" as its
// description and read Age 0.
TEST(MekonRunSweeps, SnapshotsKeepPausedProtrusionSwitchesAndBlankSeparatedTrussFields)
{
    const Folder folder;
    const fs::path model = folder / "truss.txt";
    WriteAll(model,
             "A truss with a blank-separated record.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
             "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t5\t0\t5\t0\n\nBEGIN_ELEMENTS\n"
             "1 Truss TRage 1 2 1 0 Color (0,0,0) Description left Age 10\n"
             "2\tTruss\tTRage\t1\t2\t1\t0\tColor (0,0,0)\tDescription two words\tAge 3\n\n"
             "BEGIN_MATERIALS\nTRage\t0\t0\t10\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n\nBEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\n"
             "Hold2\tNode\t2\tDY\t0\n\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t1\nOutputEvery\t1\n"
             "Protrusions\t0 Percent Success 1 Weight 1 1 1 0 0 Node Duration 1 0 Strength 1 0 1 0 Distribution 2 "
             "0.5 Length 1 0 1 0 Reduction 0 Width 1 0 EdgeSelection Random Dir Random 0\n");
    {
        CMekonData loaded(model.string());
        ASSERT_EQ(loaded.LoadModel(false), 3) << loaded.LastError();
        const auto* blanks = dynamic_cast<const Truss*>(loaded.FindElement(1));
        const auto* tabs = dynamic_cast<const Truss*>(loaded.FindElement(2));
        ASSERT_TRUE(blanks && tabs);
        EXPECT_EQ(blanks->m_Description, "left");
        EXPECT_EQ(blanks->m_Age, 10.0);
        EXPECT_EQ(tabs->m_Description, "two words");
        EXPECT_EQ(tabs->m_Age, 3.0);
    }
    const Result run = RunModel(folder, model);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string snapshot = ReadAll(SnapshotAt(model, 0.1));
    EXPECT_NE(snapshot.find("Distribution 2 0.5"), std::string::npos) << snapshot;
    CMekonData again(SnapshotAt(model, 0.1).string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_TRUE(again.m_Controls.m_Protrusions.m_DistributionOn);
    const auto* blanks = dynamic_cast<const Truss*>(again.FindElement(1));
    ASSERT_NE(blanks, nullptr);
    EXPECT_EQ(blanks->m_Description, "left");
    EXPECT_GE(blanks->m_Age, 10.0);
}

// A run that goes wrong ends non-zero naming why, at the step where it goes wrong, BlowUp set
// or not: the strip of four Quads pulled hard at one corner with nothing to hold it reached a
// residual of 9.7e229 and node 10 at (-7.7e242, 6.4e242) with "ERROR Quad N has a collapsed
// shape" in the log, and ended 0; a bar free to turn about its held end, held across only by a
// bar a hundred billion times softer, is solved at step 0 to 1e13 and stops there, naming the
// node, before any step writes it. The same bar a ten-thousandth of a unit long, pulled so that
// step 0 takes its end a thousand units away (ten million times its length), stops there too:
// the guard measured moves against a size of at least a unit, and the run went on from there
// to stop only at step 1, its end then at 1e14.
TEST(MekonRunSweeps, ARunThatGoesWrongEndsNonZeroNamingWhy)
{
    std::string strip = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "quad" / "strip.txt");
    const std::string pull = "R10\tNode\t10\tFX\t5e-07\tNY";
    ASSERT_NE(strip.find(pull), std::string::npos);
    strip.replace(strip.find(pull), pull.size(), "R10\tNode\t10\tFX\t5\tFY\t-2");
    const std::string stripControls = "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t8\nOutputEvery\t1\n";
    const std::string mechanism =
        "A bar free to turn about its held end, held across by a very soft bar.\nBEGIN_FILE\n\tVersion\t2\n"
        "\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t1\t1\t1\t1\n\n"
        "BEGIN_ELEMENTS\n1\tTruss\tELBar\t1\t2\t1\t0\tColor (0,0,0)\tAge 0\n"
        "2\tTruss\tELSoft\t2\t3\t1\t0\tColor (0,0,0)\tAge 0\n\nBEGIN_MATERIALS\nELBar\t1000\t0.3\nELSoft\t1e-8\t0.3\n\n"
        "BEGIN_ELEMENT_CONTROLS\n\nBEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\nHold3\tNode\t3\tDX\t0\tDY\t0\n"
        "Pull2\tNode\t2\tFX\t1\tFY\t1e5\n\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t3\nOutputEvery\t1\n";
    std::string tiny = mechanism;
    ASSERT_TRUE(tooltest::ReplaceEach(tiny, {{"2\t1\t0\t1\t0\n3\t1\t1\t1\t1\n",
                                                                       "2\t0.0001\t0\t0.0001\t0\n3\t0.0001\t0.0001\t0.0001\t0.0001\n"},
                                   {"FX\t1\tFY\t1e5", "FX\t0.0001\tFY\t0.1"}}));
    struct Case {
        const char* name;
        std::string text;
        const char* why;   // the words of the stop
        bool atStepZero;   // it goes wrong in the first step
    };
    const Case cases[] = {
        {"a strip pulled apart, no BlowUp", strip + stripControls, "the run stops", false},
        {"a strip pulled apart, BlowUp 1e30", strip + stripControls + "BlowUp\t1e30\n", "the run stops", false},
        {"a mechanism solved to 1e13 at step 0", mechanism, "Step 0: node 2 moved to (", true},
        {"a mechanism solved to 1e13 at step 0, BlowUp 1e30", mechanism + "BlowUp\t1e30\n", "node 2", true},
        {"a mechanism 1e-4 long solved to 1e3 at step 0", tiny,
         "more than a million times the model's size 0.0001 in one step", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path model = folder / "m.txt";
        WriteAll(model, c.text);
        const Result run = RunModel(folder, model);
        EXPECT_EQ(run.status, 3) << run.out << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the run stops"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("e+242"), std::string::npos) << run.out;
        if (c.atStepZero) {
            EXPECT_NE(run.err.find("stopped at step 0"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(SnapshotAt(model, 1.0))) << "a step was written after the step that went wrong";
        }
    }
}
