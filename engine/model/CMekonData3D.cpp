// Whole-model operations on the faces and cells of the three-dimensional models, and the
// node transform of the two-dimensional ones.

#include <cmath>
#include <vector>

#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"

void CMekonData::OrientFaces()
{
    for (auto& [id, face] : m_Faces)
        if (face->m_FaceType == 0) static_cast<CSFace3DA*>(face.get())->OrientCells();
}

void CMekonData::CreateFaceCentreNodes()
{
    // A centre node goes into the node map, never the face map: walking the faces is safe.
    for (auto& [id, face] : m_Faces)
        if (face->m_FaceType == 0) static_cast<CSFace3DA*>(face.get())->CreateCentreNode();
}

int CMekonData::GetCell3DRadiusStatistics(double& mean, double& sd, double& min, double& max)
{
    std::vector<double> radii;
    for (auto& [id, element] : m_Elements)
        if (auto* cell = dynamic_cast<Cell3D*>(element.get()))
            radii.push_back(std::pow(3.0 * cell->CalculateVolume() * 0.25 / 3.14159265359, 1.0 / 3.0));
    double rms = 0.0;
    EngineUtil().VectorStatistics(radii, mean, sd, min, max, rms);
    return 1;
}

int CMekonData::TransformNodes(const Vector2& centre, double angleDegrees, double sx, double sy, double tx, double ty)
{
    if (m_Dimension != 1) return -1;
    const double theta = angleDegrees * 3.14159265359 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    for (auto& [id, node] : m_Nodes) {
        double x = (node->m_Current[0] - centre.x) * sx;
        double y = (node->m_Current[1] - centre.y) * sy;
        if (angleDegrees != 0.0) {
            const double xr = c * x - s * y;
            y = s * x + c * y;
            x = xr;
        }
        node->m_Current[0] = x + centre.x + tx;
        node->m_Current[1] = y + centre.y + ty;
    }
    CalculateBoundingBox();
    return 1;
}

int CMekonData::TransformNodesAboutNode(int nodeId, double angleDegrees, double sx, double sy, double tx, double ty)
{
    const Node* node = FindNode(nodeId);
    if (!node) return -1;
    return TransformNodes(node->GetXY(), angleDegrees, sx, sy, tx, ty);
}
