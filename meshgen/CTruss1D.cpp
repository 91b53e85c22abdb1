#include "meshgen/CTruss1D.h"

#include <algorithm>

#include "engine/model/Node.h"

#include <cmath>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/Progress.h"

int Truss1DSettings::FirstCrossNode() const
{
    // Past the last row-1 node there is no cross truss, however far.
    const double first = std::trunc(m_Offset2 + 1.0);
    if (!(first <= m_NumSegments1 + 2.0)) return m_NumSegments1 + 2;
    return first < -1.0 ? -1 : static_cast<int>(first);
}

int Truss1DSettings::CrossPartner(int q) const
{
    return static_cast<int>(std::trunc(q + m_NumSegments1 + 1 - m_Offset2));
}

std::string Truss1DSettings::Validate() const
{
    // Row 1 of no segment is its node 1 alone, which a cross truss may still join to row 2.
    if (m_NumSegments1 < 0) return korvo::Format("Num Segments of row 1 must not be negative (it is %d).", m_NumSegments1);
    if (m_NumSegments2 < 0) return korvo::Format("Num Segments of row 2 must not be negative (it is %d).", m_NumSegments2);
    if (m_NumSegments1 > kMaxSegments || m_NumSegments2 > kMaxSegments)
        return korvo::Format("Num Segments must stay at most %d in each row.", kMaxSegments);
    for (double v : {m_SegmentLength1, m_SegmentLength2, m_Offset1, m_Offset2})
        if (!std::isfinite(v)) return "Segment Length and Offset must be numbers.";
    // A rod of length 0 has no direction, and a model file holds coordinates up to
    // Node::kLargestCoordinate: node i of a row lies at (i + Offset) x Segment Length.
    const struct {
        const char* row;
        double length, offset;
        int segments;
    } rows[] = {{"1", m_SegmentLength1, m_Offset1, m_NumSegments1}, {"2", m_SegmentLength2, m_Offset2, m_NumSegments2}};
    for (const auto& r : rows) {
        if (r.length == 0.0) return korvo::Format("Segment Length %s must not be 0: its trusses would have no length.", r.row);
        const double reach = std::max(std::fabs(r.offset), std::fabs(r.segments + r.offset)) * std::fabs(r.length);
        if (!(reach <= Node::kLargestCoordinate))
            return korvo::Format("Segment Length %s and Offset %s put nodes at %g; a model file holds coordinates up to %g.",
                                 r.row, r.row, reach, Node::kLargestCoordinate);
    }
    // Cross trusses join row-1 nodes from the first one past the offset to the last; both of
    // their ends must be nodes of the model.
    const double first = std::trunc(m_Offset2 + 1.0);
    if (first > m_NumSegments1 + 1) return {};
    const int last = m_NumSegments1 + m_NumSegments2 + 2;
    if (first < 1)
        return korvo::Format("Offset of row 2 (%g) makes a cross truss start at node %d; the nodes are 1 to %d.",
                             m_Offset2, static_cast<int>(first), last);
    const int q = static_cast<int>(first);
    if (CrossPartner(q) < 1 || CrossPartner(LastCrossNode()) > last)
        return korvo::Format("Offset of row 2 (%g) makes cross trusses end on nodes %d to %d; the nodes are 1 to %d.",
                             m_Offset2, CrossPartner(q), CrossPartner(LastCrossNode()), last);
    // Every cross truss ends the same number of nodes on from its start: an offset between N1
    // and N1 + 1 makes that 0, a truss from the last node of row 1 to itself, of no length
    // (the run stopped at step 0 with row 2 joined to nothing).
    if (CrossPartner(q) == q)
        return korvo::Format("Offset of row 2 (%g) makes the cross truss from node %d end on node %d itself; a truss "
                             "needs two nodes (an offset between Num Segments 1 and Num Segments 1 + 1 does this).",
                             m_Offset2, q, q);
    return {};
}

bool CTruss1D::Generate()
{
    m_model.m_Dimension = 0;
    m_model.m_DofsPerNode = 1;
    m_model.m_InitialConfiguration = true;
    m_model.m_Version = 2.0;
    CreateNodes();
    if (!CreateTrusses()) return false;
    CreateMaterials();
    CreateBoundaryConditions();
    ControlParameters& c = m_model.m_Controls;
    c.m_StepSize = 0.1;
    c.m_NumberSteps = 10;
    c.m_OutputEvery = 1;
    c.m_BlowUp = true;
    c.m_BlowUpLimit = 100.0;
    return true;
}

void CTruss1D::CreateNodes()
{
    const int N1 = m_s.m_NumSegments1, N2 = m_s.m_NumSegments2;
    for (int i = 0; i <= N1; ++i) m_model.AddNodeXYZ(i + 1, (i + m_s.m_Offset1) * m_s.m_SegmentLength1, 0.0, 0.0);
    for (int j = 0; j <= N2; ++j) m_model.AddNodeXYZ(N1 + 2 + j, (j + m_s.m_Offset2) * m_s.m_SegmentLength2, 0.0, 0.0);
    m_model.CalculateBoundingBox();
}

bool CTruss1D::CreateTrusses()
{
    const int N1 = m_s.m_NumSegments1, N2 = m_s.m_NumSegments2;
    constexpr int kReportEvery = 10000;
    const int first = m_s.FirstCrossNode(), last = m_s.LastCrossNode();
    const int total = N1 + N2 + (first <= last ? last - first + 1 : 0);
    if (m_progress) {
        m_progress->SetRange(0, total / kReportEvery + 1, 1);
        m_progress->SetText("Generating the trusses...");
    }
    int made = 0;
    bool cancelled = false;
    auto add = [&](int n1, int n2, const char* material, int r, int g, int b) {
        if (m_progress && ++made % kReportEvery == 0) {
            m_progress->Step();
            cancelled = cancelled || m_progress->Cancelled();
        }
        const int id = m_model.GetNextElementID();
        m_model.AddElement(Truss::kTypeCode, id);
        auto* truss = dynamic_cast<Truss*>(m_model.FindElement(id));
        if (!truss) return;
        truss->m_MaterialName = material;
        truss->m_MaterialType = 2;
        truss->m_NodeIDs = {n1, n2};
        truss->SetColor(r, g, b);
        truss->m_CrossSection = 1.0;
        truss->m_GrowthRate = 1.0;
        truss->m_IsRod = true;
    };
    for (int k = 1; k <= N1 && !cancelled; ++k) add(k, k + 1, "EL1", 0, 255, 0);
    for (int q = 0; q < N2 && !cancelled; ++q) add(N1 + 2 + q, N1 + 3 + q, "EL1", 255, 255, 0);
    for (int q = first; q <= last && !cancelled; ++q) add(q, m_s.CrossPartner(q), "EL2", 255, 0, 0);
    return !cancelled;
}

void CTruss1D::CreateMaterials()
{
    m_model.AddMaterial(2, "EL1", 1.0, 0.0);
    m_model.AddMaterial(2, "EL2", 1.0, 0.0);
}

void CTruss1D::CreateBoundaryConditions()
{
    m_model.AddBoundaryCondition(BoundaryCondition::kNode, "1");
    if (auto* bc = dynamic_cast<BCNode*>(m_model.m_BoundaryConditions["1"].get())) {
        bc->m_NodeID = 1;
        bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    }
    m_model.AddBoundaryCondition(BoundaryCondition::kNode, "2");
    if (auto* bc = dynamic_cast<BCNode*>(m_model.m_BoundaryConditions["2"].get())) {
        bc->m_NodeID = m_s.m_NumSegments1 + m_s.m_NumSegments2 + 2;
        bc->m_Axes[0] = {BCNode::kLoad, 1.0, BCNode::kUnsetReference};
    }
}
