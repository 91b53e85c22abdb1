/*
 * Fills a model with a flat rectangular grid of quadrilaterals, ready to run, from settings that
 * Validate has to accept first, since the generating code divides by the bay counts without
 * checking them. Generate sets the model's header, then makes nodes, quadrilaterals, material,
 * element control, corner conditions and run controls in that order. Nodes and quadrilaterals
 * refer to each other only through the ids of NodeID, and RowDone, called after each row of
 * either, carries a cancel back out through the return values.
 */
#include "meshgen/CQuadBlock.h"

#include <utility>

#include "engine/model/Node.h"

#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Quad.h"
#include "engine/model/CMekonData.h"
#include "meshgen/PlaneQuadControl.h"
#include "platform/Format.h"
#include "platform/Progress.h"

std::string QuadBlockSettings::Validate() const
{
    if (m_XBays < 1) return korvo::Format("XBays must be at least 1 (it is %d).", m_XBays);
    if (m_YBays < 1) return korvo::Format("YBays must be at least 1 (it is %d).", m_YBays);
    // The nodes lie from 0 to Width and Height: a model file holds coordinates up to
    // Node::kLargestCoordinate, and a block of no width has edges of length 0.
    const std::pair<const char*, double> sides[] = {{"Width", m_Width}, {"Height", m_Height}};
    // Written as !(value > 0.0) so that NaN is refused along with zero and negative sizes;
    // infinity fails the upper limit.
    for (const auto& [label, value] : sides)
        if (!(value > 0.0) || value > Node::kLargestCoordinate)
            return korvo::Format("%s must be greater than 0 and at most %g (it is %g).", label, Node::kLargestCoordinate,
                                 value);
    // A positive side can still underflow to 0 when divided by its bays. The division is sound
    // here because both counts have already been found to be at least 1.
    if (!(m_Width / m_XBays > 0.0) || !(m_Height / m_YBays > 0.0))
        return "Width and Height are too small for their bays: the quadrilaterals would have no size.";
    // Node ids must stay within an int, and the block within memory.
    if (Bays() > kMaxBays)
        return korvo::Format("XBays x YBays (%d x %d) must stay at most %lld: a million quadrilaterals take about 1.4 GB.",
                             m_XBays, m_YBays, kMaxBays);
    return {};
}

// Returns false once the user has cancelled; with no progress object the work always goes on.
bool CQuadBlock::RowDone()
{
    if (!m_progress) return true;
    m_progress->Step();
    return !m_progress->Cancelled();
}

bool CQuadBlock::Generate()
{
    m_model.m_Dimension = 1;
    m_model.m_DofsPerNode = 2;
    m_model.m_InitialConfiguration = true;
    m_model.m_Version = 2.0;
    if (m_progress) {
        // One step per RowDone call: YBays + 1 rows of nodes and YBays rows of quadrilaterals, so
        // 2 bays give 3 + 2 = 5 steps.
        m_progress->SetRange(0, 2 * m_s.m_YBays + 1, 1);
        m_progress->SetText("Generating the quadrilaterals...");
    }
    // A cancel in the node rows skips the quadrilaterals too. Rows already made stay in the model,
    // which then has no material or conditions from here.
    if (!CreateGridNodes() || !CreateQuads()) return false;
    CreateMaterials();
    CreateElementControls();
    CreateBoundaryConditions();
    ControlParameters& c = m_model.m_Controls;
    c.m_StepSize = 0.1;
    c.m_NumberSteps = 500;
    c.m_OutputEvery = 10;
    c.m_BlowUp = true;
    return true;
}

bool CQuadBlock::CreateGridNodes()
{
    const int X = m_s.m_XBays, Y = m_s.m_YBays;
    for (int i = 0; i <= Y; ++i) {
        for (int j = 0; j <= X; ++j)
            m_model.AddNodeXYZ(m_s.NodeID(i, j), j * (m_s.m_Width / X), i * (m_s.m_Height / Y), 0.0);
        if (!RowDone()) return false;
    }
    m_model.CalculateBoundingBox();
    return true;
}

bool CQuadBlock::CreateQuads()
{
    for (int i = 0; i < m_s.m_YBays; ++i) {
        for (int j = 0; j < m_s.m_XBays; ++j) {
            const int id = m_model.GetNextElementID();
            m_model.AddElement(Quad::kTypeCode, id);
            auto* quad = dynamic_cast<Quad*>(m_model.FindElement(id));
            if (!quad) continue;
            // The corners run counterclockwise from the lower left, as x grows with j and y with
            // i.
            quad->m_NodeIDs = {m_s.NodeID(i, j), m_s.NodeID(i, j + 1), m_s.NodeID(i + 1, j + 1), m_s.NodeID(i + 1, j)};
            quad->m_MaterialName = "EL1";
            quad->m_MaterialType = 2;
            quad->m_ControlName = "ECQuad1";
            quad->SetColor(0, 255, 0);
            quad->m_Thickness = 1.0;
        }
        if (!RowDone()) return false;
    }
    return true;
}

// Type and name must match the m_MaterialType and m_MaterialName that CreateQuads gives each
// quadrilateral.
void CQuadBlock::CreateMaterials() { m_model.AddMaterial(2, "EL1", 200.0, 0.9); }

void CQuadBlock::CreateElementControls()
{
    AddPlaneQuadControl(m_model);
}

void CQuadBlock::CreateBoundaryConditions()
{
    CMekonData& model = m_model;
    const int X = m_s.m_XBays, Y = m_s.m_YBays;
    // Corner ids for rows of X + 1 nodes counted from 1; 3 x 2 bays give 1, 4, 9 and 12. They have
    // to agree with NodeID.
    const int bottomLeft = 1, bottomRight = X + 1, topLeft = Y * (X + 1) + 1, topRight = Y * (X + 1) + X + 1;
    model.AddBoundaryCondition(BoundaryCondition::kNode, "1");
    if (auto* bc = dynamic_cast<BCNode*>(model.m_BoundaryConditions["1"].get())) {
        bc->m_NodeID = bottomLeft;
        bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
        bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    }
    // Corner pairs that move together keep the block rectangular.
    auto pair = [&](const char* name, int n1, int n2, bool alongX) {
        model.AddBoundaryCondition(BoundaryCondition::kFunction, name);
        if (auto* bc = dynamic_cast<BCFunction*>(model.m_BoundaryConditions[name].get())) {
            bc->m_NodeIDs = {n1, n2};
            // Coefficients 1 and -1 with the value 0 make the two displacements equal along the
            // chosen axis; the zeros leave the other axis free.
            bc->m_CoeffX = alongX ? std::vector<double>{1.0, -1.0} : std::vector<double>{0.0, 0.0};
            bc->m_CoeffY = alongX ? std::vector<double>{0.0, 0.0} : std::vector<double>{1.0, -1.0};
            bc->m_CoeffZ = {0.0, 0.0};
            bc->m_Value = 0.0;
        }
    };
    // With node 1 held, the bottom right corner can move only along x and the top left only along
    // y, while the top right takes its x from the former and its y from the latter. Nodes between
    // the corners are not tied.
    pair("2", bottomLeft, bottomRight, false);
    pair("3", bottomLeft, topLeft, true);
    pair("4", topLeft, topRight, false);
    pair("5", bottomRight, topRight, true);
}
