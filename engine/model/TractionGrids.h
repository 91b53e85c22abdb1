#pragma once

#include <set>
#include <string>
#include <vector>

class CMekonData;

// A grid is refused when its settings are read if it would have more points than this.
inline constexpr double kMaxTractionGridPoints = 1e7;

// Writes "Wound_", "TracX_", "TracY_", "VelocityX_" and "VelocityY_" tables, named with ActiveTime +
// StepSize as "%08.3f" and ".csv", into the model file's folder, over the grid of the
// "OutputTractionForces" setting: one line per grid row from y-min, the row's values from x-min
// separated by ",". The wound table holds 0 where the cell at the point is a wound, else 1; the
// traction tables the forces the protrusions exert on the substrate per unit grid area; the
// velocity tables the nodes' velocities since the previous call (over the step at the first)
// interpolated over their Delaunay triangulation (0 outside it and in a wound). With "OutputQuiver" a held node "Fix<id>" at every grid point (ids from
// 10000) carries the gathered force in its Special1 vector. 1 when all five were written; 0
// otherwise, with the reason in `error` (each table is written whole or not at all).
int WriteTractionGrids(CMekonData& model, std::string& error);
// The same for the state at `stepEnd`, the time at the end of the step the tables belong to: their
// name carries it (with more decimals when a table of this run already carries the three-decimal
// label), and the velocities are taken over the time since the previous tables.
// `labels` holds the time labels ("0001.000") of the tables this run has written; the new one is
// added.
int WriteTractionGrids(CMekonData& model, std::string& error, double stepEnd, std::set<std::string>& labels);
// Where the nodes stand when a step starts that may write the first tables of a run: that first
// table's velocities are then the way from here over the step, whatever passes the step took.
void KeepTractionGridStart(CMekonData& model);

// The cell at each point of the grid (row-major, x fastest): the first Cell2D in id order whose
// polygon holds it, else the Cell2D whose node centroid is nearest; 999888777 outside the XY mode
// or without cells.
std::vector<int> FindGridCells(CMekonData& model, const std::vector<double>& xs, const std::vector<double>& ys);
