#pragma once

#include <vector>

#include "engine/model/CSEdge.h"
#include "platform/Vector3.h"

// The edge of the three-dimensional cell models: a straight segment between two nodes that
// up to three faces share (three face slots, -1 = free). Keeps a short history of its own
// vector from which inversion and shrinking are judged after each accepted step, and may
// carry a lamellipod that pulls its two nodes together for a while.
class CSEdge3DA : public CSEdge {
public:
    static constexpr int kTypeCode = 2;   // the model file's code of the type
    static constexpr int kFaceSlots = 3;
    static constexpr int kHistory = 5;

    CSEdge3DA() { m_EdgeType = kTypeCode; }

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    double GetLength() const override { return Distance3D(); }

    void AddEasyLookupFace(int faceId);   // logs and drops a fourth face
    void ReplaceNode(int oldId, int newId);
    int GetCommonFace(int edgeId) const;
    int GetCommonNodeWithEdge(int edgeId) const;
    int GetCellIDs(std::vector<int>& out) const;
    bool BordersCell(int cellId) const;
    bool IsBoundaryEdge() const;
    // At an end node where four edges meet: the cell that the node's other three edges
    // enclose (the cell shared by the faces between them); -1 without a fourth edge.
    int GetCellOppositeAtNode(int nodeId) const;
    bool IsSameOrPeriodicEdge(int edgeId) const;
    void RemovePeriodicBuddy(int edgeId);
    // Angle in degrees at the common end node between this edge and another.
    double GetAngleToEdge(int edgeId) const;
    // 0, 1 or 2 when the line between the two midpoints runs along x, y or z; -1 otherwise.
    int GetAxisToEdge(int edgeId) const;

    // Pushes the current edge vector onto the history (newest first, at most five).
    void RecordEdgeVector();
    // 0 no trend, 1 shrank, 4 grew, 2 shrank twice, 3 shrank three times, 5 reversed.
    int GetLengthTrend();
    // After an accepted step: 5 when the edge has inverted, 7 when it is short and shrinking
    // (below the exchange length Lx of its cell's ECCell3D control with three shrinking
    // samples, below 0.875 Lx with two, below 0.75 Lx with one); `out` then gets the control's
    // second number. 0 (nothing to do) for an edge with periodic copies, an edge on a boundary
    // or no-cell face slot, or without a Cell3D cell between its faces.
    int CheckNeighbourExchange(double& out);
    // While a lamellipod is active: pulls the two end nodes together with 40000 times the
    // lamellipod strength of the run controls (global forces); once its duration has passed,
    // the target cell turns "Red" and the lamellipod ends after this last pull. 1.
    int ApplyLamellipodForce();

    int m_FaceSlots[kFaceSlots] = {-1, -1, -1};
    std::vector<int> m_Periodic;
    int m_Ints[10] = {0, -1, -1, -1, 0, -1, -1, -1, -1, -1};
    bool m_Spare = false;
    bool m_LamellipodActive = false;
    double m_LamellipodStart = 0.0;
    int m_LamellipodSourceCell = 999888777;
    int m_LamellipodTargetCell = 999888777;
    double m_LamellipodDuration = 0.0;
    std::vector<Vector3> m_LengthHistory;   // newest first
    // Made by a neighbour exchange (an edge of its triangle or its new edge): it starts at the
    // control's new-edge length, however short that is beside the cell's other edges.
    bool m_MadeByExchange = false;

private:
    const CSEdge3DA* Other(int edgeId) const;
    int SharedCellOfPair(int i, int j) const;
};

// 0, 1 or 2 for the first axis x, y or z along which d runs (|d_axis| / |d| strictly within
// 1e-5 of 1); -1 otherwise, and for d of length 0.
int AxisAlong(const Vector3& d);
