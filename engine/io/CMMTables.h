#pragma once

#include <map>
#include <string>

class CMekonData;

// The CMM tonus and area tables: edge tonus and cell area over time, taken from a series of
// scar models, that a later run reads to drive its edges' tonus and its cells' target areas.
//
// Both are comma-separated text: a header "EdgeID,Description" (tonus) or "CellID,Description"
// (area) followed by one column per time in ascending order, then one row per edge (every edge
// of the model, in id order) or per Cell2D (in id order): the id, its description and one value
// per time. A row without a source (no entry in the id map) holds ", " in every time column.
//
// File names: the model's file name up to the first '.' of its file name, in the model's own
// folder, then "_CMMTonus.csv" or "_CMMArea.csv". Writers and readers use this one rule, so a
// model "scar.old.txt" writes and reads "scar_CMMTonus.csv".

// time -> source id -> value
using CMMSeries = std::map<double, std::map<int, double>>;
// id of this model -> source id
using CMMIdMap = std::map<int, int>;

std::string CMMTonusFileName(const CMekonData& model);
std::string CMMAreaFileName(const CMekonData& model);

// Write the tables through a temporary file renamed into place: 1 when written, 0 when the
// file could not be written (logged and counted as an output failure; no partial file left).
int WriteCMMTonusFile(CMekonData& model, const CMMSeries& series, const CMMIdMap& edgeIds);
// Each value is the cell's own current area scaled by the relative area change of its source
// cell since the first time. A source cell whose first area is 0 gives no values (", "), and
// a warning in the log.
int WriteCMMAreaFile(CMekonData& model, const CMMSeries& series, const CMMIdMap& cellIds);

// Fill the model's tonus (m_CMMTonus) or area (m_CMMArea) table from the file: 1, or -1 when
// the table cannot be opened or is no regular file, which is not opened (the model's table is
// then unchanged). Column k of the values
// belongs to the k-th smallest time of the table. An empty value field enters nothing: an
// edge without a value has tonus 0, a cell without a value keeps its own area. A row that
// cannot be read, or that has too few or too many fields, is reported with file and line; its
// readable values are kept.
int ReadCMMTonusFile(CMekonData& model);
int ReadCMMAreaFile(CMekonData& model);
