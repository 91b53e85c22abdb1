// The shape of a group of cells of a sheet in space (the measure a CellGroup keeps after every
// step).

#include <cmath>
#include <vector>

#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/SuperCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "engine/elements/ElementRegistry.h"

namespace {

Vector3 UnitOrZero(const Vector3& v)
{
    const double length = v.Length();
    return length > 1e-8 ? v / length : Vector3();
}

// One cell of a group in the frame of the group's normal: its second moments, area, node mean,
// nodes and the frame's local-to-global direction of (x, y, 0).
struct GroupMember {
    Element* element = nullptr;
    Cell2DXYZ* surface = nullptr;      // a Cell2DXYZ
    SurfacePolygon outline;            // a SuperCell's outline
    bool super = false;
};

}  // namespace

int CMekonData::GetCellGroupShape(const std::vector<int>& cellIds, double& aspectRatio, double& angle)
{
    std::vector<GroupMember> members;
    Vector3 normalSum;
    // A cell listed the other way round faces the other way: its normal is taken turned to
    // the side of the first cell's, or it would cancel (or turn over) the group's.
    Vector3 first;
    const auto add = [&](const Vector3& normal) {
        if (first.Length() == 0.0) first = normal;
        normalSum += normal.Dot(first) < 0.0 ? -normal : normal;
    };
    for (int id : cellIds) {
        Element* element = FindElement(id);
        if (!element) continue;
        GroupMember member;
        member.element = element;
        if (IsOfType<Cell2DXYZ>(element)) {
            member.surface = dynamic_cast<Cell2DXYZ*>(element);
            if (!member.surface) continue;
            add(member.surface->GetNormal());
        } else if (IsOfType<SuperCell>(element)) {
            auto* super = dynamic_cast<SuperCell*>(element);
            if (!super) continue;
            if (!super->GetSurfacePolygon(member.outline)) {
                super->ReportUnmeasured();   // the group is measured without it
                continue;
            }
            member.super = true;
            add(member.outline.normal);
        } else {
            continue;   // not a cell of a sheet in space
        }
        members.push_back(std::move(member));
    }
    // A group without a cell of a sheet (an empty list, or none of its cells in the model)
    // has no shape: its kappa, alpha and the nodes stay as they are (no aspect of 0 / 0).
    if (members.empty()) return 1;
    const Vector3 n = UnitOrZero(normalSum);

    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    Vector3 centreSum;
    for (GroupMember& m : members) {
        double xx = 0.0, yy = 0.0, xy = 0.0, a = 0.0;
        if (m.super) {
            m.outline.SetFrame(n);
            m.outline.SecondMoments(xx, yy, xy, a);
        } else {
            m.surface->SetLocalFrame(n);
            m.surface->GetLocalSecondMoments(xx, yy, xy, a);
        }
        // A cell whose outline runs clockwise in the group's frame (listed the other way
        // round) has moments and area of the other sign: it adds its own, as its mirror does.
        if (a < 0.0) xx = -xx, yy = -yy, xy = -xy, a = -a;
        Ixx += xx;
        Iyy += yy;
        Ixy += xy;
        area += a;
        centreSum += m.element->GetNodeCentroidPoint3D();
    }
    const Vector3 centre = centreSum / static_cast<double>(members.size());
    const EngineUtil util;
    const double alpha = util.PrincipalAngle(Ixx, Iyy, Ixy);
    aspectRatio = util.EllipseAspectRatio(Ixx, Iyy, Ixy, area);

    // The principal axis in space (through the frame of the last cell) and the direction to
    // the nearest apical-side cell, both in the plane normal to n. Without such a cell the
    // reference direction is zero and the angle 0.
    const double radians = alpha * 3.14159265359 / 180.0;
    Vector3 p;
    if (!members.empty()) {
        const GroupMember& last = members.back();
        p = last.super ? last.outline.LocalToGlobalDirection(std::cos(radians), std::sin(radians))
                       : Cell2DXYZ::LocalToGlobalDirection(last.surface->m_FrameMatrix, std::cos(radians),
                                                           std::sin(radians));
    }
    Vector3 r;
    Cell2DXYZ::FindNearestASCell(*this, centre, r);
    p = UnitOrZero(p);
    r = UnitOrZero(r);
    p -= n * p.Dot(n);
    r -= n * r.Dot(n);
    const Vector3 c = p.Cross(r);
    angle = std::atan2(c.Length(), p.Dot(r)) * 57.29577951307855;
    if (c.Dot(n) < 0.0) angle = 360.0 - angle;

    Node* closest = nullptr;
    double best = 1e12;
    for (const GroupMember& m : members)
        for (int nodeId : m.element->m_NodeIDs) {
            Node* node = FindNode(nodeId);
            if (!node) continue;
            const double d = (node->GetXYZ() - centre).Length();
            if (d < best) best = d, closest = node;
        }
    if (closest) closest->m_Special1 = p;
    return 1;
}
