#pragma once

#include <map>
#include <string>

class CMekonData;

// How far each Cell2D has moved relative to the tissue since it was first measured, with the
// tissue's mean translation and mean rotation taken out, in mean cell diameters, summed over
// named groups: "AllCells", "CustomIDs" (the cells 39 and 41 to 61), "MigrateCells" (type
// "Migrate"), and the neighbourhood key of each cell (its own and its neighbours' distinct
// types, concatenated in ascending order). The three fixed groups are always entered (with 0
// and 0 when no cell belongs). The first call after the cells are made sets their reference
// centroids, so every displacement is then 0. The maps are the caller's; always 1.
int ComputeGroupDisplacements(CMekonData& model, std::map<std::string, double>& sums,
                              std::map<std::string, int>& counts);
