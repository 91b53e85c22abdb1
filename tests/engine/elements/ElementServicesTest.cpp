/*
 * Checks the services that the Element base class offers to concrete elements: assembly into the
 * model's triplets and vectors, node lookup, geometry, material parameters and constraints. The
 * tests build a small CMekonData, point a bare Probe at it through m_pOwner, give the Probe node
 * ids and names, and call the services directly. Results are read back from the model's public
 * triplet arrays and boundary conditions, or from the captured log. Much depends on the model's
 * m_Dimension, which several tests change midway, so the order of statements inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/Element.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/Viscous.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

// An element that only carries the base's data: the services under test are the base's.
class Probe : public enginetest::StubElement {
public:
    // Tests whose result depends on the element type pass 0, 1 or 2 instead of the default.
    explicit Probe(int type = 4) { m_ElementType = type; }
    // Before this runs, a test has to set m_pOwner, m_NodeIDs and an m_Ke whose side is the number
    // of nodes times the components per node.
    void SetStiffness() override { AddToGlobalTriplets(m_Ke); }
    int GetNumTriplets() override { return m_Announced; }

    Matrix m_Ke;
    // Returned as the element's own triplet count, so it has to equal what AddToGlobalTriplets
    // really appends wherever SetStiffnessChecked is expected to return 0.
    int m_Announced = 0;
};

// A model of the given dimension code with nodes (id, x, y, z) numbered by ascending id.
std::unique_ptr<CMekonData> Model(int dimension, const std::vector<std::vector<double>>& nodes)
{
    auto m = std::make_unique<CMekonData>();
    m->m_Dimension = dimension;
    int index = 0;
    for (const auto& n : nodes) {
        m->AddNodeXYZ(static_cast<int>(n[0]), n[1], n[2], n[3]);
        // The index counts positions in the list and does not look at the ids, so the list itself
        // must be written in ascending id order.
        m->FindNode(static_cast<int>(n[0]))->SetNodeIndex(index++);
    }
    return m;
}

// Entry (i, j) holds 100 * i + j, so 102 can only come from row 1, column 2. A swapped row and
// column therefore shows up in the value.
Element::Matrix Numbered(int size)
{
    Element::Matrix k(static_cast<std::size_t>(size), std::vector<double>(static_cast<std::size_t>(size)));
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) k[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 100 * i + j;
    return k;
}

}  // namespace

// Entry order: row node, column node, column component, row component (fastest); the
// equation of component p of a node is index * d + p.
TEST(ElementServices, AssemblyOrderAndEquationNumbers)
{
    struct Case {
        int dimension;
        int d;
    };
    // Dimension codes 0, 1 and 5 go with one, two and three components per node.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{5, 3}}) {
        // Node 10 has index 3 and node 20 index 7.
        auto m = Model(c.dimension, {{10, 0, 0, 0}, {20, 1, 0, 0}});
        // These indices replace the 0 and 1 given by Model, so that an id, an index and a position
        // in the element cannot be mistaken for each other. With two components the equations
        // start at 6 and 14.
        m->FindNode(10)->SetNodeIndex(3);
        m->FindNode(20)->SetNodeIndex(7);
        Probe e;
        e.m_pOwner = m.get();
        e.m_NodeIDs = {10, 20};
        e.m_Ke = Numbered(2 * c.d);
        // Two nodes with d components make a matrix of side 2d, hence 4, 16 or 36 entries.
        e.m_Announced = 4 * c.d * c.d;
        m->BeginTriplets(e.m_Announced);
        enginetest::LogCapture log;
        EXPECT_EQ(e.SetStiffnessChecked(), 0);
        EXPECT_EQ(log.Captured(), "");
        ASSERT_EQ(m->TripletCount(), e.m_Announced);
        std::size_t k = 0;
        const int eq[2] = {3 * c.d, 7 * c.d};
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int q = 0; q < c.d; ++q)
                    for (int p = 0; p < c.d; ++p, ++k) {
                        EXPECT_EQ(m->m_TripletRows[k], eq[a] + p);
                        EXPECT_EQ(m->m_TripletCols[k], eq[b] + q);
                        // For d = 2, a = 1, p = 0, b = 0, q = 1 the value is 201, local row 2 and
                        // column 1, and it belongs at equation row 14 and column 7.
                        EXPECT_EQ(m->m_TripletValues[k], 100 * (c.d * a + p) + c.d * b + q);
                    }
    }
    // The XY case spelled out: (K00, 6, 6), (K10, 7, 6), (K01, 6, 7), (K11, 7, 7).
    auto m = Model(1, {{10, 0, 0, 0}, {20, 1, 0, 0}});
    m->FindNode(10)->SetNodeIndex(3);
    m->FindNode(20)->SetNodeIndex(7);
    Probe e;
    e.m_pOwner = m.get();
    e.m_NodeIDs = {10, 20};
    e.m_Ke = Numbered(4);
    m->BeginTriplets(16);
    e.AddToGlobalTriplets(e.m_Ke);
    const int expect[4][3] = {{0, 6, 6}, {100, 7, 6}, {1, 6, 7}, {101, 7, 7}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m->m_TripletValues[i], expect[i][0]);
        EXPECT_EQ(m->m_TripletRows[i], expect[i][1]);
        EXPECT_EQ(m->m_TripletCols[i], expect[i][2]);
    }
    EXPECT_EQ(m->m_TripletCols[4], 14) << "then the pair (node 1, node 2)";
    // Another mode appends nothing; an element without nodes appends nothing.
    m->BeginTriplets(16);
    m->m_Dimension = 2;
    e.AddToGlobalTriplets(e.m_Ke);
    e.AddDiagonalToGlobalTriplets(1.0);
    // The supported mode comes back before the nodes are cleared, so the last call has only the
    // empty node list as its reason to append nothing.
    m->m_Dimension = 1;
    e.m_NodeIDs.clear();
    e.AddToGlobalTriplets(e.m_Ke);
    EXPECT_EQ(m->TripletCount(), 0);
}

TEST(ElementServices, DiagonalVectorAndDisplacements)
{
    auto m = Model(5, {{1, 0, 0, 0}, {2, 1, 2, 3}});
    m->FindNode(2)->m_Current[2] = 5;   // moved by 2 in z
    Probe e;
    e.m_pOwner = m.get();
    // The element lists its nodes against the index order: its first node is 2 with equations 3 to
    // 5, its second is 1 with equations 0 to 2. Code that ignored the node index would fail the
    // expectations below.
    e.m_NodeIDs = {2, 1};
    m->BeginTriplets(6);
    e.AddDiagonalToGlobalTriplets(4.0);
    ASSERT_EQ(m->TripletCount(), 6);
    EXPECT_EQ(m->m_TripletRows[0], 3);
    EXPECT_EQ(m->m_TripletCols[2], 5);
    EXPECT_EQ(m->m_TripletRows[3], 0);
    std::vector<double> F(6, 0.0);
    e.AddVectorToGlobal(std::vector<double>{1, 2, 3, 4, 5, 6}, F);
    // The first three components go to equations 3 to 5 and the last three to 0 to 2, which swaps
    // the halves.
    EXPECT_EQ(F, (std::vector<double>{4, 5, 6, 1, 2, 3}));
    // Starts with the wrong size and a stale value, to show that the call both resizes and
    // overwrites the vector.
    std::vector<double> u{9};
    e.SetElementTotalDisp(u);
    EXPECT_EQ(u, (std::vector<double>{0, 0, 2, 0, 0, 0}));
    enginetest::LogCapture log;
    m->m_Dimension = 2;
    e.SetElementTotalDisp(u);
    // In an unsupported mode the vector comes back empty, so a caller cannot go on with the
    // previous displacements.
    EXPECT_TRUE(u.empty());
    EXPECT_EQ(log.Captured(), "error Element::SetElementTotalDisp not defined for current dimension");
    Element::Matrix k = Numbered(6);
    m->m_Dimension = 5;
    EXPECT_EQ(e.IsMatrixFinite(k), 1);
    // One bad entry off the diagonal is enough to turn the result from 1 to -1.
    k[5][4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(e.IsMatrixFinite(k), -1);
}

TEST(ElementServices, NodeListAndColour)
{
    Probe e;
    e.m_NodeIDs = {5, 6, 7};
    EXPECT_EQ(e.GetNodeID(-1), 7);
    EXPECT_EQ(e.GetNodeID(3), 5);
    // With three nodes 6 becomes 6 - 3 = 3, which is still past the last index. CyclicIndex below
    // wraps fully: -7 gives -7 + 9 = 2.
    EXPECT_EQ(e.GetCyclicNodeIndex(6), 3) << "one wrap only";
    EXPECT_EQ(e.FindNodeIndex(6), 1);
    EXPECT_EQ(e.FindNodeIndex(8), -1);
    EXPECT_EQ(CyclicIndex(-7, 3), 2);
    EXPECT_EQ(CyclicIndex(7, 3), 1);
    // The hue is clamped to 0 to 239 rather than wrapped around.
    e.SetHue(300);
    EXPECT_EQ(e.m_Color[0], 239);
    e.SetHue(-5);
    EXPECT_EQ(e.m_Color[0], 0);
}

//  4 ---- 3
//  |      |      unit square, counter-clockwise
//  1 ---- 2
TEST(ElementServices, MeasuresByDimensionMode)
{
    // Node 5 is not part of the element. It serves the length checks, which take node ids of the
    // model.
    auto m = Model(1, {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}, {5, 3, 4, 12}});
    Probe e;
    e.m_pOwner = m.get();
    e.m_NodeIDs = {1, 2, 3, 4};
    EXPECT_EQ(e.GetPolygonArea(), 1.0);
    // The same square listed clockwise: the area is signed, and callers that need a size have to
    // mind the node order.
    EXPECT_EQ(PolygonArea({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), -1.0);
    EXPECT_TRUE(e.IsCentroidInRange(0, 1, 0, 1));
    // The centroid is (0.5, 0.5), so the lower x bound is hit exactly.
    EXPECT_FALSE(e.IsCentroidInRange(0.5, 1, 0, 1)) << "on a bound is outside";
    const Vector2 axes[2] = {{1, 0}, {0, 1}};
    const double extents[2] = {0.5, 0.5};
    // The centroid lies 0.5 from the box centre along both axes, equal to the extents. Unlike the
    // range test above, the box test counts this as inside.
    EXPECT_TRUE(e.IsCentroidInBox({0, 0}, axes, extents)) << "the border is inside";
    EXPECT_EQ(e.GetOppositeNodeID(1), 3);
    const struct {
        int dimension;
        double length;
    } lengths[] = {{0, 3}, {1, 5}, {5, 13}, {2, -1}};
    // Node 5 is at (3, 4, 12), and the mode decides how many coordinates count: 3, then 5, then
    // 13. Mode 2 gives -1 instead of a length. Current and initial lengths agree because no node
    // has moved.
    for (const auto& l : lengths) {
        m->m_Dimension = l.dimension;
        EXPECT_EQ(e.GetLength(1, 5), l.length) << l.dimension;
        EXPECT_EQ(e.GetInitialLength(1, 5), l.length) << l.dimension;
    }
    EXPECT_DOUBLE_EQ(TriangleArea3D(0, 1, 0, 0, 0, 1, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(TriangleArea3D(0, 0, 0, 0, 2, 0, 0, 0, 3), 3.0);
    m->m_Dimension = 5;
    Vector3 v;
    e.m_NodeIDs.clear();
    // Without nodes the return value is still 1; only the coordinates tell, with the largest
    // double here and NaN in the XY variant below.
    EXPECT_EQ(e.GetNodeCentroid3D(v), 1);
    EXPECT_EQ(v.x, std::numeric_limits<double>::max());
    m->m_Dimension = 1;
    double x = 0, y = 0;
    EXPECT_EQ(e.GetNodeCentroidXY(x, y), 1);
    EXPECT_TRUE(std::isnan(x));
}

// An element's material and control are those its model holds under exactly its names, in a
// small table and in a large one alike: names that are prefixes of others, of the same length
// but other letters, and names the model lacks.
TEST(ElementServices, MaterialAndControlByExactName)
{
    const std::vector<std::string> names = {"A", "AB", "AC", "ABC", "B", "BA", "CellControl", "CellControm", "Cell"};
    // The table holds the first 2, 5 or all 9 names, so a name such as "AC" is missing in the
    // first round and present in the later ones.
    for (std::size_t held : {std::size_t{2}, std::size_t{5}, names.size()}) {
        CMekonData m;
        for (std::size_t k = 0; k < held; ++k) {
            m.AddMaterial(3, names[k], static_cast<double>(k + 1), 0.0);
            m.AddElementControl(3, names[k]);
        }
        Probe e;
        e.m_pOwner = &m;
        for (const std::string& name : std::vector<std::string>{"A", "AB", "AC", "ABC", "B", "BA", "CellControl",
                                                                "CellControm", "Cell", "", "a", "ABCD", "CellControlX"}) {
            e.m_MaterialName = name;
            e.m_ControlName = name;
            const auto material = m.m_Materials.find(name);
            const auto control = m.m_ElementControls.find(name);
            // The model's own map is the reference. Comparing addresses shows that the very object
            // is returned, and nullptr where the name is not held.
            EXPECT_EQ(e.GetMaterial(), material == m.m_Materials.end() ? nullptr : material->second.get())
                << name << " among " << held;
            EXPECT_EQ(e.GetControl(), control == m.m_ElementControls.end() ? nullptr : control->second.get())
                << name << " among " << held;
        }
        e.m_pOwner = nullptr;
    }
}

TEST(ElementServices, MaterialParametersByType)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYZ(1, 0, 0, 0);
    m.AddNodeXYZ(2, 1, 0, 0);
    m.FindNode(2)->m_Current[0] = 1.5;   // strain 0.5
    m.AddMaterial(3, "VI1", 7, 0.25);
    m.AddMaterial(2, "EL1", 4, 0.3);
    m.AddMaterial(4, "NL1", 0, 0);
    // The cast is unchecked, so it relies on AddMaterial having made an NLElastic for type 4. The
    // TrussMaterial cast below relies on type 0 in the same way.
    auto& nl = static_cast<NLElastic&>(*m.m_Materials["NL1"]);
    nl.m_CurveKind = 1;
    nl.m_PowerFactor = 3;
    nl.m_PowerExponent = 2;
    nl.m_PoissonRatio = 0.1;
    m.AddMaterial(0, "TR1", 0, 0);
    auto& tr = static_cast<TrussMaterial&>(*m.m_Materials["TR1"]);
    tr.m_Tonus = 0.5;
    tr.m_TonusRate = 0.1;
    tr.m_ElasticModulus = 9;
    tr.m_MinLengthStiffness = 50;
    tr.m_TonusTable = {{0, 1}, {10, 2}};
    tr.m_AgeTonus = true;
    m.m_Controls.m_StepSize = 2;
    m.m_Controls.m_ActiveStep = 10;
    // A time unlike step size times active step, which is 20, so that a tonus computed from the
    // time would be noticed.
    m.m_Controls.m_ActiveTime = 123;

    struct Case {
        int elementType;
        const char* material;
        double E, eta, nu;
    };
    // The third argument of AddMaterial comes back as viscosity for "VI1" and as modulus for
    // "EL1". "NL1" yields a modulus on element type 0 only, not on type 1; the expected 3 matches
    // the slope of 3 * strain^2 at strain 0.5, which is 3 * 2 * 0.5.
    const Case cases[] = {
        {2, "VI1", 0, 7, 0.25}, {1, "EL1", 4, 0, 0.3}, {1, "NL1", 0, 0, 0.1}, {0, "NL1", 3, 0, 0.1}, {0, "TR1", 9, 0, 0},
    };
    for (const Case& c : cases) {
        Probe e(c.elementType);
        e.m_pOwner = &m;
        e.m_NodeIDs = {1, 2};
        e.m_MaterialName = c.material;
        e.m_MaterialType = MaterialTypeFromName(c.material);
        EXPECT_DOUBLE_EQ(e.GetElasticModulus(), c.E) << c.material << " on type " << c.elementType;
        EXPECT_EQ(e.GetViscosity(), c.eta) << c.material;
        EXPECT_EQ(e.GetPoissonRatio(), c.nu) << c.material;
    }
    Probe t(0);
    t.m_pOwner = &m;
    t.m_MaterialName = "TR1";
    t.m_MaterialType = 0;
    t.m_Age = 5;
    EXPECT_DOUBLE_EQ(t.GetTonus(), 2.5) << "0.5 + 0.1 x 2 x 10, whatever the time";
    // Age 5 is halfway between the table points (0, 1) and (10, 2).
    EXPECT_DOUBLE_EQ(t.GetTableTonus(), 1.5) << "an age table reads the element's age";
    EXPECT_EQ(t.GetMinLengthStiffness(), 50);
    // Name and type change together, since the element keeps both. The truss quantities are then 0
    // for a material that has none.
    t.m_MaterialName = "EL1";
    t.m_MaterialType = 2;
    EXPECT_EQ(t.GetMinLengthStiffness(), 0);
    EXPECT_EQ(t.GetTonus(), 0);

    const struct {
        const char* name;
        int type;
    } names[] = {{"VEgut", 1}, {"ve1", -1}, {"TR", 0}, {"T", -1}, {"CPx", 5}, {"TIx", 6}, {"NL", 4}};
    // The first two letters decide, in capitals: "VEgut" is accepted for its prefix, while "ve1"
    // and the single "T" give -1.
    for (const auto& n : names) EXPECT_EQ(MaterialTypeFromName(n.name), n.type) << n.name;
}

// The area coefficients are the derivatives of the signed area; the value follows the rate,
// then the control's VolumeConstraint.
TEST(ElementServices, AreaAndVolumeConstraints)
{
    auto m = Model(1, {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}});
    m->m_Controls.m_StepSize = 2;
    m->m_Controls.m_MaximumStep = 100;
    m->AddElementControl(3, "ECCell1");
    ElementControl& control = *m->m_ElementControls["ECCell1"];
    Probe e(4);
    e.m_ID = 12;
    e.m_pOwner = m.get();
    e.m_NodeIDs = {1, 2, 3, 4};
    e.m_ControlName = "ECCell1";
    e.m_GrowthRate = 1.0;

    e.CreateAreaConstraint(0.75);
    // Indexing the map adds a null entry when the name is missing, so a condition that was not
    // created reaches the assertion below as a null pointer.
    auto* f = dynamic_cast<BCFunction*>(m->m_BoundaryConditions["Volume12"].get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(e.m_VolumeConstraintName, "Volume12");
    EXPECT_TRUE(f->m_ElementConstraint);
    EXPECT_EQ(f->m_ElementID, 12);
    EXPECT_EQ(f->m_NodeIDs, (std::vector<int>{1, 2, 3, 4}));
    // For node i the x coefficient is (y of the next node - y of the previous) / 2, for node 1 (0
    // - 1) / 2 = -0.5. The y coefficient is (x of the previous - x of the next) / 2.
    EXPECT_EQ(f->m_CoeffX, (std::vector<double>{-0.5, 0.5, 0.5, -0.5}));
    EXPECT_EQ(f->m_CoeffY, (std::vector<double>{-0.5, -0.5, 0.5, 0.5}));
    EXPECT_EQ(f->m_Value, 0.75);

    // Without a rate the value is (10 - 9) / V, so V = 4 gives 0.25, and V = 0 gives 0 instead of
    // a division by zero. A rate of 0.01 takes precedence and gives 0.2, equal to 0.01 * step size
    // 2 * 10, with or without the flag. A rate of 0.00001 of either sign is too small to count.
    const struct {
        bool flag;
        double V, rate, value;
    } cases[] = {{true, 4, 0, 0.25}, {true, 0, 0, 0}, {true, 4, 0.01, 0.2}, {true, 4, 0.00001, 0.25},
                 {true, 4, -0.00001, 0.25}, {false, 0, 0.01, 0.2}};
    for (const auto& c : cases) {
        control.m_VolumeConstraint = c.flag;
        control.m_VolumeConstraintValue = c.V;
        e.DeleteConstraints();
        // Removed whatever the flag and the rate (a rate of exactly 1 used to leave it behind).
        EXPECT_EQ(m->m_BoundaryConditions.count("Volume12"), 0u) << c.flag;
        // The expectation above does not stop the test, so this makes sure that the next condition
        // is created under a free name.
        m->DeleteBoundaryCondition("Volume12");
        e.CreateVolumeConstraint(9, 10, c.rate);
        f = dynamic_cast<BCFunction*>(m->m_BoundaryConditions["Volume12"].get());
        ASSERT_NE(f, nullptr);
        EXPECT_DOUBLE_EQ(f->m_Value, c.value) << c.V << " " << c.rate;
        EXPECT_EQ(f->m_CoeffX.size(), 4u);
    }
    // A second registration under a taken name leaves the first condition alone.
    f->m_Value = 42;
    e.CreateAreaConstraint(1);
    EXPECT_EQ(f->m_Value, 42);
    EXPECT_EQ(f->m_CoeffX.size(), 4u);

    // With GrowthRate 0 and no flag the volume condition still goes (the rate is compared with 1).
    control.m_VolumeConstraint = false;
    e.m_GrowthRate = 0;
    // This removes the condition that f points to, so f must be looked up again before its next
    // use.
    e.DeleteConstraints();
    EXPECT_EQ(m->m_BoundaryConditions.count("Volume12"), 0u);

    // A Quad in the XYZ mode: a message and an empty condition.
    enginetest::LogCapture log;
    m->m_Dimension = 5;
    Probe quad(2);
    quad.m_ID = 3;
    quad.m_pOwner = m.get();
    quad.m_NodeIDs = {1, 2, 3, 4};
    quad.CreateVolumeConstraint(1, 2, 0);
    EXPECT_EQ(log.Captured(), "error Element::CreateVolumeConstraint not defined for current dimension");
    f = dynamic_cast<BCFunction*>(m->m_BoundaryConditions["Volume3"].get());
    ASSERT_NE(f, nullptr);
    // The condition is registered under its name even though the mode is unsupported, but without
    // nodes and with value 0 it constrains nothing.
    EXPECT_TRUE(f->m_NodeIDs.empty());
    EXPECT_EQ(f->m_Value, 0);
}

// A Tri in space: forward differences of its area with a unit step, minus the given area.
TEST(ElementServices, TriangleVolumeConstraintInSpace)
{
    auto m = Model(5, {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}});
    m->AddElementControl(1, "ECTri1");
    m->m_ElementControls["ECTri1"]->m_VolumeConstraintValue = 2;
    Probe tri(1);
    tri.m_ID = 8;
    tri.m_pOwner = m.get();
    tri.m_NodeIDs = {1, 2, 3};
    tri.m_ControlName = "ECTri1";
    // The first argument is the true area of this triangle. It is also what the differences are
    // taken from, so another number here would shift every coefficient.
    tri.CreateVolumeConstraint(0.5, 1.5, 0.3);
    auto* f = dynamic_cast<BCFunction*>(m->m_BoundaryConditions["Volume8"].get());
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->m_Value, 0.5) << "(1.5 - 0.5) / 2; the rate is not used";
    // Node 1 moved by +1 in x gives the triangle (1,0,0), (1,0,0), (0,1,0): area 0.
    EXPECT_DOUBLE_EQ(f->m_CoeffX[0], -0.5);
    // Node 1 moved by +1 in z: (0,0,1), (1,0,0), (0,1,0): area sqrt(3)/2.
    EXPECT_DOUBLE_EQ(f->m_CoeffZ[0], std::sqrt(3.0) / 2 - 0.5);
    // Node 3 moved by +1 in y lies at (0, 2, 0), which doubles the height and gives area 1.
    EXPECT_DOUBLE_EQ(f->m_CoeffY[2], 1.0 - 0.5);
}

TEST(ElementServices, LengthConstraint)
{
    auto m = Model(1, {{12, 0, 0, 0}, {15, 3, 4, 0}});
    Probe e(0);
    e.m_pOwner = m.get();
    e.m_NodeIDs = {12, 15};
    const std::string name = e.CreateLengthConstraint(12, 15, 0.5);
    EXPECT_EQ(name, "Length12-15");
    // Lists the name with the element, so that the DeleteConstraints call below finds the
    // condition; afterwards the list has to be empty as well.
    e.m_ConstraintNames.push_back(name);
    auto* f = dynamic_cast<BCFunction*>(m->m_BoundaryConditions[name].get());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->m_ElementConstraint);
    // A length condition belongs to a pair of nodes and carries no element id, unlike the volume
    // condition above.
    EXPECT_EQ(f->m_ElementID, -1);
    EXPECT_EQ(f->m_NodeIDs, (std::vector<int>{12, 15}));
    // The derivative of the length (3-4-5 triangle), not a difference over a unit step.
    const double expect[2][2] = {{-0.6, -0.8}, {0.6, 0.8}};
    // The coefficients are the unit vector from node 12 to node 15, (3, 4) / 5, negative at the
    // first node and positive at the second. The tolerance allows for rounding in the division.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(f->m_CoeffX[static_cast<std::size_t>(i)], expect[i][0], 1e-15);
        EXPECT_NEAR(f->m_CoeffY[static_cast<std::size_t>(i)], expect[i][1], 1e-15);
    }
    EXPECT_EQ(f->m_Value, 0.5);
    EXPECT_EQ(m->FindNode(12)->m_Current[0], 0) << "the nodes are back in place";
    EXPECT_EQ(m->FindNode(15)->m_Current[1], 4);
    e.DeleteConstraints();
    EXPECT_EQ(m->m_BoundaryConditions.count(name), 0u);
    EXPECT_TRUE(e.m_ConstraintNames.empty());

    enginetest::LogCapture log;
    m->m_Dimension = 0;
    // The name keeps the ids in the order given, so the pair (15, 12) does not share a condition
    // with (12, 15). The name is returned even though this mode is not supported.
    EXPECT_EQ(e.CreateLengthConstraint(15, 12, 1), "Length15-12");
    EXPECT_EQ(log.Captured(), "error Element::CreateLengthConstraint not defined for current dimension");
    f = dynamic_cast<BCFunction*>(m->m_BoundaryConditions["Length15-12"].get());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->m_NodeIDs.empty());
}
