#pragma once

#include <utility>
#include <vector>

class CMekonData;

// The faces of a foam's Cell3D cells that pass through one another: each face is taken as the
// fan of triangles it is measured by (two neighbouring corners and the face's centre node), and
// two triangles cross when an edge of one passes through the inside of the other. Triangles
// that share a side are never counted, nor sides that merely touch: rounding puts corners on
// faces in sound foams. Returns the pairs of face ids (smaller first; a face whose own fan folds
// through itself is paired with itself), ascending. Only faces with a Cell3D on one side are
// looked at.
std::vector<std::pair<int, int>> CrossingFoamFaces(const CMekonData& model);
