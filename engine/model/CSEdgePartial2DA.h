#pragma once

#include <string>
#include <vector>

#include "engine/model/CSEdge.h"
#include "platform/Vector2.h"

// The edge of the two-dimensional cells that carry middle nodes: besides its two end nodes
// it has a middle node, a run of sample points along the boundary between its two cells (in
// order) and the ids of four neighbouring edges. Edge type code 3, record "EdgePartial2D".
// Owned by CMekonData (edge map); node and edge ids are weak references.
class CSEdgePartial2DA : public CSEdge {
public:
    static constexpr int kTypeCode = 3;   // the model file's code of the type
    // Type code 3; both end nodes -1 (written as signed numbers).
    CSEdgePartial2DA()
    {
        m_EdgeType = kTypeCode;
        m_Node1 = m_Node2 = static_cast<unsigned>(-1);
    }

    // XY models: middle node, first and second end node, then the keys Color, Orientation,
    // Points [...] and NeighbourEdges [(...)]; other models read the keys only (and log).
    // Leaves the next word of the file in `token`. False when the input failed.
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // The extent of the sample points along their fitted direction (largest minus smallest
    // projection), refitting the direction first; with fewer than two points the distance of
    // the current (x, y) of the end nodes (0 when either is missing). Never negative.
    double GetLength() const override;

    // Fewer than two points: 0, the direction is left as it is. Two: the unit vector from the
    // first to the second point (the zero vector when they are at most 1e-8 apart). More: the
    // orthogonal least-squares line's direction (FitLine). Returns 1 when it fitted.
    int FitDirection();
    // The orthogonal least-squares direction of the points into m_FitDirection.
    void FitLine();
    // The mean of the points becomes the mean point and the middle node, a node of the model
    // with the edge's own id at (mean x, mean y, 0). 0 when the edge has no points or the
    // model already holds a node with that id (nothing is added then), else 1.
    int CreateMiddleNode();

    Vector2 m_FitDirection;                 // unit direction of the points; zero until fitted
    int m_Int1 = 0;
    Vector2 m_Vec1;
    std::vector<Vector2> m_Points;          // sample points along the edge, in order
    int m_MiddleNode = static_cast<int>(kUnset);
    Vector2 m_MeanPoint;
    int m_NeighbourEdges[4] = {static_cast<int>(kUnset), static_cast<int>(kUnset), static_cast<int>(kUnset),
                               static_cast<int>(kUnset)};   // 999888777 until the creator sets them
    int m_Int2 = 0;
    int m_Orientation = -1;

private:
    // The direction FitDirection would store (the zero vector below two points).
    Vector2 FittedDirection() const;
};
