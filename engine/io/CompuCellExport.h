#pragma once

#include <string>
#include <vector>

#include "platform/Vector2.h"

class CMekonData;

// Export of a two-dimensional Cell2D model as a project of CompuCell3D (the cellular Potts
// simulator): in the folder "<folder>/Potts<V>" (V as "%g"),
//   <name>.piff                 every model pixel with its cell: "Include Clusters", then per
//                               pixel "id    id    type    x    x    y    y    0    0"
//   Simulation/<name>.xml       Potts settings, the cell types (numbered in byte order of
//                               their names), one target volume (the mean cell area in pixels)
//                               and the adhesion energies of the cell control of the cells
//   <name>.cc3d                 the project file naming the description
// Pixels: size s = 2 R / V, R the model's mean cell radius (the radius of the mean cell area),
// so V pixels span a mean cell diameter; sample points (xmin + c s, ymin + r s) inside the
// node box (right and top borders excluded); a point lying in several cells goes to the
// smallest id; the model sits in a frame of margin m = f (xmax - xmin) on every side.

// Writes the project. The three files are written to temporary files and renamed into place
// only when all are complete. The pixel file is streamed row by row, so memory stays flat
// however many pixels the grid has (up to the cap of 400,000,000 sample points). 1; 0 with `error` set (and nothing left behind: no file and no
// folder this call created) when V or f is not a usable number, the model is not XY, its
// cells have no area, a cell type cannot stand in the pixel file, or a folder or file cannot
// be made or written.
int ExportCompuCellPotts(CMekonData& model, const std::string& folder, const std::string& name, double V, double f,
                         std::string* error = nullptr);

// The three files ExportCompuCellPotts writes for these arguments, in the order it writes them:
// the pixel file, the description and the project file.
std::vector<std::string> CompuCellPottsFiles(const std::string& folder, const std::string& name, double V);

// The id of the first Cell2D, in ascending id order, whose polygon contains the point
// (Cell2D::ContainsPoint); 999888777 when none does.
int FindCell2DAtPoint(CMekonData& model, const Vector2& point);
