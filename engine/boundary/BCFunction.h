#pragma once

#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// One linear constraint equation per step over the displacement increments of a list of
// nodes: the sum over the nodes of coefficient x increment, per axis, equals the value. Read
// from model files, and created by elements as their per-step length, area and volume
// constraints (an element constraint carries its element's id and is registered under code 7;
// any other equation under code 9). The value is consumed by Apply: later steps hold 0.
//
// Coefficients per node by the model's dimension code: 0 "X": x; 1 "XY": x, y; 5 "XYZ": x, y,
// z. Record, after the name and "\tFunction\t": per node its coefficients and its id, then the
// value; an element constraint adds "Element" and the element id after the value.
//
// In XY models a condition read from a file follows its corner nodes (node number 100 or more)
// through their numbers, as a corner condition does.
class Element;

class BCFunction : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_NodeIDs.begin(), m_NodeIDs.end());
    }
    static constexpr int kNumberUnknown = 876543;   // node number not looked up yet
    static constexpr int kNotFollowed = 654321;     // the node is kept by id

    BCFunction();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;
    // 2 x nodes x coefficients per node.
    int GetNumTriplets() override;
    int GetNumEquations() override { return 1; }
    // GetNumTriplets then Apply, as the step's pass makes them one right after the other, with
    // the condition's element looked up once: CountForApply does what GetNumTriplets does and
    // hands out the element it found (nullptr for none or no element constraint), which
    // ApplyCounted takes in place of looking it up again.
    int CountForApply(Element*& element);
    void ApplyCounted(Element* element);

    // Re-binds the followed nodes to the nodes that carry their numbers (XY models only). A
    // number that no node carries any more keeps the last node.
    void UpdateNodesFromNumbers();
    // Maps each node's in-plane coefficient pair (x, y) through the 3 x 3 matrix given row by
    // row: x' = m00 x + m01 y, y' = m10 x + m11 y, z' = m20 x + m21 y (the third column meets a
    // zero third component); the z coefficients are rebuilt.
    void TransformPoints(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                         double m21, double m22);
    // The number of coefficients per node for the model's dimension code (1, 2, 3; else 0).
    int CoefficientsPerNode() const;
    // Back to the state of a condition just made (no nodes, no value, not an element's),
    // keeping the lists' storage for the next equation.
    void Clear();

    std::vector<double> m_CoeffX, m_CoeffY, m_CoeffZ;   // one per node
    std::vector<int> m_NodeIDs;
    std::vector<int> m_NodeNumbers;   // read conditions only: one per node (see the constants)
    double m_Value = 0.0;             // right-hand side of the next equation
    bool m_ElementConstraint = false;
    int m_ElementID = -1;

private:
    std::vector<double> m_Coefficients;   // scratch of Apply for long lists, reused every step
    std::vector<int> m_Dofs;
};
