#pragma once

#include <string>
#include <vector>

#include "engine/model/CSFace.h"
#include "platform/Vector3.h"

// The face of the polyhedral Cell3D cells, fanned into triangles around its centre node.
class CSFace3DA : public CSFace {
public:
    static constexpr int kTypeCode = 0;   // the model file's code of the type
    static constexpr int kNoCell = 10000001;
    static constexpr int kAbsent = 999888777;
    static constexpr int kPeriodicSide = 43211234;

    CSFace3DA() { m_FaceType = kTypeCode; }

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;

    // Ring of edges.
    int FindEdgeIndex(int edgeId) const;
    bool HasEdge(int edgeId) const { return FindEdgeIndex(edgeId) >= 0; }
    int GetPreviousEdge(int edgeId) const;   // 999888777 when absent
    int GetNextEdge(int edgeId) const;       // 999888777 when absent
    int ReplaceEdge(int oldId, int newId);
    void RemoveEdge(int edgeId);
    void InsertEdgeBetween(int firstId, int newId, int secondId);
    int GetOtherEdgeAtNode(int nodeId, int edgeId) const;
    void GetNodeIDs(std::vector<int>& out) const;
    int GetFirstEndInRing(int edgeId) const;
    int GetCommonEdge(int faceId) const;
    int GetCommonEdgeAtNode(int faceId, int nodeId) const;

    // Cells.
    bool IsBoundaryFace() const { return m_Cell1 >= kNoCell || m_Cell2 >= kNoCell; }
    int GetOtherCell(int cellId) const { return cellId == m_Cell1 ? m_Cell2 : m_Cell1; }
    int GetCommonCell(int faceId) const;
    // The element-control name of the first cell, or of the second when the first is no cell;
    // empty when that element is not in the model.
    std::string GetControlName() const;
    // "Medium", "Basal", "Apical" for 10000001 to 10000003; otherwise the cell type of the
    // element with that id (empty when the model has no such cell).
    std::string GetCellTypeName(int cellId) const;

    // --- Geometry: the fan of triangles (J, I, c) of every edge J -> I of the ring around the
    //     centre node c, at the nodes' current positions. A division by a zero length gives
    //     the largest double in every component (degenerate triangles are not caught).
    Vector3 GetCentreNodePosition() const;
    // Mean of the corner nodes; the largest double in every component without corners.
    Vector3 GetCornerCentroid() const;
    // (centre node + corners) / (corners + 1).
    Vector3 GetCentre() const;
    double GetArea() const;
    double GetPerimeter() const;
    // Unit normal of the ring by the right-hand rule: the sum of (s - c) x (t - c) over the
    // corners s, t at the ends of each edge, divided by its length.
    Vector3 GetNormal() const;
    // The shortest edge of the ring, the first of equal ones; -1 for an empty ring.
    int GetShortestEdge() const;
    // 0, 1 or 2 when the line between the two centre nodes runs along x, y or z; -1 otherwise.
    int GetAxisToFace(int faceId) const;

    // --- Changes ---
    // Adds a node at the mean of the edges' midpoints (the next free node id) and makes it
    // the centre node.
    void CreateCentreNode();
    // A sphere-fitted face puts a real cell first and, of two cells, the one on the side of
    // the sphere's centre; any other face sets Orientation once (while it is -1): 0 when the
    // normal points towards the centroid node of the cell with the smaller id, else 1.
    void OrientCells();
    // Adds v to the model's tonus forces at the node's degrees of freedom.
    void AddTonusForce(int nodeId, const Vector3& v);

    // --- The step's sparse system: minus the gradient of each fan triangle's area at its
    //     three corners, 18 triplets per edge of the ring, all in the face's equation row.
    int AssembleAreaVectors() override;
    int GetNumTriplets() const override { return 18 * static_cast<int>(m_Edges.size()); }

    // --- Step terms, asked for by the cell with the smaller id (a boundary face by its cell).
    // The surface tension of the face's pair of cell types (with its random variation) times
    // TonusAdjustFactor.
    double GetTension();
    // The next TonusAdjustFactor: a bounded random walk when the cell's control asks for it,
    // else 1.0.
    double UpdateTonusAdjustFactor();
    // When the face lies between a typeA and a typeB cell: tension += tension g, with g the
    // x distance of the typeA cell's centroid node from the face's centre node times factor,
    // over the radius of the sphere of that cell's volume; g is not taken below -0.9.
    void ApplyTypeGradient(double& tension, const std::string& typeA, const std::string& typeB, double factor);
    // Tension times the area vectors into the model's tonus forces (a side crossed by an
    // active filopod pulls with the lamellipod strength as factor).
    void ApplyTensionForces();
    // Pulls the corners and the centre node towards the target plane: force -(n.p - n.q) n.
    void ApplyRefTargetForce();
    // Boundary faces only: the edge to give up at a corner sharper than the threshold
    // (degrees); -1 when none, or when the face's ECCell3D control has a first number <= 0.
    int FindSharpCornerEdge(double thresholdDegrees) const;
    // A boundary face of four or more edges with perimeter^2 / area above 35: its shortest edge,
    // unless an exchange made that edge (-1).
    int FindCollapseEdge() const;

    int m_Spare1[3] = {-1, -1, -1};
    int m_Spare2 = 0;
    int m_Spare3 = -1;
    double m_TonusVariation = 0.0;
    bool m_RefTarget = false;
    double m_RefTargetPoint[3] = {};
    double m_RefTargetNormal[3] = {};
    bool m_SphereFit = false;
    double m_SphereFitRadius = 0.0;
    double m_SphereFitCentre[3] = {};
    bool m_PlaneFit = false;
    double m_PlaneFitConstant = 0.0;
    double m_PlaneFitNormal[3] = {};
    bool m_SpareFlag = false;
    int m_Orientation = -1;
    int m_CentrenodeID = -1;
    int m_Periodic = -1;
    double m_TonusAdjustFactor = 1.0;
    bool m_Filopod = false;
    double m_FilopodStart = 0.0;
    unsigned m_FilopodCell1 = 999888777, m_FilopodCell2 = 999888777;
    double m_FilopodDuration = 0.0;
    // The record named the outside as its first side and a cell as its second; the reader put
    // the cell first (said once at load).
    bool m_SidesExchangedAtLoad = false;

private:
    std::vector<int> SortedCommonEdges(int faceId) const;
    Vector3 NodePosition(int nodeId) const;
    // The end node the edge shares with another edge of the model; -1 when none.
    int CommonNode(int edgeId, int otherId) const;
    // The ECCell3D control of GetControlName() with a first number of 0.0 or less.
    bool ExchangeSwitchedOff() const;
};
