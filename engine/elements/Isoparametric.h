#pragma once

#include <vector>

#include "engine/elements/ElementMatrix.h"

class Element;

// Helpers shared by the isoparametric elements (Quad and the solids).

// Appends the Gauss-Legendre rule of n points (0 to 5; 0 appends nothing) to `points` and
// `weights`: list order, ten decimals, as the model files of these elements expect.
void AppendGaussRule(unsigned n, std::vector<double>& points, std::vector<double>& weights);

// Makes M rows x cols (zeros) unless it has that size already (then it keeps its entries).
// A negative count counts as 0.
void ResizeMatrix(ElementMatrix& M, int rows, int cols);

// Adds K to the model's triplets when every entry is finite. Otherwise adds zeros of K's size
// (kept in `zero`), so that the announced count still holds, and, for the element's first such
// matrix since `invalid` was cleared, logs it naming `typeName` and the element and lists the
// element with the model, whose driver then refuses the step; `invalid` is set.
void AssembleFiniteOrZeros(Element& element, const char* typeName, const ElementMatrix& K, ElementMatrix& zero,
                           bool& invalid);

// Adds the element's elastic forces F to the model's elastic force vector when every entry is
// finite; otherwise logs that the element (`typeName` and id) has a collapsed shape and adds
// nothing.
void AddFiniteElasticForces(const Element& element, const char* typeName, const std::vector<double>& F);
