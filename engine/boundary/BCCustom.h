#pragma once

#include "engine/boundary/BoundaryCondition.h"

// Loads the cell edges ("Edge2D") of a two-dimensional model with y forces towards the
// horizontal centre line y = m_Center: each edge gets m_Value x half the length of its
// projection on x at each end node, pushing down on edges whose midpoint lies above the line
// and up on the others. Options restrict the load to edges bordering a "Neck" cell and to edges
// whose midpoint x lies strictly inside a region, and scale it with the midpoint's distance
// from the line relative to half the model's height. The region's right bound can follow a
// cell's node centroid, or advance by StepSize x pace in every step in which fewer than
// m_MinNormalCells "Normal" cells border the edges crossing it. Loads only: no equations, no
// matrix entries. XY and XYZ models (the load is on y); nothing in the other modes.
//
// Record, after the name and "\tCustom\t": the value, "\tCenter " and the centre line, then,
// each when set and in this order, "\tNeckOnly", "\tMultiplyByDistFromCenter",
// "\tDivideByDistFromCenter", "\tRegion " left " " right, "\tRegionRightAtCell " cell id,
// "\tRegionRightAtPace " pace " IfNumNormalLessThan " count. The reader takes the value first
// and then these keywords in any order up to the end of the line.
class BCCustom : public BoundaryCondition {
public:
    BCCustom();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // Moves the right bound as its option asks, then adds the step's loads.
    void Apply() override;

    double m_Center = 0.0;
    double m_Value = 0.0;
    bool m_NeckOnly = false;
    bool m_MultiplyByDist = false;
    bool m_DivideByDist = false;
    bool m_UseRegion = false;
    double m_RegionLeft = 0.0;
    double m_RegionRight = 0.0;   // moved during a run by the two options below
    bool m_RegionRightAtCell = false;
    int m_RegionCellID = 0;
    bool m_RegionRightAtPace = false;
    double m_Pace = 0.0;          // advance of the right bound per unit of StepSize
    int m_MinNormalCells = 0;

private:
    void MoveRightBoundToCell();
    void AdvanceRightBound();

    int m_ReportedBrokenEdges = 0;   // edges without both end nodes, as last warned about
};
