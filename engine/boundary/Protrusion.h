#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Vector2.h"
#include "platform/matrixT.h"

class CMekonData;
class ModelFileInput;

// A cell of a traction grid: x index and y index.
struct GridCellIndex {
    int x = 0;
    int y = 0;
};

// An active pull that a 2D cell exerts towards points outside it for a while: a node of the
// cell (node protrusion, kind 0, "Node") or the two end nodes of one of its edges (edge
// protrusion, kind 1, "Edge") are pulled towards target points. Owned by CMekonData
// (protrusion map, keyed by id); the driver adds its forces every step (ApplyForce) while the
// current time minus the start time does not exceed the lifetime.
//
// Record (one line of the BEGIN_PROTRUSIONS block; target 2 and node 2 for an edge only):
//     id \t " Node " cell edge node1 t1x t1y start lifetime magnitude width \t(r,g,b)\n
//     id \t " Edge " cell edge node1 t1x t1y node2 t2x t2y start lifetime magnitude width \t(r,g,b)\n
class Protrusion {
public:
    static constexpr int kNode = 0;
    static constexpr int kEdge = 1;

    // Reads the rest of the record's line after the id, then the first word after the record
    // into `token`. False when the input failed (the message names the file and the line).
    bool ReadProtrusion(ModelFileInput& in, int id, std::string& token);
    void WriteProtrusion(std::ostream& out) const;

    // Adds this step's pull to the model's applied-load vector (m_BodyForces). Without the
    // distribution switch of the run controls' protrusion settings, node 1 is pulled towards
    // target 1 with the magnitude (an edge protrusion: each end towards its own target with
    // half of it). With it, the pull towards each target is shared over all nodes of the cell by
    // the weights |P - target| b + a ((a, b) the settings' Distribution); the shares sum to the
    // same totals. A missing cell, or weights that sum to 0, add nothing.
    void ApplyForce() const;
    // A force of the given magnitude on the node, from its current position towards the target.
    // Nothing for a node the model lacks, a node without degrees of freedom in the step's system,
    // or a node standing exactly on its target (no direction).
    void AddNodeForce(int nodeId, const Vector2& target, double magnitude) const;

    // Adds the reaction to this protrusion's pull (magnitude along target 1 -> node 1) to the
    // traction grids TracX and TracY (n x m, indexed [x index][y index]) over the grid of cell
    // centres gridX (n x 1) and gridY (m x 1), with the pitches of the run controls' traction box.
    // A node protrusion goes to the cell nearest its target when the target lies in the grid
    // (half a pitch beyond the outer centres still counts); an edge protrusion is shared equally
    // over the cells near the band from target 1 to target 2. Nothing without node 1 or the edge.
    void ComputeTractionGrid(matrixT<double>& tracX, matrixT<double>& tracY, const matrixT<double>& gridX,
                             const matrixT<double>& gridY) const;
    // The grid cells of the index box [xRange[0], xRange[1]] x [yRange[0], yRange[1]] whose centre
    // lies nearer to the segment ab than width x half a cell diagonal; returns their number.
    int CollectCellsNearSegment(const matrixT<double>& gridX, const matrixT<double>& gridY, const Vector2& a,
                                const Vector2& b, const int (&xRange)[2], const int (&yRange)[2],
                                std::vector<GridCellIndex>& cells) const;

    int m_ID = 0;
    double m_StartTime = 0.0;         // the creating step's time plus its time step
    int m_Color[3] = {0, 0, 0};       // red, green, blue, 0 to 255
    CMekonData* m_pOwner = nullptr;   // borrowed
    int m_Kind = kNode;
    int m_CellID = 0;                 // the Cell2D that protrudes
    int m_EdgeID = 0;                 // the edge of that cell the protrusion starts from
    Vector2 m_Target1;
    int m_Node1 = 0;
    Vector2 m_Target2;                // edge protrusions only
    int m_Node2 = 0;                  // edge protrusions only
    double m_Lifetime = 0.0;          // from the start time
    double m_Magnitude = 0.0;         // the total pull
    double m_Width = 0.0;             // half-width of an edge protrusion's band on the traction grid
};

// The index box of the grid cells that the quadrilateral of the four corners can touch: x low is
// the last index whose centre lies below the smallest x (0 when none), x high one more than the
// last index whose centre lies below the largest x (1 when none) but at most n - 1; y likewise.
// Returns 1.
int FindGridRange(const matrixT<double>& gridX, const matrixT<double>& gridY, const Vector2 (&corners)[4],
                  int& xLow, int& xHigh, int& yLow, int& yHigh);
// Euclidean distance from the point to the closed segment ab.
double DistanceToSegment(const Vector2& point, const Vector2& a, const Vector2& b);
double MinOfFour(double a, double b, double c, double d);
double MaxOfFour(double a, double b, double c, double d);
