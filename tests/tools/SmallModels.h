// Small models the mekon-run tests share, written out in full so that a test shows what it runs.
#pragma once

namespace tooltest {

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
