#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/Circle2.h"
#include "platform/geometry/Line2.h"

class CMekonData;

// One interface of a two-dimensional cell model: the chain of model edges between two cells
// (or a cell and the outside), fitted as a whole with a circle and a line. Built afresh by
// CMekonData::FitEdges and by the force inference; ids ascending in every list.
struct EdgeFitRecord {
    std::vector<int> m_Nodes;          // both ends of every edge, ascending, no repeats
    std::vector<int> m_Edges;          // ascending
    std::vector<int> m_JunctionEnds;   // nodes of m_Nodes with three edges, ascending
    bool m_IsCircle = false;           // treated as a circular arc
    Circle2 m_Circle;                  // whole-interface circle fit (kept even when straight)
    Line2 m_Line;                      // whole-interface orthogonal line fit
    int m_InterfaceID = 0;             // GroupID of the first edge
    std::int64_t m_CellPairKey = 0;    // cell-pair key of the first edge
    std::vector<Circle2> m_EndCircles; // per junction end, fits of the first nodes walked from it
    std::vector<Line2> m_EndLines;
    std::vector<bool> m_EndCurved;     // that end's fit is a circle
    int m_Cell1 = 10000001, m_Cell2 = 10000001;   // the first edge's cells (>= 10000001: outside)
    int m_RepresentativeEdge = 0;      // the highest edge id (inference)
    Vector2 m_ArcPoint;                // point of the arc midway between the junction radii
    bool m_Orientation = false;        // the first cell lies on the concave side of the arc
    double m_ChordLength = 0.0;        // distance of the two junction ends; 0 unless two
    double m_TrueTension = 0.0;        // known-answer tension of the first edge (inference)
    bool m_TwoEnds = true;             // cleared by the inference unless exactly two ends
    bool m_Outside = false;            // a junction end lies on the tissue boundary
    std::string m_TypeName;            // MakeTypePairName of the two cells' types (FitEdges)
};

// Circle fit (at most 10000 iterations) and orthogonal line fit of the same points. True when
// the line fits at least as well: the RMS distance of the points to the line is at most their
// RMS distance to the circle (a circle of infinite radius always loses).
bool FitCircleAndLine(int count, const Vector2* points, Circle2& circle, Line2& line);

// The nodes met walking from a junction along the interface with this cell-pair key: the
// junction first, then each next node, until `count` nodes are collected or the chain stops
// (a node with a third edge, a missing edge or node).
std::vector<int> WalkInterfaceFromJunction(const CMekonData& model, int count, int junctionNode,
                                           std::int64_t cellPairKey);

// The last id of an ascending edge list; 999888777 for an empty list.
int LastEdgeOfInterface(const CMekonData& model, const std::vector<int>& edges);
