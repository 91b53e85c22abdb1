#pragma once

#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// A plate: a set of nodes held at one common level along one axis. Every node after the first
// moves along the axis by the same increment as the first (one equation each), so the nodes
// form a flat face perpendicular to the axis that moves as a whole. After every step the
// plate collects every node at or beyond its level on the side it faces (MAX: at or above,
// MIN: at or below) and puts it onto the level, so that nodes reaching the plate stick to it;
// it can mark the cell faces lying on it as facing the apical or the basal medium. XY and XYZ
// models only: elsewhere it counts and adds nothing.
//
// Record, after the name and "\tFace3D\t": the axis word ("X", "Y" or "Z"), then, in any
// order among the node ids, "MAX" or "MIN" and "APICAL" or "BASAL"; "CONT" continues a line.
class BCFace3D : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_NodeIDs.begin(), m_NodeIDs.end());
    }
    BCFace3D();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;
    int GetNumTriplets() override;
    int GetNumEquations() override;
    // Collects the plate's nodes again; -1 (nothing changed) when the side cannot be decided.
    int CheckAfterStep() override;

    int GetExtremeMode() const { return m_ExtremeMode; }
    // The current y of the first node (0 without nodes).
    double GetFirstNodeY() const;
    bool HasNode(int nodeId) const;
    bool IsOrWasNode(int nodeId) const;
    bool SharesNode(const std::vector<int>& nodeIds) const;
    bool RemoveNode(int nodeId);
    bool ReplaceNode(int oldId, int newId);
    // The force the plate puts on the node along its axis, from the multipliers of the last
    // solve: for the first node minus the sum of the others; 0 for a node it does not hold or
    // before the plate's first equations.
    double GetReactionForce(int nodeId) const;

    // The axis of the equations: the last flagged one (Z, Y, X); -1 when none is flagged or the
    // model's nodes have no such degree of freedom.
    int EquationAxis() const;
    // The axis of the collection and of the side decision: the first flagged one (X, Y, Z); -1
    // when none.
    int CollectionAxis() const;

    int m_ConstrainX = 0;
    int m_ConstrainY = 0;
    int m_ConstrainZ = 0;
    std::string m_Axes;
    int m_ExtremeMode = -1;   // 1 MAX, 2 MIN
    int m_Side = 0;           // 1 APICAL, 2 BASAL
    int m_FirstRow = -1;
    std::vector<int> m_NodeIDs;
    std::vector<int> m_FormerNodeIDs;

private:
    bool Active() const;
    void MarkFaces(int medium);
};
