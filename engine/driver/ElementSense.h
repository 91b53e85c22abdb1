#pragma once

#include <vector>

class CMekonData;
class Element;

// Which way round an element lies: the measures whose signs turn when a step turns it inside
// out, taken at the nodes' current positions.
//
//   - a flat triangle (Tri) or quadrilateral (Quad) of an XY model: its area, positive when its
//     nodes go round counter-clockwise;
//   - a node-based cell (Cell) of an XY model: the area of the outline its node list walks;
//   - a tetrahedron (Tetra): its volume;
//   - a wedge (Penta) or a brick (Brick): the Jacobian determinant of its map at the points of
//     a rule of two points along each of its directions (a brick's eight points of its volume
//     rule; a wedge's three points of its triangle, each at two heights), one measure each: a
//     solid folded over one of its corners turns the sign there while its volume keeps its own.
//
// Every other element has no such sign, or has its own check: a Cell2D is weighed against the
// sense of the whole tissue; a cell of a sheet in space (Cell2DXYZ) and a triangle in space
// have no inside and outside in their plane, only outlines that may cross; a foam's Cell3D sums
// the unsigned volumes of its face fans, and its faces crossing is what shows it turned over; a
// partial-face cell (CellPE3D), a partial-edge cell (CellPE2D), trusses and cell groups measure
// no signed area or volume. The sub-triangles of a node-based cell and the sub-tetrahedra of a
// foam cell are its own business: the cell is weighed as a whole.
//
// False (and `measures` cleared) for an element without such a sign, and for one of whose nodes
// the model lacks some.
bool SignedMeasures(const CMekonData& model, const Element& element, std::vector<double>& measures);

// What the measures of the element's kind are: "area", "volume" or "Jacobian".
const char* SignedMeasureName(const Element& element);
