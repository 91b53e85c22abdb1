// Small models the mekon-run tests share, written out in full so that a test shows what it runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tooltest {

// A square 6 wide of 72 viscous triangles (two a unit square, counter-clockwise, or clockwise
// when `clockwise`), its left side held and node 25, at (3, 3), pulled along x.
inline std::string TriangleSquare(bool clockwise, double pull, int steps)
{
    std::string text = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    const auto node = [](int i, int j) { return 7 * j + i + 1; };
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 6; ++i)
            text += std::to_string(node(i, j)) + "\t" + std::to_string(i) + "\t" + std::to_string(j) + "\t" +
                    std::to_string(i) + "\t" + std::to_string(j) + "\n";
    text += "\nBEGIN_ELEMENTS\n";
    int id = 1;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
            for (std::vector<int> tri : {std::vector<int>{a, b, c}, std::vector<int>{a, c, d}}) {
                if (clockwise) std::swap(tri[0], tri[2]);
                text += std::to_string(id++) + "\tTri\tVI1\tET\t(0,255,0)\t" + std::to_string(tri[0]) + "\t" +
                        std::to_string(tri[1]) + "\t" + std::to_string(tri[2]) + "\t1\t0\n";
            }
        }
    text += "\nBEGIN_MATERIALS\nVI1\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nET\tPlaneStress\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n";
    for (int j = 0; j <= 6; ++j) text += "H" + std::to_string(j) + "\tNode\t" + std::to_string(node(0, j)) + "\tDX\t0\tDY\t0\n";
    return text + "Pull\tNode\t25\tFX\t" + std::to_string(pull) + "\tNY\n" +
           "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" + std::to_string(steps) + "\nOutputEvery\t100\n";
}

// One viscous square Quad held at two corners and pulled at a third; its controls block is last,
// so a test can add run-control lines at the end.
inline constexpr const char* kViscousSquareQuad = R"(One viscous square quadrilateral.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	1	0	1	0
3	1	1	1	1
4	0	1	0	1

BEGIN_ELEMENTS
1	Quad	VI1	QS	1	2	3	4	1	0

BEGIN_MATERIALS
VI1	1	0.3

BEGIN_ELEMENT_CONTROLS
QS	PlaneStrain	0	2	0

BEGIN_BOUNDARY_CONDITIONS
H1	Node	1	DX	0	DY	0
H2	Node	2	NX	DY	0
P3	Node	3	FX	0.01	FY	0.02

BEGIN_CONTROLS
StepSize	0.5
NumberSteps	2
OutputEvery	1
)";

}  // namespace tooltest
