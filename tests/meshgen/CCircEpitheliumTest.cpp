#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCRigidBoundary.h"
#include "engine/boundary/Contact.h"
#include "engine/io/ControlParameters.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "meshgen/CCircEpithelium.h"
#include "tests/meshgen/GeneratedModelChecks.h"

namespace {

struct Built {
    CMekonData model{"Generate"};
    explicit Built(const CircEpitheliumSettings& s)
    {
        EXPECT_EQ(s.Validate(), "");
        CCircEpithelium(s, model).Generate();
    }
};

const Element& At(const CMekonData& m, int id)
{
    const Element* e = m.FindElement(id);
    EXPECT_NE(e, nullptr) << id;
    static const Cell2D none;
    return e ? *e : none;
}

// The truss from node p to node q among the elements first..last, null when none.
const Element* TrussBetween(const CMekonData& m, int first, int last, int p, int q)
{
    for (int id = first; id <= last; ++id) {
        const Element* e = m.FindElement(id);
        if (e && e->m_ElementType == 0 && e->m_NodeIDs == std::vector<int>{p, q}) return e;
    }
    return nullptr;
}

TEST(CCircEpithelium, DefaultsNumberNodesAndElementsInBlocks)
{
    Built b{CircEpitheliumSettings()};
    const CMekonData& m = b.model;
    // Rings 1-96, 98-193, 195-290, 292-387; the centre 0 and the fixed reference node 388.
    std::set<int> expected{0, 388};
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j < 96; ++j) expected.insert(97 * i + j + 1);
    std::set<int> ids;
    for (const auto& [id, node] : m.m_Nodes) ids.insert(id);
    EXPECT_EQ(ids, expected);
    for (int unused : {97, 194, 291}) EXPECT_EQ(m.FindNode(unused), nullptr) << unused;

    struct Block {
        int first, last, type;
        const char* what;
    };
    const Block blocks[] = {{1, 288, 2, "quadrilaterals"}, {289, 384, 4, "cells"},   {385, 480, 0, "apical trusses"},
                            {481, 576, 0, "basal trusses"}, {577, 864, 0, "radial"}, {865, 865, 4, "yolk"},
                            {866, 961, 0, "rigid strings"}};
    for (const Block& block : blocks)
        for (int id = block.first; id <= block.last; ++id) EXPECT_EQ(At(m, id).m_ElementType, block.type) << block.what << " " << id;
    EXPECT_EQ(m.m_Elements.size(), 961u);
    for (int id = 289; id <= 384; ++id) EXPECT_EQ(At(m, id).m_Description, "CytoVolume") << id;
    EXPECT_EQ(At(m, 865).m_Description, "Yolk");
    for (int id = 385; id <= 480; ++id) EXPECT_EQ(At(m, id).m_MaterialName.rfind("TR", 0), 0u) << id;
    for (int id = 481; id <= 576; ++id) EXPECT_NE(At(m, id).m_MaterialName.find("Basal"), std::string::npos) << id;
    for (int id = 577; id <= 864; ++id) EXPECT_NE(At(m, id).m_MaterialName.find("Radial"), std::string::npos) << id;
    for (int id = 866; id <= 961; ++id) {
        EXPECT_EQ(At(m, id).m_Description, "RigidString") << id;
        EXPECT_EQ(At(m, id).m_NodeIDs.back(), 0) << id;
    }
    EXPECT_EQ(m.m_Edges.size(), 480u);

    std::map<std::string, int> groups;
    for (const auto& [id, contact] : m.m_Contacts) ++groups[contact->m_GroupName];
    EXPECT_EQ(groups["GroupA"], 96);
    EXPECT_EQ(groups["GroupB"], 28);
    // The outer contact lines around the mesoderm start at nodes 59 to 86.
    std::set<int> starts;
    for (const auto& [id, contact] : m.m_Contacts)
        if (contact->m_GroupName == "GroupB") starts.insert(contact->m_NodeIDs[0]);
    EXPECT_EQ(*starts.begin(), 59);
    EXPECT_EQ(*starts.rbegin(), 86);
}

TEST(CCircEpithelium, DefaultsRecordYolkAreaAndThicknessAtFiveAngles)
{
    Built b{CircEpitheliumSettings()};
    const ControlParameters& c = b.model.m_Controls;
    const std::vector<int> codes{56, 57, 57, 57, 57, 57, 57};
    const std::vector<std::string> names{"865", "25-316", "37-328", "49-340", "61-352", "73-364", "73-388"};
    EXPECT_EQ(c.m_OutputTypes, codes);
    EXPECT_EQ(c.m_OutputArguments, names);
    // The reference node starts where the bottom outer node starts, and is held there.
    const Node* w = b.model.FindNode(388);
    const Node* bottom = b.model.FindNode(73);
    ASSERT_TRUE(w && bottom);
    EXPECT_EQ(w->m_Current[0], bottom->m_Current[0]);
    EXPECT_EQ(w->m_Current[1], bottom->m_Current[1]);
    const auto* fixed = dynamic_cast<const BCNode*>(b.model.m_BoundaryConditions.at("FixedOnCircle").get());
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->m_NodeID, 388);
    EXPECT_EQ(c.m_NumberSteps, 500);
    EXPECT_EQ(c.m_OutputEvery, 10);
    EXPECT_DOUBLE_EQ(c.m_StepSize, 0.1);
    EXPECT_TRUE(c.m_BlowUp);
}

TEST(CCircEpithelium, MesodermArcAndMirroredApicalMaterials)
{
    Built b{CircEpitheliumSettings()};
    const CMekonData& m = b.model;
    for (int g = 1; g <= 96; ++g) {
        const Element* t = TrussBetween(m, 385, 480, g, g == 96 ? 1 : g + 1);
        ASSERT_NE(t, nullptr) << g;
        const bool meso = g >= 66 && g <= 79;
        EXPECT_EQ(t->m_MaterialName.rfind(meso ? "TRMesoApical" : "TREctoApical", 0), 0u) << g << " " << t->m_MaterialName;
        EXPECT_EQ(t->m_Color[0], meso ? 255 : 0) << g;
    }
    for (int k = 0; k < 96; ++k) {
        const Element* t = TrussBetween(m, 577, 864, 97 + 1 + k, 1 + k);
        ASSERT_NE(t, nullptr) << k;
        EXPECT_EQ(t->m_MaterialName, k >= 65 && k <= 79 ? "TRMesoRadial" : "TREctoRadial") << k;
    }
    // Either side of the top node 25 the same numbered material, created once.
    EXPECT_EQ(TrussBetween(m, 385, 480, 24, 25)->m_MaterialName, "TREctoApical1");
    EXPECT_EQ(TrussBetween(m, 385, 480, 25, 26)->m_MaterialName, "TREctoApical1");
    const auto* meso = dynamic_cast<const TrussMaterial*>(m.m_Materials.at("TRMesoApical48").get());
    ASSERT_NE(meso, nullptr);
    EXPECT_DOUBLE_EQ(meso->m_Tonus, 5.0);
    for (const char* name : {"VI1", "VI2", "VI3", "TRMesoBasal", "TRMesoRadial", "TREctoBasal", "TREctoRadial", "TRRigidCircle"})
        EXPECT_EQ(m.m_Materials.count(name), 1u) << name;
}

// Every cell's edges exist and walk a closed loop; every edge names the cell on its left.
void ExpectClosedCells(const CMekonData& m, const std::string& label)
{
    for (const auto& [id, element] : m.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        ASSERT_FALSE(cell->m_Edges.empty()) << label << " cell " << id;
        std::vector<std::pair<int, int>> ends;
        for (int e : cell->m_Edges) {
            const auto* edge = dynamic_cast<const CSEdge2DA*>(m.FindEdge(e));
            ASSERT_NE(edge, nullptr) << label << " cell " << id << " edge " << e;
            ends.emplace_back(static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2));
            if (cell->m_Description == "CytoVolume") {
                EXPECT_TRUE(edge->m_Cell1 == id || edge->m_Cell2 == id) << label << " " << e;
            }
        }
        for (std::size_t k = 0; k < ends.size(); ++k) {
            const auto& [a1, a2] = ends[k];
            const auto& [b1, b2] = ends[(k + 1) % ends.size()];
            EXPECT_TRUE(a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2) << label << " cell " << id << " edges " << k;
        }
    }
}

TEST(CCircEpithelium, CellsCloseForEveryShape)
{
    struct Case {
        int cells, layers, divisions, halfMeso;
        std::size_t edgesPerCell;
    };
    const Case cases[] = {{96, 3, 1, 7, 2 + 6}, {12, 1, 1, 2, 2 + 2}, {20, 2, 2, 3, 4 + 4}, {4, 1, 3, 0, 6 + 2}};
    for (const Case& c : cases) {
        CircEpitheliumSettings s;
        s.NumberCells = c.cells;
        s.NumberLayers = c.layers;
        s.m_numDivisions = c.divisions;
        s.NumberHalfMeso = c.halfMeso;
        Built b{s};
        const std::string label = std::to_string(c.cells) + "x" + std::to_string(c.layers) + "x" + std::to_string(c.divisions);
        ExpectClosedCells(b.model, label);
        const int a = c.cells * c.divisions;
        const int firstCell = a * c.layers + 1;
        EXPECT_EQ(dynamic_cast<const Cell2D&>(At(b.model, firstCell)).m_Edges.size(), c.edgesPerCell) << label;
        // After the cells come the apical, basal and radial trusses, then the yolk.
        const int yolk = firstCell + c.cells + 2 * a + c.layers * c.cells;
        EXPECT_EQ(At(b.model, yolk).m_Description, "Yolk") << label;
        EXPECT_EQ(dynamic_cast<const Cell2D&>(At(b.model, yolk)).m_Edges.size(), std::size_t(a)) << label;
        EXPECT_EQ(b.model.m_Edges.size(), std::size_t(c.cells * c.layers + 2 * a)) << label;
    }
}

TEST(CCircEpithelium, SwitchesDecideCircleAndYolkLoad)
{
    struct Case {
        int circle, yolkPressure;
    };
    for (const Case c : {Case{1, 1}, Case{0, 1}, Case{1, 0}, Case{0, 0}}) {
        CircEpitheliumSettings s;
        s.m_ContactCircle = c.circle;
        s.m_ApplyYolkVolume = c.yolkPressure;
        Built b{s};
        const CMekonData& m = b.model;
        const std::string label = "circle " + std::to_string(c.circle) + " pressure " + std::to_string(c.yolkPressure);
        EXPECT_EQ(m.m_BoundaryConditions.count("4"), std::size_t(c.circle)) << label;
        EXPECT_EQ(m.m_BoundaryConditions.count("5"), std::size_t(c.yolkPressure)) << label;
        EXPECT_EQ(m.m_Elements.size(), std::size_t(c.circle ? 961 : 865)) << label;
        EXPECT_EQ(m.m_Materials.count("TRRigidCircle"), 1u) << label;
        const auto* yolk = dynamic_cast<const ECCell*>(m.m_ElementControls.at("ECCell2").get());
        ASSERT_NE(yolk, nullptr);
        EXPECT_EQ(yolk->m_VolumeConstraint, c.yolkPressure == 0) << label;
        if (c.circle) {
            EXPECT_DOUBLE_EQ(dynamic_cast<const BCRigidBoundary&>(*m.m_BoundaryConditions.at("4")).m_Radius, 500.0);
        }
        if (c.yolkPressure) {
            const auto* p = dynamic_cast<const BCPressure*>(m.m_BoundaryConditions.at("5").get());
            ASSERT_EQ(p->m_NodeIDs.size(), 96u);
            EXPECT_EQ(p->m_NodeIDs.front(), 292);
            EXPECT_EQ(p->m_NodeIDs.back(), 387);
        }
    }
}

TEST(CCircEpithelium, ShiftCentresTheInnerRing)
{
    CircEpitheliumSettings s;
    s.m_ShiftX = 30.0;
    s.m_ShiftY = -12.0;
    Built b{s};
    double sx = 0, sy = 0;
    for (int j = 0; j < 96; ++j) {
        sx += b.model.FindNode(292 + j)->m_Current[0];
        sy += b.model.FindNode(292 + j)->m_Current[1];
    }
    EXPECT_NEAR(sx / 96, 30.0, 1e-6);
    EXPECT_NEAR(sy / 96, -12.0, 1e-6);
    EXPECT_NEAR(std::hypot(b.model.FindNode(1)->m_Current[0], b.model.FindNode(1)->m_Current[1]), 500.0, 1e-9);
}

TEST(CCircEpithelium, RefusesSettingsThatMakeNoModel)
{
    struct Case {
        const char* field;
        void (*change)(CircEpitheliumSettings&);
    };
    const Case cases[] = {
        {"Number Cells", [](CircEpitheliumSettings& s) { s.NumberCells = 0; }},
        {"Number Layers", [](CircEpitheliumSettings& s) { s.NumberLayers = -2; }},
        {"Number Circum Divs", [](CircEpitheliumSettings& s) { s.m_numDivisions = 0; }},
        // A step count the model file cannot hold; 0 steps, and an output at every step
        // ("Steps / Output" 0), are run as they stand (below).
        {"Number Steps", [](CircEpitheliumSettings& s) { s.NumberSteps = -1; }},
        {"Number Steps", [](CircEpitheliumSettings& s) { s.NumberSteps = ControlParameters::kMaxSteps + 1; }},
        // (2499 + 1) x (3 + 1) = 10000: the fixed reference node would reach 10000.
        {"10000", [](CircEpitheliumSettings& s) { s.NumberCells = 2499; }},
        {"10000", [](CircEpitheliumSettings& s) { s.NumberCells = 1250; s.m_numDivisions = 2; }},
    };
    for (const Case& c : cases) {
        CircEpitheliumSettings s;
        c.change(s);
        const std::string why = s.Validate();
        EXPECT_NE(why.find(c.field), std::string::npos) << c.field << ": " << why;
    }
    CircEpitheliumSettings largest;
    largest.NumberCells = 2498;   // the reference node is 9996
    EXPECT_EQ(largest.Validate(), "");
    CircEpitheliumSettings still;
    still.NumberSteps = 0;
    still.OutputEvery = 0;
    EXPECT_EQ(still.Validate(), "");
}

TEST(CCircEpithelium, DefaultReloadsIdenticalAndRuns)
{
    enginetest::TempDir folder;
    Built b{CircEpitheliumSettings()};
    const auto written = generatedmodel::ExpectReloadsIdentical(b.model, folder, "epithelium");
    generatedmodel::ExpectRuns(folder, written, 3);
}

}  // namespace
