#pragma once

#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "platform/Vector2.h"

// A rigid circular wall in the x-y plane. Of its listed nodes, those found outside the circle
// (beyond the radius by more than radius / 10000) at the step's triplet count are put back onto
// it in that step: their x and y displacement increments are prescribed so that each ends on
// the circle, on the ray from the centre through its current position (two equations per node,
// registered as (name, node id, 0) and (name, node id, 1)). Nodes inside are free.
//
// Record, after the name and "\tRigidBoundary\t": "Radius ", the radius, " Center ", the centre's
// x and y, " Nodes ", then the node ids, each followed by a blank, with "CONT\n\t\t\t" before
// the 21st, 41st ... id. The three labels are read as any word.
class BCRigidBoundary : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_NodeIDs.begin(), m_NodeIDs.end());
    }
    BCRigidBoundary();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // Rebuilds the outside list from the current positions; 4 per outside node. XY and XYZ
    // models only (z stays free); in every other mode the list is emptied and the count is 0.
    int GetNumTriplets() override;
    int GetNumEquations() override { return 2 * static_cast<int>(m_OutsideNodes.size()); }
    void Apply() override;

    // Empties the outside list and appends every listed node of the model lying outside the
    // circle; listed ids the model does not hold are passed over (with a warning when the set
    // of such ids changes).
    void CollectOutsideNodes();
    // The displacement that takes the node radially onto the circle; (0, 0) for a node the
    // model does not hold or one at the centre.
    Vector2 GetProjection(int nodeId) const;

    double m_Radius = 0.0;
    double m_CenterX = 0.0;
    double m_CenterY = 0.0;
    std::vector<int> m_NodeIDs;        // in record order
    std::vector<int> m_OutsideNodes;   // found by the last triplet count, in list order

private:
    std::vector<int> m_ReportedMissing;   // the missing ids last warned about
};
