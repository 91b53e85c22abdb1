#pragma once

// One edge of a digitised mesh between two points, by id. An edge and its reverse are
// the same edge.
struct ZEdge {
    int id = 0;
    int first = 0;           // id of the first point
    int second = 0;          // id of the second point
    bool selected = false;   // not stored in the file
    double value = 0.0;      // carried with the edge; not stored in the file
};
