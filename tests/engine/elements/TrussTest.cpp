#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussForce.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/elements/Viscous.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// Two nodes, numbered 0 and 1, and one truss between them, with the step vectors sized.
struct TrussFixture {
    CMekonData model;
    Truss* truss = nullptr;
    TrussMaterial* material = nullptr;

    TrussFixture(int dimension, std::vector<double> p1, std::vector<double> p2, const char* materialName = "TR1")
    {
        model.m_Dimension = dimension;
        const int d = dimension == 0 ? 1 : dimension == 1 ? 2 : 3;
        model.m_DofsPerNode = d;
        p1.resize(3, 0.0);
        p2.resize(3, 0.0);
        model.AddNodeXYZ(1, p1[0], p1[1], p1[2]);
        model.AddNodeXYZ(2, p2[0], p2[1], p2[2]);
        model.FindNode(1)->SetNodeIndex(0);
        model.FindNode(2)->SetNodeIndex(1);
        for (auto* v : {&model.m_TonusForces, &model.m_ElasticForces, &model.m_MaxwellForces, &model.m_BodyForces,
                        &model.m_StepDisplacements})
            v->assign(static_cast<std::size_t>(2 * d), 0.0);
        model.m_CurrentStep = 0.5;
        const int code = MaterialTypeFromName(materialName);
        model.AddMaterial(code, materialName, 0.0, 0.0);
        material = dynamic_cast<TrussMaterial*>(model.m_Materials.at(materialName).get());
        auto t = std::make_unique<Truss>();
        t->m_ID = 7;
        t->m_pOwner = &model;
        t->m_MaterialName = materialName;
        t->m_MaterialType = code;
        t->m_NodeIDs = {1, 2};
        t->m_CrossSection = 2.0;
        truss = t.get();
        model.m_Elements.emplace(7, std::move(t));
    }

    void Move(int id, std::vector<double> p)
    {
        p.resize(3, 0.0);
        Node* n = model.FindNode(id);
        n->m_Current[0] = p[0];
        n->m_Current[1] = p[1];
        n->m_Current[2] = p[2];
    }

    // SetStiffness in a checked share; the difference between added and announced entries.
    int Assemble()
    {
        model.BeginTriplets(1000);
        return truss->SetStiffnessChecked();
    }

    std::vector<double> Values() const
    {
        return std::vector<double>(model.m_TripletValues.begin(), model.m_TripletValues.begin() + model.TripletCount());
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

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " [" << i << "]";
}

}  // namespace

//  node 1 (0,0) ---- node 2 (3,4): L = L0 = 5, direction n = (0.6, 0.8), cross-section 2.
// E = 100 gives k = E A / L0 = 40, so each node block is 40 n n^T = [14.4 19.2; 19.2 25.6],
// appended row component first: (x,x) (y,x) (x,y) (y,y).
TEST(Truss, StiffnessAndTonusOfAnInclinedTruss)
{
    TrussFixture f(1, {0, 0}, {3, 4});
    f.material->m_ElasticModulus = 100;
    f.material->m_Tonus = 0.5;
    f.material->m_TonusRate = 0.1;
    f.model.m_Controls.m_StepSize = 2;
    f.model.m_Controls.m_ActiveStep = 10;
    EXPECT_EQ(f.truss->GetNumTriplets(), 16);
    EXPECT_EQ(f.Assemble(), 0);
    const double a = 14.4, b = 19.2, c = 25.6;
    ExpectNear(f.Values(), {a, b, b, c, -a, -b, -b, -c, -a, -b, -b, -c, a, b, b, c}, "elastic matrix");
    const std::vector<int> rows(f.model.m_TripletRows.begin(), f.model.m_TripletRows.begin() + 8);
    const std::vector<int> cols(f.model.m_TripletCols.begin(), f.model.m_TripletCols.begin() + 8);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(cols, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
    // Tonus 0.5 + 0.1 x 2 x 10 = 2.5 per area, times A = 5, pulls the nodes together.
    ExpectNear(f.model.m_TonusForces, {3, 4, -3, -4}, "tonus forces");

    // Viscosity 10 over the step 0.5: k = 10 x 2 / 5 / 0.5 = 8; Maxwell modulus 50: k = 20.
    f.material->m_Viscosity = 10;
    f.material->m_MaxwellModulus = 50;
    EXPECT_EQ(f.truss->GetNumTriplets(), 48);
    EXPECT_EQ(f.Assemble(), 0);
    const std::vector<double> values = f.Values();
    EXPECT_NEAR(values[16], 20 * 0.36, 1e-12) << "the Maxwell matrix follows the elastic one";
    EXPECT_NEAR(values[32], 8 * 0.36, 1e-12) << "then the viscous one";
}

// A rod measures absolutely: strain L - L0 and reference length 1; its force weight is 1.
TEST(Truss, RodAndRelativeTrussInOneDimension)
{
    struct Case {
        bool rod;
        double k;        // stiffness of the matrix
        double force;    // elastic force on the first node
    };
    // L0 = 2, L = 3, E = 10, A = 2: a rod has strain 1 and k = 20; a plain truss strain 0.5, k = 10.
    const Case cases[] = {{true, 20, -20}, {false, 10, -10}};
    for (const Case& c : cases) {
        TrussFixture f(0, {0}, {2});
        f.Move(2, {3});
        f.truss->m_IsRod = c.rod;
        f.material->m_ElasticModulus = 10;
        EXPECT_EQ(f.truss->GetNumTriplets(), 4);
        EXPECT_EQ(f.Assemble(), 0);
        ExpectNear(f.Values(), {c.k, -c.k, -c.k, c.k}, c.rod ? "rod" : "truss");
        f.truss->SetElasticForce();
        ExpectNear(f.model.m_ElasticForces, {c.force, -c.force}, c.rod ? "rod force" : "truss force");
        EXPECT_EQ(f.truss->m_Special1, c.force);
        EXPECT_EQ(f.truss->m_AxialElasticForce, -c.force) << "positive in tension";
    }
}

// The elastic force vector holds the internal force K u of the truss: for a small stretch
// along it, both agree node by node (the right-hand side subtracts it).
TEST(Truss, ElasticForceAgreesWithStiffness)
{
    TrussFixture f(1, {0, 0}, {3, 4});
    f.material->m_ElasticModulus = 100;
    f.Assemble();
    const double e = 1e-3;
    f.Move(2, {3 + 0.6 * e, 4 + 0.8 * e});
    f.truss->SetElasticForce();
    const std::vector<double> u = {0, 0, 0.6 * e, 0.8 * e};
    for (int i = 0; i < 4; ++i) {
        double Ku = 0.0;
        for (int j = 0; j < 4; ++j) Ku += f.truss->m_ElasticMatrix[i][j] * u[j];
        EXPECT_NEAR(f.model.m_ElasticForces[static_cast<std::size_t>(i)], Ku, 1e-9) << i;
    }
}

// The length guards: material min-length stiffness 2 at fraction 0.5, max-length stiffness 3 at
// fraction 1.2. Each guard adds one matrix block to the count while it applies; a short truss
// gets no length tonus and logs "Making Stiff" once.
TEST(Truss, LengthGuards)
{
    struct Case {
        double length;   // L0 = 10 along x
        int blocks;      // matrices: elastic + guards
        bool lengthTonus;
        bool disconnected;
    };
    const Case cases[] = {{5, 2, false, false}, {5.1, 1, true, false}, {12, 2, true, false}, {11.9, 1, true, false}};
    for (const Case& c : cases) {
        TrussFixture f(1, {0, 0}, {10, 0});
        f.Move(2, {c.length, 0});
        f.material->m_ElasticModulus = 1;
        f.material->m_MinLengthFraction = 0.5;
        f.material->m_MinLengthStiffness = 2;
        f.material->m_MaxLengthFraction = 1.2;
        f.material->m_MaxLengthStiffness = 3;
        f.material->m_LengthTonus = 4;
        LogCapture log;
        EXPECT_EQ(f.truss->GetNumTriplets(), 16 * c.blocks) << c.length;
        EXPECT_EQ(f.Assemble(), 0) << c.length;
        EXPECT_EQ(f.Assemble(), 0) << c.length;
        const bool isShort = c.length <= 5;
        EXPECT_EQ(log.Count("Truss 7 below min length Making Stiff\n"), isShort ? 1 : 0) << c.length;
        // Length tonus 4 x A 2 x L0 / L pulls node 1 towards node 2 along +x, twice.
        const double expected = c.lengthTonus ? 2 * 4 * 2 * 10 / c.length : 0.0;
        EXPECT_NEAR(f.model.m_TonusForces[0], expected, 1e-12) << c.length;
        EXPECT_FALSE(f.model.FindNode(1)->m_Disconnected);
        // The elastic force adds each guard's stiffness while it applies (strain (L - 10) / 10).
        f.truss->SetElasticForce();
        const double modulus = 1 + (c.length <= 5 ? 2 : 0) + (c.length >= 12 ? 3 : 0);
        EXPECT_NEAR(f.truss->m_AxialElasticForce, modulus * (c.length - 10) / 10 * 2, 1e-12) << c.length;
    }
    // With a max-length guard, a truss below the min-length fraction marks its first node.
    TrussFixture f(1, {0, 0}, {10, 0});
    f.Move(2, {4, 0});
    f.material->m_MinLengthFraction = 0.5;
    f.material->m_MaxLengthStiffness = 3;
    f.material->m_MaxLengthFraction = 2;
    LogCapture log;
    f.Assemble();
    f.Assemble();
    EXPECT_TRUE(f.model.FindNode(1)->m_Disconnected);
    EXPECT_EQ(log.Count("Node 1 disconnected from Vitelline\n"), 1);
    f.Move(2, {10, 0});
    f.Assemble();
    EXPECT_FALSE(f.model.FindNode(1)->m_Disconnected);
}

// Every material kind, guard and dimension mode: the truss adds exactly the entries it
// announced.
TEST(Truss, AnnouncedEntriesAreAdded)
{
    struct Case {
        int dimension;
        const char* material;
        double length;   // L0 = 10
    };
    const Case cases[] = {{0, "TR1", 10},  {1, "TR1", 10}, {5, "TR1", 10}, {1, "TR1", 4},  {1, "TR1", 13},
                          {5, "TR1", 4},   {1, "EL1", 10}, {1, "VI1", 10}, {1, "VE1", 10}, {0, "NL1", 11},
                          {1, "NL1", 11},  {1, "CP1", 10}, {3, "TR1", 10}};
    for (const Case& c : cases) {
        TrussFixture f(c.dimension, {0, 0, 0}, {10, 0, 0}, c.material);
        f.Move(2, {c.length, 0, 0});
        if (f.material) {
            f.material->m_ElasticModulus = 1;
            f.material->m_Viscosity = 2;
            f.material->m_MaxwellModulus = 3;
            f.material->m_MinLengthFraction = 0.5;
            f.material->m_MinLengthStiffness = 2;
            f.material->m_MaxLengthFraction = 1.2;
            f.material->m_MaxLengthStiffness = 3;
        }
        if (auto* e = dynamic_cast<Elastic*>(f.model.m_Materials.begin()->second.get())) e->m_ElasticModulus = 5;
        if (auto* v = dynamic_cast<Viscous*>(f.model.m_Materials.begin()->second.get())) v->m_Viscosity = 5;
        if (auto* v = dynamic_cast<ViscoElastic*>(f.model.m_Materials.begin()->second.get())) {
            v->m_ElasticModulus = 1;
            v->m_MaxwellModulus = 2;
        }
        if (auto* n = dynamic_cast<NLElastic*>(f.model.m_Materials.begin()->second.get())) {
            n->m_SegmentFrom = {-1};
            n->m_SegmentTo = {1};
            n->m_SegmentA = {0};
            n->m_SegmentB = {2};
            n->m_SegmentC = {1};
        }
        const int announced = f.truss->GetNumTriplets();
        LogCapture log;
        EXPECT_EQ(f.Assemble(), 0) << c.material << " mode " << c.dimension << " L " << c.length;
        EXPECT_EQ(f.model.TripletCount(), announced) << c.material << " mode " << c.dimension;
        EXPECT_EQ(log.Count("announced"), 0) << log.Captured();
    }
}

// Shrink steps 10, target fraction 0.5 and a truss already below its min-length fraction
// (L = 8, L0 = 10, fraction 0.9): ten steps shorten it by equal parts of the remaining
// distance to 5; from then on the change is divided by 1.
TEST(Truss, ControlledShortening)
{
    TrussFixture f(1, {0, 0}, {10, 0});
    f.Move(2, {8, 0});
    f.material->m_MinLengthFraction = 0.9;
    f.material->m_ShrinkSteps = 10;
    f.material->m_ShrinkTargetFraction = 0.5;
    LogCapture log;
    for (int step = 0; step < 10; ++step) {
        f.truss->UpdateGeometry();
        ASSERT_EQ(f.truss->m_ConstraintNames, (std::vector<std::string>{"Length1-2"})) << step;
        auto* condition = dynamic_cast<BCFunction*>(f.model.m_BoundaryConditions.at("Length1-2").get());
        ASSERT_NE(condition, nullptr);
        EXPECT_NEAR(condition->m_Value, -0.3, 1e-12) << step;
        // The solve meets the constraint: the second node moves by the change.
        const double x = f.model.FindNode(2)->m_Current[0];
        f.Move(2, {x + condition->m_Value, 0});
        f.truss->DeleteConstraints();
        EXPECT_EQ(f.model.m_BoundaryConditions.count("Length1-2"), 0u);
    }
    EXPECT_EQ(f.truss->m_ShrinkStep, 10);
    EXPECT_NEAR(f.model.FindNode(2)->m_Current[0], 5.0, 1e-12);
    EXPECT_EQ(log.Count("Truss  7 below min length Making Short\n"), 1);
    f.Move(2, {6, 0});
    f.truss->UpdateGeometry();
    auto* condition = dynamic_cast<BCFunction*>(f.model.m_BoundaryConditions.at("Length1-2").get());
    ASSERT_NE(condition, nullptr);
    EXPECT_NEAR(condition->m_Value, -1.0, 1e-12);
    EXPECT_EQ(f.truss->m_ShrinkStep, 11);
}

// Materials without truss parameters give no tonus, guards or shortening.
TEST(Truss, OtherMaterialsHaveOnlyTheirBranches)
{
    TrussFixture f(1, {0, 0}, {10, 0}, "EL1");
    dynamic_cast<Elastic&>(*f.model.m_Materials.at("EL1")).m_ElasticModulus = 3;
    f.Move(2, {2, 0});
    f.truss->UpdateGeometry();
    EXPECT_TRUE(f.model.m_BoundaryConditions.empty());
    EXPECT_EQ(f.truss->GetNumTriplets(), 16);
    EXPECT_EQ(f.Assemble(), 0);
    EXPECT_EQ(f.model.m_TonusForces, (std::vector<double>(4, 0.0)));
}

// Maxwell branch: G = 50, eta = 100, step 0.5. The second node moves 0.5 along the truss;
// K_M u = 20 x 0.5 n on the second node, -10 n on the first. The history relaxes by
// exp(-G dt / eta) each step.
TEST(Truss, MaxwellForceRelaxes)
{
    TrussFixture f(1, {0, 0}, {3, 4});
    f.material->m_MaxwellModulus = 50;
    f.material->m_MaxwellViscosity = 100;
    f.Assemble();
    f.model.m_StepDisplacements = {0, 0, 0.3, 0.4};
    f.truss->SetMaxwellForce();
    ExpectNear(f.truss->m_MaxwellForce, {-6, -8, 6, 8}, "first step");
    ExpectNear(f.model.m_MaxwellForces, {-6, -8, 6, 8}, "model vector");
    EXPECT_NEAR(f.truss->m_AxialMaxwellForce, 5, 1e-12) << "mean of 0 and +10 (history against the truss)";
    f.model.m_StepDisplacements = {0, 0, 0, 0};
    f.truss->SetMaxwellForce();
    const double r = std::exp(-0.25);
    ExpectNear(f.truss->m_MaxwellForce, {-6 * r, -8 * r, 6 * r, 8 * r}, "relaxed");
    EXPECT_NEAR(f.truss->m_AxialMaxwellForce, (5 + 10 * r) / 2, 1e-12);
}

// Viscous force from the change of length in the step, and the body force halves.
TEST(Truss, ViscousAndBodyForces)
{
    TrussFixture f(1, {0, 0}, {3, 4});
    f.material->m_Viscosity = 10;
    f.Move(2, {3.6, 4.8});   // L 5 -> 6 in this step
    f.model.m_StepDisplacements = {0, 0, 0.6, 0.8};
    f.truss->SetElasticForce();
    EXPECT_NEAR(f.truss->m_AxialViscousForce, 10 * 1 / 0.5 * 2 / 5, 1e-12);
    TrussFixture g(1, {0, 0}, {3, 4});
    g.truss->SetBodyForce({1, -2});
    ExpectNear(g.model.m_BodyForces, {5, -10, 5, -10}, "A L b / 2 per node");
}

TEST(Truss, RecordRoundTrip)
{
    struct Case {
        const char* record;   // after the id and the word Truss
        const char* written;
    };
    const Case cases[] = {
        {"TR1 1 2 0.5 0.25 Color (1,2,3) ShrinkStep 4 Description two words here\tIsRod\tInternalForce 3 PropOnNC\tAge 7\n",
         "5\tTruss\tTR1\t1\t2\t0.5\t0.25\tColor (1,2,3)\tShrinkStep 4\tDescription two words here\tIsRod\tInternalForce 3 "
         "PropOnNC\tAge 7\n"},
        {"TR1 1 2 1 0 Color (0,0,0) Description one PropOnNC\tAge 2\n",
         "5\tTruss\tTR1\t1\t2\t1\t0\tColor (0,0,0)\tDescription one PropOnNC\tAge 2\n"},
        {"TR1 1 2 1 0 Color (0,0,0) ShrinkStep 0 ResidStress 1 2 3 Age 2\n",
         "5\tTruss\tTR1\t1\t2\t1\t0\tColor (0,0,0)\tAge 2\n"},
        {"TR1 1 2 1 0\n", "5\tTruss\tTR1\t1\t2\t1\t0\tColor (0,0,0)\tAge 0\n"},
    };
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            TrussFixture f(1, {0, 0}, {1, 0});
            ModelFileInput in;
            const std::string text = pass == 0 ? std::string(c.record) : std::string(c.written).substr(8);
            in.OpenText(text + "Next 1", "trusses.txt");
            std::string token;
            ASSERT_TRUE(f.truss->Read(in, 5, token)) << in.Error();
            EXPECT_EQ(token, "Next") << c.record;
            EXPECT_EQ(Written(*f.truss), c.written) << "pass " << pass;
        }
    }
    TrussFixture f(1, {0, 0}, {1, 0});
    ModelFileInput in;
    in.OpenText("TR1 1 2 x 0\n", "trusses.txt");
    std::string token;
    EXPECT_FALSE(f.truss->Read(in, 5, token));
    EXPECT_EQ(in.Error(), "trusses.txt: line 1: expected the cross-section of a truss (a number), found 'x'");
}

TEST(Truss, NodeQueries)
{
    TrussFixture f(1, {0, 0}, {1, 0});
    f.model.AddNodeXYZ(3, 2, 0, 0);
    f.model.AddNodeXYZ(4, 3, 0, 0);
    for (int id : {9, 3, 12}) {
        auto t = std::make_unique<Truss>();
        t->m_pOwner = &f.model;
        t->m_ID = id;
        t->m_NodeIDs = id == 12 ? std::vector<int>{3, 4} : std::vector<int>{id == 9 ? 2 : 1, 3};
        f.model.m_Elements.emplace(id, std::move(t));
    }
    std::vector<int> ids = {99};
    f.truss->GetConnectedTrusses(ids);
    EXPECT_EQ(ids, (std::vector<int>{3, 9}));
    dynamic_cast<Truss&>(*f.model.m_Elements.at(12)).GetConnectedTrusses(ids);
    EXPECT_EQ(ids, (std::vector<int>{3, 9}));
    f.model.m_Elements.erase(3);
    f.model.m_Elements.erase(9);
    dynamic_cast<Truss&>(*f.model.m_Elements.at(12)).GetConnectedTrusses(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(f.truss->ConnectsNodes(2, 1));
    EXPECT_FALSE(f.truss->ConnectsNodes(1, 3));
    EXPECT_EQ(f.truss->ReplaceNode(5, 6), -1);
    EXPECT_EQ(f.truss->ReplaceNode(2, 4), 1);
    EXPECT_EQ(f.truss->m_NodeIDs, (std::vector<int>{1, 4}));
}

// The plane case of the force along a line (two rows per node, x and y side by side) against
// the loop of any number of components, bit for bit: overlapping and partly present rows, nodes
// without rows, a zero length, zero forces onto -0 entries, tiny and huge coordinates.
TEST(Truss, PlaneForceAlongALineIsTheLoopOfAnyDimensionBitForBit)
{
    struct Case {
        int ka, kb;
        std::size_t rows;
        double ax, ay, bx, by, magnitude;
    };
    const double tiny = 1e-170, huge = 1e160;
    const Case cases[] = {
        {0, 3, 8, 0.1, 0.2, 1.7, -0.9, 0.37},      // two nodes in F
        {2, 2, 8, 0.1, 0.2, 1.7, -0.9, 0.37},      // both ends on the same rows
        {3, 0, 7, 0.1, 0.2, 1.7, -0.9, -2.5},      // a's y row beyond F
        {0, 3, 7, 0.1, 0.2, 1.7, -0.9, -2.5},      // b's y row beyond F
        {-1, 1, 8, 0.1, 0.2, 1.7, -0.9, 0.37},     // a without a row
        {1, Node::kUnsetIndex, 8, 0.1, 0.2, 1.7, -0.9, 0.37},
        {0, 1, 8, 0.5, 0.5, 0.5, 0.5, 0.37},       // zero length: not a number
        {0, 1, 8, 0.5, 0.5, 0.7, 0.5, 0.0},        // zero force onto -0 rows
        {0, 1, 8, 0.5, 0.5, 0.7, 0.5, -0.0},
        {0, 1, 8, 0.0, 0.0, tiny, tiny, 3.0},      // squares below the smallest number
        {0, 1, 8, 0.0, 0.0, huge, -huge, 3.0},     // squares beyond the largest
    };
    for (const Case& c : cases) {
        CMekonData model;
        model.m_Dimension = 1;
        model.m_DofsPerNode = 2;
        model.AddNodeXYZ(1, c.ax, c.ay, 0.0);
        model.AddNodeXYZ(2, c.bx, c.by, 0.0);
        Node* a = model.FindNode(1);
        Node* b = model.FindNode(2);
        a->SetNodeIndex(c.ka);
        b->SetNodeIndex(c.kb);
        std::vector<double> start(c.rows);
        for (std::size_t i = 0; i < c.rows; ++i) start[i] = i % 3 == 0 ? -0.0 : 0.25 * static_cast<double>(i) - 0.6;
        std::vector<double> expected = start;
        {
            double delta[2], length2 = 0.0;
            for (int p = 0; p < 2; ++p) {
                delta[p] = b->m_Current[p] - a->m_Current[p];
                length2 += delta[p] * delta[p];
            }
            const double length = std::sqrt(length2);
            for (int p = 0; p < 2; ++p) {
                const double f = c.magnitude * delta[p] / length;
                const auto ia = static_cast<std::size_t>(c.ka) * 2 + static_cast<std::size_t>(p);
                const auto ib = static_cast<std::size_t>(c.kb) * 2 + static_cast<std::size_t>(p);
                if (c.ka >= 0 && ia < expected.size()) expected[ia] += f;
                if (c.kb >= 0 && ib < expected.size()) expected[ib] -= f;
            }
        }
        std::vector<double> F = start;
        Truss::AddForceAlongLine(F, c.magnitude, a, b, 2);
        for (std::size_t i = 0; i < c.rows; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(F[i]), std::bit_cast<std::uint64_t>(expected[i]))
                << "nodes " << c.ka << ", " << c.kb << ", row " << i << ": " << F[i] << " against " << expected[i];
        }
    }
}

// The plane models' force along a line: a's rows take magnitude * delta / length, b's give it
// up, on lines of every slope and length (a zero length gives not-a-number), a negative zero,
// magnitudes of every size; a node without a row and rows that lie partly or wholly outside F
// are left out.
TEST(Truss, PlaneForceAlongLineGoesToTheRowsOfBothNodesThatFInF)
{
    struct Case {
        const char* name;
        double ax, ay, bx, by, magnitude;
        int ia, ib;          // node indices (-1: no row)
        std::size_t n;       // rows of F
    };
    const Case cases[] = {
        {"inclined", 0.1, 0.2, 1.3, -0.7, 0.37, 0, 1, 4},
        {"horizontal, negative zero in y", -0.0, 0.0, 2.0, 0.0, 1.0, 1, 0, 4},
        {"tiny line, large magnitude", 1.0, 1.0, 1.0 + 1e-12, 1.0 - 3e-13, 1e8, 0, 2, 6},
        {"huge coordinates", 1e150, -1e150, -1e150, 1e150, 1e-3, 2, 0, 6},
        {"zero length", 0.5, 0.5, 0.5, 0.5, 1.0, 0, 1, 4},
        {"negative magnitude", 3.0, 4.0, 0.0, 0.0, -2.5, 0, 1, 4},
        {"first node without a row", 0.0, 0.0, 1.0, 1.0, 1.0, -1, 1, 4},
        {"second node's y outside F", 0.0, 0.0, 1.0, 2.0, 1.0, 0, 1, 3},
        {"first node wholly outside F", 0.0, 0.0, 1.0, 2.0, 1.0, 3, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node a, b;
        a.SetXY(c.ax, c.ay);
        b.SetXY(c.bx, c.by);
        a.SetNodeIndex(c.ia);
        b.SetNodeIndex(c.ib);
        std::vector<double> f(c.n), expected(c.n);
        for (std::size_t k = 0; k < c.n; ++k) f[k] = expected[k] = 0.1 * static_cast<double>(k) - 0.15;
        const double dx = c.bx - c.ax, dy = c.by - c.ay;
        const double length = std::sqrt(dx * dx + dy * dy);
        const double force[2] = {c.magnitude * dx / length, c.magnitude * dy / length};
        for (int p = 0; p < 2; ++p) {
            const long long ra = 2LL * c.ia + p, rb = 2LL * c.ib + p;
            if (c.ia >= 0 && ra < static_cast<long long>(c.n)) expected[static_cast<std::size_t>(ra)] += force[p];
            if (c.ib >= 0 && rb < static_cast<long long>(c.n)) expected[static_cast<std::size_t>(rb)] -= force[p];
        }
        AddPlaneForceAlongLine(f.data(), c.n, c.magnitude, a, b);
        for (std::size_t k = 0; k < c.n; ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(f[k]), std::bit_cast<std::uint64_t>(expected[k])) << "row " << k;
    }
}
