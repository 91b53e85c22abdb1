/*
 * Turns an element's current node positions into signed numbers whose sign shows its orientation.
 * SignedMeasures picks a branch by the model's dimension and then by the element's dynamic type,
 * and has HasAllNodes vet the node list before any geometry is computed. SignedMeasureName
 * supplies the matching word by type alone, so it also answers "area" for elements that
 * SignedMeasures turns down.
 */
#include "engine/driver/ElementSense.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/Element.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Penta.h"
#include "engine/elements3d/Tetra.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

namespace {

// Values of m_Dimension handled here; with any other, SignedMeasures returns false.
constexpr int kXY = 1, kXYZ = 5;

bool HasAllNodes(const CMekonData& model, const Element& element, std::size_t count)
{
    if (element.m_NodeIDs.size() != count) return false;
    for (int id : element.m_NodeIDs)
        if (!model.FindNode(id)) return false;
    return true;
}

// The points of a two-point Gauss rule along each direction.
constexpr double kGauss = 0.5773502691896257;

}  // namespace

bool SignedMeasures(const CMekonData& model, const Element& element, std::vector<double>& measures)
{
    // Cleared before the first return, so a false result leaves no measures of an earlier element
    // behind.
    measures.clear();
    std::vector<double> xs, ys, zs;
    if (model.m_Dimension == kXY) {
        std::size_t corners = 0;
        if (const auto* tri = dynamic_cast<const Tri*>(&element)) {
            if (tri->m_SubTriangle) return false;
            corners = 3;
        } else if (dynamic_cast<const Quad*>(&element)) {
            corners = 4;
        } else if (dynamic_cast<const Cell*>(&element)) {
            // A cell has no fixed corner count, so its own list size makes the count test in
            // HasAllNodes pass and only the lookups can fail.
            corners = element.m_NodeIDs.size();
            if (corners < 3) return false;
        } else {
            return false;
        }
        if (!HasAllNodes(model, element, corners)) return false;
        measures.push_back(element.GetPolygonArea());
        return true;
    }
    if (model.m_Dimension != kXYZ) return false;
    if (const auto* tetra = dynamic_cast<const Tetra*>(&element)) {
        if (tetra->m_SubElement || !HasAllNodes(model, element, 4)) return false;
        measures.push_back(tetra->GetSignedVolume());
        return true;
    }
    const auto* solid = dynamic_cast<const SolidElement*>(&element);
    if (!solid || !HasAllNodes(model, element, static_cast<std::size_t>(solid->NodeCount()))) return false;
    element.GetNodeXYZLists(xs, ys, zs);
    // Eight measures, 2 x 2 x 2, with t varying fastest.
    if (dynamic_cast<const Brick*>(solid)) {
        for (double r : {-kGauss, kGauss})
            for (double s : {-kGauss, kGauss})
                for (double t : {-kGauss, kGauss}) measures.push_back(solid->JacobianFromLists(r, s, t, xs, ys, zs));
        return true;
    }
    if (dynamic_cast<const Penta*>(solid)) {
        // The three-point rule of the triangle (r, s), at two heights t.
        static const double kTriangle[3][2] = {{1.0 / 6.0, 1.0 / 6.0}, {2.0 / 3.0, 1.0 / 6.0}, {1.0 / 6.0, 2.0 / 3.0}};
        // Six measures, 3 x 2: entries 0 and 1 belong to the point (1/6, 1/6), at t = -kGauss and
        // then +kGauss.
        for (const auto& point : kTriangle)
            for (double t : {-kGauss, kGauss}) measures.push_back(solid->JacobianFromLists(point[0], point[1], t, xs, ys, zs));
        return true;
    }
    return false;
}

const char* SignedMeasureName(const Element& element)
{
    // Tested before SolidElement, the same order as in SignedMeasures, so a tetrahedron is named
    // by its volume.
    if (dynamic_cast<const Tetra*>(&element)) return "volume";
    if (dynamic_cast<const SolidElement*>(&element)) return "Jacobian";
    return "area";
}
