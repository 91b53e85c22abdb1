#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/model/PointCloud.h"
#include "platform/Vector3.h"
#include "platform/geometry/Matrix3.h"

// A three-dimensional cell bounded by partial faces (faces known from sample points). Its only
// mechanics is a node-spring drag in the frame of an ellipsoid fitted, once, to the points of
// its faces; it has no volume, pressure or face forces. Its nodes are the ids of the edge lists
// of all faces of the model. When it fits its ellipsoid it leaves two text files beside the
// model file for inspection: "Pointcloud_CellID_<id>.txt" (the points) and
// "Ellipsoid_CellID_<id>.txt" (extents, centre, rotation, then the points).
class CellPE3D : public Element {
public:
    static constexpr int kTypeCode = 16;   // the model file's code of the type
    CellPE3D();
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    void UpdateGeometry() override {}
    void SetStiffness() override;
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override {}
    int GetNumTriplets() override;

    // Fills an empty list with the ids of the edge lists of every face of the model
    // (ascending); 1 when the list holds ids afterwards, else 0.
    int CollectNodeIds(std::vector<int>& ids) const;
    // The (n d) x (n d) drag: diagonal blocks M, the others M / n, with M = 35.36 E
    // (k1 a1 a1^T + k2 a2 a2^T + k3 a3 a3^T) in the fitted ellipsoid's axes; d the degrees of
    // freedom per node (M restricted to its first d rows and columns).
    ElementMatrix BuildSpringStiffness();
    void FitEllipsoid();

    std::vector<int> m_Faces;
    int m_CentroidNode = 0;
    double m_Volume = 0.0;
    double m_InitialVolume = 0.0;
    std::string m_CellType = "Normal";
    bool m_Fitted = false;
    Vector3 m_FitCentre;
    Vector3 m_FitAxes[3];
    double m_FitExtents[3] = {0.0, 0.0, 0.0};
    Matrix3 m_FitRotation;

private:
    void BuildPointCloud();
    // The diagnostic files (replaced whole; a folder that cannot be written gets none).
    void WriteDiagnostics(const std::vector<Vector3>& points) const;

    std::unique_ptr<PointCloud> m_pPointCloud;
};
