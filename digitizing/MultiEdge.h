#pragma once

#include <vector>

// A chain of points standing for one (curved) cell boundary, from one end to the other.
struct MultiEdge {
    int id = 0;
    std::vector<int> pointIds;
};
