#pragma once

#include <string>
#include <vector>

class CMekonData;
class ECCell;

// Models of two-dimensional cells from a pair of plain text files made by other programs:
//
// Node list: numbers separated by white space, read as consecutive pairs x y; the k-th pair
// (k from 1) becomes node k at (1000 x, 1000 y, 0): the file's units are scaled by 1000.
//
// The list ends at the first word that is not a number ("END", a comment), or with an x that
// has no y; each is a warning naming the file and line.
//
// Polygon list: one cell per line, the ids of its nodes in the order its boundary visits
// them; -1 is no id and is skipped, a line without ids (blank) is skipped without taking a
// cell id. A line's ids end at its first word that is not a whole number (a comment, a label),
// with a warning naming the file, line and word. The k-th polygon becomes Cell2D k.
//
// Every failure names the file and the line ("<file>: line <n>: <what>") and leaves the model
// file unwritten. Warnings ("<file>: line <n>: <what>") are appended to `warnings` when given.

// Appends the nodes of the node list to the model. 1; 0 (error set, no node added) when the
// file cannot be read, holds a node that is not a finite point once scaled ("nan", "inf",
// 1e306), or holds no node before it ends.
int ReadNodeListFile(const std::string& fileName, CMekonData& model, std::string* error = nullptr,
                     std::vector<std::string>* warnings = nullptr);

// Builds the cell model of the polygon list over the nodes already in the model: Version 2.0,
// XY, the initial-configuration flag set; one Cell2D per polygon (colour (177, 241, 0),
// material "VI1", control "ECCell1", Area 0, InitialArea `initialArea`); one Edge2D per
// distinct unordered pair of consecutive polygon nodes, numbered 1, 2, ... in order of
// creation, its first cell the first polygon that used it and its second cell the last other
// polygon that used it, else the outside (10000001); the viscous material "VI1" (1.0, 0.0);
// the cell control "ECCell1" (plane stress, volume constraint -1, cell types "Normal" and
// "Medium" with zero edge properties); node condition "1" holding the node of smallest id;
// run controls StepSize 0.1, NumberSteps 10, OutputEvery 1, ActiveTime 0, BlowUp on; no step
// history row; edges oriented. Polygons listed the other way round from most of the list
// (clockwise among counter-clockwise ones, or the reverse; with as many each way, the clockwise
// ones) are turned, their first node kept, so that no cell starts a run inside out; their cell
// ids go into `turned` when given. 1; 0 (error set, naming the line and the polygon; the model
// unchanged) when the file cannot be read, a polygon names a node the model lacks, is not a cell the model reader takes and the engine
// can run (fewer than three nodes, a node named twice, two neighbouring nodes at one point,
// sides that cross, touch or fold back, no area), two polygons name the same nodes (in any
// rotation or direction: the message names both lines), a side borders more than two
// polygons, the list holds no polygon, or the model has no node.
int BuildCellModelFromPolygons(CMekonData& model, const std::string& polygonFile, double initialArea,
                               std::string* error = nullptr, std::vector<int>* turned = nullptr,
                               std::vector<std::string>* warnings = nullptr);

// The model file of a node list: its path up to the last "." of its file name, then
// "_Mekon.txt" ("run/cells.nodes" gives "run/cells_Mekon.txt").
std::string ImportedModelFileName(const std::string& nodeListFile);

// The whole import of one pair of files: a new model named ImportedModelFileName(nodes),
// ReadNodeListFile, BuildCellModelFromPolygons, then the model file written through a
// temporary file. 1; 0 with `error` set and nothing written. The readers' warnings go into
// `warnings` when given.
int ImportNodePolygonModel(const std::string& nodeListFile, const std::string& polygonFile, double initialArea,
                           std::string& error, std::vector<std::string>* warnings = nullptr);

// The material and control that generated and imported Cell2D cells name: the viscous
// material "VI1" (viscosity 1.0, Poisson ratio 0.0) and the cell control "ECCell1" (plane
// stress, volume constraint on with the value -1, cell types "Normal" and "Medium" with zero
// edge properties, and the border types of AddBorderCellTypes), each added unless the model
// has one of that name. Returns the control (nullptr when "ECCell1" is not a cell control).
ECCell* AddGeneratedCellMaterialAndControl(CMekonData& model);

