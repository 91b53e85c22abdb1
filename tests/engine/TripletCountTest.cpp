#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"
#include "tests/engine/elements3d/CellModel3D.h"

// Every element and condition class of the model, in each of its modes, adds exactly the
// matrix entries it announced: one step is run as the driver runs it (geometry, counts,
// stiffness inside each element's share, the conditions inside theirs), twice, so that the
// per-step constraints an element makes in its geometry update are counted and applied too.

namespace {

struct Dimension {
    const char* word;
    int coordinates;
};

const Dimension kDimensions[] = {{"X", 1}, {"XY", 2}, {"XYZ", 3}};

// A node record: current, then initial coordinates.
std::string NodeRecord(int id, const Dimension& d, const double current[3], const double initial[3])
{
    std::string r = std::to_string(id);
    for (int i = 0; i < d.coordinates; ++i) r += "\t" + std::to_string(current[i]);
    for (int i = 0; i < d.coordinates; ++i) r += "\t" + std::to_string(initial[i]);
    return r + "\n";
}

// The geometry modes of a two-node element: resting, stretched by half, squeezed to a half.
struct Geometry {
    const char* name;
    double scale;   // current length over initial length
};

const Geometry kGeometries[] = {{"resting", 1.0}, {"stretched", 1.5}, {"squeezed", 0.5}};

// Two nodes along the diagonal of the dimension's space, 2 apart initially.
std::string TwoNodes(const Dimension& d, double scale)
{
    const double a[3] = {0, 0, 0};
    double b0[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    for (int i = 0; i < d.coordinates; ++i) {
        b0[i] = 2.0 / std::sqrt(static_cast<double>(d.coordinates));
        b[i] = b0[i] * scale;
    }
    // A third node for the conditions and the interface's upper end.
    const double c[3] = {0, 3, 3};
    return NodeRecord(1, d, a, a) + NodeRecord(2, d, b, b0) + NodeRecord(3, d, c, c);
}

// Materials of every kind a truss reads, with every branch and length rule.
const char* const kMaterials =
    "BEGIN_MATERIALS\n"
    "TRe\t0\t0\t100\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
    "TRv\t0\t0\t0\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
    "TRm\t0.5P0.1\t2\t100\t10\t5\t20\t0.3\t0\t0\t0\t0\t0\t0\tTimeTonus [(0,1),(10,2)]\n"
    "TRs\t0\t0\t100\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMinLengthStiff\t0.9\t50\n"
    "TRl\t0\t0\t100\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMaxLengthStiff\t1.1\t50\n"
    "TRk\t0\t0\t100\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMinLengthShrink\t0.9\t0.4\t3\n"
    "TRz\t0\t0\t0\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
    "VE1\t100\t10\t5\t20\t0.3\n"
    "EL1\t100\t0.3\n"
    "VI1\t10\t0.3\n"
    "NL1\t0.3\tStressStrain\t-1\t0\t0\t50\t0\n\tStressStrain\t0\t1\t0\t100\t10\n\t\n"
    "TI1\t999888777\t999888777\t10\t0\n"
    "TRTether\t0\t0\t5\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
    "TRFree\t0\t0\t0\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
    "CPa\t1\t1.5\t20\t1\n\tSelfRoundInc\t1\t0\t1\n\tSelfRoundDec\t1\t0\t1.25\n\tMitosis\t1\t0\t0\t10\n"
    "BEGIN_ELEMENT_CONTROLS\n"
    "Bonds\t0.1\t1\t0\t0.2\t2\t0\t0.3\t3\t1\n"
    "ECTri1\tPlaneStress\t0\n";

// A fourth node, so that nodes 1, 2, 4, 3 bound a quadrilateral.
std::string FourthNode(const Dimension& d)
{
    const double p[3] = {3, 4, 3};
    return NodeRecord(4, d, p, p);
}

// Quadrilateral controls: QC plain, QV with an area constraint (one more condition per step for
// each of its quadrilaterals) and a body-force rule.
std::string QuadControls(const Dimension& d)
{
    const bool xy = d.coordinates == 2;
    return std::string("QC") + (xy ? "\tPlaneStress\t0" : "") + "\t2\t0\n" + "QV" + (xy ? "\tPlaneStrain\t0" : "") +
           "\t3\t0\tVolumeConstraint\t4\tDLGauss\t2\n";
}

const char* const kTrussMaterials[] = {"TRe", "TRv", "TRm", "TRs", "TRl", "TRk", "TRz",
                                       "VE1", "EL1", "VI1", "NL1", "TI1"};

// The conditions of one model: a node and a corner condition of the given kind on every
// counting axis, a function condition over the two element nodes, a body force on all
// elements.
std::string Conditions(const Dimension& d, char kind)
{
    std::string axes;
    for (int i = 0; i < d.coordinates; ++i) {
        axes += std::string("\t") + kind + "XYZ"[i];
        if (kind == 'S' || kind == 'R') axes += "\t2";
        if (kind != 'N') axes += "\t0.5";
    }
    std::string function;
    for (int node : {1, 2}) {
        for (int i = 0; i < d.coordinates; ++i) function += i == 0 ? "\t1" : "\t-0.5";
        function += "\t" + std::to_string(node);
    }
    std::string force;
    for (int i = 0; i < d.coordinates; ++i) force += "\t1";
    return std::string("BEGIN_BOUNDARY_CONDITIONS\n") + "N1\tNode\t3" + axes + "\n" + "C1\tCorner\t1" + axes + "\n" +
           "F1\tFunction" + function + "\t0.25\n" + "G1\tBodyForce" + force + "\tAll\n";
}

struct StepCheck {
    int elements = 0, conditions = 0;   // objects that ran inside a share
};

// One step as the driver runs it; every share must close with what it announced.
StepCheck RunStep(CMekonData& m)
{
    StepCheck check;
    for (auto& [id, e] : m.m_Elements) e->UpdateGeometry();
    int triplets = 0, equations = 0;
    for (auto& [id, e] : m.m_Elements) triplets += e->GetNumTriplets();
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        triplets += bc->GetNumTriplets();
        equations += bc->GetNumEquations();
    }
    conditiontest::SizeSystem(m, triplets, equations);
    m.m_pOutputVariables->m_RegisterNames.clear();
    m.m_pOutputVariables->m_RegisterIDs.clear();
    m.m_pOutputVariables->m_RegisterKinds.clear();
    for (auto& [id, e] : m.m_Elements) {
        EXPECT_EQ(e->SetStiffnessChecked(), 0) << ElementTypeName(e->m_ElementType) << " " << id;
        ++check.elements;
    }
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        m.BeginTripletShare(bc->GetNumTriplets(), BoundaryCondition::TypeWord(bc->m_Type), -1, bc->m_Name);
        bc->Apply();
        EXPECT_EQ(m.EndTripletShare(), 0) << name;
        ++check.conditions;
    }
    EXPECT_EQ(m.TripletCount(), triplets);
    EXPECT_EQ(m.m_EquationCursor, equations);
    for (auto& [id, e] : m.m_Elements) e->DeleteConstraints();
    return check;
}

}  // namespace

TEST(TripletCount, EveryElementAndConditionAddsWhatItAnnounced)
{
    for (const Dimension& d : kDimensions)
        for (const Geometry& g : kGeometries)
            for (char kind : std::string("NFDVSRZXQ")) {
                // One truss per material, one rod truss, all between nodes 1 and 2.
                std::string elements = "BEGIN_ELEMENTS\n";
                int id = 1;
                for (const char* material : kTrussMaterials)
                    elements += std::to_string(id++) + "\tTruss\t" + material + "\t1\t2\t0.5\t0\n";
                elements += std::to_string(id++) + "\tTruss\tTRs\t1\t2\t0.5\t0\tIsRod\n";
                // Interface bonds in each state with each material; node 3, the upper end of the second
                // of each pair, carries the node condition whose load drives the bond checks.
                for (const char* state : {"BondInterface", "TetherInterface", "FreeInterface"})
                    for (const char* material : kTrussMaterials)
                        for (const char* ends : {"\t1\t2", "\t1\t3"})
                            elements += std::to_string(id++) + "\tInterfaceTruss\t" + material + "\tBonds" + ends +
                                        "\t0.5\t0\t" + state + "\tBirth\t0\n";
                // Triangles over nodes 1, 2, 3 with each material, and a patch triangle.
                for (const char* material : kTrussMaterials)
                    elements += std::to_string(id++) + "\tTri\t" + material + "\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0\n";
                elements += std::to_string(id++) + "\tTri\tCPa\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0\n";
                // Quadrilaterals over nodes 1, 2, 4, 3 with each material, with and without an area
                // constraint; outside the XY mode their records hold no nodes.
                int areaConstraints = 0;
                for (const char* control : {"QC", "QV"})
                    for (const char* material : kTrussMaterials) {
                        elements += std::to_string(id++) + "\tQuad\t" + material + "\t" + control +
                                    (d.coordinates == 2 ? "\t1\t2\t4\t3\t0.5\t0" : "") + "\n";
                        areaConstraints += control[1] == 'V';
                    }
                const std::string text = conditiontest::Header(d.word) + "BEGIN_NODES\n" + TwoNodes(d, g.scale) +
                                         FourthNode(d) + elements + kMaterials + QuadControls(d) + Conditions(d, kind);
                SCOPED_TRACE(std::string(d.word) + ", " + g.name + ", condition kind " + kind);
                CMekonData m;
                ASSERT_EQ(conditiontest::ReadText(m, text), "") << text;
                int index = 0;
                for (auto& [nid, node] : m.m_Nodes) node->SetNodeIndex(index++);
                m.m_Controls.m_StepSize = 0.1;
                m.m_Controls.m_MaximumStep = 1.0;
                m.m_Controls.m_CheckBondsEvery = 1;
                m.m_CurrentStep = 0.1;
                enginetest::LogCapture log;
                for (int step = 0; step < 2; ++step) {
                    const StepCheck c = RunStep(m);
                    EXPECT_EQ(c.elements, id - 1);
                    // The squeezed shrinking truss adds its length constraint every step.
                    EXPECT_EQ(c.conditions, (g.scale < 0.9 ? 5 : 4) + areaConstraints);
                    // Bond checks may change a bond's state and material before the next step.
                    m.m_Controls.m_ActiveTime += 10;
                    for (auto& [eid, e] : m.m_Elements) e->CheckAfterStep();
                }
                EXPECT_EQ(log.Captured().find("matrix entries"), std::string::npos) << log.Captured();
            }
}

// Cell2D cells in each formulation of their drag (polygon, uniform, fan of triangles, viscous
// quadrilateral, the quadrilateral switch on six-node cells), with background drag, nucleus
// trusses and growth constraints, in the X, XY and XYZ modes: two steps as the driver runs them.
TEST(TripletCount, Cell2DCellsAddWhatTheyAnnounced)
{
    struct Variant {
        const char* name;
        bool squares;   // the two unit squares (four-node cells), else the hexagon ring
        void (*set)(ECCell&, CMekonData&);
    };
    const Variant variants[] = {
        {"polygon drag", false, [](ECCell&, CMekonData&) {}},
        {"uniform drag", false, [](ECCell& c, CMekonData&) { c.m_UseAnisoStiffness = true; }},
        {"fan of triangles", false,
         [](ECCell& c, CMekonData&) {
             c.m_UseTriStiffness = true;
             c.m_PlaneState = 0;
         }},
        {"quadrilateral switch on hexagons", false, [](ECCell& c, CMekonData&) { c.m_UseQuadStiffness = true; }},
        {"viscous quadrilaterals", true, [](ECCell& c, CMekonData&) { c.m_UseQuadStiffness = true; }},
        {"fan on squares", true,
         [](ECCell& c, CMekonData&) {
             c.m_UseTriStiffness = true;
             c.m_PlaneState = 1;
         }},
        {"background drag", false,
         [](ECCell& c, CMekonData&) {
             c.m_BackgroundStiffness = true;
             c.m_BackgroundStiffnessValue = 2.0;
         }},
        {"nucleus trusses", false,
         [](ECCell&, CMekonData& m) {
             for (int id : {1, 3, 5}) static_cast<Cell2D&>(*m.m_Elements.at(id)).m_Nucleus = id + 1;
         }},
        {"growth with area constraints", false,
         [](ECCell& c, CMekonData& m) {
             c.m_VolumeConstraint = true;
             c.m_ModifyThickness = true;
             static_cast<Cell2D&>(*m.m_Elements.at(1)).m_GrowthRate = 0.01;
             static_cast<Cell2D&>(*m.m_Elements.at(2)).m_MitosisPhase = 0;
         }},
    };
    const struct {
        const char* word;
        int code, dofs;
    } modes[] = {{"X", 0, 1}, {"XY", 1, 2}, {"XYZ", 5, 3}};
    for (const auto& mode : modes)
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(mode.word) + ", " + v.name);
            CMekonData m;
            if (v.squares) cell2dtest::BuildTwoSquares(m);
            else cell2dtest::BuildHexRing(m);
            m.m_Dimension = mode.code;
            m.m_DofsPerNode = mode.dofs;
            int index = 0;
            for (auto& [nid, node] : m.m_Nodes) node->SetNodeIndex(index++);
            m.m_Controls.m_StepSize = 0.1;
            m.m_CurrentStep = 0.1;
            m.m_Controls.m_Mitosis[0].m_Value6 = 3;
            m.m_Controls.m_Mitosis[0].m_Value7 = 0.01;
            v.set(static_cast<ECCell&>(*m.m_ElementControls.at("CellControl")), m);
            m.m_TonusForces.assign(m.m_Nodes.size() * 3, 0.0);
            enginetest::LogCapture log;
            for (int step = 0; step < 2; ++step) {
                const StepCheck c = RunStep(m);
                EXPECT_EQ(c.elements, static_cast<int>(m.m_Elements.size()));
            }
            EXPECT_EQ(log.Captured().find("matrix entries"), std::string::npos) << log.Captured();
            if (mode.code == 1) {
                EXPECT_FALSE(m.HasRefusedMatrices()) << log.Captured();
            }
        }
}

// Partial faces: every edge of a ring of two or more gives three entries at its middle node,
// also when the normal cannot be estimated (too few points of the face's own) or the middle
// node is missing (edge 3 has none); a ring of one edge announces and adds none.
TEST(TripletCount, PartialFacesAddWhatTheyAnnounced)
{
    const struct {
        const char* name;
        std::vector<int> ring;
        int ownPoints;
    } cases[] = {
        {"one edge", {1}, 7},          {"two edges", {1, 2}, 7},          {"three edges", {1, 2, 3}, 7},
        {"too few own points", {1, 2}, 2}, {"missing middle node", {3, 1}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMekonData m;
        m.m_Dimension = 5;
        m.m_DofsPerNode = 3;
        const Vector3 ends[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (int id = 1; id <= 3; ++id) {
            auto& e = static_cast<CSEdgePartial3DA&>(*m.NewEdge(4, id));
            e.AddPoint({0, 0, 0});
            e.AddPoint(ends[id - 1]);
            if (id < 3) {
                m.AddNodeXYZ(id, 0, 0, 0);
                m.FindNode(id)->SetNodeIndex(id - 1);
            }
        }
        m.AddFace(1, 1);
        auto& f = static_cast<CSFace3DPE&>(*m.FindFace(1));
        f.m_Edges = c.ring;
        for (int k = 0; k < c.ownPoints; ++k) f.AddPoint({0.1 + 0.1 * k, 0.2 + 0.05 * k * k, 0});
        enginetest::LogCapture log;
        const int announced = f.GetNumTriplets();
        EXPECT_EQ(announced, c.ring.size() < 2 ? 0 : 3 * static_cast<int>(c.ring.size()));
        m.BeginTriplets(announced + 3);
        m.BeginTripletShare(announced, "Face_Partial", f.m_ID);
        f.AssembleAreaVectors();
        EXPECT_EQ(m.EndTripletShare(), 0);
        EXPECT_EQ(log.Captured().find("matrix entries"), std::string::npos) << log.Captured();
    }
}

// Faces of the polyhedral cells: 18 entries per edge of the ring (three sides of each fan
// triangle, two nodes each), also for a face whose centre node was never made or whose ring
// names a missing edge (zero entries stand in); a Cell3D adds its drag over its corner,
// face-centre and centroid nodes.
TEST(TripletCount, PolyhedralFacesAndCellsAddWhatTheyAnnounce)
{
    enginetest::CellModel3D t;
    Cell3D& cube = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    t.NumberNodes();
    const int corners[3] = {t.Node({3, 0, 0}), t.Node({4, 0, 0}), t.Node({3, 1, 0})};
    const int bare = t.Face({corners[0], corners[1], corners[2]}, 1, Cell3D::kNoCell);
    t.Face3D(bare).m_CentrenodeID = -1;
    const int broken = t.Face({corners[0], corners[1], corners[2]}, 1, Cell3D::kNoCell);
    t.Face3D(broken).m_Edges.push_back(999);
    enginetest::LogCapture log;
    for (const auto& [id, face] : t.m.m_Faces) {
        SCOPED_TRACE(id);
        const int announced = face->GetNumTriplets();
        EXPECT_EQ(announced, 18 * static_cast<int>(face->m_Edges.size()));
        t.m.BeginTriplets(announced + 3);
        t.m.BeginTripletShare(announced, "Face", id);
        face->AssembleAreaVectors();
        EXPECT_EQ(t.m.EndTripletShare(), 0);
    }
    t.m.m_CurrentStep = 1.0;
    const int cell = cube.GetNumTriplets();
    EXPECT_EQ(cell, 45 * 45);   // 8 corners, 6 face centres and the centroid node, x y z each
    t.m.BeginTriplets(cell);
    EXPECT_EQ(cube.SetStiffnessChecked(), 0);
    EXPECT_EQ(t.m.TripletCount(), cell);
    EXPECT_EQ(log.Captured().find("matrix entries"), std::string::npos) << log.Captured();
}
