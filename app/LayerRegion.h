#pragma once

#include <vector>

class CKorvoDoc;

// The curve of the first layer of an entry slot, sampled as a polygon (x0, y0, x1, y1, ...
// in image pixels); empty when the slot has no layer or its layer has no curve.
std::vector<double> FirstLayerPolygon(const CKorvoDoc& doc, int index);
