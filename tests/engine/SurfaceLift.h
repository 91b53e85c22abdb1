#pragma once

// A planar Cell2D tissue laid onto a plane in space as a sheet of Cell2DXYZ cells, so that an
// operation on the sheet can be compared with the same operation on the planar tissue: the
// results must be the planar ones carried onto the plane.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Vector3.h"

namespace surfacetest {

// The plane through R (0, 0, height) spanned by R's first two columns (R a rotation): the
// point (x, y) of the tissue lies at R (x, y, height). The sheet lies far from the origin on
// the side its cells face, as a patch of a large sphere about the origin would.
struct PlaneInSpace {
    double R[3][3];
    double height;
    Vector3 Place(double x, double y) const
    {
        return {R[0][0] * x + R[0][1] * y + R[0][2] * height, R[1][0] * x + R[1][1] * y + R[1][2] * height,
                R[2][0] * x + R[2][1] * y + R[2][2] * height};
    }
    const char* what;
};

// The plane z = 10, and two planes turned about skew axes.
inline std::vector<PlaneInSpace> Planes()
{
    auto rotation = [](double ax, double ay, double az, double degrees, const char* what) {
        const double n = std::sqrt(ax * ax + ay * ay + az * az);
        const double x = ax / n, y = ay / n, z = az / n, a = degrees * 3.14159265358979 / 180.0;
        const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
        return PlaneInSpace{{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}},
                            40.0,
                            what};
    };
    PlaneInSpace flat = rotation(0, 0, 1, 0, "plane z = 40");
    return {flat, rotation(1, 2, 0.5, 70, "plane turned by 70 degrees"),
            rotation(-1, 0.3, 2, 135, "plane turned by 135 degrees")};
}

// An XYZ copy of the XY model `xy`: its nodes placed on the plane, its edges as Edge2DXYZ
// edges and its Cell2D cells as Cell2DXYZ cells with the same ids, edges, types and areas,
// under the same material, control settings and run controls.
inline void LiftOntoPlane(CMekonData& xy, CMekonData& xyz, const PlaneInSpace& plane)
{
    xyz.m_Dimension = 5;
    xyz.m_DofsPerNode = 3;
    xyz.m_Version = xy.m_Version;
    xyz.m_Controls = xy.m_Controls;
    xyz.m_MitosisHistogram = xy.m_MitosisHistogram;
    xyz.AddMaterial(3, "VICell", 1.0, 0.0);
    xyz.AddElementControl(3, "CellControl");
    *dynamic_cast<ECCell*>(xyz.m_ElementControls.at("CellControl").get()) =
        *dynamic_cast<ECCell*>(xy.m_ElementControls.at("CellControl").get());
    for (const auto& [id, node] : xy.m_Nodes) {
        const Vector3 p = plane.Place(node->m_Current[0], node->m_Current[1]);
        xyz.AddNodeXYZ(id, p.x, p.y, p.z);
        xyz.FindNode(id)->m_ConstraintNumber = node->m_ConstraintNumber;
    }
    for (const auto& [id, edge] : xy.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        xyz.AddEdge(1, id, static_cast<int>(e.m_Node1), static_cast<int>(e.m_Node2));
        auto& f = static_cast<CSEdge2DA&>(*xyz.m_Edges.at(id));
        f.m_Cell1 = e.m_Cell1;
        f.m_Cell2 = e.m_Cell2;
        f.m_Orientation = e.m_Orientation;
        f.m_GroupID = e.m_GroupID;
        f.m_Age = e.m_Age;
    }
    for (const auto& [id, element] : xy.m_Elements) {
        const auto& c = static_cast<const Cell2D&>(*element);
        xyz.AddElement(17, id);
        auto& d = static_cast<Cell2DXYZ&>(*xyz.m_Elements.at(id));
        d.m_MaterialName = c.m_MaterialName;
        d.m_MaterialType = c.m_MaterialType;
        d.m_ControlName = c.m_ControlName;
        d.m_CellType = c.m_CellType;
        d.m_Edges = c.m_Edges;
        d.m_InitialArea = c.m_InitialArea;
        d.m_Clone = c.m_Clone;
        d.m_MitosisPhase = c.m_MitosisPhase;
        d.SetNodesFromEdges();
    }
    xyz.RebuildNodeEdgeLookup();
}

// Expects the sheet to be the planar tissue carried onto the plane: the same node, edge and
// cell ids, the same edge ends, cells and cell edge lists, every node at its planar position
// placed on the plane (within `tolerance`), every edge an Edge2DXYZ and every cell a Cell2DXYZ.
inline void ExpectPlacedOnPlane(const CMekonData& xy, const CMekonData& xyz, const PlaneInSpace& plane,
                                double tolerance)
{
    std::ostringstream a, b;
    for (const auto& [id, node] : xy.m_Nodes) a << " n" << id;
    for (const auto& [id, node] : xyz.m_Nodes) b << " n" << id;
    for (const CMekonData* m : {&xy, &xyz}) {
        std::ostringstream& s = m == &xy ? a : b;
        for (const auto& [id, edge] : m->m_Edges) {
            const auto& e = static_cast<const CSEdge2DA&>(*edge);
            s << "\ne" << id << ' ' << e.m_Node1 << ' ' << e.m_Node2 << ' ' << e.m_Cell1 << ' ' << e.m_Cell2;
        }
        for (const auto& [id, element] : m->m_Elements) {
            s << "\nc" << id;
            if (const auto* cell = dynamic_cast<const Cell2D*>(element.get()))
                for (int e : cell->m_Edges) s << ' ' << e;
        }
    }
    EXPECT_EQ(b.str(), a.str()) << plane.what;
    for (const auto& [id, node] : xy.m_Nodes) {
        const Node* placed = xyz.FindNode(id);
        if (!placed) continue;
        const Vector3 p = plane.Place(node->m_Current[0], node->m_Current[1]);
        EXPECT_NEAR(placed->m_Current[0], p.x, tolerance) << plane.what << ", node " << id;
        EXPECT_NEAR(placed->m_Current[1], p.y, tolerance) << plane.what << ", node " << id;
        EXPECT_NEAR(placed->m_Current[2], p.z, tolerance) << plane.what << ", node " << id;
    }
    for (const auto& [id, edge] : xyz.m_Edges) EXPECT_EQ(edge->m_EdgeType, 1) << plane.what << ", edge " << id;
    for (const auto& [id, element] : xyz.m_Elements)
        EXPECT_EQ(element->m_ElementType, 17) << plane.what << ", cell " << id;
}

}  // namespace surfacetest
