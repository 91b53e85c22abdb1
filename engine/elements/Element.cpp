#include "engine/elements/Element.h"

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

int Element::GetNodeID(int index) const
{
    const int n = static_cast<int>(m_NodeIDs.size());
    if (n == 0) return 0;
    if (index >= n) index -= n;
    if (index < 0) index += n;
    if (index < 0 || index >= n) index = ((index % n) + n) % n;
    return m_NodeIDs[static_cast<std::size_t>(index)];
}

double Element::GetPolygonArea() const
{
    std::vector<double> xs, ys;
    GetNodeXYLists(xs, ys);
    const std::size_t n = xs.size();
    if (n < 3) return 0.0;
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        twice += xs[i] * ys[j] - xs[j] * ys[i];
    }
    return twice / 2.0;
}

void Element::GetNodeXYLists(std::vector<double>& xs, std::vector<double>& ys) const
{
    xs.clear();
    ys.clear();
    if (!m_pOwner) return;
    for (int id : m_NodeIDs) {
        if (const Node* node = m_pOwner->FindNode(id)) {
            xs.push_back(node->m_Current[0]);
            ys.push_back(node->m_Current[1]);
        }
    }
}

Vector3 Element::GetNodeCentroidPoint3D() const
{
    Vector3 sum;
    int count = 0;
    if (!m_pOwner) return sum;
    for (int id : m_NodeIDs) {
        if (const Node* node = m_pOwner->FindNode(id)) {
            sum += node->GetXYZ();
            ++count;
        }
    }
    return count ? sum / count : sum;
}

Vector2 Element::GetNodeCentroid() const
{
    const Vector3 c = GetNodeCentroidPoint3D();
    return {c.x, c.y};
}

int Element::GetNodeCentroidXY(double& x, double& y) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return -1;
    const Vector2 c = GetNodeCentroid();
    x = c.x;
    y = c.y;
    return 1;
}

int Element::GetOppositeNodeID(int nodeId) const
{
    if (!m_pOwner) return nodeId;
    const Node* given = m_pOwner->FindNode(nodeId);
    if (!given) return nodeId;
    const Vector3 centre = GetNodeCentroidPoint3D();
    Vector3 d = given->GetXYZ() - centre;
    d.Normalize();
    int best = nodeId;
    double lowest = 2.0;   // cosines lie in -1..1
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner->FindNode(id);
        if (!node || id == nodeId) continue;
        Vector3 e = node->GetXYZ() - centre;
        e.Normalize();
        const double c = d.Dot(e);
        if (c < lowest) {
            lowest = c;
            best = id;
        }
    }
    return best;
}
