#pragma once

#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// A constant force density on a list of elements, or on every element of the model: each step
// every listed element turns it into nodal loads (Element::SetBodyForce). Adds no equations
// and no matrix entries. An element id that the model no longer holds (a cell removed during a
// run) is passed over.
//
// Record, after the name and "\tBodyForce\t": the force components of the model's dimension
// code (x; x and y; x, y and z), each followed by a tab, then "All" or the element ids, each
// followed by a tab.
class BCBodyForce : public BoundaryCondition {
public:
    BCBodyForce();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;

    // The number of force components for the model's dimension code (1, 2, 3; else 0).
    int ComponentCount() const;
    // "All": the list becomes every element the model holds now. The model file reader calls it
    // after its last block, as the blocks may come in any order (conditions before elements).
    void TakeAllElements();

    std::vector<int> m_ElementIDs;
    bool m_AllElements = false;   // "All": the list holds every element the model had when loaded
    std::vector<double> m_Force;

private:
    std::size_t m_MissingSaid = 0;   // how many listed elements were missing when last said
};
