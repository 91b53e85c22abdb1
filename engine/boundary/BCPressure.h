#pragma once

#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// A pressure on a closed polygon of nodes of a plane model (type 17, "Pressure"): every side
// from a node to the next (the last to the first) is pushed along its right-hand normal,
// outwards for a polygon listed counter-clockwise, with the force pressure x side length.
// Each node receives the full force of both sides that meet at it (not half of each), as the
// condition has always loaded. Loads only: no equations, no matrix entries. A side with a
// node the model does not hold adds nothing (reported once); a side of length 0 adds nothing.
//
// Record, after the name and "\tPressure\t": the pressure, " Nodes ", then every node id
// followed by a single space ("CONT\n\t\t\t" before the 21st, 41st ... id) and a line break.
class BCPressure : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_NodeIDs.begin(), m_NodeIDs.end());
    }
    BCPressure();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;
    // Numbers nothing; reports the listed nodes the model does not hold (after a model file
    // is read, among others).
    void AssignNumbers(int& edgeCounter, int& cornerCounter) override;

    double m_Pressure = 0.0;   // force per length of side
    std::vector<int> m_NodeIDs;

private:
    bool m_MissingWarned = false;
};
