#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/Viscous.h"
#include "engine/boundary/BCNode.h"
#include "engine/model/CMekonData.h"
#include "engine/model/WoundNames.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/CellHoneycomb.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

constexpr int kNotFound = 999888777;

// A model read from file text, as the user's tissues come.
void LoadText(CMekonData& model, const enginetest::TempDir& dir, const std::string& text)
{
    const auto file = dir / "model.txt";
    enginetest::WriteAll(file, text);
    model.m_FileName = file.string();
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
}

// Three unit quads in a row (ids 1, 2, 3; nodes from `firstNode`), material "EL1", control
// "ECQuad1":
//   n+4 -- n+5 -- n+6 -- n+7
//    | q1  |  q2  |  q3  |
//   n+0 -- n+1 -- n+2 -- n+3
void BuildQuadRow(CMekonData& model, int firstNode)
{
    model.m_Dimension = 1;
    model.m_DofsPerNode = 2;
    model.m_Version = 2;
    model.AddMaterial(2, "EL1", 100.0, 0.3);
    model.AddElementControl(2, "ECQuad1");
    for (int i = 0; i < 4; ++i) {
        model.AddNodeXYZ(firstNode + i, i, 0.0, 0.0);
        model.AddNodeXYZ(firstNode + 4 + i, i, 1.0, 0.0);
    }
    for (int q = 0; q < 3; ++q) {
        model.AddElement(2, q + 1);
        auto& quad = static_cast<Quad&>(*model.m_Elements.at(q + 1));
        quad.m_MaterialName = "EL1";
        quad.m_ControlName = "ECQuad1";
        quad.m_Thickness = 1.0;
        quad.m_NodeIDs = {firstNode + q, firstNode + q + 1, firstNode + q + 5, firstNode + q + 4};
    }
}

std::vector<std::pair<int, std::string>> OutputItems(const CMekonData& model)
{
    std::vector<std::pair<int, std::string>> items;
    for (std::size_t i = 0; i < model.m_Controls.m_OutputTypes.size(); ++i)
        items.emplace_back(model.m_Controls.m_OutputTypes[i], model.m_Controls.m_OutputArguments[i]);
    return items;
}

// The hexagon ring with the names a wound is made from.
void BuildWoundableRing(CMekonData& model)
{
    BuildHexRing(model);
    model.AddMaterial(3, "VI1", 2.5, 0.1);
    model.AddMaterial(0, "TR1", 0.0, 0.0);
    model.AddElementControl(3, "ECCell1");
    auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("ECCell1"));
    control.m_CellTypeNames = {"Normal", "Medium"};
    control.m_EdgeProperties = {1.0, 2.0, 0.0};
    control.m_VolumeConstraint = true;
    control.m_VolumeConstraintValue = 1.0;
    for (auto& [id, element] : model.m_Elements) {
        element->m_MaterialName = "VI1";
        element->m_ControlName = "ECCell1";
    }
}

}  // namespace

TEST(ModelRebuild, CopyOfTheSelectionKeepsOnlyItsCellsNodesAndEdges)
{
    CMekonData source;
    BuildHexRing(source);
    source.AddElementControl(3, "Unused");
    source.FindElement(1)->m_Selected = true;
    source.FindElement(2)->m_Selected = true;
    CellOf(source, 2).m_CellType = "Wound";

    CMekonData copy;
    ASSERT_EQ(copy.CopyModel(source, true), 1);
    EXPECT_EQ(copy.m_Elements.size(), 2u);
    EXPECT_EQ(CellOf(copy, 2).m_CellType, "Wound");
    EXPECT_EQ(copy.FindElement(1)->m_pOwner, &copy);
    EXPECT_EQ(copy.m_Nodes.size(), 10u);   // two hexagons sharing a side
    EXPECT_EQ(copy.m_Edges.size(), 11u);
    // The edges still name both their cells, copied or not.
    int towardsUncopied = 0;
    for (const auto& [id, edge] : copy.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        EXPECT_EQ(e.m_pOwner, &copy);
        if (e.m_Cell2 > 2 && e.m_Cell2 < kOutside) ++towardsUncopied;
    }
    EXPECT_GT(towardsUncopied, 0);
    EXPECT_EQ(copy.m_ElementControls.size(), source.m_ElementControls.size());
    EXPECT_TRUE(copy.m_Materials.empty());
    EXPECT_EQ(copy.m_Dimension, source.m_Dimension);
    // Nodes come whole, and the copy's next node index knows them.
    EXPECT_EQ(copy.FindNode(1)->GetXY().x, source.FindNode(1)->GetXY().x);
    EXPECT_EQ(copy.GetNextNodeIndex(), source.GetNextNodeIndex());
}

TEST(ModelRebuild, CopiedTrussKeepsOnlyItsBaseFields)
{
    CMekonData source;
    PrepareModel(source);
    AddNode(source, 1, 0, 0);
    AddNode(source, 2, 1, 0);
    source.AddElement(0, 5);
    auto& truss = static_cast<Truss&>(*source.m_Elements.at(5));
    truss.m_MaterialName = "TR1";
    truss.m_NodeIDs = {1, 2};
    truss.m_Age = 3.0;
    truss.SetColor(1, 2, 3);
    truss.m_CrossSection = 7.0;

    CMekonData copy;
    copy.CopyModel(source, false);
    const auto& copied = static_cast<const Truss&>(*copy.m_Elements.at(5));
    EXPECT_EQ(copied.m_MaterialName, "TR1");
    EXPECT_EQ(copied.m_NodeIDs, (std::vector<int>{1, 2}));
    EXPECT_EQ(copied.m_Age, 3.0);
    EXPECT_EQ(copied.m_Color[2], 3);
    EXPECT_EQ(copied.m_CrossSection, Truss().m_CrossSection);
}

// Two node-based cells side by side: the shared side becomes one edge of both, made by the
// cell of smaller id along its own node order; the centroid nodes and conditions go.
TEST(ModelRebuild, CellsBecomeCell2DSharingOneEdgePerSide)
{
    enginetest::TempDir dir;
    CMekonData model;
    LoadText(model, dir, celltest::CellHoneycombText(1, 2, 0.0));
    const std::vector<int> nodes1 = model.FindElement(1)->m_NodeIDs;
    ASSERT_EQ(model.m_BoundaryConditions.count("cnode1"), 1u);
    const std::size_t nodesBefore = model.m_Nodes.size();

    model.ConvertCellsToCell2D();

    ASSERT_EQ(model.m_Elements.size(), 2u);
    EXPECT_EQ(model.m_Edges.size(), 11u);
    EXPECT_EQ(model.m_Nodes.size(), nodesBefore - 2);   // the two centroid nodes
    EXPECT_EQ(model.m_BoundaryConditions.count("cnode1"), 0u);
    EXPECT_EQ(model.m_BoundaryConditions.count("cnode2"), 0u);
    int shared = 0;
    for (const auto& [id, edge] : model.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        EXPECT_EQ(e.m_Orientation, 0);
        if (e.m_Cell2 == kOutside) continue;
        ++shared;
        EXPECT_EQ(e.m_Cell1, 1);
        EXPECT_EQ(e.m_Cell2, 2);
        // Along cell 1's node order.
        bool along = false;
        for (std::size_t i = 0; i < nodes1.size(); ++i)
            along = along || (static_cast<int>(e.m_Node1) == nodes1[i] &&
                              static_cast<int>(e.m_Node2) == nodes1[(i + 1) % nodes1.size()]);
        EXPECT_TRUE(along);
        for (int c : {1, 2}) {
            const auto& list = CellOf(model, c).m_Edges;
            EXPECT_NE(std::find(list.begin(), list.end(), id), list.end()) << "cell " << c;
        }
    }
    EXPECT_EQ(shared, 1);
    const Cell2D& cell = CellOf(model, 1);
    EXPECT_EQ(cell.m_ElementType, 4);
    EXPECT_EQ(cell.m_Edges.size(), 6u);
    EXPECT_EQ(cell.m_MaterialName, "VICell");
    EXPECT_EQ(cell.m_CellType, "Normal");
    EXPECT_EQ(cell.m_Area, 0.0);
}

// Node ids far beyond what a key of id x 60000 in 32 bits can tell apart.
TEST(ModelRebuild, QuadRowBecomesCell2DTissueWithTenEdges)
{
    for (int firstNode : {1, 50000, 2000000000}) {
        SCOPED_TRACE(firstNode);
        CMekonData model;
        BuildQuadRow(model, firstNode);
        model.ConvertQuadsToCell2D();

        ASSERT_EQ(model.m_Elements.size(), 3u);
        EXPECT_EQ(model.m_Edges.size(), 10u);
        int inner = 0;
        for (const auto& [id, edge] : model.m_Edges) {
            const auto& e = static_cast<const CSEdge2DA&>(*edge);
            if (e.m_Cell2 == kOutside) continue;
            ++inner;
            EXPECT_EQ(e.m_Cell2, e.m_Cell1 + 1);
        }
        EXPECT_EQ(inner, 2);
        for (int q = 1; q <= 3; ++q) {
            const Cell2D& cell = CellOf(model, q);
            EXPECT_EQ(cell.m_Edges.size(), 4u);
            EXPECT_EQ(cell.m_CellType, "Normal");
            EXPECT_EQ(cell.m_MaterialName, "VI1");
            EXPECT_EQ(cell.m_ControlName, "ECCell1");
        }
        EXPECT_EQ(model.m_ElementControls.count("ECQuad1"), 0u);
        EXPECT_EQ(model.m_Materials.count("EL1"), 0u);
        const auto& vi1 = dynamic_cast<const Viscous&>(*model.m_Materials.at("VI1"));
        EXPECT_EQ(vi1.m_Viscosity, 1.0);
        EXPECT_EQ(vi1.m_PoissonRatio, 0.0);
        const auto& control = dynamic_cast<const ECCell&>(*model.m_ElementControls.at("ECCell1"));
        // The border types the run gives cells on the block's edge pull as "Normal" does.
        EXPECT_EQ(control.m_CellTypeNames, (std::vector<std::string>{"Normal", "Medium", "Border2", "Border"}));
        EXPECT_EQ(control.m_EdgeProperties, std::vector<double>(10, 1.0));
        EXPECT_TRUE(control.m_VolumeConstraint);
    }
}

TEST(ModelRebuild, WoundAtAnEdgeMakesBothCellsWoundAndAsksForTheirNeighbourhood)
{
    CMekonData model;
    BuildWoundableRing(model);
    int edgeId = 0;
    for (const auto& [id, edge] : model.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (e.HasCell(1) && e.HasCell(2)) edgeId = id;
    }
    ASSERT_NE(edgeId, 0);
    const int trussId = model.CreateTrussForEdge(edgeId, "TR1");

    ASSERT_EQ(model.ApplyWoundToEdge(edgeId), 1);
    for (int c : {1, 2}) {
        const Cell2D& cell = CellOf(model, c);
        EXPECT_EQ(cell.m_CellType, "Wound");
        EXPECT_EQ(cell.m_MaterialName, "VI2");
        EXPECT_EQ(cell.m_ControlName, "ECCell2");
        EXPECT_EQ(std::vector<int>(cell.m_Color, cell.m_Color + 3), (std::vector<int>{64, 129, 19}));
    }
    EXPECT_EQ(CellOf(model, 3).m_CellType, "Normal");
    EXPECT_EQ(model.FindElement(trussId)->m_MaterialName, "TR2");
    const auto& vi2 = dynamic_cast<const Viscous&>(*model.m_Materials.at("VI2"));
    EXPECT_EQ(vi2.m_Viscosity, 2.5);
    EXPECT_EQ(vi2.m_PoissonRatio, 0.1);
    ASSERT_EQ(model.m_Materials.count("TR2"), 1u);
    const auto& ec2 = dynamic_cast<const ECCell&>(*model.m_ElementControls.at("ECCell2"));
    EXPECT_FALSE(ec2.m_VolumeConstraint);   // whatever ECCell1 has
    EXPECT_EQ(ec2.m_EdgeProperties, (std::vector<double>{1.0, 2.0, 0.0}));

    const auto items = OutputItems(model);
    ASSERT_EQ(items.size(), 14u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(items[i].first, 52) << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[6 + 2 * i].first, 7);
        EXPECT_EQ(items[7 + 2 * i].first, 18);
        EXPECT_EQ(items[6 + 2 * i].second, items[7 + 2 * i].second);
    }
    // The cells sharing the edge are among the four asked for.
    std::vector<std::string> cells;
    for (int i = 0; i < 4; ++i) cells.push_back(items[6 + 2 * i].second);
    EXPECT_NE(std::find(cells.begin(), cells.end(), "1"), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), "2"), cells.end());

    // Again: the names are made once, the items asked for again.
    const std::size_t materials = model.m_Materials.size(), controls = model.m_ElementControls.size();
    ASSERT_EQ(model.ApplyWoundToEdge(edgeId), 1);
    EXPECT_EQ(model.m_Materials.size(), materials);
    EXPECT_EQ(model.m_ElementControls.size(), controls);
    EXPECT_EQ(OutputItems(model).size(), 28u);
}

TEST(ModelRebuild, WoundAtABoundaryEdgeChangesItsOneCell)
{
    CMekonData model;
    BuildWoundableRing(model);
    int edgeId = 0;
    for (const auto& [id, edge] : model.m_Edges)
        if (static_cast<const CSEdge2DA&>(*edge).m_Cell1 == 3 && static_cast<const CSEdge2DA&>(*edge).m_Cell2 == kOutside)
            edgeId = id;
    ASSERT_NE(edgeId, 0);
    ASSERT_EQ(model.ApplyWoundToEdge(edgeId), 1);
    int wounds = 0;
    for (const auto& [id, element] : model.m_Elements) wounds += CellOf(model, id).m_CellType == "Wound";
    EXPECT_EQ(wounds, 1);
    EXPECT_EQ(CellOf(model, 3).m_CellType, "Wound");
    EXPECT_EQ(OutputItems(model).size(), 14u);
}

// A model without "VI1", "ECCell1" or "TR1" (on an edge that carries a truss) is wounded all
// the same: its wound cells (or the edge's truss) name "VI2", "ECCell2" or "TR2", which it does
// not hold, and LackingWoundNames names each with the name it would have been made from, for
// the commands to say (the wound was refused and nothing changed).
TEST(ModelRebuild, WoundWithoutTheNamesItCopiesIsMadeAndNamesWhatItLacks)
{
    struct Case {
        const char* remove;
        bool edgeWithTruss;
        const char* lacking;
    };
    const Case cases[] = {
        {"VI1", false, "the wound names the material \"VI2\", which the model does not hold (it has no \"VI1\" to make "
                       "it from); define it before a run"},
        {"ECCell1", false, "the wound names the element control \"ECCell2\", which the model does not hold (it has no "
                           "\"ECCell1\" to make it from); define it before a run"},
        {"TR1", true, "the wound names the truss material \"TR2\", which the model does not hold (it has no \"TR1\" "
                      "to make it from); define it before a run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        CMekonData model;
        BuildWoundableRing(model);
        model.DeleteMaterial(c.remove);
        model.DeleteElementControl(c.remove);
        int edgeId = model.m_Edges.begin()->first;
        if (c.edgeWithTruss) model.CreateTrussForEdge(edgeId, "TR1");
        EXPECT_EQ(LackingWoundNames(model), "");
        const int result = c.edgeWithTruss ? model.ApplyWoundToEdge(edgeId) : model.ApplyWoundToCell2D(1);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(LackingWoundNames(model), c.lacking);
        EXPECT_FALSE(model.m_Controls.m_OutputTypes.empty());
        int wounds = 0;
        for (const auto& [id, element] : model.m_Elements)
            if (element->m_ElementType == 4) wounds += CellOf(model, id).m_CellType == "Wound";
        EXPECT_GT(wounds, 0);
    }
    // Without a truss on the edge, no truss material is needed.
    CMekonData model;
    BuildWoundableRing(model);
    model.DeleteMaterial("TR1");
    EXPECT_EQ(model.ApplyWoundToEdge(model.m_Edges.begin()->first), 1);
    EXPECT_EQ(model.m_Materials.count("TR2"), 0u);
    EXPECT_EQ(LackingWoundNames(model), "");
}

TEST(ModelRebuild, WoundedCellAsksForItsOwnAndOppositeCorners)
{
    CMekonData model;
    BuildWoundableRing(model);
    model.AddElement(0, 100);   // a truss is no cell
    EXPECT_EQ(model.ApplyWoundToCell2D(100), -1);
    EXPECT_EQ(model.ApplyWoundToCell2D(555), -1);
    EXPECT_EQ(model.m_Materials.count("VI2"), 0u);

    // An outer cell of the ring: its first corner has two edges only.
    ASSERT_EQ(model.ApplyWoundToCell2D(2), 1);
    EXPECT_EQ(CellOf(model, 2).m_CellType, "Wound");
    const auto items = OutputItems(model);
    ASSERT_EQ(items.size(), 8u + 10u + 1u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(items[i].first, 52);
    EXPECT_EQ(items[0].second, std::to_string(CellOf(model, 2).m_NodeIDs.front()));
    EXPECT_EQ(items[3].second, std::to_string(kNotFound));    // no third edge at the corner
    EXPECT_EQ(items[8], (std::pair<int, std::string>{7, "2"}));
    EXPECT_EQ(items[9], (std::pair<int, std::string>{18, "2"}));
    EXPECT_EQ(items[10].second, std::to_string(kNotFound));   // c1
    EXPECT_EQ(items[12].second, std::to_string(kNotFound));   // c2
    EXPECT_EQ(items.back(), (std::pair<int, std::string>{13, ""}));
}

TEST(ModelRebuild, TrussNetworksTakeTheFirstFreeMaterialName)
{
    CMekonData model;
    BuildWoundableRing(model);
    model.DeleteMaterial("TR1");
    model.AddMaterial(0, "TR1", 0, 0);
    model.AddMaterial(0, "TR3", 0, 0);
    auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("ECCell1"));
    control.m_MinLength = 0.4;

    // Selected only, nothing selected: no truss, no material, but exchange is switched off.
    const std::size_t elements = model.m_Elements.size();
    model.AddTrussesToEdges(true, 1, 2, 3, 4, 5, 0.25);
    EXPECT_EQ(model.m_Elements.size(), elements);
    EXPECT_EQ(model.m_Materials.count("TR2"), 0u);
    EXPECT_EQ(control.m_MinLength, 0.0);

    model.AddTrussesToEdges(false, 1, 2, 3, 4, 5, 0.25);
    EXPECT_EQ(model.m_Elements.size(), elements + model.m_Edges.size());
    const auto& tr2 = dynamic_cast<const TrussMaterial&>(*model.m_Materials.at("TR2"));
    EXPECT_EQ(tr2.m_Tonus, 1.0);
    EXPECT_EQ(tr2.m_ElasticModulus, 2.0);
    EXPECT_EQ(tr2.m_Viscosity, 3.0);
    EXPECT_EQ(tr2.m_MaxwellModulus, 4.0);
    EXPECT_EQ(tr2.m_MaxwellViscosity, 5.0);
    EXPECT_EQ(tr2.m_PoissonRatio, 0.25);

    std::vector<std::string> names;
    model.GetMaterialNames({1, static_cast<int>(elements) + 1, static_cast<int>(elements) + 2}, names);
    EXPECT_EQ(names, (std::vector<std::string>{"TR2", "VI1"}));
}

TEST(ModelRebuild, WoundEdgeTrussesGoWhereExactlyOneSideIsAWound)
{
    CMekonData model;
    BuildWoundableRing(model);
    model.AddTrussesToWoundEdges(0, 0, 0, 100, 1000, 0);   // no wound: material only
    const std::size_t elements = model.m_Elements.size();
    EXPECT_EQ(elements, 7u);
    const auto& tr2 = dynamic_cast<const TrussMaterial&>(*model.m_Materials.at("TR2"));
    EXPECT_EQ(tr2.m_MaxwellModulus, 100.0);
    EXPECT_EQ(tr2.m_MaxwellViscosity, 1000.0);

    CellOf(model, 1).m_CellType = "Wound";
    CellOf(model, 2).m_CellType = "Wound";
    model.AddTrussesToWoundEdges(0, 0, 0, 100, 1000, 0);
    // Cells 1 and 2: 12 sides, one shared (no truss); cell 2 has three sides outside.
    EXPECT_EQ(model.m_Elements.size(), elements + 10);
    EXPECT_EQ(model.m_Materials.count("TR3"), 1u);
}

TEST(ModelRebuild, RigidStringTiesEveryApicalNodeToAHeldCentre)
{
    CMekonData model;
    BuildWoundableRing(model);
    model.AddElement(0, 10);
    int apicalEdges = 0;
    for (auto& [id, edge] : model.m_Edges) {
        auto& e = static_cast<CSEdge2DA&>(*edge);
        if (e.m_Cell2 == kOutside) {
            e.m_Desc = 10000003;
            ++apicalEdges;
        }
    }
    EXPECT_EQ(apicalEdges, 18);   // the ring's outline: a closed loop of 18 edges and 18 nodes
    const int nextNode = model.GetNextNodeID();
    model.AddRigidStringCircle();

    const Node* centre = model.FindNode(nextNode);
    ASSERT_NE(centre, nullptr);
    EXPECT_NEAR(centre->GetXY().x, 0.0, 1e-12);
    EXPECT_NEAR(centre->GetXY().y, 0.0, 1e-12);
    int strings = 0;
    for (const auto& [id, element] : model.m_Elements)
        if (element->m_Description == "RigidString") {
            ++strings;
            EXPECT_EQ(element->m_NodeIDs.back(), nextNode);
            EXPECT_EQ(element->m_MaterialName, "TRRigidCircle");
        }
    EXPECT_EQ(strings, 18);
    EXPECT_EQ(model.FindElement(11)->m_Description, "RigidString");
    const auto& material = dynamic_cast<const TrussMaterial&>(*model.m_Materials.at("TRRigidCircle"));
    EXPECT_EQ(material.m_MaxLengthStiffness, 50000.0);
    EXPECT_EQ(material.m_MinLengthFraction, 0.995);
    const auto& fixed = dynamic_cast<const BCNode&>(*model.m_BoundaryConditions.at("FixedCenter1"));
    EXPECT_EQ(fixed.m_NodeID, nextNode);
    EXPECT_EQ(fixed.m_Axes[0].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(fixed.m_Axes[1].m_Kind, BCNode::kDisplacement);
}

// A Cell finds its edge tonus in its control's table by material names, a Cell2D by cell types:
// the conversion moves the table over to the types of the cells of each material (every pair
// keeping its value), and the border types the run gives "Normal" cells pull as "Normal".
TEST(ModelRebuild, ConvertedCellsCarryTheirTonusTableOverToCellTypes)
{
    enginetest::TempDir dir;
    CMekonData model;
    LoadText(model, dir, celltest::CellHoneycombText(1, 2, 0.0));
    model.m_Elements.at(2)->m_MaterialName = "VIDark";
    static_cast<Cell&>(*model.m_Elements.at(2)).m_CellType = "Dark";
    auto& control = dynamic_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"VICell", "VIDark", "Medium"};
    // (VICell, VICell) (VICell, VIDark) (VICell, Medium) (VIDark, VIDark) (VIDark, Medium) (Medium, Medium)
    control.m_EdgeProperties = {0.5, 0.7, 1.0, 0.2, 1.5, 0.0};
    control.m_EdgePropertyRates.clear();

    model.ConvertCellsToCell2D();

    EXPECT_EQ(control.m_CellTypeNames, (std::vector<std::string>{"Normal", "Dark", "Medium", "Border2", "Border"}));
    struct Pair {
        const char *a, *b;
        double value;
    };
    for (const Pair& p : {Pair{"Normal", "Normal", 0.5}, Pair{"Normal", "Dark", 0.7}, Pair{"Dark", "Normal", 0.7},
                          Pair{"Normal", "Medium", 1.0}, Pair{"Dark", "Dark", 0.2}, Pair{"Dark", "Medium", 1.5},
                          Pair{"Medium", "Medium", 0.0}, Pair{"Border2", "Dark", 0.7}, Pair{"Border", "Medium", 1.0},
                          Pair{"Border2", "Border", 0.5}})
        EXPECT_EQ(control.GetEdgeProperty(p.a, p.b), p.value) << p.a << " " << p.b;
}
