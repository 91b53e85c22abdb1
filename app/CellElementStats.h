#pragma once

#include <string>
#include <vector>

class CMekonData;

// The shape, topology and stress statistics of an engine model as the output window shows
// them: one text per line or group of lines, each with its own line ends. With `selected` only
// the selected cells are measured and the whole-patch lines are left out. The model is not
// changed beyond the measures it keeps up to date.
std::vector<std::string> CellElementStatsTexts(CMekonData& model, bool selected);
