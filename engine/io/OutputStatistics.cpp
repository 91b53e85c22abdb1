// The statistics of OutputVariables that summarise the whole model in more than one pass:
// pressures from the constraint register, shape statistics, patch triangles, cut positions
// and the periodic box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/Patch.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tri.h"
#include "engine/io/OutputVariables.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/imaging/Parallel.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

// sum / count, also for a count of 0 (the floating-point result, written as it comes out).
double Mean(double sum, int count) { return sum / count; }

// The mean of axis angles in degrees, each in (-90, 90]: the direction of the mean of the
// doubled angles, halved. An axis at 89 degrees and one at -89 lie 2 degrees apart, not 178,
// so upright cells average to an upright axis, and the mean turns with the tissue. Axes that
// cancel out (no common direction) give 0.
double MeanAxisAngle(const std::vector<double>& angles)
{
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    double s = 0.0, c = 0.0;
    for (double a : angles) {
        s += std::sin(2.0 * a * kDegree);
        c += std::cos(2.0 * a * kDegree);
    }
    const double mean = 0.5 * std::atan2(s, c) / kDegree;
    return mean <= -90.0 ? mean + 180.0 : mean;
}

}  // namespace

double OutputVariables::GetAveragePressure(bool rms) const
{
    const CMekonData& m = *m_pModel;
    double sum = 0.0, squares = 0.0;
    int count = 0;
    // Cell elements at the medium are left out: their pressure holds the tissue's border.
    for (std::size_t i = 0; i < m_RegisterKinds.size(); ++i) {
        if (m_RegisterKinds[i] != 7) continue;
        if (i < m_RegisterIDs.size())
            if (const auto* cell = dynamic_cast<const Cell*>(m.FindElement(m_RegisterIDs[i])); cell && cell->TouchesMedium())
                continue;
        const double multiplier = Multiplier(static_cast<int>(i));
        sum += multiplier;
        squares += multiplier * multiplier;
        ++count;
    }
    if (count == 0) {
        count = static_cast<int>(m.m_Elements.size());
        for (const auto& [id, element] : m.m_Elements) sum += element->m_Special1 + element->m_Special2 + element->m_Special3;
        squares = 0.0;
    }
    return rms ? std::sqrt(squares / count) : -(sum / count);
}

int OutputVariables::GetAveragePressureByType(double& interior, double& plate, double& medium) const
{
    // The volume equations of the 3D cells (kind 7): a cell with a face on a plate, else one
    // on the outside, else an interior cell. A cell's pressure is minus its multiplier.
    const CMekonData& m = *m_pModel;
    double sums[3] = {0.0, 0.0, 0.0};
    int counts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < m_RegisterKinds.size() && i < m_RegisterIDs.size(); ++i) {
        if (m_RegisterKinds[i] != 7) continue;
        const Element* element = m.FindElement(m_RegisterIDs[i]);
        if (!element || !IsOfType<Cell3D>(element)) continue;
        const auto& cell = static_cast<const Cell3D&>(*element);
        const int k = cell.HasConstrainedInteriorFace() ? 1 : cell.HasBoundaryFace() ? 2 : 0;
        sums[k] -= Multiplier(static_cast<int>(i));
        ++counts[k];
    }
    interior = Mean(sums[0], counts[0]);
    plate = Mean(sums[1], counts[1]);
    medium = Mean(sums[2], counts[2]);
    return 1;
}

void OutputVariables::UpdateShapeStatistics(bool onlySelected)
{
    if (m_pModel->m_Dimension == 1) UpdateShapeStatistics2D(onlySelected);
    else if (m_pModel->m_Dimension == 5) UpdateShapeStatistics3D();
}

void OutputVariables::UpdateShapeStatistics2D(bool onlySelected)
{
    const EngineUtil util;
    double kappaSum = 0.0, Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    std::vector<double> angles;
    int count = 0;
    const int normalCells = CountNormalCells();
    for (const auto& [id, element] : m_pModel->m_Elements) {
        if (onlySelected && !element->m_Selected) continue;
        double xx = 0.0, yy = 0.0, xy = 0.0, a = 0.0;
        if (IsOfType<Cell2D>(element)) {
            static_cast<Cell2D&>(*element).GetSecondMoments(xx, yy, xy, a);
        } else if (const auto* cell = korvo::DownCast<const Cell>(element.get())) {
            // Border cells are left out of a tissue, not of a handful of cells.
            if (cell->TouchesMedium() && normalCells >= 5) continue;
            cell->GetSecondMoments(xx, yy, xy, a);
        } else {
            continue;
        }
        angles.push_back(util.PrincipalAngle(xx, yy, xy));
        kappaSum += util.EllipseAspectRatio(xx, yy, xy, a);
        Ixx += xx;
        Iyy += yy;
        Ixy += xy;
        area += a;
        ++count;
    }
    Kappa_Average = Mean(kappaSum, count);
    Alpha_Average = count == 0 ? Mean(0.0, count) : MeanAxisAngle(angles);
    Kappa_Composite = util.EllipseAspectRatio(Ixx, Iyy, Ixy, area);
    Alpha_Composite = util.PrincipalAngle(Ixx, Iyy, Ixy);
}

void OutputVariables::UpdateShapeStatistics3D()
{
    // Each cell's fit reads only its own points, so the cells whose nodes moved are fitted side
    // by side; the points are gathered, and the ratios kept and summed, in the cells' order.
    struct Fit {
        Cell3D* cell;
        std::vector<Vector3> points;
        double r1 = 0.0, r2 = 0.0;
        bool fresh = false, done = false;
    };
    std::vector<Fit> fits;
    std::vector<std::size_t> toFit;
    for (const auto& [id, element] : m_pModel->m_Elements) {
        if (!IsOfType<Cell3D>(element)) continue;
        Fit fit{static_cast<Cell3D*>(element.get()), {}};
        fit.points = fit.cell->EllipsoidFitPoints();
        fit.fresh = !fit.cell->LastFitOf(fit.points, fit.r1, fit.r2);
        if (fit.fresh) toFit.push_back(fits.size());
        fits.push_back(std::move(fit));
    }
    // A fit costs thousands of distance sums: worth a thread of its own even for a few cells.
    // No image work's progress or Cancel of this thread has a say in them.
    constexpr std::int64_t kFitCost = std::int64_t(1) << 22;
    const korvo::imaging::ScopedWorkControl noControl(nullptr);
    korvo::imaging::ForEachBand(static_cast<int>(toFit.size()), 1, kFitCost, [&](int first, int last) {
        for (int k = first; k < last; ++k) {
            Fit& fit = fits[toFit[static_cast<std::size_t>(k)]];
            Cell3D::FitRatios(fit.points, fit.r1, fit.r2, &fit.cell->FitMemory());
            fit.done = true;
        }
    });
    double sum1 = 0.0, sum2 = 0.0;
    int count = 0;
    for (Fit& fit : fits) {
        if (fit.fresh) {
            // Every ratio is a fit: one the bands left out would be made here.
            if (!fit.done) Cell3D::FitRatios(fit.points, fit.r1, fit.r2, &fit.cell->FitMemory());
            fit.cell->KeepFit(std::move(fit.points), fit.r1, fit.r2);
        }
        sum1 += fit.r1;
        sum2 += fit.r2;
        ++count;
    }
    Kappa1_Average = Mean(sum1, count);
    Kappa2_Average = Mean(sum2, count);
}

namespace {

// The element as a patch triangle: a Tri of a Patch material; nullptr otherwise.
const Tri* AsPatchTriangle(const Element* element)
{
    if (!element || !IsOfType<Tri>(element) || element->m_MaterialType != 5) return nullptr;
    return dynamic_cast<const Tri*>(element);
}

// The Patch material of the model's first patch triangle; nullptr when there is none.
const Patch* FirstPatchMaterial(const CMekonData& m)
{
    for (const auto& [id, element] : m.m_Elements)
        if (AsPatchTriangle(element.get())) {
            const auto it = m.m_Materials.find(element->m_MaterialName);
            return it == m.m_Materials.end() ? nullptr : dynamic_cast<const Patch*>(it->second.get());
        }
    return nullptr;
}

}  // namespace

double OutputVariables::GetAveragePatchKappa() const
{
    double sum = 0.0;
    int count = 0;
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (const Tri* tri = AsPatchTriangle(element.get())) {
            sum += tri->m_Kappa;
            ++count;
        }
    return Mean(sum, count);
}

double OutputVariables::GetPatchKappa(int elementId) const
{
    const Tri* tri = AsPatchTriangle(m_pModel->FindElement(elementId));
    return tri ? tri->m_Kappa : 0.0;
}

double OutputVariables::GetPatchAlpha(int elementId) const
{
    const Tri* tri = AsPatchTriangle(m_pModel->FindElement(elementId));
    return tri ? tri->m_Alpha : 0.0;
}

double OutputVariables::GetPatchDensity(int elementId) const
{
    const Tri* tri = AsPatchTriangle(m_pModel->FindElement(elementId));
    if (!tri) return 0.0;
    const auto it = m_pModel->m_Materials.find(tri->m_MaterialName);
    const Patch* patch = it == m_pModel->m_Materials.end() ? nullptr : dynamic_cast<const Patch*>(it->second.get());
    return patch ? patch->GetDensity(tri->m_numCells, std::fabs(tri->m_Area)) : 0.0;
}

double OutputVariables::GetPatchStressX() const
{
    const Patch* patch = FirstPatchMaterial(*m_pModel);
    return patch ? patch->m_PatchStress[0] : -1.0;
}

double OutputVariables::GetPatchStressY() const
{
    const Patch* patch = FirstPatchMaterial(*m_pModel);
    return patch ? patch->m_PatchStress[1] : -1.0;
}

double OutputVariables::GetPatchStressT() const
{
    const Patch* patch = FirstPatchMaterial(*m_pModel);
    return patch ? patch->m_PatchStress[2] : -1.0;
}

void OutputVariables::GetCutPositionsX(double positions[5]) const
{
    double lo = 0.0, hi = 0.0;
    NodeExtent(0, lo, hi);
    const double d = (hi - lo) / 6.0;
    for (int k = 1; k <= 5; ++k) positions[k - 1] = lo + k * d;
}

void OutputVariables::GetCutPositionsY(double positions[5]) const
{
    double lo = 0.0, hi = 0.0;
    NodeExtent(1, lo, hi);
    const double d = (hi - lo) / 6.0;
    for (int k = 1; k <= 5; ++k) positions[k - 1] = lo + k * d;
}

void OutputVariables::UpdatePeriodicBoxSize()
{
    const CMekonData& m = *m_pModel;
    if (m.m_Dimension != 1 && m.m_Dimension != 5) return;
    XBoxSize = YBoxSize = ZBoxSize = 0.0;
    if (m.m_Dimension == 1) {
        m.GetPeriodicBoxSize(XBoxSize, YBoxSize);
        return;
    }
    // In space every node that is the lowest of its images measures its offsets to its first
    // three images; an axis whose offsets disagree by more than 0.1 gets the size -1.
    CMusicalCells3D foam(*m_pModel, 11.0);
    double* size[3] = {&XBoxSize, &YBoxSize, &ZBoxSize};
    for (const auto& [id, node] : m.m_Nodes) {
        if (node->m_PeriodicBuddies.empty() || node->GetLowestPeriodicID() != id) continue;
        const std::size_t copies = std::min<std::size_t>(node->m_PeriodicBuddies.size(), 3);
        for (std::size_t k = 0; k < copies; ++k) {
            double d[3];
            foam.GetNodeSeparation(id, node->m_PeriodicBuddies[k], d[0], d[1], d[2]);
            for (int axis = 0; axis < 3; ++axis) {
                double& s = *size[axis];
                if (s == 0.0) s = d[axis];
                else if (d[axis] > 0.1 && std::fabs(d[axis] - s) > 0.1) s = -1.0;
            }
        }
    }
}

void OutputVariables::MeasureCellGroup(const std::string&, const std::vector<int>& group, double& perimeter,
                                       double& area, double& kappa, double& alpha, int& borderEdges, int& neighbours)
{
    CMekonData& m = *m_pModel;
    perimeter = area = 0.0;
    kappa = 1.0;
    alpha = 0.0;
    std::set<int> around;
    Cell2D outline;   // the group's outline: a cell of the model that is not in its element map
    outline.m_pOwner = &m;
    bool named = false;
    for (int id : group) {
        auto* cell = dynamic_cast<Cell2D*>(m.FindElement(id));
        if (!cell) continue;
        const std::set<int> n = cell->GetNeighbourIDs(false);
        around.insert(n.begin(), n.end());
        for (int edgeId : cell->m_Edges) {
            const CSEdge* base = m.FindEdge(edgeId);
            if (!base || !IsOfType<CSEdge2DA>(base)) continue;
            const auto& edge = static_cast<const CSEdge2DA&>(*base);
            if (!edge.BordersWoundCell(true)) continue;
            outline.m_Edges.push_back(edgeId);
            perimeter += edge.GetLength();
            if (!named) {
                outline.m_ID = id;
                named = true;
            }
        }
        area += std::fabs(cell->CalculateArea());
    }
    borderEdges = static_cast<int>(outline.m_Edges.size());
    neighbours = static_cast<int>(around.size());
    if (outline.m_Edges.empty()) return;
    outline.ChainEdges();
    // The polygon of the nodes shared by consecutive edges: the outline's edges are walked by
    // several cells, so the walk of one of them would not give its corners.
    if (outline.SetNodesFromEdgeJunctions() < 0) outline.SetNodesFromEdges();
    std::vector<double> xs, ys;
    outline.GetNodeXYLists(xs, ys);
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, a = 0.0;
    outline.ComputeSecondMoments(xs, ys, Ixx, Iyy, Ixy, a);
    const EngineUtil util;
    alpha = util.PrincipalAngle(Ixx, Iyy, Ixy);
    kappa = util.EllipseAspectRatio(Ixx, Iyy, Ixy, a);
}

double OutputVariables::UpdateDetailedMFStress()
{
    CMekonData& m = *m_pModel;
    double cutsX[5], cutsY[5];
    GetCutPositionsX(cutsX);
    GetCutPositionsY(cutsY);
    const double W = GetRangeX(), H = GetRangeY();
    double sumX[5] = {}, sumY[5] = {}, sumT[5] = {};
    int countX[5] = {}, countY[5] = {}, countT[5] = {};
    const EdgeTonusReader tonus(m);
    for (const auto& [id, base] : m.m_Edges) {
        if (!IsOfType<CSEdge2DA>(base)) continue;
        auto& edge = static_cast<CSEdge2DA&>(*base);
        const Node* a = m.FindNode(static_cast<int>(edge.m_Node1));
        const Node* b = m.FindNode(static_cast<int>(edge.m_Node2));
        if (!a || !b) continue;
        const double L = edge.GetLength();
        if (!(L > 0.0)) continue;   // a collapsed edge carries no direction
        const double T = tonus.Tonus(edge);
        const double xa = a->m_Current[0], ya = a->m_Current[1], xb = b->m_Current[0], yb = b->m_Current[1];
        for (int k = 0; k < 5; ++k) {
            const double c = cutsX[k];
            if (!((xa < c && xb < c) || (xa > c && xb > c))) {
                ++countX[k];
                sumX[k] += T * std::fabs(xb - xa) / L;
                ++countT[k];
                sumT[k] += T * (xa < xb ? yb - ya : ya - yb) / L;
            }
            const double d = cutsY[k];
            if (!((ya < d && yb < d) || (ya > d && yb > d))) {
                ++countY[k];
                sumY[k] += T * std::fabs(yb - ya) / L;
            }
        }
    }
    // A tissue of no height (or width) has no stress across its cuts: 0, not a division by 0.
    auto per = [](double sum, double size) { return size > 0.0 ? sum / size : 0.0; };
    MFStressXAvgCuts = MFStressYAvgCuts = MFStressTAvgCuts = 0.0;
    MFCountXAvgCuts = MFCountYAvgCuts = MFCountTAvgCuts = 0.0;
    for (int k = 0; k < 5; ++k) {
        MFStressXAvgCuts += per(sumX[k], H) / 5.0;
        MFStressYAvgCuts += per(sumY[k], W) / 5.0;
        MFStressTAvgCuts += per(sumT[k], H) / 5.0;
        MFCountXAvgCuts += countX[k] / 5.0;
        MFCountYAvgCuts += countY[k] / 5.0;
        MFCountTAvgCuts += countT[k] / 5.0;
    }
    UpdateShapeStatistics(false);
    const int n = CountNormalCells();
    MFStressXConstit = MFStressYConstit = MFStressTConstit = 0.0;
    if (!(W * H > 0.0)) return -1.0;   // no patch area to spread the cells over
    Patch patch;
    patch.m_PatchTonus = 1.0;
    patch.SetDirectedStress(Kappa_Composite, 0.0, n, W * H, W * H, 10.0, 0.5, 1.0, 0.0);
    MFStressXConstit = patch.m_PatchStress[0];
    MFStressYConstit = patch.m_PatchStress[1];
    MFStressTConstit = patch.m_PatchStress[2];
    return -1.0;
}

int OutputVariables::PatchTensorComponents(double value, double angle, int count, double a, double b, double& xx,
                                           double& yy, double& xy) const
{
    Patch patch;
    patch.m_PatchTonus = 1.0;
    patch.SetStress(value, angle, count, a, b);
    xx = patch.m_PatchStress[0];
    yy = patch.m_PatchStress[1];
    xy = patch.m_PatchStress[2];
    return 1;
}
