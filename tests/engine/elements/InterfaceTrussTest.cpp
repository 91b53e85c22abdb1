#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/ECInterface.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// A bond from node 1 (0,0) up to node 2 (0,5) with the material "TRBond" and the control
// "Bonds" (end rates, start rates and load factors all settable).
struct BondFixture {
    CMekonData model;
    InterfaceTruss* bond = nullptr;
    TrussMaterial* material = nullptr;
    ECInterface* control = nullptr;

    explicit BondFixture(int dimension = 1)
    {
        model.m_Dimension = dimension;
        const int d = dimension == 0 ? 1 : dimension == 1 ? 2 : 3;
        model.m_DofsPerNode = d;
        model.AddNodeXYZ(1, 0, 0, 0);
        model.AddNodeXYZ(2, 0, 5, 0);
        model.FindNode(1)->SetNodeIndex(0);
        model.FindNode(2)->SetNodeIndex(1);
        for (auto* v : {&model.m_TonusForces, &model.m_ElasticForces, &model.m_MaxwellForces, &model.m_BodyForces,
                        &model.m_StepDisplacements})
            v->assign(static_cast<std::size_t>(2 * d), 0.0);
        model.m_CurrentStep = 0.5;
        for (const char* name : {"TRBond", "TRTether", "TRFree"}) model.AddMaterial(0, name, 0.0, 0.0);
        material = dynamic_cast<TrussMaterial*>(model.m_Materials.at("TRBond").get());
        model.AddElementControl(13, "Bonds");
        control = dynamic_cast<ECInterface*>(model.m_ElementControls.at("Bonds").get());
        auto b = std::make_unique<InterfaceTruss>();
        b->m_ID = 4;
        b->m_pOwner = &model;
        b->m_MaterialName = "TRBond";
        b->m_MaterialType = 0;
        b->m_ControlName = "Bonds";
        b->m_NodeIDs = {1, 2};
        b->m_CrossSection = 2.0;
        bond = b.get();
        model.m_Elements.emplace(4, std::move(b));
    }

    // All three changes with the same rates: start time 1 / start, end time 1 / end (load factor 0).
    void SetRates(double end, double start)
    {
        control->m_BondToTetherRateEnd = control->m_BondToFreeRateEnd = control->m_TetherToFreeRateEnd = end;
        control->m_BondToTetherRateStart = control->m_BondToFreeRateStart = control->m_TetherToFreeRateStart = start;
    }
};

std::string Written(Element& e)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    e.Write(out);
    return out.str();
}

}  // namespace

TEST(InterfaceTruss, RecordRoundTrip)
{
    struct Case {
        const char* record;
        int state;
        double birth;
        const char* written;
    };
    const Case cases[] = {
        {"TRBond Bonds 1 2 0.5 0 BondInterface Birth 2.5 ShrinkStep 3\n", 1, 2.5,
         "4\tInterfaceTruss\tTRBond\tBonds\t1\t2\t0.5\t0\tBondInterface\tBirth\t2.5\tShrinkStep 3\n"},
        {"TRBond Bonds 1 2 0.5 0 TetherInterface\n", 0, -1,
         "4\tInterfaceTruss\tTRBond\tBonds\t1\t2\t0.5\t0\tTetherInterface\tBirth\t-1\n"},
        {"TRBond Bonds 1 2 0.5 0 FreeInterface Birth 0 ResidStress 1 2 3\n", 2, 0,
         "4\tInterfaceTruss\tTRBond\tBonds\t1\t2\t0.5\t0\tFreeInterface\tBirth\t0\n"},
        {"TRBond Bonds 1 2 0.5 0 Glued ShrinkStep 0\n", -1, -1,
         "4\tInterfaceTruss\tTRBond\tBonds\t1\t2\t0.5\t0\tInvalidInterface\tBirth\t-1\n"},
    };
    for (const Case& c : cases) {
        BondFixture f;
        ModelFileInput in;
        in.OpenText(std::string(c.record) + "Next", "bonds.txt");
        std::string token;
        ASSERT_TRUE(f.bond->Read(in, 4, token)) << in.Error();
        EXPECT_EQ(token, "Next");
        EXPECT_EQ(f.bond->m_State, c.state) << c.record;
        EXPECT_EQ(f.bond->m_Birth, c.birth) << c.record;
        EXPECT_EQ(f.bond->m_ControlName, "Bonds");
        EXPECT_EQ(Written(*f.bond), c.written);
    }
}

// Stiffness as a truss with L0' = L0 (E = 100, A = 2, L0 = 5: k = 40 along y), the tonus
// force, and the min-length guard with its single message.
TEST(InterfaceTruss, StiffnessTonusAndGuard)
{
    BondFixture f;
    f.material->m_ElasticModulus = 100;
    f.material->m_Tonus = 1.5;
    f.material->m_MinLengthFraction = 0.5;
    f.material->m_MinLengthStiffness = 10;
    f.model.BeginTriplets(100);
    EXPECT_EQ(f.bond->GetNumTriplets(), 16);
    EXPECT_EQ(f.bond->SetStiffnessChecked(), 0);
    const std::vector<double> values(f.model.m_TripletValues.begin(), f.model.m_TripletValues.begin() + 16);
    EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 40, 0, 0, 0, -40, 0, 0, 0, -40, 0, 0, 0, 40}));
    EXPECT_EQ(f.model.m_TonusForces, (std::vector<double>{0, 3, 0, -3}));

    f.model.FindNode(2)->m_Current[1] = 2.5;   // L / L0 = 0.5: the guard applies
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        f.model.BeginTriplets(100);
        EXPECT_EQ(f.bond->GetNumTriplets(), 32);
        EXPECT_EQ(f.bond->SetStiffnessChecked(), 0);
    }
    EXPECT_EQ(log.Count("InterfaceTruss 4 below min length Making Stiff\n"), 1);
    EXPECT_DOUBLE_EQ(f.bond->m_MinLengthMatrix[1][1], 2 * 10 / 5.0);
}

// Every material branch and dimension mode adds exactly what it announced.
TEST(InterfaceTruss, AnnouncedEntriesAreAdded)
{
    struct Case {
        int dimension;
        double elastic, viscosity, maxwell, top;   // top: y of node 2 (L0 = 5)
    };
    const Case cases[] = {{0, 1, 0, 0, 5}, {1, 1, 2, 3, 5}, {5, 1, 2, 3, 5}, {1, 0, 0, 0, 5},
                          {1, 1, 0, 0, 2}, {5, 0, 2, 0, 2}, {3, 1, 2, 3, 5}};
    for (const Case& c : cases) {
        BondFixture f(c.dimension);
        f.material->m_ElasticModulus = c.elastic;
        f.material->m_Viscosity = c.viscosity;
        f.material->m_MaxwellModulus = c.maxwell;
        f.material->m_MinLengthFraction = 0.5;
        f.material->m_MinLengthStiffness = 1;
        f.model.FindNode(2)->m_Current[c.dimension == 0 ? 0 : 1] = c.top;
        if (c.dimension == 0) f.model.FindNode(2)->m_Initial[0] = 5;
        f.model.BeginTriplets(1000);
        const int announced = f.bond->GetNumTriplets();
        EXPECT_EQ(f.bond->SetStiffnessChecked(), 0) << "mode " << c.dimension;
        EXPECT_EQ(f.model.TripletCount(), announced) << "mode " << c.dimension;
    }
}

// Elastic force with the strain of the bond; Maxwell history with the first-order decay
// G dt / eta = 50 x 0.5 / 100.
TEST(InterfaceTruss, ElasticAndMaxwellForces)
{
    BondFixture f;
    f.material->m_ElasticModulus = 100;
    f.material->m_MaxwellModulus = 50;
    f.material->m_MaxwellViscosity = 100;
    f.model.BeginTriplets(100);
    f.bond->SetStiffnessChecked();
    f.model.m_StepDisplacements = {0, 0, 0, 0.5};
    f.bond->SetMaxwellForce();
    // K_M = 50 x 2 / 5 = 20 along y: the second node's history is 20 x 0.5 = 10.
    EXPECT_EQ(f.bond->m_MaxwellForce, (std::vector<double>{0, -10, 0, 10}));
    f.model.m_StepDisplacements = {0, 0, 0, 0};
    f.bond->SetMaxwellForce();
    EXPECT_EQ(f.bond->m_MaxwellForce, (std::vector<double>{0, -7.5, 0, 7.5}));
    EXPECT_EQ(f.model.m_MaxwellForces, (std::vector<double>{0, -17.5, 0, 17.5}));

    f.model.FindNode(2)->m_Current[1] = 6;   // strain 0.2: force 100 x 0.2 x 2 = 40
    f.bond->SetElasticForce();
    EXPECT_EQ(f.model.m_ElasticForces, (std::vector<double>{0, -40, 0, 40}));
}

// The elastic force is the elastic modulus's alone: while the min-length guard puts its
// stiffness into the matrix of a short bond, the force stays E x strain x CrossSection, and a
// bond without an elastic modulus has none.
TEST(InterfaceTruss, ElasticForceHoldsOnlyTheElasticModulus)
{
    struct Case {
        double modulus;
        double top;          // y of the upper node; the initial length is 5
        bool guardMatrix;    // the min-length guard (fraction 0.5) applies
    };
    const Case cases[] = {{100, 5.0, false}, {100, 2.0, true}, {0, 2.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "E " << c.modulus << " top " << c.top);
        BondFixture f;
        f.material->m_ElasticModulus = c.modulus;
        f.material->m_Viscosity = 1;
        f.material->m_MinLengthFraction = 0.5;
        f.material->m_MinLengthStiffness = 300;
        f.model.FindNode(2)->m_Current[1] = c.top;
        f.model.BeginTriplets(100);
        f.bond->SetStiffnessChecked();
        EXPECT_EQ(f.bond->m_MinLengthMatrix[3][3] != 0.0, c.guardMatrix);
        f.bond->SetElasticForce();
        // E x (top - 5) / 5 x CrossSection 2 on the upper node's y entry.
        EXPECT_NEAR(f.model.m_ElasticForces[3], c.modulus * (c.top - 5) / 5 * 2, 1e-12);
        EXPECT_EQ(f.model.m_ElasticForces[1], -f.model.m_ElasticForces[3]);
    }
}

// The bond check runs when ActiveStep is a multiple of CheckBondsEvery (a negative period's
// quotient is whole at the same steps): each check draws three uniform numbers, whatever the
// state.
TEST(InterfaceTruss, BondCheckEveryFewSteps)
{
    BondFixture f;
    EngineUtil util;
    for (int period : {5, -5}) {
        f.model.m_Controls.m_CheckBondsEvery = period;
        for (int step : {0, 3, 5, 10, 11}) {
            f.model.m_Controls.m_ActiveStep = step;
            korvo::CrtSrand(9);
            EXPECT_EQ(f.bond->CheckAfterStep(), 0);
            const double next = util.RandomUniform(0, 1);
            korvo::CrtSrand(9);
            const int checks = step % 5 == 0 ? 3 : 0;
            for (int i = 0; i < checks; ++i) util.RandomUniform(0, 1);
            EXPECT_EQ(next, util.RandomUniform(0, 1)) << "period " << period << " step " << step;
        }
    }
    f.model.m_Controls.m_CheckBondsEvery = 0;
    korvo::CrtSrand(9);
    f.bond->CheckAfterStep();
    const double next = util.RandomUniform(0, 1);
    korvo::CrtSrand(9);
    EXPECT_EQ(next, util.RandomUniform(0, 1)) << "no check without a period";
}

// State changes. With start rate 1 and end rate 0.25 (load factor 0) the probability of every
// change is 0 up to t = 1, 1 from t = 4, (t - 1) / 3 in between.
TEST(InterfaceTruss, StateChanges)
{
    struct Case {
        int state;
        double birth, time, load;
        int expected;
        const char* material;
    };
    const Case certain[] = {
        {1, 0, 5, 1, 2, "TRFree"},       // both changes certain: the free change is tested first
        {1, 0, 0.5, 1, 1, "TRBond"},     // before the start time nothing changes
        {1, -1, 100, 1, 1, "TRBond"},    // no birth: t = 0
        {1, 0, 5, 0, 1, "TRBond"},       // no load, no change
        {1, 0, 5, -2, 1, "TRBond"},
        {0, 0, 5, 1, 2, "TRFree"},       // a tether breaks free
        {2, 0, 5, 1, 2, "TRBond"},       // free is final
        {-1, 0, 5, 1, -1, "TRBond"},     // an invalid state never changes
    };
    for (const Case& c : certain) {
        korvo::CrtSrand(1);   // draws below 1, so a probability of 1 always acts
        BondFixture f;
        f.SetRates(0.25, 1);
        f.bond->m_State = c.state;
        f.bond->m_Birth = c.birth;
        f.model.m_Controls.m_ActiveTime = c.time;
        f.bond->UpdateState(c.load);
        EXPECT_EQ(f.bond->m_State, c.expected) << c.state << " t " << c.time << " x " << c.load;
        EXPECT_EQ(f.bond->m_MaterialName, c.material) << c.state << " t " << c.time;
    }
    // In between the draws decide: at t = 2.5 each probability is 0.5.
    EngineUtil util;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        korvo::CrtSrand(seed);
        const double r1 = util.RandomUniform(0, 1), r2 = util.RandomUniform(0, 1);
        BondFixture f;
        f.SetRates(0.25, 1);
        f.bond->m_Birth = 1;
        f.model.m_Controls.m_ActiveTime = 3.5;
        korvo::CrtSrand(seed);
        f.bond->UpdateState(1);
        const int expected = r2 < 0.5 ? 2 : r1 < 0.5 ? 0 : 1;
        EXPECT_EQ(f.bond->m_State, expected) << "seed " << seed;
    }
    // A load raises the rates: c = e^(k x) = e with k = 1 and x = 1 moves the end time from 4
    // to 4 / e, so at t = 2 the change is certain.
    korvo::CrtSrand(1);
    BondFixture f;
    f.SetRates(0.25, 1);
    f.control->m_BondToFreeLoadFactor = 1;
    f.bond->m_Birth = 0;
    f.model.m_Controls.m_ActiveTime = 2;
    f.bond->UpdateState(1);
    EXPECT_EQ(f.bond->m_State, 2);
}

// A change to a state whose material the model lacks would leave the bond without any
// stiffness: the change is not made and the missing material is named.
TEST(InterfaceTruss, StateChangeWithoutItsMaterial)
{
    struct Case {
        int state;
        const char* missing;
        int expected;
        const char* material;
    };
    const Case cases[] = {
        {1, "TRFree", 1, "TRBond"},     // the free change is due (tested first): no material, no change
        {0, "TRFree", 0, "TRTether"},   // a tether cannot break free
        {1, "TRTether", 2, "TRFree"},   // the other material is there: the change is made
    };
    for (const Case& c : cases) {
        korvo::CrtSrand(1);
        BondFixture f;
        f.SetRates(0.25, 1);
        f.bond->m_State = c.state;
        f.bond->m_MaterialName = c.state == 0 ? "TRTether" : "TRBond";
        f.bond->m_Birth = 0;
        f.model.m_Controls.m_ActiveTime = 5;
        f.model.DeleteMaterial(c.missing);
        enginetest::LogCapture log;
        f.bond->UpdateState(1);
        EXPECT_EQ(f.bond->m_State, c.expected) << c.state << " without " << c.missing;
        EXPECT_EQ(f.bond->m_MaterialName, c.material) << c.state << " without " << c.missing;
        const bool changed = c.expected != c.state;
        EXPECT_EQ(log.Count(std::string("no material of that name")), changed ? 0 : 1) << log.Captured();
        if (!changed) { EXPECT_NE(log.Captured().find(std::string("\"") + c.missing + "\""), std::string::npos); }
    }
}

// The load comes from the node conditions of the upper node: a prescribed y load as it is,
// otherwise minus the multiplier of the condition's y constraint.
TEST(InterfaceTruss, LoadOnTheUpperNode)
{
    BondFixture f;
    f.model.AddBoundaryCondition(0, "Pull");
    f.model.AddBoundaryCondition(0, "Hold");
    f.model.AddBoundaryCondition(0, "Base");
    auto& pull = dynamic_cast<BCNode&>(*f.model.m_BoundaryConditions.at("Pull"));
    pull.m_NodeID = 2;
    pull.m_Axes[1].m_Kind = BCNode::kLoad;
    pull.m_Axes[1].m_Value = 1.5;
    auto& hold = dynamic_cast<BCNode&>(*f.model.m_BoundaryConditions.at("Hold"));
    hold.m_NodeID = 2;
    hold.m_Axes[1].m_Kind = BCNode::kDisplacement;
    auto& base = dynamic_cast<BCNode&>(*f.model.m_BoundaryConditions.at("Base"));
    base.m_NodeID = 1;
    base.m_Axes[1].m_Kind = BCNode::kLoad;
    base.m_Axes[1].m_Value = 100;
    OutputVariables& register_ = *f.model.m_pOutputVariables;
    register_.m_RegisterNames = {"Hold", "Hold"};
    register_.m_RegisterIDs = {2, 2};
    register_.m_RegisterKinds = {0, 1};
    f.model.m_Multipliers = {7, -0.25};
    EXPECT_DOUBLE_EQ(f.bond->GetInterfaceLoad(), 1.5 + 0.25);
    // The upper node is the one with the larger y.
    f.model.FindNode(1)->m_Current[1] = 10;
    EXPECT_DOUBLE_EQ(f.bond->GetInterfaceLoad(), 100);
}

TEST(OutputVariables, FindVariableIndex)
{
    OutputVariables v;
    v.m_RegisterNames = {"A", "B", "B", "C"};
    v.m_RegisterIDs = {12, 3, 4, 12};
    v.m_RegisterKinds = {7, 0, 1, 7};
    struct Case {
        int code;
        const char* name;
        int index;
    };
    const Case cases[] = {{7, "12", 0}, {7, " +12", 0}, {7, "4", -1}, {25, "B", 1}, {26, "B", 2},
                          {1, "B", 2},  {0, "B", 1},    {1, "A", -1}, {22, "Z", 0}, {2, "B", -1}};
    for (const Case& c : cases) EXPECT_EQ(v.FindVariableIndex(c.code, c.name), c.index) << c.code << " " << c.name;
}

// The index over the registers follows additions and a clear between questions, as a scan would.
TEST(OutputVariables, FindVariableIndexFollowsRegisterChanges)
{
    OutputVariables v;
    v.AddRegister("Vol5", 5, 7);
    EXPECT_EQ(v.FindVariableIndex(7, "5"), 0);
    EXPECT_EQ(v.FindVariableIndex(7, "6"), -1);
    v.AddRegister("Vol6", 6, 7);
    v.AddRegister("Vol5", 5, 7);   // a second register under the same id: the first one answers
    EXPECT_EQ(v.FindVariableIndex(7, "6"), 1);
    EXPECT_EQ(v.FindVariableIndex(7, "5"), 0);
    v.ClearRegisters();
    EXPECT_EQ(v.FindVariableIndex(7, "5"), -1);
    v.AddRegister("Hold", 2, 1);
    v.AddRegister("Vol5", 5, 7);
    EXPECT_EQ(v.FindVariableIndex(7, "5"), 1);
    EXPECT_EQ(v.FindVariableIndex(26, "Hold"), 0);
    EXPECT_EQ(v.FindVariableIndex(25, "Hold"), -1);
}

// A top plate (a MAX face condition) adds its reaction on the bond's upper node; a bottom plate
// (MIN) does not.
TEST(InterfaceTruss, LoadFromTheTopPlate)
{
    BondFixture f;
    f.model.AddBoundaryCondition(9, "Lid");
    f.model.AddBoundaryCondition(9, "Floor");
    auto& lid = dynamic_cast<BCFace3D&>(*f.model.m_BoundaryConditions.at("Lid"));
    lid.m_ExtremeMode = 1;
    lid.m_NodeIDs = {7, 2};
    auto& floor = dynamic_cast<BCFace3D&>(*f.model.m_BoundaryConditions.at("Floor"));
    floor.m_ExtremeMode = 2;
    floor.m_NodeIDs = {8, 2};
    OutputVariables& register_ = *f.model.m_pOutputVariables;
    register_.m_RegisterNames = {"Floor", "Lid"};
    register_.m_RegisterIDs = {2, 2};
    register_.m_RegisterKinds = {10, 10};
    f.model.m_Multipliers = {4.0, 0.75};
    EXPECT_DOUBLE_EQ(f.bond->GetInterfaceLoad(), 0.75);
}
