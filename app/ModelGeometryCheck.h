#pragma once

#include <string>

class CMekonData;

// Why the model file could not hold the model's geometry ("" when it can): a node coordinate
// that is no number or lies beyond what the model reader takes (Node::kLargestCoordinate), or
// an edge whose two nodes lie at one point, as the file's 15 digits write them (the reader
// refuses both). The commands that move nodes or make models ask it before they hand a model
// to the user, so that what cannot be saved and opened again is refused at once.
std::string GeometryTheFileCannotHold(const CMekonData& model);
