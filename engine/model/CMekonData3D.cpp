// Whole-model operations on the faces and cells of the three-dimensional models, and the
// node transform of the two-dimensional ones.

#include <algorithm>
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

namespace {

// The id of the node among `ids` (ascending) farthest from the point along axis 0, 1 or 2
// (the first of equal ones; a distance of 0 finds none), or nearest to it in mode 7;
// 999888777 for another mode or when none qualifies.
int ExtremeAmong(const CMekonData& model, const std::vector<int>& ids, double x, double y, double z, int mode,
                 const std::vector<int>& skip)
{
    if (mode != 0 && mode != 1 && mode != 2 && mode != 7) return CMekonData::kNotFound;
    const double point[3] = {x, y, z};
    int best = CMekonData::kNotFound;
    double bestValue = mode == 7 ? 1e16 : 0.0;
    for (int id : ids) {
        if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
        const Node* n = model.FindNode(id);
        if (!n) continue;
        if (mode == 7) {
            const double dx = n->m_Current[0] - x, dy = n->m_Current[1] - y, dz = n->m_Current[2] - z;
            const double value = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (value < bestValue) {
                bestValue = value;
                best = id;
            }
        } else if (const double value = std::fabs(n->m_Current[mode] - point[mode]); value > bestValue) {
            bestValue = value;
            best = id;
        }
    }
    return best;
}

}  // namespace

int CMekonData::FindExtremeCellCentre(double x, double y, double z, int mode, const std::vector<int>& skip) const
{
    std::vector<int> centres;
    for (const auto& [id, element] : m_Elements)
        if (element->m_ElementType == 13) centres.push_back(static_cast<const Cell3D&>(*element).m_CentroidNode);
    std::sort(centres.begin(), centres.end());
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    return ExtremeAmong(*this, centres, x, y, z, mode, skip);
}

int CMekonData::GetCellCentreMean(Vector3& point, bool initial) const
{
    Vector3 sum;
    int n = 0;
    for (const auto& [id, element] : m_Elements) {
        if (element->m_ElementType != 13) continue;
        ++n;
        if (const Node* node = FindNode(static_cast<const Cell3D&>(*element).m_CentroidNode)) {
            const double* p = initial ? node->m_Initial : node->m_Current;
            sum += Vector3(p[0], p[1], p[2]);
        }
    }
    if (n == 0) return -1;
    point = sum / static_cast<double>(n);
    return 1;
}

double CMekonData::GetCellHeight(int elementId) const
{
    const Element* element = FindElement(elementId);
    if (!element || element->m_ElementType != 13) return 0.0;
    return static_cast<const Cell3D&>(*element).GetApicoBasalHeight();
}
