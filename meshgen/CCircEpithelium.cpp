#include "meshgen/CCircEpithelium.h"

#include "engine/model/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCRigidBoundary.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Contact.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECContact.h"
#include "engine/elements/Quad.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/Viscous.h"
#include "engine/model/CMekonData.h"
#include "engine/io/ControlParameters.h"
#include "meshgen/PlaneQuadControl.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr int kOutside = 10000001;
constexpr int kBasal = 10000002;
constexpr int kApical = 10000003;
constexpr int kAreaOutput = 56;
constexpr int kNodeNodeDistance = 57;

void AddOutput(CMekonData& model, int code, const std::string& argument)
{
    model.m_Controls.m_OutputTypes.push_back(code);
    model.m_Controls.m_OutputArguments.push_back(argument);
}

BCNode* AddFixedNode(CMekonData& model, const std::string& name, int node, bool x, bool y)
{
    model.AddBoundaryCondition(BoundaryCondition::kNode, name);
    auto* bc = dynamic_cast<BCNode*>(model.m_BoundaryConditions[name].get());
    if (!bc) return nullptr;
    bc->m_NodeID = node;
    if (x) bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    if (y) bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    return bc;
}

void SetTrussMaterial(CMekonData& model, const std::string& name, double tonus, double rate, double kk, double ck,
                      double km, double cm)
{
    model.AddMaterial(0, name, 0.0, 0.0);
    auto* m = dynamic_cast<TrussMaterial*>(model.m_Materials[name].get());
    if (!m) return;
    m->m_Tonus = tonus;
    m->m_TonusRate = rate;
    m->m_ElasticModulus = kk;
    m->m_Viscosity = ck;
    m->m_MaxwellModulus = km;
    m->m_MaxwellViscosity = cm;
}

}  // namespace

int EdgeIDFromNodes(int p, int q) { return std::min(p, q) * 10000 + std::max(p, q); }

std::string CircEpitheliumSettings::Validate() const
{
    const std::pair<const char*, int> counts[] = {
        {"Number Cells", NumberCells}, {"Number Layers", NumberLayers}, {"Number Circum Divs", m_numDivisions}};
    for (const auto& [label, value] : counts)
        if (value < 1) return korvo::Format("%s must be at least 1 (it is %d).", label, value);
    // A single cell would lie on both sides of its one radial edge, and a ring of fewer than
    // three nodes has outer edges joining a node to itself or two edges of one id: a model that
    // can be neither saved nor run.
    if (NumberCells < 2) return korvo::Format("Number Cells must be at least 2 (it is %d).", NumberCells);
    if (static_cast<long long>(NumberCells) * m_numDivisions < 3)
        return korvo::Format("Number Cells x Number Circum Divs must be at least 3 nodes per ring (it is %d x %d).",
                             NumberCells, m_numDivisions);
    // The run controls are the model's to run as they stand: 0 steps, or an output at every
    // step ("Steps / Output" 0), run as the engine runs them. Only a step count the model file
    // cannot hold is refused: the saved model would not load again.
    if (NumberSteps < 0 || NumberSteps > ControlParameters::kMaxSteps)
        return korvo::Format("Number Steps must lie between 0 and %d (it is %d).", ControlParameters::kMaxSteps,
                             NumberSteps);
    // Ring i lies at the radius Outer + i (Inner - Outer) / Layers: radii of 0, or equal
    // radii, put nodes at one point; and a model file holds coordinates up to
    // Node::kLargestCoordinate.
    if (!(m_OuterRadius > 0.0) || !(m_InnerRadius > 0.0) || !(m_InnerRadius < m_OuterRadius))
        return korvo::Format("Inner Radius (%g) must be greater than 0 and less than Outer Radius (%g).", m_InnerRadius,
                             m_OuterRadius);
    const double reach = m_OuterRadius + std::max(std::fabs(m_ShiftX), std::fabs(m_ShiftY));
    if (!(reach <= Node::kLargestCoordinate))
        return korvo::Format("Outer Radius with Shift Inner Radius X and Y put nodes beyond %g, the largest coordinate a "
                             "model file holds.",
                             Node::kLargestCoordinate);
    // The fixed reference node takes the id (a + 1)(L + 1), the largest of the model.
    const long long largest = (static_cast<long long>(NumberCells) * m_numDivisions + 1) * (NumberLayers + 1);
    if (largest >= 10000)
        return korvo::Format("Number Cells x Number Circum Divs (%lld nodes per ring) with Number Layers %d gives node ids up "
                             "to %lld; they must stay below 10000.",
                             static_cast<long long>(NumberCells) * m_numDivisions, NumberLayers, largest);
    return {};
}

std::string CircEpitheliumSettings::Warning() const
{
    if (m_ContactCircle) return {};
    // The conditions hold the centre node 0 fully and the ring's nodes at 90 and 270 degrees
    // along x only; the rigid strings are what tie the ring to the centre.
    const int a = NumberCells * m_numDivisions;
    return korvo::Format("Without the Vitelline membrane Contact Circle nothing holds the epithelium along y: nodes %d "
                         "and %d are held along x only, and the fixed centre node 0 is tied to the tissue by the "
                         "circle's rigid strings alone. The run stops at step 0 on a singular matrix unless a node of "
                         "the tissue is held along y.",
                         a / 4 + 1, 3 * a / 4 + 1);
}

CCircEpithelium::CCircEpithelium(const CircEpitheliumSettings& settings, CMekonData& model)
    : m_s(settings), m_model(model)
{
    N = settings.NumberCells;
    L = settings.NumberLayers;
    D = settings.m_numDivisions;
    H = settings.NumberHalfMeso;
    a = N * D;
    s = a + 1;
    B = s * L;
    q1 = a / 4;
    q3 = 3 * a / 4;
    q5 = 5 * a / 4;
    c3 = 3 * N / 4;
}

void CCircEpithelium::Generate()
{
    m_model.m_Dimension = 1;
    m_model.m_DofsPerNode = 2;
    m_model.m_InitialConfiguration = true;
    m_model.m_Version = 2.0;
    CreateNodes();
    CreateElements();
    CreateMaterials();
    CreateElementControls();
    CreateBoundaryConditions();
    AddOutputVariables();
    ControlParameters& c = m_model.m_Controls;
    c.m_StepSize = m_s.StepSize;
    c.m_NumberSteps = m_s.NumberSteps;
    c.m_OutputEvery = m_s.OutputEvery;
    c.m_BlowUp = true;
    // A generated model starts no step-history table of its own.
    m_model.m_HistoryRow = false;
}

void CCircEpithelium::CreateNodes()
{
    // This value of two pi, as the rings have always been laid out with it.
    const double angularStep = 6.28318530718 / a;
    const double radialStep = (m_s.m_InnerRadius - m_s.m_OuterRadius) / L;
    for (int i = 0; i <= L; ++i) {
        const double r = m_s.m_OuterRadius + i * radialStep;
        for (int j = 0; j < a; ++j) {
            const double angle = j * angularStep;
            const double x = r * std::cos(angle) + m_s.m_ShiftX * i / L;
            const double y = r * std::sin(angle) + m_s.m_ShiftY * i / L;
            m_model.AddNodeXYZ(s * i + j + 1, x, y, 0.0);
        }
    }
    m_model.AddNodeXYZ(0, 0.0, 0.0, 0.0);
    m_model.CalculateBoundingBox();
}

void CCircEpithelium::CreateElements()
{
    CMekonData& model = m_model;
    auto addEdge = [&](int from, int to, int cell1, int cell2, int desc) {
        const int id = EdgeIDFromNodes(from, to);
        model.AddEdge(CSEdge2DA::kTypeCode, id, from, to);
        if (auto* e = dynamic_cast<CSEdge2DA*>(model.FindEdge(id))) {
            e->m_Cell1 = cell1;
            e->m_Cell2 = cell2;
            if (desc != 0) e->m_Desc = desc;
            e->m_Orientation = 0;
        }
    };
    // A cell's material, control, colour and description, with its area set to 0.
    auto dress = [](Cell2D& cell, const char* material, const char* control, int r, int g, int b,
                    const char* description) {
        cell.m_MaterialName = material;
        cell.m_MaterialType = MaterialTypeFromName(material);
        cell.m_ControlName = control;
        cell.SetColor(r, g, b);
        cell.m_Area = 0.0;
        cell.m_Description = description;
    };
    // 1. Cytoplasm quadrilaterals, with the radial, outer and inner edges of the cells.
    for (int d = 0; d < L; ++d) {
        for (int j = 0; j < a; ++j) {
            const int p1 = s * d + j + 1, p4 = s * (d + 1) + j + 1;
            const int p2 = j == a - 1 ? s * d + 1 : s * d + j + 2;
            const int p3 = j == a - 1 ? s * (d + 1) + 1 : s * (d + 1) + j + 2;
            const int id = model.GetNextElementID();
            model.AddElement(Quad::kTypeCode, id);
            if (auto* quad = dynamic_cast<Quad*>(model.FindElement(id))) {
                quad->m_NodeIDs = {p1, p2, p3, p4};
                quad->m_MaterialName = "VI1";
                quad->m_MaterialType = MaterialTypeFromName("VI1");
                quad->m_ControlName = "ECQuad1";
                quad->SetColor(177, 241, 0);
                quad->m_Thickness = 1.0;
            }
            const int cell = a * L + j / D + 1;
            if (j % D == 0) addEdge(p4, p1, cell, j == 0 ? a * L + N : a * L + j / D, 0);
            if (d == 0) addEdge(p1, p2, cell, kOutside, kApical);
            if (d == L - 1) addEdge(p3, p4, cell, kOutside, kBasal);
        }
    }
    // 2. The cells, each walking its sector counter-clockwise: outer edges, the radial line
    // ahead, inner edges back, the radial line behind.
    auto ring = [&](int j) { return j % a; };   // position on a ring, wrapping to 0
    for (int k = 0; k < N; ++k) {
        const int id = model.GetNextElementID();
        model.AddElement(Cell2D::kTypeCode, id);
        auto* cell = dynamic_cast<Cell2D*>(model.FindElement(id));
        if (!cell) continue;
        std::vector<int>& edges = cell->m_Edges;
        for (int j = k * D; j < k * D + D; ++j) edges.push_back(EdgeIDFromNodes(j + 1, ring(j + 1) + 1));
        const int ahead = ring((k + 1) * D);
        for (int d = 0; d < L; ++d) edges.push_back(EdgeIDFromNodes(s * d + 1 + ahead, s * (d + 1) + 1 + ahead));
        for (int j = k * D + D - 1; j >= k * D; --j) edges.push_back(EdgeIDFromNodes(B + ring(j + 1) + 1, B + j + 1));
        for (int d = L - 1; d >= 0; --d) edges.push_back(EdgeIDFromNodes(s * (d + 1) + 1 + k * D, s * d + 1 + k * D));
        dress(*cell, "VI2", "ECCell1", 177, 241, 0, "CytoVolume");
    }
    // 3. Apical trusses: mirror images across the vertical axis share one numbered material.
    // A negative half number leaves the arc empty: a ring of ectoderm alone. The products are
    // taken wide, so that no half number overflows them.
    const long long HD = static_cast<long long>(H) * D;
    const auto inMesoArc = [&](long long g) { return q3 - HD + 1 <= g && g <= q3 + HD; };
    for (int g = 1; g <= a; ++g) {
        int n = 0;
        if (g == a) n = q5 - a + 1;
        else if (g <= q1) n = q1 - g + 1;
        else if (g <= q3) n = g - q1;
        else n = q5 - g + 1;
        const std::string name = (inMesoArc(g) ? "TRMesoApical" : "TREctoApical") + std::to_string(n);
        AddTruss(g, g == a ? 1 : g + 1, name, "", true);
    }
    // 4. Basal trusses.
    for (int g = 1; g <= a; ++g)
        AddTruss(B + g, g == a ? B + 1 : B + g + 1, inMesoArc(g) ? "TRMesoBasal" : "TREctoBasal", "", false);
    // 5. Radial trusses along the cell boundaries; the arc's two boundary lines are mesoderm.
    for (int d = 0; d < L; ++d)
        for (int k = 0; k < N; ++k)
            AddTruss(s * (d + 1) + 1 + D * k, s * d + 1 + D * k,
                     c3 - static_cast<long long>(H) <= k && k <= c3 + static_cast<long long>(H) ? "TRMesoRadial"
                                                                                             : "TREctoRadial",
                     "", false);
    // 6. The yolk inside the inner ring.
    {
        const int id = model.GetNextElementID();
        model.AddElement(Cell2D::kTypeCode, id);
        if (auto* yolk = dynamic_cast<Cell2D*>(model.FindElement(id))) {
            for (int f = 0; f < a; ++f) yolk->m_Edges.push_back(EdgeIDFromNodes(B + f + 1, B + ring(f + 1) + 1));
            dress(*yolk, "VI3", "ECCell2", 255, 204, 0, "Yolk");
        }
        AddOutput(model, kAreaOutput, std::to_string(id));
    }
    // 7, 8. Contact lines on the inner surface, and on the outer one around the mesoderm.
    auto addContact = [&](const char* group, int n1, int n2) {
        const int id = static_cast<int>(model.m_Contacts.size()) + 1;
        model.AddContact(0, id);
        Contact& c = *model.m_Contacts[id];
        c.m_ControlName = "ECContact1";
        c.m_GroupName = group;
        c.m_NodeIDs = {n1, n2};
    };
    for (int j = 0; j < a; ++j) addContact("GroupA", B + 1 + j, j == a - 1 ? B + 1 : B + 2 + j);
    for (int j = 1; j < a; ++j)
        if (q3 - 2 * HD + 1 <= j && j <= q3 + 2 * HD) addContact("GroupB", j, j + 1);
    // 9. Rigid strings from the outer surface to the centre.
    if (m_s.m_ContactCircle)
        for (int j = 1; j <= a; ++j) AddTruss(j, 0, "TRRigidCircle", "RigidString", false);
}

int CCircEpithelium::AddTruss(int node1, int node2, const std::string& name, const std::string& description,
                              bool create)
{
    const int id = m_model.GetNextElementID();
    m_model.AddElement(Truss::kTypeCode, id);
    if (auto* truss = dynamic_cast<Truss*>(m_model.FindElement(id))) {
        if (name.find("Meso") != std::string::npos) truss->SetColor(255, 0, 0);
        else if (name.find("Ecto") != std::string::npos) truss->SetColor(0, 104, 255);
        else truss->SetColor(255, 255, 255);
        truss->m_MaterialName = name;
        truss->m_MaterialType = 0;
        truss->m_NodeIDs = {node1, node2};
        truss->m_CrossSection = 1.0;
        truss->m_GrowthRate = 1.0;
        truss->m_Description = description;
    }
    if (create && !m_model.m_Materials.count(name)) {
        if (name.find("Meso") != std::string::npos)
            SetTrussMaterial(m_model, name, m_s.m_MAT, m_s.m_MATTD, m_s.m_MAKK, m_s.m_MACK, m_s.m_MAKM, m_s.m_MACM);
        else if (name.find("Ecto") != std::string::npos)
            SetTrussMaterial(m_model, name, m_s.m_EAT, m_s.m_EATTD, m_s.m_EAKK, m_s.m_EACK, m_s.m_EAKM, m_s.m_EACM);
        else
            m_model.AddMaterial(0, name, 0.0, 0.0);
    }
    return id;
}

void CCircEpithelium::CreateMaterials()
{
    const CircEpitheliumSettings& v = m_s;
    m_model.AddMaterial(3, "VI1", v.m_CytoplasmValue, 0.0);
    SetTrussMaterial(m_model, "TRMesoBasal", v.m_MBT, v.m_MBTTD, v.m_MBKK, v.m_MBCK, v.m_MBKM, v.m_MBCM);
    SetTrussMaterial(m_model, "TRMesoRadial", v.m_MRT, v.m_MRTTD, v.m_MRKK, v.m_MRCK, v.m_MRKM, v.m_MRCM);
    SetTrussMaterial(m_model, "TREctoBasal", v.m_EBT, v.m_EBTTD, v.m_EBKK, v.m_EBCK, v.m_EBKM, v.m_EBCM);
    SetTrussMaterial(m_model, "TREctoRadial", v.m_ERT, v.m_ERTTD, v.m_ERKK, v.m_ERCK, v.m_ERKM, v.m_ERCM);
    m_model.AddMaterial(3, "VI2", 0.0, 0.0);
    m_model.AddMaterial(3, "VI3", 0.0, 0.0);
    m_model.AddMaterial(0, "TRRigidCircle", 0.0, 0.0);
    if (auto* m = dynamic_cast<TrussMaterial*>(m_model.m_Materials["TRRigidCircle"].get())) {
        m->m_MaxLengthFraction = 1.0;
        m->m_MaxLengthStiffness = v.m_StringStiff;
        m->m_MinLengthFraction = 0.995;
    }
}

void CCircEpithelium::CreateElementControls()
{
    CMekonData& model = m_model;
    AddPlaneQuadControl(model);
    auto cellControl = [&](const char* name, bool volume) {
        model.AddElementControl(3, name);
        if (auto* c = dynamic_cast<ECCell*>(model.m_ElementControls[name].get())) {
            c->m_PlaneState = 0;
            c->m_PlaneValue = 0.0;
            c->m_MinLength = 0.0;
            c->m_NewLength = 0.0;
            // The run turns cells on the epithelium's surface "Border2" and later "Border":
            // listed with the rows of "Normal" (no tonus), so the run has nothing to warn of.
            c->m_CellTypeNames = {"Normal", "Medium"};
            c->m_EdgeProperties.assign(3, 0.0);
            AddBorderCellTypes(*c);
            c->m_VolumeConstraint = volume;
            c->m_VolumeConstraintValue = -1.0;
        }
    };
    cellControl("ECCell1", m_s.m_CytoVolumeConstraint != 0);
    cellControl("ECCell2", m_s.m_ApplyYolkVolume == 0);
    model.AddElementControl(Contact::kControlType, "ECContact1");
    if (auto* c = dynamic_cast<ECContact*>(model.m_ElementControls["ECContact1"].get())) {
        c->m_GroupNames = {"GroupA", "GroupB"};
        c->m_ActiveFlags = {true, false, true};
        c->m_Friction1 = {0.0, 0.0, 0.0};
        c->m_Friction2 = {0.0, 0.0, 0.0};
    }
}

void CCircEpithelium::CreateBoundaryConditions()
{
    CMekonData& model = m_model;
    AddFixedNode(model, "1", 0, true, true);
    AddFixedNode(model, "2", q1 + 1, true, false);
    AddFixedNode(model, "3", q3 + 1, true, false);
    if (m_s.m_ContactCircle) {
        model.AddBoundaryCondition(BoundaryCondition::kRigidBoundary, "4");
        if (auto* bc = dynamic_cast<BCRigidBoundary*>(model.m_BoundaryConditions["4"].get())) {
            bc->m_Radius = m_s.m_OuterRadius;
            bc->m_CenterX = 0.0;
            bc->m_CenterY = 0.0;
        }
    }
    if (m_s.m_ApplyYolkVolume == 1) {
        model.AddBoundaryCondition(BoundaryCondition::kPressure, "5");
        if (auto* bc = dynamic_cast<BCPressure*>(model.m_BoundaryConditions["5"].get())) {
            bc->m_Pressure = m_s.m_YolkPressureValue;
            for (int j = 1; j <= a; ++j) bc->m_NodeIDs.push_back(B + j);
        }
    }
}

void CCircEpithelium::AddOutputVariables()
{
    CMekonData& model = m_model;
    // The thickness of the epithelium at 90, 135, 180, 225 and 270 degrees.
    for (int k = 2; k <= 6; ++k) {
        const int step = k * a / 8;
        AddOutput(model, kNodeNodeDistance, korvo::Format("%d-%d", step + 1, B + 1 + step));
    }
    // A fixed node where the bottom outer node started measures how far that node moved.
    const int bottom = 6 * a / 8 + 1;
    const Node* start = model.FindNode(bottom);
    const int w = model.AddNode(start ? start->m_Current[0] : 0.0, start ? start->m_Current[1] : 0.0);
    AddOutput(model, kNodeNodeDistance, korvo::Format("%d-%d", bottom, w));
    AddFixedNode(model, "FixedOnCircle", w, true, true);
}
