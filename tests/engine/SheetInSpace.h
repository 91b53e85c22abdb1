#pragma once

// A small epithelial sheet in space for runs of mekon-run and korvo: a grid of square
// Cell2DXYZ cells bounded by Edge2DXYZ edges in an XYZ model, laid in space by a rotation, with
// the cell types, materials and run controls of the test.

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace sheettest {

using Rotation = std::array<std::array<double, 3>, 3>;

inline Rotation Level() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// The rotation by `degrees` about the axis (ax, ay, az) (normalised here).
inline Rotation About(double ax, double ay, double az, double degrees)
{
    const double l = std::sqrt(ax * ax + ay * ay + az * az);
    const double x = ax / l, y = ay / l, z = az / l;
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

inline std::array<double, 3> Apply(const Rotation& R, const std::array<double, 3>& p)
{
    return {R[0][0] * p[0] + R[0][1] * p[1] + R[0][2] * p[2], R[1][0] * p[0] + R[1][1] * p[1] + R[1][2] * p[2],
            R[2][0] * p[0] + R[2][1] * p[1] + R[2][2] * p[2]};
}

// R^T p: a point of the laid sheet taken back to the level one.
inline std::array<double, 3> Unapply(const Rotation& R, const std::array<double, 3>& p)
{
    return {R[0][0] * p[0] + R[1][0] * p[1] + R[2][0] * p[2], R[0][1] * p[0] + R[1][1] * p[1] + R[2][1] * p[2],
            R[0][2] * p[0] + R[1][2] * p[1] + R[2][2] * p[2]};
}

struct Sheet {
    int cols = 3, rows = 3;            // cells along x and y of the level sheet
    double side = 1.0;                 // side of a cell
    Rotation lay = Level();            // the level sheet (cells counter-clockwise seen from +z) turned by this
    std::vector<std::string> types;    // cell types in cell-id order (row by row from y = 0); "Normal" when short
    // The lines of the control "CellControl" after its first line: the cell types and the
    // packed table of edge properties between them.
    std::string table = "Normal\tMedium\n0.5\t1\n\t0\n";
    std::string materials;             // materials besides VICell
    std::string controls;              // run controls besides StepSize, NumberSteps and OutputEvery
    int steps = 4;
    double stepSize = 0.1;
};

// Node (i, j) is number j (cols + 1) + i + 1 at R (i side, j side, 0). The edges: first the
// ones along x, row by row, then the ones along y; each runs with a cell on its left (its first
// cell) and the outside (10000001) or the cell on its right second.
inline std::string SheetModel(const Sheet& s)
{
    std::ostringstream out;
    out.precision(17);
    out << "A small sheet of Cell2DXYZ cells in space.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n";
    auto node = [&](int i, int j) { return j * (s.cols + 1) + i + 1; };
    auto cell = [&](int i, int j) { return i < 0 || j < 0 || i >= s.cols || j >= s.rows ? 10000001 : j * s.cols + i + 1; };
    for (int j = 0; j <= s.rows; ++j)
        for (int i = 0; i <= s.cols; ++i) {
            const auto p = Apply(s.lay, {i * s.side, j * s.side, 0.0});
            out << node(i, j);
            for (int twice = 0; twice < 2; ++twice) out << '\t' << p[0] << '\t' << p[1] << '\t' << p[2];
            out << '\n';
        }
    out << "\nBEGIN_ALLEDGES\n";
    int id = 0;
    std::vector<std::vector<int>> cellEdges(static_cast<std::size_t>(s.cols * s.rows));
    auto edge = [&](int a, int b, int left, int right) {
        ++id;
        if (left == 10000001) {
            std::swap(a, b);
            std::swap(left, right);
        }
        out << id << "\tEdge2DXYZ\t" << a << '\t' << b << '\t' << left << '\t' << right
            << "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " << id << '\n';
        return id;
    };
    std::vector<int> alongX, alongY;   // edge ids by (i, j) of their first node
    for (int j = 0; j <= s.rows; ++j)
        for (int i = 0; i < s.cols; ++i) alongX.push_back(edge(node(i, j), node(i + 1, j), cell(i, j), cell(i, j - 1)));
    for (int j = 0; j < s.rows; ++j)
        for (int i = 0; i <= s.cols; ++i) alongY.push_back(edge(node(i, j), node(i, j + 1), cell(i - 1, j), cell(i, j)));
    out << "\nBEGIN_ELEMENTS\n";
    for (int j = 0; j < s.rows; ++j)
        for (int i = 0; i < s.cols; ++i) {
            const int c = cell(i, j);
            const std::string type =
                static_cast<std::size_t>(c - 1) < s.types.size() ? s.types[static_cast<std::size_t>(c - 1)] : "Normal";
            out << c << "\tCell2DXYZ\tVICell\tCellControl\t(120,200,120)\t" << type << "\t1\t0\tInitialArea\t0\n\tEdges\t"
                << alongX[static_cast<std::size_t>(j * s.cols + i)] << '\t'
                << alongY[static_cast<std::size_t>(j * (s.cols + 1) + i + 1)] << '\t'
                << alongX[static_cast<std::size_t>((j + 1) * s.cols + i)] << '\t'
                << alongY[static_cast<std::size_t>(j * (s.cols + 1) + i)] << '\n';
        }
    out << "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n" << s.materials
        << "\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.45\t0.6\tVolumeConstraint\t1\tBackgroundStiffness\t0.2\n"
        << s.table << "\nBEGIN_CONTROLS\nStepSize\t" << s.stepSize << "\nNumberSteps\t" << s.steps << "\nOutputEvery\t1\n"
        << s.controls;
    return out.str();
}

}  // namespace sheettest
