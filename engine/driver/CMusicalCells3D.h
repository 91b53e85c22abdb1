#pragma once

#include <initializer_list>
#include <vector>

#include "platform/Vector3.h"

class CMekonData;
class CSEdge3DA;
class CSFace3DA;
class Cell3D;
class Node;

// Working record of the edge-to-triangle exchange. Every list holds exactly five slots, one per
// view of the configuration (the three cells around the short edge, then the two cells at its
// ends); the exchange fills every slot it reads before it edits the model.
struct EdgeExchangeData {
    // Fields are added with the exchange that fills them.
};

// Working record of the triangle-to-edge exchange: five slots per list, as above.
struct TriangleExchangeData {
};

// Working record of the triangle-pair exchange.
struct TrianglePairData {
};

// Neighbour exchange in a foam of three-dimensional Cell3D cells. Short-lived: the topology step
// builds one per short edge, calls ChangeNeighboursAtEdge once and lets it go; the run keeps one
// for its periodicity check; the model core uses the adjacency rebuilds on a whole model.
//
// Sentinels: cell ids from 10000001 up are no cell (10000001 is the Medium); 43211234 is a
// periodic side; -1 an unset slot or "not found".
class CMusicalCells3D {
public:
    static constexpr int kMedium = 10000001;
    static constexpr int kPeriodicSide = 43211234;
    static constexpr int kRefused = -7;

    CMusicalCells3D(CMekonData& model, double newEdgeLength);
    virtual ~CMusicalCells3D();
    CMusicalCells3D(const CMusicalCells3D&) = delete;
    CMusicalCells3D& operator=(const CMusicalCells3D&) = delete;

    // --- Classification and dispatch ---
    // 1 when the model was changed, -7 when nothing was.
    int ChangeNeighboursAtEdge(int edgeId);
    // 1 when an exchange was started, else 0.
    int CheckBoundaryFaces();
    // True when the offsets between periodic node copies are consistent.
    bool CheckPeriodicity();
    void GetNodeSeparation(int a, int b, double& dx, double& dy, double& dz);
    int ClassifyMediumTriangles(int edgeId);
    int ClassifyTrianglePair(int edgeId, int triangle, int otherTriangle);
    void ResetCellSubElements();

    // --- The exchanges (each returns 7) ---
    int EdgeToTriangle(int edgeId);
    int TriangleToEdge(int faceId);
    int MergeTrianglePair(int edgeId, int triangle, int otherTriangle);

    // --- Editing helpers and adjacency rebuild ---
    void AddEdge(int edgeId, int node1, int node2);
    void DeleteEdge(int edgeId);
    void DeleteNode(int nodeId);
    void AddNode(int nodeId, double x, double y, double z);
    void AddTriangleFace(int faceId, int e1, int e2, int e3);
    void AddPolygonFace(int faceId, std::vector<int>& edges);
    void DeleteFace(int faceId);
    void DeleteEdgeAndNodes(int edgeId);
    int GetFaceEdgeAtNode(int faceId, int edgeId, int nodeId);
    void UpdateFaceCells(int faceId, bool periodic);
    void UpdateEdgeFaces(int edgeId, bool periodic);
    void UpdateNodeEdges(int nodeId, bool periodic);

private:
    CMekonData* m_Model;
    double m_NewEdgeLength;
    EdgeExchangeData m_EdgeExchange;
    TriangleExchangeData m_TriangleExchange;
    TrianglePairData m_TrianglePair;

    // --- Editing support shared by the exchanges ---
    // A real id: 0 up to (not including) the Medium; sentinels and unset slots are not.
    static bool IsRealId(int id);
    // The real ids among `ids`, each once, in the order given.
    static std::vector<int> DistinctRealIds(std::initializer_list<int> ids);
    // Each id gets every other one in its periodic copy list (already listed ones are kept).
    void LinkPeriodicNodes(const std::vector<int>& ids);
    void LinkPeriodicEdges(const std::vector<int>& ids);
    // Two faces become each other's periodic copy; their centre nodes become periodic copies.
    void LinkPeriodicFacePair(int a, int b);
    // Look-ups that never insert: nullptr for a sentinel, an absent id or another kind.
    CSEdge3DA* Edge3D(int id) const;
    CSFace3DA* Face3D(int id) const;
    Cell3D* Cell(int id) const;
    Node* NodeOf(int id) const;
};
