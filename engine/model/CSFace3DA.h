#pragma once

#include <string>
#include <vector>

#include "engine/model/CSFace.h"

// The face of the polyhedral Cell3D cells, fanned into triangles around its centre node.
class CSFace3DA : public CSFace {
public:
    static constexpr int kNoCell = 10000001;
    static constexpr int kAbsent = 999888777;

    CSFace3DA() { m_FaceType = 0; }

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

private:
    std::vector<int> SortedCommonEdges(int faceId) const;
};
