#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "platform/matrixT.h"

// A viscous drag on one degree of freedom (x, y or z) of a set of nodes (type 10, "NodeDrag"):
// the drag coefficient over the time step goes onto the diagonal of the step's matrix for each
// node, so the node resists motion in proportion to its velocity. The coefficient is a constant
// or a curve over model time ("TimeStiffness"). The nodes are chosen by a mode - all nodes, the
// tissue's outer boundary ("Medium"), all but those inside a wound ("NotInsideWound"), those on a
// wound's edge ("WoundEdge", "WoundEdgeTR1": also on a "TR1" truss), those of one cell ("Cell") -
// and chosen again after every step, so the set follows topology changes. Adds no equation.
// The drag forces also go into the model's traction grids (AddToTractionGrid).
//
// Record, after the name and "\tNodeDrag\t": the direction letter X, Y or Z ("?" when unset;
// any other character, or none before the coefficient, reads as unset with a warning) and a
// tab; the coefficient and a tab, or "TimeStiffness [" with the points "(time,value)"
// separated by "," and "]\t"; the mode word ("Medium", "NotInsideWound",
// "WoundEdge  WidthFactor  <w>", "WoundEdgeTR1  WidthFactor  <w>", "Cell <id>" or "All");
// "\tUseAreaFactor" when set.
class BCNodeDrag : public BoundaryCondition {
public:
    enum Mode { kAll = 0, kMedium = 1, kNotInsideWound = 2, kWoundEdge = 3, kWoundEdgeTR1 = 4, kCell = 5 };

    // A grid point of the traction grids: x index, y index.
    struct PixelLoc {
        int x = 0, y = 0;
        bool operator==(const PixelLoc&) const = default;
    };

    BCNodeDrag();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // One diagonal entry per dragged node.
    void Apply() override;
    // The number of dragged nodes; the first call of a run chooses them.
    int GetNumTriplets() override;
    // Chooses the dragged nodes from the model as it stands; 1.
    int CheckAfterStep() override;

    // The coefficient at the model's current time: the curve's value when it has points, else
    // the constant.
    double GetStiffness() const;
    // The curve at a time, linear between its points and constant beyond its ends; 0 without
    // points.
    double GetTimeStiffness(double time) const;

    // Adds this condition's drag forces (x into tracX, y into tracY; nothing for z or an unset
    // direction) to the traction grids over the grid points gridX (n x 1) by gridY (m x 1);
    // woundMask (n x m) is 0 at grid points inside a wound cell. The wound-edge modes share each
    // wound edge's end forces over the grid points near the edge; the other modes interpolate the
    // node forces linearly over a Delaunay triangulation of the dragged nodes. Returns 1.
    int AddToTractionGrid(matrixT<double>& tracX, matrixT<double>& tracY, const matrixT<int>& woundMask,
                          const matrixT<double>& gridX, const matrixT<double>& gridY) const;
    // The grid points of the index box [xRange[0], xRange[1]] x [yRange[0], yRange[1]] nearer to
    // the edge's segment than the width factor times half the pitches' diagonal and not inside a
    // wound; the list is cleared first. Returns their number.
    int CollectEdgePixels(const matrixT<double>& gridX, const matrixT<double>& gridY, const matrixT<int>& woundMask,
                          int edgeId, const int (&xRange)[2], const int (&yRange)[2],
                          std::vector<PixelLoc>& pixels) const;

    int m_Direction = -1;          // 0 x, 1 y, 2 z; -1 unset (no letter X, Y or Z in the record)
    double m_Stiffness = 0.0;
    int m_Mode = kAll;
    bool m_UseAreaFactor = false;
    double m_WidthFactor = 1.0;
    int m_CellID = 0;
    bool m_NodesBuilt = false;
    std::vector<int> m_Nodes;      // ascending ids
    std::map<double, double> m_TimeStiffness;

private:
    // The force of node `id` along the direction over the last solve: coefficient x increment / dt.
    double NodeForce(int id, double coefficient, double dt) const;
    bool m_Reported = false;   // a missing cell has been logged (until it is found again)
    // True when the direction is an axis the model's nodes do not have (z in an XY model, y or z
    // in a model of one degree of freedom per node): the drag then adds nothing. Said once.
    bool DirectionMissing();
    bool m_MissingWarned = false;
};
