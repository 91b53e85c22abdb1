/*
 * Supplies what is particular to the six-node wedge, while SolidElement does the integration and
 * assembly. The base asks ControlCounts for the control's numbers and RulePoints for the points,
 * then evaluates the shape functions and derivatives at them. Apart from that, UpdateGeometry
 * fixes the reference volume and sets up a volume condition whose triangles cover the wedge's
 * surface. Node order is shared by the shape functions, the face lists and the triangle table, so
 * a change to one must be carried to the others.
 */
#include "engine/elements3d/Penta.h"

#include <cmath>

#include "engine/boundary/BCVolume.h"
#include "engine/elements/ECPenta.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

// The base reads exactly six node ids for this element, which makes B a 6 x 18 matrix.
Penta::Penta() : SolidElement(kTypeCode, 5, 6, "Penta") {}

bool Penta::ControlCounts(int& gaussPoints, int& dlGauss) const
{
    // A missing control and one of another class both end in false, with the outputs untouched.
    const auto* control = dynamic_cast<const ECPenta*>(GetControl());
    if (!control) return false;
    gaussPoints = control->m_GaussPoints;
    dlGauss = control->m_DLGauss;
    return true;
}

void Penta::RulePoints(int points, std::vector<Point>& out) const
{
    for (int i = 0; i < points; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The factor 0.5 is the area of the natural triangle. Weights along t sum to 2, so all
        // points together weigh 1, the volume of the natural wedge. Points are appended; the
        // caller clears the list.
        out.push_back({kCentroid, kCentroid, m_GaussPointCoords[k], 0.5 * m_GaussWeights[k]});
    }
}

void Penta::GetShapeFunctions(double r, double s, double t, std::vector<double>& N) const
{
    N.clear();
    // The share of the triangle's first corner. The six values sum to 1, and each is 1 at its own
    // node: at (1, 0, -1) only the second is not zero.
    const double u = 1.0 - r - s;
    N.insert(N.end(), {u * (1.0 - t) / 2.0, r * (1.0 - t) / 2.0, s * (1.0 - t) / 2.0, u * (1.0 + t) / 2.0,
                       r * (1.0 + t) / 2.0, s * (1.0 + t) / 2.0});
}

void Penta::GetShapeDerivatives(double r, double s, double t, std::vector<double>& Nr, std::vector<double>& Ns,
                                std::vector<double>& Nt) const
{
    Nr.clear();
    Ns.clear();
    Nt.clear();
    // Entry k belongs to node k. Each of the three lists sums to zero, so shifting the whole
    // element leaves the Jacobian as it was.
    Nr.insert(Nr.end(), {(t - 1.0) / 2.0, (1.0 - t) / 2.0, 0.0, (-t - 1.0) / 2.0, (t + 1.0) / 2.0, 0.0});
    Ns.insert(Ns.end(), {(t - 1.0) / 2.0, 0.0, (1.0 - t) / 2.0, (-t - 1.0) / 2.0, 0.0, (t + 1.0) / 2.0});
    Nt.insert(Nt.end(), {(r + s - 1.0) / 2.0, -r / 2.0, -s / 2.0, (1.0 - r - s) / 2.0, r / 2.0, s / 2.0});
}

double Penta::GetVolume(const std::vector<double>& xs, const std::vector<double>& ys,
                        const std::vector<double>& zs) const
{
    if (!IsXYZ()) return 0.0;
    static const double kT[3] = {0.7745966692, -0.7745966692, 0.0};
    static const double kW[3] = {0.5555555556, 0.5555555556, 0.8888888889};
    double v = 0.0;
    // The rule is fixed here, so the volume does not depend on the control or on SetGaussConstants
    // having run. A right wedge with legs 1 and height 2 has determinant 1 throughout and gives
    // 0.5 * 2 * 1 = 1.
    for (int q = 0; q < 3; ++q) v += 0.5 * kW[q] * JacobianFromLists(kCentroid, kCentroid, kT[q], xs, ys, zs);
    // A mirrored node order makes the determinant negative; the volume stays positive.
    return std::fabs(v);
}

void Penta::WriteFaces(std::ostream& out)
{
    if (!IsXYZ() || m_NodeIDs.size() != 6) return;
    // Positions count from 1, hence the p - 1. Each line starts with its number of corners; the
    // five lines must agree with GetNumFaces.
    auto line = [&](std::initializer_list<int> positions) {
        out << positions.size();
        for (int p : positions) out << '\t' << static_cast<unsigned>(m_NodeIDs[static_cast<std::size_t>(p - 1)]);
        out << '\n';
    };
    line({2, 5, 6, 3});
    line({1, 4, 5, 2});
    line({3, 6, 4, 1});
    line({5, 4, 6});
    line({2, 3, 1});
}

void Penta::UpdateGeometry()
{
    if (!m_pOwner || !HasVolumeConstraint()) return;
    // Zero means not yet known: a value from the model file is kept, otherwise the shape at this
    // moment becomes the reference. It must be set before the condition is made, which takes it
    // over.
    if (m_InitialVolume == 0.0) {
        std::vector<double> xs, ys, zs;
        GetNodeXYZLists(xs, ys, zs);
        m_Volume = GetVolume(xs, ys, zs);
        m_InitialVolume = m_Volume;
    }
    CreateVolumeConstraint2();
}

void Penta::CreateVolumeConstraint2()
{
    m_VolumeConstraintName = "Vol" + std::to_string(m_ID);
    bool made = false;
    // Every face enters twice (each triangle twice, each quadrilateral along both diagonals),
    // so the condition measures twice the volume: its reference is twice the element's.
    BCVolume* condition = BCVolume::Ensure(*m_pOwner, m_VolumeConstraintName, GetVolumeConstraint(),
                                           2.0 * m_InitialVolume, m_ID, made);
    // A condition of the model's own under that name (the load warned) stays the model's for
    // the whole run: the element makes none, and removes none by that name.
    if (!BCVolume::OwnedBy(condition, m_ID)) m_VolumeConstraintName.clear();
    // A condition that already existed keeps its triangles, so the list is filled only once.
    if (!condition || !made) return;
    if (m_pOwner->m_Dimension != 5 || m_NodeIDs.size() < 6) {
        Log("error Element::CreateVolumeConstraint2 not defined for current dimension");
        return;
    }
    // The first eight triangles close the surface with one diagonal per quadrilateral, the last
    // eight with the other: face 2-5-6-3 is cut along 3-5, then along 2-6. Neighbours run along a
    // shared edge in opposite directions, so the volume parts keep one sign.
    static const int kTriangles[16][3] = {{1, 2, 3}, {4, 6, 5}, {6, 3, 5}, {2, 5, 3}, {5, 2, 4}, {1, 4, 2},
                                          {3, 6, 1}, {4, 1, 6}, {1, 2, 3}, {4, 6, 5}, {5, 6, 2}, {3, 2, 6},
                                          {4, 5, 1}, {2, 1, 5}, {1, 3, 4}, {6, 4, 3}};
    condition->m_Triangles.clear();
    for (const auto& t : kTriangles)
        condition->m_Triangles.push_back({m_NodeIDs[t[0] - 1], m_NodeIDs[t[1] - 1], m_NodeIDs[t[2] - 1]});
}
