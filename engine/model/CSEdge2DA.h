#pragma once

#include <string>
#include <vector>

#include "engine/model/CSEdge.h"
#include "platform/Vector2.h"

// The edge of the two-dimensional cell model: two end nodes, the cells on its two sides
// (10000001 the outside, 43211234 a periodic side), how the cells run along it, an optional
// curved shape, its periodic partner, group, tonus attributes, lamellipod and truss.
class CSEdge2DA : public CSEdge {
public:
    static constexpr int kPeriodicSide = 43211234;

    CSEdge2DA() = default;
    ~CSEdge2DA() override;   // deletes the associated truss element, when there is one
    CSEdge2DA(const CSEdge2DA&) = default;
    CSEdge2DA& operator=(const CSEdge2DA&) = default;

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // In an XY model this also sets an unset GroupID to the edge's id.
    void Write(std::ostream& out) override;
    // Distance between the current (x, y) of node1 and node2.
    double GetLength() const override;

    int m_Cell1 = -1, m_Cell2 = -1;
    int m_Periodic = -1;
    int m_TrussMark = 0;                 // 0 none, 1 side, 2 top, 3 bottom truss
    int m_Desc = -1;
    bool m_Selected = false;
    double m_Special1Divisor = 1.0;
    int m_Orientation = -1;              // 0: cell1 runs node1 -> node2; other values swap
    std::vector<Vector2> m_ShapeNodes;   // intermediate points from node1 to node2
    unsigned m_GroupID = kUnset;
    double m_GCLength = 0.0;
    double m_TonusAdjustFactor = 1.0;
    bool m_Lamellipod = false;
    double m_LamellipodAge = 0.0;
    std::string m_LamellipodSourceType;
    unsigned m_LamellipodSourceCell = kUnset;
    double m_LamellipodStartLength = 0.0;
    double m_Strength = -1.0;
    bool m_DivisionEdge = false;
    double m_DivisionStartLength = 0.0;
    unsigned m_AssocTrussID = kUnset;
};
