#pragma once

#include <map>
#include <string>
#include <vector>

class CMekonData;

// What a model just read holds that will not work as it seems to, each said once when the
// model is loaded (the lines also go to the message log): Tetra elements, which carry no
// stiffness, and ECCell controls whose MaxLength is below twice their MinLength, so that the
// halves of a split edge are short enough to be exchanged again and again. Empty when none.
std::vector<std::string> ModelLoadNotes(const CMekonData& model);
// ECCell3D controls whose new-edge length is out of scale with their cells: a new triangle
// would reach further than half the way from a cell's centroid to its faces' centres. Said by
// the run at its first three-dimensional exchange (a foam that never exchanges is not
// concerned). Empty when none.
std::vector<std::string> FoamControlScaleNotes(const CMekonData& model);
// The size of the Cell3D cells of each ECCell3D control, by control name: the mean, over its
// cells, of the mean distance from a cell's centroid node to its faces' centre nodes.
std::map<std::string, double> FoamCellReach(const CMekonData& model);
void LogModelLoadNotes(const CMekonData& model);

// The names of the viscous materials ("VI") of zero viscosity that elements of the model use:
// such elements add nothing to the step's system.
std::vector<std::string> ZeroViscosityMaterials(const CMekonData& model);
