#pragma once

#include <vector>

class CMekonData;

// A triple junction of a two-dimensional cell model: where three edges meet.
struct TripleJunction {
    double x = 0.0;
    double y = 0.0;
    int edges[3] = {0, 0, 0};   // ids of the three edges
};

// Clears the list, then fills it with the triple junctions of the model (edge fits with the
// given parameter first). The junction search is not built yet: the list stays empty.
void BuildTripleJunctions(CMekonData& model, std::vector<TripleJunction>& list, int edgeFitParameter);

// Index of the junction nearest to (x, y) that is not in the exclusion list, with its
// distance in `distance` (which starts at 1e10); -1 when no junction qualifies.
int FindNearestJunction(double x, double y, double& distance, const std::vector<TripleJunction>& list,
                        const std::vector<int>& exclusion);
