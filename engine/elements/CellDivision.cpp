// Division of a node-based cell across the long axis of its equivalent ellipse (or at the
// angle of the run controls' Directed rule) through the mean of its nodes.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.14159265359;   // the engine's literal, not the library's pi

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

int Cell::UpdateCellBehaviour()
{
    if (m_DivisionState == 1) Divide();
    return 1;
}

bool Cell::FindDivisionCrossings(int& first, int& firstNext, int& last, int& lastNext, std::vector<double>& values,
                                 double area) const
{
    const int n = static_cast<int>(values.size());
    auto v = [&](int j) -> double& { return values[static_cast<std::size_t>(CyclicIndex(j, n))]; };
    // A node on the line joins the side of its neighbour at the end of its shorter edge.
    for (int j = 0; j < n; ++j)
        if (-1e-9 * area < v(j) && v(j) < 1e-9 * area) {
            const double e = GetLength(GetNodeID(j - 1), GetNodeID(j));
            const double g = GetLength(GetNodeID(j), GetNodeID(j + 1));
            v(j) += g > e ? v(j - 1) / 5.0 : v(j + 1) / 5.0;
        }
    int crossings = 0;
    for (int j = 0; j < n; ++j)
        if (v(j) * v(j + 1) < 0.0) {
            if (crossings == 0) {
                first = j;
                firstNext = j + 1;
            } else {
                last = j;
                lastNext = j + 1;
            }
            ++crossings;
        }
    return crossings >= 2;
}

void Cell::GetDivisionPoint(int ia, int ib, double mx, double my, double& x, double& y, const double t[2]) const
{
    const int A = GetNodeID(ia), B = GetNodeID(ib);
    const double bx = GetNodeX(B), by = GetNodeY(B);
    const double ex = GetNodeX(A) - bx, ey = GetNodeY(A) - by;
    const double l = GetLength(A, B);
    // Fraction of the way from B to A at which the line through (mx, my) along t crosses.
    const double s = ((bx - mx) * t[1] - (by - my) * t[0]) / (t[0] * ey - t[1] * ex);
    const double m = GetMinLength();
    // A crossing too near an end moves NewLength along the edge from that end. An edge shorter
    // than NewLength has no such point on it (the node would land beyond the far end and the two
    // cells would fold over each other): the node goes to the middle of the edge, as far from both
    // ends as the edge allows.
    const double f = GetNewLength() <= l ? GetNewLength() / l : 0.5;
    const double s0 = s * l >= m ? s : f;
    const double w = m > l * (1.0 - s0) ? 1.0 - f : s0;
    x = bx + w * ex;
    y = by + w * ey;
}

int Cell::AddDivisionNode(double x, double y, int ia, int ib)
{
    const int id = m_pOwner->AddNode(x, y);
    const int k = std::min(GetNodeConstraintNumber(GetNodeID(ia)), GetNodeConstraintNumber(GetNodeID(ib)));
    SetNodeConstraintNumber(id, k);
    return id;
}

int Cell::CreateDaughter(int first, int lastNext, int node1, int node2, double& area)
{
    auto daughter = std::make_unique<Cell>();
    Cell& d = *daughter;
    d.m_ID = m_pOwner->GetNextElementID();
    d.m_pOwner = m_pOwner;
    d.m_MaterialName = m_MaterialName;
    d.m_ControlName = m_ControlName;
    std::copy(std::begin(m_Color), std::end(m_Color), std::begin(d.m_Color));
    d.m_CellType = m_CellType;
    d.m_Thickness = m_Thickness;
    d.m_GrowthRate = m_GrowthRate;
    d.m_MaterialType = m_MaterialType;
    d.m_DivisionCounter = 0;
    d.m_DivisionState = 2;
    d.m_NodeIDs.push_back(node1);
    for (int j = first + 1; j <= lastNext - 1; ++j) d.m_NodeIDs.push_back(GetNodeID(j));
    d.m_NodeIDs.push_back(node2);
    const int n = static_cast<int>(m_NodeIDs.size());
    for (int j = first; j <= lastNext - 1; ++j) {
        const auto k = static_cast<std::size_t>(CyclicIndex(j, n));
        d.m_Neighbours.push_back(m_Neighbours[k]);
        d.m_LengthHistories.push_back(m_LengthHistories[k]);
        d.m_Ages.push_back(m_Ages[k]);
    }
    d.m_Neighbours.push_back(m_ID);
    d.m_LengthHistories.emplace_back();
    d.m_Ages.push_back(0.0);
    d.m_Flip.assign(d.m_NodeIDs.size(), -1);
    d.m_Step.assign(d.m_NodeIDs.size(), 0);
    d.m_Area = d.GetPolygonArea();
    area = d.m_Area;
    const int id = d.m_ID;
    m_pOwner->m_Elements.emplace(id, std::move(daughter));
    return id;
}

bool Cell::Divide()
{
    if (!m_pOwner) return false;
    const int n = static_cast<int>(m_NodeIDs.size());
    auto refuse = [&](const std::string& why) {
        Log(korvo::Format("Cell %d cannot divide: %s; it is left as it is\n", m_ID, why.c_str()));
        m_DivisionState = -1;
        m_DivisionCounter = 0;
        return false;
    };
    if (n < 3) return refuse(korvo::Format("it has %d nodes", n));

    // Everything is found before anything changes, so a division that cannot be made leaves
    // the model as it was.
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, A = 0.0;
    GetSecondMoments(Ixx, Iyy, Ixy, A);
    const MitosisRule& rule = m_pOwner->m_Controls.m_Mitosis[0];
    double theta = EngineUtil().PrincipalAngle(Ixx, Iyy, Ixy);
    if (rule.m_Directed) theta = rule.m_DirectedValue - 90.0;
    double mx = 0.0, my = 0.0;
    GetNodeMean(mx, my);
    const double t = theta * kPi / 180.0;
    const double direction[2] = {-std::sin(t), std::cos(t)};
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const int id = m_NodeIDs[static_cast<std::size_t>(j)];
        values[static_cast<std::size_t>(j)] = (GetNodeX(id) - mx) * direction[1] - (GetNodeY(id) - my) * direction[0];
    }
    int i1 = -1, i1Next = -1, i2 = -1, i2Next = -1;
    if (!std::isfinite(A) || !std::isfinite(theta) || !FindDivisionCrossings(i1, i1Next, i2, i2Next, values, A))
        return refuse("its division line crosses its outline fewer than twice");
    for (int c : {GetNeighbourID(i1), GetNeighbourID(i2)})
        if (c != kMedium && !CellAt(c))
            return refuse(korvo::Format("its neighbour %d across a cut edge is not a cell of the model", c));

    Log(korvo::Format("Dividing cell element %d\n", m_ID));
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    GetDivisionPoint(i1, i1 + 1, mx, my, x1, y1, direction);
    GetDivisionPoint(i2, i2 + 1, mx, my, x2, y2, direction);
    const int N1 = AddDivisionNode(x1, y1, i1, i1 + 1);
    const int N2 = AddDivisionNode(x2, y2, i2, i2 + 1);
    double Ad = 0.0;
    const int d = CreateDaughter(i1, i2 + 1, N1, N2, Ad);
    Cell& daughter = *CellAt(d);
    if (m_pOwner->m_pOutputVariables) m_pOwner->m_pOutputVariables->TotalMitosisEdgeLength += GetLength(N1, N2);

    // The daughter's centroid node, held in place during the solve like every cell's: a node
    // without stiffness and without a condition would leave the step's matrix singular.
    double cx = 0.0, cy = 0.0, fan = 0.0;
    daughter.GetCentroid(cx, cy, fan);
    daughter.m_CentroidNodeID = m_pOwner->AddNode(cx, cy);
    daughter.m_CentroidConditionName = "cnode" + std::to_string(d);
    daughter.HoldNode(daughter.m_CentroidConditionName, daughter.m_CentroidNodeID);

    const int c1 = GetNeighbourID(i1), c2 = GetNeighbourID(i2);
    const double age1 = GetEdgeAge(i1), age2 = GetEdgeAge(i2);
    m_SubTrianglesBuilt = false;
    for (int c : {c1, c2})
        if (Cell* cell = CellAt(c)) cell->m_SubTrianglesBuilt = false;
    const int a1Next = GetNodeID(i1 + 1), a2Next = GetNodeID(i2 + 1), a1 = GetNodeID(i1);
    InsertNodeAfter(c1, a1Next, N1);
    InsertEdgeEntryWithAge(c1, a1Next, d, age1);
    InsertNodeAfter(c2, a2Next, N2);
    InsertEdgeEntryWithAge(c2, N2, d, age2);
    for (int j = i1 + 1; j < i2; ++j) ReplaceNeighbour(GetNeighbourID(j), m_ID, d);
    std::vector<int> leaving;
    for (int j = i2; j >= i1 + 1; --j) leaving.push_back(GetNodeID(j));
    for (int node : leaving) RemoveNodeFromCell(m_ID, node);
    InsertNodeAfter(m_ID, a1, N1);
    InsertEdgeEntry(m_ID, N1, d);
    InsertNodeAfter(m_ID, N1, N2);
    InsertEdgeEntryWithAge(m_ID, N2, c2, age2);

    m_Area = GetPolygonArea();
    const double I = m_InitialArea;
    daughter.m_InitialArea = I * Ad / (m_Area + Ad);
    m_InitialArea = I * m_Area / (Ad + m_Area);
    daughter.m_BirthTime = m_BirthTime = m_pOwner->m_Controls.m_ActiveTime;
    m_DivisionState = 2;
    return true;
}
