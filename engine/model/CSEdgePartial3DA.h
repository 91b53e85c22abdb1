#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/CSEdge.h"
#include "engine/model/PointCloud.h"
#include "platform/Vector3.h"
#include "platform/geometry/BSplineCurve3.h"
#include "platform/geometry/NaturalSpline3.h"
#include "platform/geometry/Plane3.h"

// The curved edge of the cells whose faces are known only from sample points: a curve fitted
// through a cloud of points sampled along the edge. Its midpoint (the curve at parameter 0.5)
// also names the edge's middle node, a node of the model with the same id as the edge; the
// faces of the edge store at it the normals they estimate there. Edge type code 4, record
// "EdgePartial3D". The end nodes are -1 (no node): the curve is the edge.
class CSEdgePartial3DA : public CSEdge {
public:
    static constexpr int kTypeCode = 4;   // the model file's code of the type
    CSEdgePartial3DA();

    // Reads the middle node id, the three ids, the two end nodes and the extra int, then the
    // optional colour and the "Points" list; the word after the record goes to `token`.
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // Sets the stream to fixed notation with three decimals (the model file writer restores
    // its own format after each record) and writes the record with its point list.
    void Write(std::ostream& out) override;
    // Length of the fitted curve between the parameters 0 and 1: the B-spline for curve kind
    // 0, the natural spline for kind 1; 0 without a curve (fewer than two points, other kinds).
    double GetLength() const override;

    void EnsurePointCloud();
    // Adds a sample point; from two points on the curve and the midpoint are refitted. 1.
    int AddPoint(const Vector3& p);
    // The same end state as AddPoint for each point in turn, with one refit.
    int AddPoints(const std::vector<Vector3>& points);
    // Curve kind 0: B-spline through the cloud's points as control points; kind 1: natural
    // spline through them at the parameters 0, 1, 2, ... Returns 1.
    int FitCurve();
    // Midpoint = the curve of the edge's kind at parameter 0.5; the middle node id becomes the
    // edge's id. Returns 1.
    int UpdateMidPoint();
    const Vector3& GetMidPoint() const { return m_MidPoint; }
    // The plane through the midpoint normal to the curve at parameter t (the B-spline, or the
    // natural spline for an edge of curve kind 1); the zero normal without a curve.
    Plane3 GetNormalPlane(double t) const;
    // Copy of the sample points in key order; 0 when there are none.
    int GetPoints(std::vector<Vector3>& out) const;
    int GetNumPoints() const { return m_pPointCloud ? m_pPointCloud->GetNumPoints() : 0; }
    const BSplineCurve3* GetBSpline() const { return m_pBSpline.get(); }
    const NaturalSpline3* GetNaturalSpline() const { return m_pNaturalSpline.get(); }

    int m_ExtraInt = 0;                  // carried by the record, used by no operation here
    int m_Ids[3] = {-1, -1, -1};          // carried by the record, used by no operation here
    int m_CurveKind = 0;                 // 0 B-spline, 1 natural spline
    std::vector<Vector3> m_EdgeNormals;  // normals the faces estimated at the midpoint, in order
    int m_Spare1 = 0, m_Spare2 = -1;
    int m_RequiredPoints = 1;            // points from which the edge counts as complete
    bool m_NeedsPoints = true;
    std::map<int, Vector3> m_PointTable1, m_PointTable2;   // not used here
    unsigned m_MiddleNodeID = kUnset;
    Vector3 m_MidPoint;

private:
    void AfterPointsAdded();

    std::unique_ptr<BSplineCurve3> m_pBSpline;
    std::unique_ptr<NaturalSpline3> m_pNaturalSpline;
    std::unique_ptr<PointCloud> m_pPointCloud;
};

// The point list of the partial 3D edge and face records: "\tPoints [ " then each point as
// " (x,y,z) ", every point but the first preceded by ","; before the point at position l with
// (l + 1) a multiple of 7 the line is ended with "  CONT\n\t\t"; then " ]\n". Uses the stream's
// number format.
void WritePartialPointList(std::ostream& out, const std::vector<Vector3>& points);
// Reads such a list after the word "Points": each line is scanned for "(x,y,z)" groups, and a
// line whose text after its last group is "CONT" goes on on the next line. False (the input
// failed, with the line and what was expected) on a group that does not read.
bool ReadPartialPointList(ModelFileInput& in, std::vector<Vector3>& points);
