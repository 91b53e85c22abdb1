#pragma once

#include <string>

class CMekonData;

// The wound's own names ("VI2", "ECCell2", and "TR2" of a wounded edge's truss) that elements
// of the model name and the model does not hold: a wound made in a model without "VI1",
// "ECCell1" or "TR1" to copy them from still turns its cells into wound cells, which then name
// what is not there. Said as the tail of a message ("the wound cells name the material
// \"VI2\" ... to make them from"); empty when the model holds every wound name its elements
// name.
std::string LackingWoundNames(const CMekonData& model);
