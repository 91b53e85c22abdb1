#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/CSFace.h"
#include "engine/model/PointCloud.h"
#include "platform/Vector3.h"
#include "platform/geometry/Sphere3.h"

class CSEdgePartial3DA;

// The face of the cells whose faces and edges are curved surfaces known only from sample
// points. The face keeps its own sample points, collects those of its partial 3D edges
// (CSEdgePartial3DA) and estimates, at the midpoint of each edge, the unit normal of the edge
// within the face's surface: perpendicular to the edge and pointing into the face. Face type
// code 1, record "Face_Partial".
class CSFace3DPE : public CSFace {
public:
    static constexpr int kTypeCode = 1;   // the model file's code of the type
    CSFace3DPE();

    // The two cells from the rest of the line, then the optional "Edges" line and "Points"
    // list; the word after the record goes to `token`. The clouds are rebuilt at the end.
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // Sets the stream to fixed notation with three decimals (the model file writer restores
    // its own format after each record).
    void Write(std::ostream& out) override;
    // For each edge of the ring: its length times its slab normal (method 7), as three
    // triplets of the edge's middle node (the node whose id is the edge's id). 0 (nothing
    // added) for a ring of fewer than two edges, else 1.
    int AssembleAreaVectors() override;
    int GetNumTriplets() const override { return m_Edges.size() < 2 ? 0 : 3 * static_cast<int>(m_Edges.size()); }

    void EnsurePointClouds();
    // Adds one of the face's own points and rebuilds the clouds. Returns 1.
    int AddPoint(const Vector3& p);
    // The edge points of the ring (in ring order) followed by the own points become the
    // all-points cloud. 0 for an empty ring (nothing changes), else 1.
    int RebuildPointClouds();
    // The clouds as the record's reading leaves them: rebuilt, and complete once its own points
    // and its edges' points reach the required count. The model file reader calls it again
    // once the whole file is read, for a face read before the edges it names.
    void SettlePointClouds();
    const PointCloud& GetAllPoints() const { return *m_pAllPoints; }
    const PointCloud& GetOwnPoints() const { return *m_pOwnPoints; }
    const PointCloud& GetEdgePoints() const { return *m_pEdgePoints; }

    // The unit normal of the edge in the face at its midpoint: method 0 by tangents to the
    // face's sphere, 7 by the face's own points near the edge's normal plane, 8 by a sphere
    // fitted to the points near the midpoint; any other method gives the zero vector. Each
    // call appends (midpoint, normal) to m_EdgeNormals and the normal to the edge's own list.
    // 0 (nothing appended) when the edge is not a partial 3D edge with a fitted B-spline, or
    // when method 0 fails; else 1.
    int GetEdgeNormal(int edgeId, Vector3& normal, int method);
    int GetEdgeNormalByTangents(const CSEdgePartial3DA& edge, Vector3& normal);
    int GetEdgeNormalBySlab(const CSEdgePartial3DA& edge, Vector3& normal);
    int GetEdgeNormalBySphere(const CSEdgePartial3DA& edge, Vector3& normal);
    // Unit direction from p to the mean of its nearest points: from the 3 nearest on, one more
    // point at a time while their distances from p keep a standard deviation below 0.25. The
    // zero vector for no points or a mean at p.
    static Vector3 GetNeighbourhoodDirection(const Vector3& p, const std::vector<Vector3>& points);

    std::vector<std::pair<Vector3, Vector3>> m_EdgeNormals;   // (edge midpoint, normal), in order computed
    int m_SpareInt = 0;
    Sphere3 m_FaceSphere;        // fitted to all points by the normal estimates
    int m_RequiredPoints = 5;    // points from which the face counts as complete
    bool m_NeedsPoints = true;

private:
    // Normal turned to point from m towards the mean of all points.
    void TurnTowardsFace(Vector3& normal, const Vector3& m) const;
    CSEdgePartial3DA* FindPartialEdge(int edgeId) const;

    std::unique_ptr<PointCloud> m_pOwnPoints;
    std::unique_ptr<PointCloud> m_pAllPoints;
    std::unique_ptr<PointCloud> m_pEdgePoints;
};
