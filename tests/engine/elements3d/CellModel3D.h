#pragma once

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/elements/ECCell3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/Vector3.h"

namespace enginetest {

// Small polyhedral cells in an XYZ model: nodes, 3D edges, faces with their centre nodes and
// Cell3D elements, built through the model's own factories. Every cell gets the control
// "C3" (ECCell3D defaults: Green-Medium tension 10) and the material "VI1".
class CellModel3D {
public:
    CellModel3D()
    {
        m.m_Dimension = 5;
        m.m_DofsPerNode = 3;
        m.AddElementControl(11, "C3");
        m.m_ElementControls.at("C3")->SetDefaults();
    }

    int Node(const Vector3& p)
    {
        const int id = m.GetNextNodeID();
        m.AddNodeXYZ(id, p.x, p.y, p.z);
        return id;
    }

    // The edge between two nodes, made once.
    int Edge(int a, int b)
    {
        const auto key = std::minmax(a, b);
        auto it = edges.find(key);
        if (it != edges.end()) return it->second;
        const int id = m.GetNextEdgeID();
        m.AddEdge(2, id, a, b);
        edges[key] = id;
        return id;
    }

    // A face through the corner nodes in ring order between cells c1 and c2, with its centre node.
    int Face(const std::vector<int>& corners, int c1, int c2)
    {
        const int id = m.GetNextFaceID();
        m.AddFace(0, id);
        auto& f = Face3D(id);
        for (std::size_t i = 0; i < corners.size(); ++i) f.m_Edges.push_back(Edge(corners[i], corners[(i + 1) % corners.size()]));
        f.m_Cell1 = c1;
        f.m_Cell2 = c2;
        f.CreateCentreNode();
        return id;
    }

    CSFace3DA& Face3D(int id) { return static_cast<CSFace3DA&>(*m.m_Faces.at(id)); }
    CSEdge3DA& Edge3D(int id) { return static_cast<CSEdge3DA&>(*m.m_Edges.at(id)); }
    Cell3D& Cell(int id) { return static_cast<Cell3D&>(*m.m_Elements.at(id)); }

    Cell3D& NewCell(int id, const Vector3& centroid)
    {
        m.AddElement(13, id);
        Cell3D& c = Cell(id);
        c.m_MaterialName = "VI1";
        c.m_ControlName = "C3";
        c.m_CentroidNode = Node(centroid);
        return c;
    }

    // A box [o, o + size] as cell `id` (outside on every side); its centroid node at `centroid`.
    // The faces are bottom, top, y = min, x = max, y = max, x = min (ids in that order).
    Cell3D& Box(int id, const Vector3& o, const Vector3& size, const Vector3& centroid)
    {
        Cell3D& c = NewCell(id, centroid);
        const Vector3 s = size;
        int n[8];
        const Vector3 corners[8] = {o,
                                    o + Vector3(s.x, 0, 0),
                                    o + Vector3(s.x, s.y, 0),
                                    o + Vector3(0, s.y, 0),
                                    o + Vector3(0, 0, s.z),
                                    o + Vector3(s.x, 0, s.z),
                                    o + Vector3(s.x, s.y, s.z),
                                    o + Vector3(0, s.y, s.z)};
        for (int i = 0; i < 8; ++i) n[i] = Node(corners[i]);
        const int rings[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& r : rings) c.m_Faces.push_back(Face({n[r[0]], n[r[1]], n[r[2]], n[r[3]]}, id, Cell3D::kNoCell));
        return c;
    }

    // The tetrahedron of four corners as cell `id`, centroid node at the corners' mean.
    Cell3D& Tetrahedron(int id, const std::array<Vector3, 4>& p)
    {
        Cell3D& c = NewCell(id, (p[0] + p[1] + p[2] + p[3]) * 0.25);
        int n[4];
        for (int i = 0; i < 4; ++i) n[i] = Node(p[static_cast<std::size_t>(i)]);
        const int tris[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
        for (const auto& t : tris) c.m_Faces.push_back(Face({n[t[0]], n[t[1]], n[t[2]]}, id, Cell3D::kNoCell));
        return c;
    }

    // Gives every node an index (id order) and sizes the force vectors, as the driver does
    // before a step.
    void NumberNodes()
    {
        int k = 0;
        for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(k++);
        m.m_NumNodes = k;
        m.m_TotalDofs = 3 * k;
        m.m_TonusForces.assign(static_cast<std::size_t>(3 * k), 0.0);
        m.m_BodyForces.assign(static_cast<std::size_t>(3 * k), 0.0);
    }
    // The tonus force at a node.
    Vector3 Tonus(int nodeId) const
    {
        const auto k = static_cast<std::size_t>(3 * m.FindNode(nodeId)->GetNodeIndex());
        return {m.m_TonusForces[k], m.m_TonusForces[k + 1], m.m_TonusForces[k + 2]};
    }

    CMekonData m;
    std::map<std::pair<int, int>, int> edges;
};

}  // namespace enginetest
