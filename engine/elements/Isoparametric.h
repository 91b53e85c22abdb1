#pragma once

#include <vector>

#include "engine/elements/ElementMatrix.h"

// Helpers shared by the isoparametric elements (Quad and the solids).

// Appends the Gauss-Legendre rule of n points (0 to 5; 0 appends nothing) to `points` and
// `weights`: list order, ten decimals, as the model files of these elements expect.
void AppendGaussRule(unsigned n, std::vector<double>& points, std::vector<double>& weights);

// Makes M rows x cols (zeros) unless it has that size already (then it keeps its entries).
// A negative count counts as 0.
void ResizeMatrix(ElementMatrix& M, int rows, int cols);
