#pragma once

#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// Prescribes, for one node and each coordinate axis, nothing, a load, or the node's
// displacement increment in the step (one constraint equation per constrained axis, a single
// coefficient 1.0, two matrix entries). The node is given by id or chosen anew in every step
// ("AutoID"). Model-building code pins a node with SetDefaults and the node id.
//
// Record, after the name and "\tNode\t": the node id (or "AutoID"), then per axis the kind
// letter and the axis letter ("DX", "FY" ...), the reference node id for the kinds "S" and
// "R", and the value for every kind but "N". Which axes count follows the model's dimension
// code: 0 "X": X; 1 "XY": X and Y; 5 "XYZ": X, Y and Z; any other code: none. Entries of the
// other axes (Z in a plane model, A, B and C) are kept and written back, but add nothing.
class BCNode : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        if (m_NodeID != kNotFound) ids.push_back(m_NodeID);
    }
    // The reference node of every "S" and "R" entry (the entries a record writes it for).
    void AddReferenceNodes(std::vector<int>& ids) const override
    {
        for (const AxisEntry& e : m_Axes)
            if (e.m_Kind == kStrainRate || e.m_Kind == kDistanceLoad) ids.push_back(e.m_Reference);
    }
    // Kind codes; the letters are case-sensitive.
    enum Kind {
        kUnknownKind = -1,   // any other letter: nothing; written back as "?"
        kFree = 0,           // "N"
        kLoad = 1,           // "F": load v
        kDisplacement = 2,   // "D": increment v, then v = 0 (the node is held from then on)
        kVelocity = 3,       // "V": increment v x step length
        kStrainRate = 4,     // "S": increment v x |distance to the reference along the axis| x step length
        kDistanceLoad = 5,   // "R": load v x |distance to the reference along the other planar axis|
        kTimeLoad = 6,       // "Z": load v x current time
        kReturn = 7,         // "X": v = initial - current coordinate, then as "D"
    };
    static constexpr int kUnsetReference = 123456;   // reference node of X, Y and Z before a record sets it
    static constexpr int kAxes = 6;                  // X, Y, Z, A, B, C
    static constexpr int kAutoIDNearest = 7;         // AutoID axis when no axis is free

    struct AxisEntry {
        int m_Kind = kFree;
        double m_Value = 0.0;
        int m_Reference = kUnsetReference;   // node id used by "S" and "R"
    };

    BCNode();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // Node id 0; X and Y (and Z in an XYZ model) of kind "D" with value 0: the node is held.
    void SetDefaults() override;
    void Apply() override;
    int GetNumTriplets() override { return 2 * GetNumEquations(); }
    // The counting axes whose kind adds an equation ("D", "V", "S", "X").
    int GetNumEquations() override;
    // Whether axis `axis` (0 X, 1 Y, 2 Z) counts in the model and adds an equation.
    bool AddsEquationOnAxis(int axis) const;

    // The kind of a letter; -1 for any other character.
    static int KindFromLetter(char letter);
    // The letter of a kind; '?' for any other code.
    static char LetterFromKind(int kind);

    // The distances the kinds "S" and "R" use, from the current coordinates; 0 for every
    // other kind, and when either node is missing. X: "S" |dx|, "R" |dy|; Y: "S" |dy|,
    // "R" |dx|; Z: "S" |dz|.
    double GetReferenceDistanceX(int nodeId, int referenceId, int kind) const;
    double GetReferenceDistanceY(int nodeId, int referenceId, int kind) const;
    double GetReferenceDistanceZ(int nodeId, int referenceId, int kind) const;

    // The per-axis action of Apply on degree of freedom `dof` (-1: the node has none).
    void ApplyAxis(int kind, double& value, int dof, double distance, int axis);
    // One constraint equation and its entry in the constraint register (name, node, axis).
    void AddAxisConstraint(double coefficient, double value, int dof, int axis);

    // The number of axes that count for the model's dimension code (0 to 3).
    int CountingAxes() const;

    // A division that puts a node on a side of the tissue held at both ends holds it as they
    // are, under a condition of this name followed by the node id (saved with the model).
    static constexpr const char* kDivisionHoldPrefix = "DivisionHeld";
    bool IsDivisionHold() const { return m_Name.rfind(kDivisionHoldPrefix, 0) == 0; }
    // The node is held in place in the plane: its X and Y increments are prescribed 0 ("D"),
    // given by id.
    bool HoldsInPlace() const
    {
        return !m_AutoID && m_Axes[0].m_Kind == kDisplacement && m_Axes[0].m_Value == 0.0 &&
               m_Axes[1].m_Kind == kDisplacement && m_Axes[1].m_Value == 0.0;
    }

    int m_NodeID = 0;   // 999888777 for an AutoID condition before its first Apply
    AxisEntry m_Axes[kAxes];
    bool m_AutoID = false;
    int m_AutoIDAxis = -1;   // 0, 1 or 2: the first free axis among X, Y, Z; 7: none free

protected:
    // The record after the name, with `typeWord` ("Node" or "Corner").
    void WriteRecord(std::ostream& out, const char* typeWord) const;
};
