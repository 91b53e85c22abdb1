// The whole-model edits of the Mekon menu run through the command table on model documents:
// what each command does to the document's model, its dialog, and what the user is told when
// the model cannot take the edit.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/KorvoCommandTable.h"
#include "app/ModelEditDialogs.h"
#include "app/ProgressState.h"
#include "conversion/PrepareForConversion.h"
#include "app/ModelEditCommands.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/SmallImageDialogs.h"
#include "tests/app/AppFixtures.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/CellHoneycomb.h"

namespace {

using namespace modeledit;

constexpr int kSetTonusAdjustmentFactors = 32926;
constexpr int kTransformVerticalEdges = 32929;

class ScriptedDialogs : public DialogHost {
public:
    std::function<bool(CAddTrussDlg&)> addTruss;
    std::function<bool(CTrussMatPropDlg&)> trussMatProp;
    std::function<bool(CTransformPatchDlg&)> transformPatch;
    std::function<bool(CTonusAdjustRandomDlg&)> tonusAdjust;
    std::function<bool(CTransformEdgeDlg&)> transformEdge;

    bool RunAddTruss(CAddTrussDlg& d) override { return addTruss && addTruss(d); }
    bool RunTrussMatProp(CTrussMatPropDlg& d) override { return trussMatProp && trussMatProp(d); }
    bool RunTransformPatch(CTransformPatchDlg& d) override { return transformPatch && transformPatch(d); }
    bool RunTonusAdjust(CTonusAdjustRandomDlg& d) override { return tonusAdjust && tonusAdjust(d); }
    bool RunTransformEdge(CTransformEdgeDlg& d) override { return transformEdge && transformEdge(d); }
};

class ModelEditCommandsTest : public AppTest {
protected:
    ModelEditCommandsTest() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
    }

    // Saves the model under `name` and opens it as a model document.
    CMekonData& Open(CMekonData& model, const std::string& name = "tissue.txt") {
        const std::filesystem::path path = dir.Path() / name;
        model.m_HistoryRow = false;
        EXPECT_EQ(model.SaveModel(path.string()), 3) << model.LastError();
        doc = app.OpenDocumentFile(path.string());
        EXPECT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_isModelDocument, 1);
        return *doc->GetCurrentEntry()->m_pModel;
    }
    // The ring of seven hexagons, with the names a wound copies unless `woundNames` is false.
    CMekonData& OpenHexRing(bool woundNames = true) {
        CMekonData model;
        cell2dtest::BuildHexRing(model);
        if (woundNames) {
            model.AddMaterial(3, "VI1", 1.0, 0.0);
            model.AddMaterial(0, "TR1", 0.0, 0.0);
            model.AddElementControl(3, "ECCell1");
        }
        return Open(model);
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    bool Enabled(int id) {
        CommandContext context{&app, doc};
        return commands.IsEnabled(id, context);
    }

    CommandRegistry commands;
    ScriptedDialogs dialogs;
    CKorvoDoc* doc = nullptr;
};

int CountType(const CMekonData& m, int type) {
    int n = 0;
    for (const auto& [id, e] : m.m_Elements) n += e->m_ElementType == type;
    return n;
}

CSEdge2DA& Edge(CMekonData& m, int id) { return static_cast<CSEdge2DA&>(*m.m_Edges.at(id)); }

// The edge between two cells of the ring.
int EdgeBetween(const CMekonData& m, int a, int b) {
    for (const auto& [id, edge] : m.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if ((e.m_Cell1 == a && e.m_Cell2 == b) || (e.m_Cell1 == b && e.m_Cell2 == a)) return id;
    }
    return -1;
}

}  // namespace

// The commands without a dialog, each on a fresh ring of seven hexagons.
TEST_F(ModelEditCommandsTest, EditsOfTheWholeModel) {
    struct Case {
        int id;
        const char* what;
        std::function<void(CMekonData&)> before;
        std::function<void(CMekonData&)> check;
    };
    const Case cases[] = {
        {kDivideAllEdges, "every edge split at its midpoint", {},
         [](CMekonData& m) { EXPECT_EQ(m.m_Edges.size(), 60u); }},
        {kSelectMediumElements, "the six outer cells selected", {},
         [](CMekonData& m) {
             for (int id = 1; id <= 7; ++id) EXPECT_EQ(m.m_Elements.at(id)->m_Selected, id != 1) << id;
         }},
        {kDeleteSelectedElements, "the selected cell gone, its edges facing the outside",
         [](CMekonData& m) { m.m_Elements.at(2)->m_Selected = true; },
         [](CMekonData& m) {
             EXPECT_FALSE(m.m_Elements.count(2));
             EXPECT_EQ(m.m_Elements.size(), 6u);
             EXPECT_EQ(EdgeBetween(m, 1, 2), -1);
             EXPECT_NE(EdgeBetween(m, 1, 10000001), -1);
             EXPECT_EQ(m.m_Edges.size(), 30u - 3u) << "the three edges only cell 2 used";
         }},
        {kRemoveAllIntermediateNodes, "the nodes between junctions removed again",
         [](CMekonData& m) { m.DivideAllEdges(); },
         [](CMekonData& m) { EXPECT_LT(m.m_Edges.size(), 60u); }},
        {kAddRigidStringCircle, "a rigid string from each apical node to a held centre",
         [](CMekonData& m) {
             for (int id : {1, 2, 3}) Edge(m, id).m_Desc = 10000003;
         },
         [](CMekonData& m) {
             EXPECT_EQ(CountType(m, 0), 4);
             EXPECT_TRUE(m.m_BoundaryConditions.count("FixedCenter1"));
             EXPECT_TRUE(m.m_Materials.count("TRRigidCircle"));
         }},
        // "FixedCenter1" is no name of the command's own: a condition the user gave that name
        // stays as it was, and the circle's centre is held by a condition under a free name.
        {kAddRigidStringCircle, "the user's own FixedCenter1 kept, the centre held by FixedCenter2",
         [](CMekonData& m) {
             for (int id : {1, 2, 3}) Edge(m, id).m_Desc = 10000003;
             m.AddBoundaryCondition(BoundaryCondition::kNode, "FixedCenter1");
             auto& own = dynamic_cast<BCNode&>(*m.m_BoundaryConditions.at("FixedCenter1"));
             own.m_NodeID = 1;
             own.m_Axes[0].m_Kind = BCNode::kDisplacement;
         },
         [](CMekonData& m) {
             const auto& own = dynamic_cast<const BCNode&>(*m.m_BoundaryConditions.at("FixedCenter1"));
             EXPECT_EQ(own.m_NodeID, 1);
             EXPECT_EQ(own.m_Axes[1].m_Kind, BCNode::kFree) << "the user's condition holds x only";
             ASSERT_TRUE(m.m_BoundaryConditions.count("FixedCenter2"));
             const auto& centre = dynamic_cast<const BCNode&>(*m.m_BoundaryConditions.at("FixedCenter2"));
             EXPECT_EQ(centre.m_NodeID, m.m_Nodes.rbegin()->first) << "the node added at the centre";
             EXPECT_EQ(centre.m_Axes[1].m_Kind, BCNode::kDisplacement);
         }},
    };
    for (const Case& c : cases) {
        CMekonData& model = OpenHexRing();
        prompts.ClearHistory();
        if (c.before) c.before(model);
        EXPECT_TRUE(Enabled(c.id)) << c.what;
        EXPECT_TRUE(Run(c.id)) << c.what;
        c.check(model);
        // A selection is shown, not saved: the document is marked changed by the edits alone.
        EXPECT_EQ(doc->IsModified(), c.id != kSelectMediumElements) << c.what;
        // Merging the two-edge nodes away says how many went (to the output window, here the
        // prompts); the other edits say nothing.
        if (c.id == kRemoveAllIntermediateNodes) {
            ASSERT_EQ(prompts.Messages().size(), 1u) << c.what;
            EXPECT_EQ(prompts.Messages()[0].rfind("Remove All Intermediate Nodes: ", 0), 0u) << prompts.Messages()[0];
            EXPECT_NE(prompts.Messages()[0].find(" nodes fewer."), std::string::npos)
                << prompts.Messages()[0];
        } else {
            EXPECT_TRUE(prompts.Messages().empty()) << c.what << ": " << prompts.Messages().front();
        }
    }
}

TEST_F(ModelEditCommandsTest, SomeCommandsNeedAModelDocument) {
    OpenHexRing();
    doc->m_isModelDocument = 0;
    for (int id : {kDivideAllEdges, kSelectMediumElements, kApplyWoundToSelectedEdges, kApplyWoundToSelectedCell2Ds,
                   kAddTrussElementsToEdges, kAddTrussElementsToWoundEdges, kDivideWoundEdges, kAddRigidStringCircle,
                   kSetSelectedEdgesTrussMatProps})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {kDeleteSelectedElements, kCreateEdgeFromSelectedNodes, kConvertCellToCell2D, kConvertQuadToCell2D,
                   kTransformPatch, kRemoveAllIntermediateNodes})
        EXPECT_TRUE(Enabled(id)) << id;
    doc->GetCurrentEntry()->m_pModel.reset();
    EXPECT_FALSE(Enabled(kDeleteSelectedElements));
    EXPECT_FALSE(Enabled(kConvertCellToCell2D));
}

TEST_F(ModelEditCommandsTest, ConvertCellToCell2DOnALoadedCellTissue) {
    const std::filesystem::path path = dir.Path() / "cells.txt";
    {
        std::ofstream out(path);
        out << celltest::CellHoneycombText(2, 3, 0.0);
    }
    doc = app.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
    const int cells = CountType(model, 3);
    ASSERT_EQ(cells, 6);
    // One edge per side, a side between two cells made once.
    std::size_t sides = 0, shared = 0;
    for (const auto& [id, e] : model.m_Elements) {
        const auto& cell = static_cast<const Cell&>(*e);
        sides += cell.m_Neighbours.size();
        for (int n : cell.m_Neighbours) shared += n != 100001;
    }
    ASSERT_GT(shared, 0u);
    EXPECT_TRUE(Run(kConvertCellToCell2D));
    EXPECT_EQ(CountType(model, 3), 0);
    EXPECT_EQ(CountType(model, 4), cells);
    EXPECT_EQ(model.m_Edges.size(), sides - shared / 2);
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(ModelEditCommandsTest, ConvertQuadToCell2D) {
    CMekonData quads;
    quads.m_Dimension = 1;
    quads.m_DofsPerNode = 2;
    quads.AddMaterial(2, "EL1", 1.0, 0.3);
    quads.AddElementControl(2, "ECQuad1");
    for (int i = 0; i < 8; ++i) quads.AddNodeXYZ(i + 1, i % 4, i / 4, 0.0);
    for (int q = 0; q < 3; ++q) {
        quads.AddElement(2, q + 1);
        Element& e = *quads.m_Elements.at(q + 1);
        e.m_MaterialName = "EL1";
        e.m_ControlName = "ECQuad1";
        e.m_NodeIDs = {q + 1, q + 2, q + 6, q + 5};
    }
    CMekonData& model = Open(quads, "quads.txt");
    EXPECT_TRUE(Run(kConvertQuadToCell2D));
    EXPECT_EQ(CountType(model, 4), 3);
    EXPECT_EQ(model.m_Edges.size(), 10u);
    EXPECT_FALSE(model.m_ElementControls.count("ECQuad1"));
    EXPECT_TRUE(model.m_ElementControls.count("ECCell1"));
}

// "Convert Quad To Cell2D" reset the model's "ECCell1" and appended a second "Normal" and
// "Medium" to it: on a generated Voronoi tissue (no quad at all) its stress mode, exchange
// lengths and tension table changed without a word. A model without quads is left as it is and
// the user told so; beside quads, the tissue's own "ECCell1" keeps its settings and table.
TEST_F(ModelEditCommandsTest, ConvertQuadToCell2DKeepsTheModelsOwnCellControl) {
    const std::filesystem::path examples = std::filesystem::path(KORVO_TEST_DATA) / ".." / ".." / "examples";
    const struct {
        const char* what;
        bool quads;
        int cells;   // Cell2D after the command
        const char* said;
    } cases[] = {{"a Voronoi tissue without quads", false, 200, "the model has no Quad elements; nothing was converted"},
                 {"three quads beside the tissue's control", true, 3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.ClearHistory();
        CMekonData source(c.quads ? std::string() : (examples / "voronoi-default.txt").string());
        if (c.quads) {
            source.m_Dimension = 1;
            source.m_DofsPerNode = 2;
            source.AddMaterial(2, "EL1", 1.0, 0.3);
            source.AddElementControl(2, "ECQuad1");
            source.AddElementControl(3, "ECCell1");
            auto& control = static_cast<ECCell&>(*source.m_ElementControls.at("ECCell1"));
            control.m_PlaneState = 1;
            control.m_MinLength = 5.0;
            control.m_NewLength = 5.1;
            control.m_CellTypeNames = {"Normal", "Medium"};
            control.m_EdgeProperties = {2.0, 3.0, 0.0};
            for (int i = 0; i < 8; ++i) source.AddNodeXYZ(i + 1, i % 4, i / 4, 0.0);
            for (int q = 0; q < 3; ++q) {
                source.AddElement(2, q + 1);
                Element& e = *source.m_Elements.at(q + 1);
                e.m_MaterialName = "EL1";
                e.m_ControlName = "ECQuad1";
                e.m_NodeIDs = {q + 1, q + 2, q + 6, q + 5};
            }
        } else {
            source.m_HistoryRow = false;
            ASSERT_EQ(source.LoadModel(false), 3) << source.LastError();
        }
        CMekonData& model = Open(source, std::string("quads_") + (c.quads ? "beside.txt" : "none.txt"));
        const ECCell before = static_cast<const ECCell&>(*model.m_ElementControls.at("ECCell1"));
        EXPECT_TRUE(Run(kConvertQuadToCell2D));
        EXPECT_EQ(CountType(model, 4), c.cells);
        const auto& after = static_cast<const ECCell&>(*model.m_ElementControls.at("ECCell1"));
        EXPECT_EQ(after.m_CellTypeNames, before.m_CellTypeNames);
        EXPECT_EQ(after.m_EdgeProperties, before.m_EdgeProperties);
        EXPECT_EQ(after.m_PlaneState, before.m_PlaneState);
        EXPECT_EQ(after.m_MinLength, before.m_MinLength);
        EXPECT_EQ(after.m_NewLength, before.m_NewLength);
        if (c.said) {
            ASSERT_EQ(prompts.Messages().size(), 1u);
            EXPECT_NE(prompts.Messages()[0].find(c.said), std::string::npos) << prompts.Messages()[0];
        } else {
            EXPECT_TRUE(prompts.Messages().empty());
        }
    }
}

TEST_F(ModelEditCommandsTest, WoundAtTheSelectedEdges) {
    CMekonData& model = OpenHexRing();
    const int edge = EdgeBetween(model, 1, 2);
    Edge(model, edge).m_Selected = true;
    EXPECT_TRUE(Run(kApplyWoundToSelectedEdges));
    for (int cell : {1, 2}) {
        const auto& c = static_cast<const Cell2D&>(*model.m_Elements.at(cell));
        EXPECT_EQ(c.m_CellType, "Wound") << cell;
        EXPECT_EQ(c.m_MaterialName, "VI2") << cell;
    }
    EXPECT_FALSE(Edge(model, edge).m_Selected);
    EXPECT_EQ(model.m_Controls.m_OutputTypes.size(), 6u + 8u);
    EXPECT_TRUE(prompts.Messages().empty());

    // Trusses on the edges of the wound that face other cells, and those edges split.
    const std::size_t edges = model.m_Edges.size();
    EXPECT_TRUE(Run(kAddTrussElementsToWoundEdges));
    EXPECT_EQ(CountType(model, 0), 10) << "each wound cell's five sides towards other cells or the outside";
    const auto* material = dynamic_cast<const TrussMaterial*>(model.m_Materials.at("TR3").get());
    ASSERT_NE(material, nullptr) << "TR1 is the model's, TR2 the wound's";
    EXPECT_EQ(material->m_MaxwellModulus, 100.0);
    EXPECT_EQ(material->m_MaxwellViscosity, 1000.0);
    EXPECT_TRUE(Run(kDivideWoundEdges));
    EXPECT_EQ(model.m_Edges.size(), edges + 10u);
}

// A model without "VI1", "ECCell1" and "TR1" is wounded all the same: its wound cells name
// "VI2" and "ECCell2", which it does not hold, and each command names them (the wound was
// refused, the cells left as they were).
TEST_F(ModelEditCommandsTest, WoundWithoutTheNamesItCopiesIsMadeAndTheNamesSaid) {
    CMekonData& model = OpenHexRing(false);
    const int edge = EdgeBetween(model, 1, 2);
    Edge(model, edge).m_Selected = true;
    model.m_Elements.at(3)->m_Selected = true;
    EXPECT_TRUE(Run(kApplyWoundToSelectedEdges));
    EXPECT_TRUE(Run(kApplyWoundToSelectedCell2Ds));
    ASSERT_EQ(prompts.Messages().size(), 2u);
    const std::string lacking = ": the wound was made, but the wound names the material \"VI2\" and the element "
                                "control \"ECCell2\", which the model does not hold (it has no \"VI1\" or "
                                "\"ECCell1\" to make them from); define them before a run.";
    EXPECT_EQ(prompts.Messages()[0], "Apply Wound to Selected Edges" + lacking);
    EXPECT_EQ(prompts.Messages()[1], "Apply Wound To Selected Cell2Ds" + lacking);
    EXPECT_FALSE(Edge(model, edge).m_Selected);
    EXPECT_FALSE(model.m_Elements.at(3)->m_Selected);
    for (int cell : {1, 2, 3}) {
        const auto& c = static_cast<const Cell2D&>(*model.m_Elements.at(cell));
        EXPECT_EQ(c.m_CellType, "Wound") << cell;
        EXPECT_EQ(c.m_MaterialName, "VI2") << cell;
        EXPECT_EQ(c.m_ControlName, "ECCell2") << cell;
    }
    EXPECT_FALSE(model.m_Materials.count("VI2"));
    EXPECT_FALSE(model.m_ElementControls.count("ECCell2"));
    EXPECT_EQ(model.m_Controls.m_OutputTypes.size(), 6u + 8u + 8u + 10u + 1u);
}

TEST_F(ModelEditCommandsTest, WoundAtTheSelectedCells) {
    struct Case {
        std::vector<int> selected;
        int woundInfoItems;
    };
    for (const Case& c : {Case{{4}, 0}, Case{{4, 6}, 1}}) {
        CMekonData& model = OpenHexRing();
        for (int id : c.selected) model.m_Elements.at(id)->m_Selected = true;
        EXPECT_TRUE(Run(kApplyWoundToSelectedCell2Ds));
        int woundInfo = 0;
        for (int type : model.m_Controls.m_OutputTypes) woundInfo += type == 61;
        EXPECT_EQ(woundInfo, c.woundInfoItems) << c.selected.size();
        for (int id : c.selected) {
            EXPECT_FALSE(model.m_Elements.at(id)->m_Selected);
            EXPECT_EQ(static_cast<const Cell2D&>(*model.m_Elements.at(id)).m_CellType, "Wound");
        }
    }
}

TEST_F(ModelEditCommandsTest, TrussesOnTheSelectedEdgesThroughTheDialog) {
    CMekonData& model = OpenHexRing(false);
    Edge(model, 1).m_Selected = true;
    Edge(model, 2).m_Selected = true;
    dialogs.addTruss = [](CAddTrussDlg&) { return false; };
    EXPECT_TRUE(Run(kAddTrussElementsToEdges));
    EXPECT_EQ(CountType(model, 0), 0) << "Cancel adds nothing";

    dialogs.addTruss = [](CAddTrussDlg& d) {
        EXPECT_EQ(d.m_dTonusForce, 0.0);
        EXPECT_EQ(d.m_bOnlySelectedEdges, 0);
        d.m_dTonusForce = 2.5;
        d.m_dKMaxwell = 7.0;
        d.m_bOnlySelectedEdges = 1;
        return true;
    };
    EXPECT_TRUE(Run(kAddTrussElementsToEdges));
    EXPECT_EQ(CountType(model, 0), 2);
    const auto& tr1 = dynamic_cast<const TrussMaterial&>(*model.m_Materials.at("TR1"));
    EXPECT_EQ(tr1.m_Tonus, 2.5);
    EXPECT_EQ(tr1.m_MaxwellModulus, 7.0);

    // The truss material dialog shows what both trusses' material holds and changes it.
    dialogs.trussMatProp = [](CTrussMatPropDlg& d) {
        EXPECT_EQ(d.m_Text[0], "2.50");
        EXPECT_EQ(d.m_Text[3], "7.00");
        d.m_Text[0] = "";      // cleared: the tonus stays
        d.m_Text[3] = "0.5";   // K Maxwell raised by 0.5
        d.m_Choice = 1;
        return true;
    };
    EXPECT_TRUE(Run(kSetSelectedEdgesTrussMatProps));
    EXPECT_EQ(tr1.m_Tonus, 2.5);
    EXPECT_EQ(tr1.m_MaxwellModulus, 7.5);
    EXPECT_EQ(tr1.m_ElasticModulus, 0.0) << "set to the 0.00 it showed, plus 0";
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(ModelEditCommandsTest, TrussMaterialDialogShowsOnlyCommonValues) {
    CMekonData& model = OpenHexRing(false);
    model.AddMaterial(0, "TR1", 0.0, 0.0);
    model.AddMaterial(0, "TR2", 0.0, 0.0);
    dynamic_cast<TrussMaterial&>(*model.m_Materials.at("TR1")).m_Tonus = 1.0;
    dynamic_cast<TrussMaterial&>(*model.m_Materials.at("TR2")).m_Tonus = 2.0;
    model.CreateTrussForEdge(1, "TR1");
    model.CreateTrussForEdge(2, "TR2");
    Edge(model, 1).m_Selected = true;
    Edge(model, 2).m_Selected = true;
    CTrussMatPropDlg shown;
    dialogs.trussMatProp = [&shown](CTrussMatPropDlg& d) {
        shown = d;
        d.m_Text[0] = "3";
        return true;
    };
    EXPECT_TRUE(Run(kSetSelectedEdgesTrussMatProps));
    EXPECT_EQ(shown.m_Text[0], "") << "the two tonus values differ";
    EXPECT_EQ(shown.m_Text[1], "0.00");
    EXPECT_EQ(shown.m_Choice, 0);
    for (const char* name : {"TR1", "TR2"})
        EXPECT_EQ(dynamic_cast<const TrussMaterial&>(*model.m_Materials.at(name)).m_Tonus, 3.0) << name;

    // Without a truss along a selected edge there is nothing to show.
    Edge(model, 1).m_Selected = Edge(model, 2).m_Selected = false;
    Edge(model, 3).m_Selected = true;
    dialogs.trussMatProp = [](CTrussMatPropDlg&) -> bool {
        ADD_FAILURE() << "no dialog without trusses";
        return false;
    };
    EXPECT_TRUE(Run(kSetSelectedEdgesTrussMatProps));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("no truss lies along a selected edge"), std::string::npos);

    // A common value of 0.333, shown with the digits that read back as itself and left so,
    // stays 0.333 in each material.
    Edge(model, 3).m_Selected = false;
    Edge(model, 1).m_Selected = Edge(model, 2).m_Selected = true;
    for (const char* name : {"TR1", "TR2"}) dynamic_cast<TrussMaterial&>(*model.m_Materials.at(name)).m_Tonus = 0.333;
    dialogs.trussMatProp = [](CTrussMatPropDlg& d) {
        EXPECT_EQ(d.m_Text[0], "0.333");
        return true;
    };
    EXPECT_TRUE(Run(kSetSelectedEdgesTrussMatProps));
    for (const char* name : {"TR1", "TR2"})
        EXPECT_EQ(dynamic_cast<const TrussMaterial&>(*model.m_Materials.at(name)).m_Tonus, 0.333) << name;
}

TEST(TrussMatPropDlg, FieldsAndTheRecordTheyGive) {
    CMekonData::TrussPropertySet common;
    common.m_Tonus = 0.127;
    common.m_Flags[0] = true;
    common.m_KKelvin = 2.5;
    common.m_Flags[1] = true;
    common.m_CMaxwell = 4.0;   // not common: shown empty
    common.m_Increment = true;
    CTrussMatPropDlg dialog(common);
    EXPECT_EQ(dialog.m_Text[0], "0.127") << "two decimals would not read back as the value";
    EXPECT_EQ(dialog.m_Text[1], "2.50");
    EXPECT_EQ(dialog.m_Text[4], "");
    EXPECT_EQ(dialog.m_Choice, 0) << "always starts on set";

    struct Case {
        const char* text;
        bool flag;
        double value;
    };
    const Case cases[] = {{"0.13", true, 0.13}, {"", false, 0.0},     {"   ", true, 0.0}, {" -2.5x", true, -2.5},
                          {"1e2", true, 100.0}, {"abc", true, 0.0}, {"12abc", true, 12.0}};
    for (const Case& c : cases) {
        dialog.m_Text[2] = c.text;
        EXPECT_EQ(dialog.Validate(), "") << '"' << c.text << '"';
        const auto record = dialog.Record();
        EXPECT_EQ(record.m_Flags[2], c.flag) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(record.m_CKelvin, c.value) << '"' << c.text << '"';
    }
    // Left as shown, the common value is applied as the very value it is.
    EXPECT_TRUE(dialog.Record().m_Flags[0]);
    EXPECT_EQ(dialog.Record().m_Tonus, 0.127);
    CTrussMatPropDlg cleared;
    const auto none = cleared.Record();
    for (bool flag : none.m_Flags) EXPECT_FALSE(flag);
    EXPECT_FALSE(none.m_Increment);
}

// The truss material dialog as the command applies it: a field left as shown keeps the
// material's value (shown as digits that read back as itself), a field typed as the two-decimal
// text sets that text's value (0.13 typed over 0.127 was dropped), blanks and a word set 0 (they
// were kept as cleared, or refused), an empty field keeps the value, and an increment adds.
TEST_F(ModelEditCommandsTest, TrussMaterialDialogAppliesEveryFilledField) {
    struct Case {
        const char* tonus;   // the Tonus field as OK finds it; nullptr: left as shown
        int choice;
        double expected;
    };
    const Case cases[] = {
        {nullptr, 0, 0.127}, {"0.13", 0, 0.13}, {"   ", 0, 0.0},  {"abc", 0, 0.0},
        {"", 0, 0.127},      {"12abc", 0, 12.0}, {"0.5", 1, 0.627}, {nullptr, 1, 0.254},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tonus ? c.tonus : "(as shown)") + (c.choice ? " increment" : " set"));
        CMekonData made;
        cell2dtest::BuildHexRing(made);
        made.AddMaterial(0, "TR1", 0.0, 0.0);
        dynamic_cast<TrussMaterial&>(*made.m_Materials.at("TR1")).m_Tonus = 0.127;
        dynamic_cast<TrussMaterial&>(*made.m_Materials.at("TR1")).m_ElasticModulus = 2.555;
        made.CreateTrussForEdge(1, "TR1");
        CMekonData& model = Open(made, "truss" + std::to_string(++n) + ".txt");
        auto& material = dynamic_cast<TrussMaterial&>(*model.m_Materials.at("TR1"));
        Edge(model, 1).m_Selected = true;
        dialogs.trussMatProp = [&c](CTrussMatPropDlg& d) {
            EXPECT_EQ(d.m_Text[0], "0.127");
            EXPECT_EQ(d.m_Text[1], "2.555");
            if (c.tonus) d.m_Text[0] = c.tonus;
            d.m_Text[1] = "";   // K Kelvin cleared: kept
            d.m_Choice = c.choice;
            EXPECT_EQ(d.Validate(), "");
            return true;
        };
        EXPECT_TRUE(Run(kSetSelectedEdgesTrussMatProps));
        EXPECT_DOUBLE_EQ(material.m_Tonus, c.expected);
        EXPECT_EQ(material.m_ElasticModulus, 2.555);
        EXPECT_TRUE(prompts.Messages().empty());
    }
}

TEST_F(ModelEditCommandsTest, EdgeForceFromSelectedNodes) {
    CMekonData& model = OpenHexRing();
    model.FindNode(1)->m_Selected = 1;
    model.FindNode(2)->m_Selected = 1;
    EXPECT_TRUE(Run(kCreateEdgeFromSelectedNodes));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("select at least three nodes"), std::string::npos) << prompts.Messages()[0];
    EXPECT_TRUE(model.m_BoundaryConditions.empty());

    model.FindNode(5)->m_Selected = 1;
    EXPECT_TRUE(Run(kCreateEdgeFromSelectedNodes));
    ASSERT_TRUE(model.m_BoundaryConditions.count("EdgeF1_5"));
    for (const auto& [id, node] : model.m_Nodes) EXPECT_EQ(node->m_Selected, 0) << id;
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

// Selected again with the same first and last node, the nodes would have been given to the
// edge force of that name (and the elements on them deleted): it keeps its nodes, and the user
// is told why nothing was made.
TEST_F(ModelEditCommandsTest, EdgeForceFromSelectedNodesKeepsAnEdgeForceOfTheSameName) {
    CMekonData& model = OpenHexRing();
    for (int id : {1, 2, 5}) model.FindNode(id)->m_Selected = 1;
    EXPECT_TRUE(Run(kCreateEdgeFromSelectedNodes));
    ASSERT_TRUE(model.m_BoundaryConditions.count("EdgeF1_5"));
    const std::size_t elements = model.m_Elements.size();
    for (int id : {1, 3, 5}) model.FindNode(id)->m_Selected = 1;
    EXPECT_TRUE(Run(kCreateEdgeFromSelectedNodes));
    const auto& edge = dynamic_cast<const BCEdgeF&>(*model.m_BoundaryConditions.at("EdgeF1_5"));
    EXPECT_EQ(edge.m_MainNodeID, 1);
    EXPECT_EQ(edge.m_NodeIDs, (std::vector<int>{2, 5}));
    EXPECT_EQ(model.m_Elements.size(), elements);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("a condition named \"EdgeF1_5\" exists already; no edge force was made"),
              std::string::npos)
        << prompts.Messages()[0];
}

// "SetTonusAdjustmentFactors": only the ticked parts act, in the dialog's order.
TEST_F(ModelEditCommandsTest, TonusAdjustmentFactorsByOrientationSelectionAndChance) {
    CMekonData& model = OpenHexRing();
    auto factor = [&](int id) { return static_cast<CSEdge2DA&>(*model.m_Edges.at(id)).m_TonusAdjustFactor; };
    auto vertical = [&](int id) {
        const CSEdge& e = *model.m_Edges.at(id);
        return model.FindNode(static_cast<int>(e.m_Node1))->m_Current[0] ==
               model.FindNode(static_cast<int>(e.m_Node2))->m_Current[0];
    };
    dialogs.tonusAdjust = [](CTonusAdjustRandomDlg& d) {
        EXPECT_EQ(d.m_Seed, 99);
        EXPECT_EQ(d.m_StdDev, 0.1);
        EXPECT_EQ(d.m_OrientationFactor, 1.0);
        d.m_ApplyOrientation = 1;
        d.m_Orientation = 90.0;
        d.m_Tolerance = 1.0;
        d.m_OrientationFactor = 3.0;
        d.m_SelectedFactor = 0.5;   // not ticked: no effect
        return true;
    };
    static_cast<CSEdge2DA&>(*model.m_Edges.at(1)).m_Selected = true;
    EXPECT_TRUE(Run(kSetTonusAdjustmentFactors));
    int verticals = 0;
    for (const auto& [id, edge] : model.m_Edges) {
        EXPECT_EQ(factor(id), vertical(id) ? 3.0 : 1.0) << "edge " << id;
        verticals += vertical(id);
    }
    EXPECT_GT(verticals, 0);
    EXPECT_TRUE(static_cast<CSEdge2DA&>(*model.m_Edges.at(1)).m_Selected);

    dialogs.tonusAdjust = [](CTonusAdjustRandomDlg& d) {
        d.m_ApplySelected = 1;
        d.m_SelectedFactor = 0.5;
        return true;
    };
    EXPECT_TRUE(Run(kSetTonusAdjustmentFactors));
    EXPECT_EQ(factor(1), 0.5);
    EXPECT_FALSE(static_cast<CSEdge2DA&>(*model.m_Edges.at(1)).m_Selected);

    dialogs.tonusAdjust = [](CTonusAdjustRandomDlg& d) {
        d.m_ApplyToTonus = 1;
        return true;
    };
    const double before = factor(2);
    EXPECT_TRUE(Run(kSetTonusAdjustmentFactors));
    EXPECT_NE(factor(2), before);

    // Cancel changes nothing.
    dialogs.tonusAdjust = [](CTonusAdjustRandomDlg& d) {
        d.m_ApplySelected = 1;
        return false;
    };
    const double kept = factor(2);
    static_cast<CSEdge2DA&>(*model.m_Edges.at(2)).m_Selected = true;
    EXPECT_TRUE(Run(kSetTonusAdjustmentFactors));
    EXPECT_EQ(factor(2), kept);
}

// "Transform Vertical Edges": each vertical edge (length 2 in the ring) takes the new length
// about its centre; the slanted ones keep theirs unless the tolerance reaches them.
TEST_F(ModelEditCommandsTest, TransformVerticalEdgesAboutTheirCentres) {
    CMekonData& model = OpenHexRing();
    auto length = [&](int id) { return model.m_Edges.at(id)->GetLength(); };
    std::vector<int> verticals, others;
    for (const auto& [id, edge] : model.m_Edges)
        (std::fabs(length(id) - 2.0) < 1e-12 ? verticals : others).push_back(id);
    ASSERT_FALSE(verticals.empty());
    std::vector<double> otherLengths;
    for (int id : others) otherLengths.push_back(length(id));
    const CSEdge& first = *model.m_Edges.at(verticals[0]);
    const double cy = 0.5 * (model.FindNode(static_cast<int>(first.m_Node1))->m_Current[1] +
                             model.FindNode(static_cast<int>(first.m_Node2))->m_Current[1]);
    dialogs.transformEdge = [](CTransformEdgeDlg& d) {
        EXPECT_EQ(d.m_NewLength, 20.0f);
        EXPECT_EQ(d.m_Tolerance, 1.0f);
        d.m_NewLength = 5.0f;
        return true;
    };
    EXPECT_TRUE(Run(kTransformVerticalEdges));
    for (int id : verticals) EXPECT_NEAR(length(id), 5.0, 1e-12) << "edge " << id;
    EXPECT_NEAR(0.5 * (model.FindNode(static_cast<int>(first.m_Node1))->m_Current[1] +
                       model.FindNode(static_cast<int>(first.m_Node2))->m_Current[1]),
                cy, 1e-12);
    EXPECT_TRUE(prompts.Messages().empty());

    // No edge within a tolerance of 0 degrees after a quarter turn: nothing moves, and the user
    // is told.
    model.TransformNodes(Vector2{0, 0}, 90.0, 1.0, 1.0, 0.0, 0.0);
    dialogs.transformEdge = [](CTransformEdgeDlg& d) {
        d.m_Tolerance = 0.0f;
        d.m_NewLength = 9.0f;
        return true;
    };
    const double before = length(verticals[0]);
    EXPECT_TRUE(Run(kTransformVerticalEdges));
    EXPECT_NEAR(length(verticals[0]), before, 1e-12);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("no edge lies within 0 degrees"), std::string::npos) << prompts.Messages()[0];
}

TEST_F(ModelEditCommandsTest, TransformPatchAboutANode) {
    CMekonData& model = OpenHexRing();
    const double x1 = model.FindNode(1)->m_Current[0], y1 = model.FindNode(1)->m_Current[1];
    const double x2 = model.FindNode(2)->m_Current[0], y2 = model.FindNode(2)->m_Current[1];
    dialogs.transformPatch = [](CTransformPatchDlg& d) {
        EXPECT_EQ(d.m_XFactor, 1.0);
        EXPECT_EQ(d.m_YFactor, 1.0);
        d.m_RefNode = 1;
        d.m_Degrees = 90.0;
        d.m_X = 10.0;
        return true;
    };
    EXPECT_TRUE(Run(kTransformPatch));
    // Node 2 turns a quarter about node 1, then everything moves 10 to the right.
    EXPECT_NEAR(model.FindNode(1)->m_Current[0], x1 + 10.0, 1e-9);
    EXPECT_NEAR(model.FindNode(2)->m_Current[0], x1 - (y2 - y1) + 10.0, 1e-9);
    EXPECT_NEAR(model.FindNode(2)->m_Current[1], y1 + (x2 - x1), 1e-9);
    EXPECT_TRUE(prompts.Messages().empty());

    const double before = model.FindNode(2)->m_Current[0];
    dialogs.transformPatch = [](CTransformPatchDlg& d) {
        d.m_RefNode = 999;
        d.m_XFactor = 2.0;
        d.m_RandomShift = 1;
        d.m_Magnitude = 5.0;
        return true;
    };
    EXPECT_TRUE(Run(kTransformPatch));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("no node 999"), std::string::npos) << prompts.Messages()[0];
    // The scale about the missing node is not applied (it would double x, 2 x before), the
    // random shifting, a choice of its own, is: by at most the magnitude.
    EXPECT_NE(prompts.Messages()[0].find("shifted at random only"), std::string::npos) << prompts.Messages()[0];
    EXPECT_LE(std::fabs(model.FindNode(2)->m_Current[0] - before), 5.0);

    // Nothing ticked and nothing to scale, turn or shift: nothing moves, and the user is told.
    const double still = model.FindNode(2)->m_Current[0];
    dialogs.transformPatch = [](CTransformPatchDlg&) { return true; };
    EXPECT_TRUE(Run(kTransformPatch));
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_NE(prompts.Messages()[1].find("nothing moved"), std::string::npos) << prompts.Messages()[1];
    EXPECT_EQ(model.FindNode(2)->m_Current[0], still);
}

// "Random Node Shifting" alone, on the example model whose nodes are numbered from 1, with the
// reference node left at its 0: the reference node is the centre of a scale, turn or shift,
// none of which is asked for, so its absence does not switch the shifting off. Every node moves
// by at most the magnitude on each axis, without a word.
TEST_F(ModelEditCommandsTest, RandomNodeShiftingAloneIgnoresTheReferenceNode) {
    const std::filesystem::path copy = dir.Path() / "pulled-patch.txt";
    std::filesystem::copy_file(std::filesystem::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt", copy);
    doc = app.OpenDocumentFile(copy.string());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetCurrentEntry()->m_pModel, nullptr);
    CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
    ASSERT_EQ(model.FindNode(0), nullptr);
    std::map<int, std::pair<double, double>> before;
    for (const auto& [id, node] : model.m_Nodes) before[id] = {node->m_Current[0], node->m_Current[1]};
    dialogs.transformPatch = [](CTransformPatchDlg& d) {
        EXPECT_EQ(d.m_RefNode, 0);
        d.m_RandomShift = 1;
        d.m_Magnitude = 0.5;
        return true;
    };
    EXPECT_TRUE(Run(kTransformPatch));
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
    int moved = 0;
    for (const auto& [id, node] : model.m_Nodes) {
        const double dx = node->m_Current[0] - before[id].first, dy = node->m_Current[1] - before[id].second;
        EXPECT_LE(std::fabs(dx), 0.5) << id;
        EXPECT_LE(std::fabs(dy), 0.5) << id;
        moved += dx != 0.0 || dy != 0.0 ? 1 : 0;
    }
    EXPECT_GT(moved, static_cast<int>(model.m_Nodes.size()) / 2);
    EXPECT_TRUE(doc->IsModified());
}

namespace {

Cell2D& CellOf(CMekonData& m, int id) { return dynamic_cast<Cell2D&>(*m.m_Elements.at(id)); }

}  // namespace

// "Color By Age" and its kind colour the cells of a model document only; an image document
// is merely redrawn, and the user is told why nothing took a colour (before: not a word).
TEST_F(ModelEditCommandsTest, ColourByInAnImageDocumentOnlyRedraws) {
    doc = app.OpenDocumentFile(WriteImage("cells.tif"));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_isModelDocument, 0);
    for (int id : {kColorByAge, kColorByStrain, kColorByNumberOfSides}) {
        EXPECT_TRUE(Enabled(id)) << id;
        const std::size_t told = prompts.Messages().size();
        EXPECT_TRUE(Run(id)) << id;
        ASSERT_EQ(prompts.Messages().size(), told + 1) << id;
        EXPECT_NE(prompts.Messages().back().find(": the document is an image, and only a model's cells take colours; "
                                                 "nothing was coloured."),
                  std::string::npos)
            << prompts.Messages().back();
    }
    EXPECT_FALSE(doc->IsModified());
    const std::size_t told = prompts.Messages().size();

    CMekonData& model = OpenHexRing();
    for (auto& [id, e] : model.m_Elements) e->SetColor(1, 2, 3);
    EXPECT_TRUE(Run(kColorByNumberOfSides));
    EXPECT_NE(CellOf(model, 1).m_Color[0], 1) << "a hexagon takes the hue of six sides";
    for (std::size_t k = told; k < prompts.Messages().size(); ++k)
        EXPECT_EQ(prompts.Messages()[k].find("nothing was coloured"), std::string::npos) << prompts.Messages()[k];
}

TEST_F(ModelEditCommandsTest, ApicalThenBasalChangesNothingTheSecondTime) {
    CMekonData& model = OpenHexRing();
    const int a = EdgeBetween(model, 2, 10000001), b = EdgeBetween(model, 1, 2);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    Edge(model, a).m_Selected = Edge(model, b).m_Selected = true;
    const int cellsOfB[2] = {Edge(model, b).m_Cell1, Edge(model, b).m_Cell2};
    ASSERT_TRUE(Run(kSetSelectedEdgesToApical));
    for (int id : {a, b}) {
        EXPECT_EQ(Edge(model, id).m_Desc, 10000003) << id;
        EXPECT_FALSE(Edge(model, id).m_Selected) << id;
    }
    // An interior edge keeps both of its cells: the side is a description, not a neighbour.
    EXPECT_EQ(Edge(model, b).m_Cell1, cellsOfB[0]);
    EXPECT_EQ(Edge(model, b).m_Cell2, cellsOfB[1]);
    ASSERT_TRUE(Run(kSetSelectedEdgesToBasal));
    EXPECT_EQ(Edge(model, a).m_Desc, 10000003);
    Edge(model, a).m_Selected = true;
    ASSERT_TRUE(Run(kSetSelectedEdgesToBasal));
    EXPECT_EQ(Edge(model, a).m_Desc, 10000002);
}

TEST_F(ModelEditCommandsTest, StoredColoursReturnOnlyToTheRemainingCells) {
    CMekonData& model = OpenHexRing();
    for (auto& [id, e] : model.m_Elements) e->SetColor(10 * id, 300 + id, 7);   // 300 + id keeps its low byte
    ASSERT_TRUE(Run(kStoreCellColours));
    EXPECT_EQ(app.m_StoredCellColours.size(), 7u);
    EXPECT_EQ(app.m_StoredCellColours.at(3)[1], (303 & 0xFF));
    model.m_Elements.at(2)->m_Selected = true;
    ASSERT_TRUE(Run(kDeleteSelectedElements));
    for (auto& [id, e] : model.m_Elements) e->SetColor(0, 0, 0);
    ASSERT_TRUE(Run(kSetCellColoursFromStore));
    EXPECT_EQ(model.m_Elements.size(), 6u);
    for (auto& [id, e] : model.m_Elements) {
        EXPECT_EQ(e->m_Color[0], 10 * id) << id;
        EXPECT_EQ(e->m_Color[1], (300 + id) & 0xFF) << id;
    }
    EXPECT_FALSE(model.m_Elements.count(2));
}

TEST_F(ModelEditCommandsTest, NumberPromptsTypesAndWoundMerge) {
    CMekonData& model = OpenHexRing();
    prompts.QueueNumber(std::nullopt);   // Cancel: nothing changes
    ASSERT_TRUE(Run(kSetElementsThickness));
    EXPECT_EQ(CellOf(model, 1).m_Thickness, 1.0);
    prompts.QueueNumber(2.5);
    ASSERT_TRUE(Run(kSetElementsThickness));
    EXPECT_EQ(CellOf(model, 1).m_Thickness, 2.5);

    model.m_Elements.at(4)->m_Selected = true;
    ASSERT_TRUE(Run(kSetSelectedToDarkType));
    EXPECT_EQ(CellOf(model, 4).m_CellType, "Dark");
    EXPECT_EQ(CellOf(model, 4).m_Color[1], 102);
    EXPECT_FALSE(CellOf(model, 4).m_Selected);

    ASSERT_TRUE(Run(kMergeWoundCells));   // no wound: told, nothing changed
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Wound"), std::string::npos);
    EXPECT_EQ(model.m_Elements.size(), 7u);
    CellOf(model, 1).m_CellType = "Wound";
    CellOf(model, 2).m_CellType = "Wound";
    ASSERT_TRUE(Run(kMergeWoundCells));
    EXPECT_EQ(model.m_Elements.size(), 6u);
    EXPECT_FALSE(model.m_Elements.count(1));
}

TEST_F(ModelEditCommandsTest, OverlayModelFromAFileAndABadFileKeepsTheOld) {
    CMekonData& model = OpenHexRing();
    (void)model;
    const std::string overlay = (dir.Path() / "tissue.txt").string();
    prompts.QueuePath(std::filesystem::path(overlay));
    ASSERT_TRUE(Run(kOpenMekonFileToOverlay));
    ASSERT_TRUE(doc->GetCurrentEntry()->m_pOverlayModel);
    EXPECT_EQ(doc->GetCurrentEntry()->m_pOverlayModel->m_Elements.size(), 7u);
    EXPECT_EQ(doc->m_strOverlayModelPath, overlay);
    EXPECT_TRUE(doc->m_settings.m_bShowOverlay);
    EXPECT_TRUE(app.m_GlobalSettings.m_bLoadOverlayModel);

    std::ofstream(dir.Path() / "broken.txt") << "BEGIN_FILE\nnonsense\n";
    prompts.QueuePath(dir.Path() / "broken.txt");
    ASSERT_TRUE(Run(kOpenMekonFileToOverlay));
    EXPECT_EQ(prompts.Messages().size(), 1u);
    ASSERT_TRUE(doc->GetCurrentEntry()->m_pOverlayModel);
    EXPECT_EQ(doc->GetCurrentEntry()->m_pOverlayModel->m_Elements.size(), 7u);
    EXPECT_EQ(doc->m_strOverlayModelPath, overlay);
}

// "Prepare For Conversion" on label images: a 16-bit image passes and is bordered and
// reported; every changed id is listed, however many; a colour image is refused untouched.
TEST_F(ModelEditCommandsTest, PrepareForConversionOfLabelImages) {
    // 300 labels, each in two regions (rows 2-3 and 6-7) on the outside label 1.
    const std::filesystem::path path = dir.Path() / "labels.tif";
    {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 1204, 10, 1), 0);
        for (int k = 0; k < 300; ++k)
            for (int y : {2, 3, 6, 7})
                for (int x : {4 * k + 2, 4 * k + 3}) image->Set(x, y, static_cast<std::uint16_t>(2 + k));
        ASSERT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
    }
    doc = app.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Enabled(kPrepareForConversion));
    prompts.QueueNumber(1.0);
    ASSERT_TRUE(Run(kPrepareForConversion));
    ASSERT_EQ(prompts.History().size(), 2u);   // the area prompt, then the report
    const auto& report = prompts.History()[1];
    EXPECT_EQ(report.icon, korvo::PromptIcon::Information);
    EXPECT_EQ(report.text.rfind("1. Image already contains a proper border. No border added.\n\n2. Following non-unique "
                                "Cell ID's have been changed:\n2, 3, 4",
                                0),
              0u)
        << report.text;
    EXPECT_NE(report.text.find(", 300, 301\n\n3. 0 cells were merged (area less than 1)."), std::string::npos);
    EXPECT_GT(report.text.size(), 1000u);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "labels_CellInfo.txt"));
    EXPECT_GT(doc->GetCurrentEntry()->m_pImage->GetMaxValue(), 301);   // the second regions renumbered

    // An RGB image: the message, and nothing changes.
    const std::filesystem::path rgb = dir.Path() / "colour.tif";
    {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageRGB8, kFormatTiff, 20, 20, 9), 0);
        ASSERT_EQ(CImageLoader().SaveImage(image.get(), rgb.string(), 75, false), CImageLoader::kSaved);
    }
    doc = app.OpenDocumentFile(rgb.string());
    ASSERT_NE(doc, nullptr);
    prompts.ClearHistory();
    ASSERT_TRUE(Run(kPrepareForConversion));
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].text, "Only monochrome images supported\n");
    EXPECT_EQ(prompts.History()[0].icon, korvo::PromptIcon::Error);
    EXPECT_EQ(doc->GetCurrentEntry()->m_pImage->GetType(), kImageRGB8);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "colour_CellInfo.txt"));
}

// The minimum area is asked once the cell-info file is written; cancelling it merges nothing
// and the rest of the preparation still happens.
TEST_F(ModelEditCommandsTest, PrepareForConversionAsksTheAreaAfterTheCellInfoFile) {
    const std::filesystem::path path = dir.Path() / "small.tif";
    {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 20, 20, 1), 0);
        for (int y = 4; y < 16; ++y)
            for (int x = 4; x < 16; ++x) image->Set(x, y, static_cast<std::uint16_t>(2));
        for (int y = 8; y < 10; ++y)
            for (int x = 8; x < 10; ++x) image->Set(x, y, static_cast<std::uint16_t>(3));   // a 4-pixel cell
        ASSERT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
    }
    doc = app.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    struct Watching : korvo::ScriptedPrompts {
        std::filesystem::path cellInfo;
        std::vector<bool> written;   // whether the cell-info file was there at each area prompt
        std::optional<double> AskNumber(const std::string& prompt, double initial, const std::string& title) override {
            written.push_back(std::filesystem::exists(cellInfo));
            return korvo::ScriptedPrompts::AskNumber(prompt, initial, title);
        }
    } watching;
    watching.cellInfo = dir.Path() / "small_CellInfo.txt";
    app.SetPrompts(&watching);
    watching.QueueNumber(std::nullopt);   // Cancel
    const bool ran = Run(kPrepareForConversion);
    app.SetPrompts(&prompts);
    ASSERT_TRUE(ran);
    EXPECT_EQ(watching.written, std::vector<bool>{true});
    ASSERT_EQ(watching.History().size(), 2u);
    EXPECT_EQ(watching.History()[0].text, kMinimumAreaPrompt);
    EXPECT_NE(watching.History()[1].text.find("3. No cells were merged"), std::string::npos) << watching.History()[1].text;
    std::map<std::uint16_t, int> histogram;
    doc->GetCurrentEntry()->m_pImage->GetValueHistogram(histogram);
    EXPECT_EQ(histogram[3], 4);   // the small cell is still there
}

// Every engine-model command of the menu that is not built yet says what it waits for.
TEST_F(ModelEditCommandsTest, GreyedModelCommandsNameTheIssueTheyWaitFor) {
    int greyed = 0;
    bool inMekon = false;
    for (const KorvoCommandRow& row : DocumentCommandRows()) {
        if (row.id == 32880) inMekon = true;
        if (!inMekon) continue;
        if (row.id == 33031) break;   // the commands of segmented images follow
        const KorvoCommand* command = commands.Find(row.id);
        ASSERT_NE(command, nullptr);
        if (command->IsBuilt()) continue;
        ++greyed;
        EXPECT_NE(command->tip.find("waits for the issue"), std::string::npos) << row.menuText;
    }
    // The batch file, batch processing, vector, display, tonus factor, vertical edge and
    // set-selected dialogs are built.
    EXPECT_EQ(greyed, 1);
    EXPECT_TRUE(commands.Find(kPrepareForConversion)->IsBuilt());
}

// "Create Equilibra Meshes" meshes every segmented ("_C6") image of the current image's folder
// and says which could not be meshed; a folder without one is told so and nothing is written.
TEST_F(ModelEditCommandsTest, CreateEquilibraMeshesOverTheFolderOfSegmentedImages) {
    const std::filesystem::path folder = dir.Path() / "F";
    std::filesystem::create_directories(folder);
    {
        std::unique_ptr<Image> labels;
        ASSERT_EQ(CImageLoader::CreateImage(labels, kImageMono16, kFormatTiff, 40, 40, 1), 0);
        for (int y = 8; y < 32; ++y)
            for (int x = 8; x < 32; ++x) labels->Set(x, y, static_cast<std::uint16_t>(x < 20 ? 2 : 3));
        ASSERT_EQ(CImageLoader().SaveImage(labels.get(), (folder / "Emb_Z004_C6.000010.tif").string(), 75, false), 0);
    }
    std::ofstream(folder / "Emb_Z005_C6.000010.tif") << "not an image";
    const std::string membranes = WriteImage("F/Emb_Z004_C2.000010.tif", 40, 40);
    doc = app.OpenDocumentFile(membranes);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Enabled(kCreateEquilibraMeshes));

    prompts.QueueNumber(std::nullopt);   // Cancel: nothing
    ASSERT_TRUE(Run(kCreateEquilibraMeshes));
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "Meshes"));

    prompts.QueueNumber(4);
    ASSERT_TRUE(Run(kCreateEquilibraMeshes));
    EXPECT_TRUE(std::filesystem::exists(folder / "Meshes" / "Emb_Z004_C2.000010.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Emb_Z004_C2.000010.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Meshes" / "Emb_Z005_C2.000010.txt"));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const auto& report = prompts.History().back();
    EXPECT_EQ(report.icon, korvo::PromptIcon::Error);
    EXPECT_NE(report.text.find("1 of 2"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("Emb_Z005_C6.000010.tif could not be loaded"), std::string::npos) << report.text;

    // Fewer than 2 nodes per edge: refused for each image, nothing more written.
    std::filesystem::remove_all(folder / "Meshes");
    prompts.ClearHistory();
    prompts.QueueNumber(1);
    ASSERT_TRUE(Run(kCreateEquilibraMeshes));
    EXPECT_FALSE(std::filesystem::exists(folder / "Meshes"));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("at least 2 nodes per edge"), std::string::npos);

    // No segmented image in the folder.
    std::filesystem::remove(folder / "Emb_Z004_C6.000010.tif");
    std::filesystem::remove(folder / "Emb_Z005_C6.000010.tif");
    prompts.ClearHistory();
    prompts.QueueNumber(4);
    ASSERT_TRUE(Run(kCreateEquilibraMeshes));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("holds no segmented image"), std::string::npos);
}

// The folder's meshes show their progress, and Cancel stops before the next image.
TEST_F(ModelEditCommandsTest, CreateEquilibraMeshesShowsProgressAndCanBeCancelled) {
    const std::filesystem::path folder = dir.Path() / "F";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a_C6.1.tif", "b_C6.1.tif", "c_C6.1.tif"}) {
        std::unique_ptr<Image> labels;
        ASSERT_EQ(CImageLoader::CreateImage(labels, kImageMono16, kFormatTiff, 40, 40, 1), 0);
        for (int y = 8; y < 32; ++y)
            for (int x = 8; x < 32; ++x) labels->Set(x, y, static_cast<std::uint16_t>(x < 20 ? 2 : 3));
        ASSERT_EQ(CImageLoader().SaveImage(labels.get(), (folder / name).string(), 75, false), 0);
    }
    doc = app.OpenDocumentFile(WriteImage("F/a_C2.1.tif", 40, 40));
    ASSERT_NE(doc, nullptr);
    // The progress window, cancelled once the first image is done.
    std::vector<std::string> titles;
    int range = 0;
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(1); };
    app.m_makeProgressView = [&](const std::string& title, ProgressState& state) {
        titles.push_back(title);
        struct Pumped : ProgressView {
            ProgressState* state = nullptr;
            int* range = nullptr;
            void Pump() override { *range = state->Upper(); }
        };
        auto view = std::make_unique<Pumped>();
        view->state = &state;
        view->range = &range;
        return view;
    };
    prompts.QueueNumber(4);
    ASSERT_TRUE(Run(kCreateEquilibraMeshes));
    EXPECT_EQ(titles, std::vector<std::string>{"Create Equilibra Meshes"});
    EXPECT_EQ(range, 3);
    EXPECT_TRUE(std::filesystem::exists(folder / "Meshes" / "a_C2.1.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Meshes" / "b_C2.1.txt"));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Cancelled: the 2 images"), std::string::npos) << prompts.Messages()[0];
}

// Every edit of the Mekon menu that needs no dialog, run on each bundled example with a cell,
// an edge and some nodes selected: the document's model saves to a file that loads again (a
// deleted cell's neighbours lost their centroid nodes, and the saved model was refused).
TEST_F(ModelEditCommandsTest, EveryDialogFreeEditSavesAModelThatLoads) {
    const int commands[] = {kDeleteSelectedElements,  kCreateEdgeFromSelectedNodes, kConvertCellToCell2D,
                            kConvertQuadToCell2D,     kApplyWoundToSelectedEdges,   kApplyWoundToSelectedCell2Ds,
                            kAddTrussElementsToWoundEdges, kDivideWoundEdges,       kDivideAllEdges,
                            kRemoveAllIntermediateNodes, kSelectMediumElements,     kAddRigidStringCircle,
                            kColorByStrain,           kColorByAge,                  kColorByNumberOfSides,
                            kHighlightPeriodicNodes,  kSetSelectedToDarkType,       kSetSelectedToLightType,
                            kSetSelectedEdgesToApical, kSetSelectedEdgesToBasal,    kMergeWoundCells};
    const std::filesystem::path examples = std::filesystem::path(KORVO_TEST_DATA) / ".." / ".." / "examples";
    for (const char* example : {"cell-honeycomb.txt", "wound-healing.txt", "pulled-patch.txt", "spherical-cap.txt"}) {
        for (int id : commands) {
            SCOPED_TRACE(std::string(example) + ", command " + std::to_string(id));
            CMekonData source((examples / example).string());
            source.m_HistoryRow = false;
            ASSERT_EQ(source.LoadModel(false), 3) << source.LastError();
            CMekonData& model = Open(source, std::string("edit_") + example);
            model.m_Elements.begin()->second->m_Selected = true;
            for (auto& [edgeId, edge] : model.m_Edges)
                if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) {
                    e->m_Selected = true;
                    break;
                }
            int nodes = 0;
            for (auto& [nodeId, node] : model.m_Nodes)
                if (nodes++ < 4) node->m_Selected = true;
            if (!Enabled(id)) continue;
            Run(id);
            const std::filesystem::path saved = dir.Path() / "edited.txt";
            CMekonData& edited = *doc->GetCurrentEntry()->m_pModel;
            edited.m_HistoryRow = false;
            ASSERT_EQ(edited.SaveModel(saved.string()), 3) << edited.LastError();
            CMekonData again(saved.string());
            again.m_HistoryRow = false;
            EXPECT_EQ(again.LoadModel(false), 3) << again.LastError();
        }
    }
}

// "Increment by these Values (+-)" adds every filled field, also one whose text is the value
// shown ("1.00" shown and typed dropped its increment; "1" added it); "Set To these Values"
// sets it, as shown or typed. Texts that read as no finite number ("nan", "inf", a number
// beyond the double's range) are refused, naming the field.
TEST(TrussMatPropRecord, IncrementsApplyEveryFilledFieldAndOnlyFiniteNumbers) {
    CMekonData::TrussPropertySet common;
    common.m_KKelvin = 1.0;
    common.m_Flags[1] = true;
    struct Case {
        const char* text;   // K Kelvin
        int choice;
        bool applied;
        double value;
        const char* refusal;   // nullptr when taken
    };
    const Case cases[] = {
        {"1.00", 1, true, 1.0, nullptr},   {"1", 1, true, 1.0, nullptr},    {"1.00", 0, true, 1.0, nullptr},
        {"2", 0, true, 2.0, nullptr},      {"", 1, false, 0.0, nullptr},    {"nan", 1, false, 0.0, "K Kelvin: \"nan\""},
        {"inf", 0, false, 0.0, "K Kelvin: \"inf\""}, {"-inf", 1, false, 0.0, "K Kelvin: \"-inf\""},
        {"1e999", 1, false, 0.0, "K Kelvin: \"1e999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.choice ? " increment" : " set"));
        CTrussMatPropDlg dialog(common);
        EXPECT_EQ(dialog.m_Text[1], "1.00");
        dialog.m_Text[1] = c.text;
        dialog.m_Choice = c.choice;
        const std::string why = dialog.Validate();
        if (c.refusal) {
            EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << why;
            continue;
        }
        EXPECT_EQ(why, "");
        const CMekonData::TrussPropertySet set = dialog.Record();
        EXPECT_EQ(set.m_Flags[1], c.applied);
        if (c.applied) EXPECT_EQ(set.m_KKelvin, c.value);
    }
}

// An increment whose sum overflows is refused by the command, and no material changes.
TEST_F(ModelEditCommandsTest, TrussIncrementThatOverflowsChangesNothing) {
    CMekonData& model = OpenHexRing(false);
    model.AddMaterial(0, "TR1", 0.0, 0.0);
    auto& material = dynamic_cast<TrussMaterial&>(*model.m_Materials.at("TR1"));
    material.m_ElasticModulus = 1e308;
    material.m_Tonus = 2.0;
    model.CreateTrussForEdge(1, "TR1");
    Edge(model, 1).m_Selected = true;
    dialogs.trussMatProp = [](CTrussMatPropDlg& d) {
        d.m_Text[0] = "1";
        d.m_Text[1] = "1e308";
        d.m_Choice = 1;
        return true;
    };
    EXPECT_TRUE(Run(kSetSelectedEdgesTrussMatProps));
    EXPECT_EQ(material.m_ElasticModulus, 1e308);
    EXPECT_EQ(material.m_Tonus, 2.0);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("nothing was changed"), std::string::npos) << prompts.Messages()[0];
}

// "Random Cell Colour Variation", "Set Elements Thickness", "Convert Watershed To Cell2D" and
// the minimum area of "Prepare For Conversion" ask through the number prompt that offers the
// last number entered at any such prompt and keeps the one entered now (they offered 0 or 10
// and kept nothing). "Convert Watershed To Cell2D" converts a label image: in a model
// document, which holds none, it is greyed and asks nothing (it asked for a length, then did
// nothing without a word).
TEST_F(ModelEditCommandsTest, NumberPromptsOfferAndKeepTheLastValueEntered) {
    OpenHexRing(false);
    struct Step {
        int id;
        std::optional<double> answer;   // nullopt: Cancel
        const char* offered;
    };
    {
        const std::size_t asked = prompts.History().size();
        EXPECT_FALSE(Run(kConvertWatershedToCell2D));
        EXPECT_EQ(prompts.History().size(), asked);
    }
    const Step steps[] = {{kRandomCellColourVariation, 0.37, "0.5"},
                          {kSetElementsThickness, 0.25, "0.37"},
                          {kSetElementsThickness, std::nullopt, "0.25"}};
    for (const Step& s : steps) {
        prompts.QueueNumber(s.answer);
        const std::size_t asked = prompts.History().size();
        EXPECT_TRUE(Run(s.id));
        ASSERT_GT(prompts.History().size(), asked);
        EXPECT_EQ(prompts.History()[asked].title, s.offered) << s.id;
    }
    EXPECT_EQ(app.Profile().GetString("Data", "DoublePrompt", ""), "0.250000");

    const std::filesystem::path path = dir.Path() / "labels.tif";
    {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 20, 20, 1), 0);
        ASSERT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
    }
    doc = app.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    prompts.QueueNumber(std::nullopt);
    const std::size_t asked = prompts.History().size();
    EXPECT_TRUE(Run(kPrepareForConversion));
    ASSERT_GT(prompts.History().size(), asked);
    EXPECT_EQ(prompts.History()[asked].text, kMinimumAreaPrompt);
    EXPECT_EQ(prompts.History()[asked].title, "0.25");
}

namespace {

// A label image of 3 x 3 square cells of 20 pixels (labels 2 to 10) inside a 10-pixel frame of
// the outside (label 1).
void WriteLabelImage(const std::filesystem::path& path) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 80, 80, 1), 0);
    for (int y = 10; y < 70; ++y)
        for (int x = 10; x < 70; ++x) image->Set(x, y, static_cast<std::uint16_t>(2 + (y - 10) / 20 * 3 + (x - 10) / 20));
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
}

}  // namespace

// A label image opened alone is what it is, whatever its name: "lab_C1.tif" converts as
// "lab.tif" does, and opening it does not switch multi-channel mode on (it was taken for
// channel 1 of a set no one opened, and the conversion was refused for want of a label
// channel). A file with a second channel beside it is of a set and opens as one.
TEST_F(ModelEditCommandsTest, ALabelImageNamedLikeAChannelConvertsWhenOpenedAlone) {
    // With the mode on already (a set was opened before), a file of no set opens plain beside
    // it: "lab_011.tif" beside "lab_001.tif" of a numbered series is no channel of anything.
    const struct {
        const char* name;
        bool modeOn;
    } cases[] = {{"plain/lab.tif", false}, {"alone/lab_C1.tif", false}, {"alone2/lab_C1.tif", true},
                 {"numbered/lab_011.tif", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.m_GlobalSettings.m_bMultiChannel = c.modeOn;
        const std::filesystem::path path = dir.Path() / c.name;
        WriteLabelImage(path);
        if (std::string(c.name).find("numbered") != std::string::npos) WriteLabelImage(dir.Path() / "numbered/lab_001.tif");
        doc = app.OpenDocumentFile(path.string());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(app.m_GlobalSettings.m_bMultiChannel, c.modeOn);
        EXPECT_FALSE(doc->IsMultiChannel());
        const std::size_t told = prompts.Messages().size();
        prompts.QueueNumber(20.0);
        EXPECT_TRUE(Run(kConvertWatershedToCell2D));
        for (std::size_t k = told; k < prompts.Messages().size(); ++k)
            EXPECT_EQ(prompts.Messages()[k].find("no label image"), std::string::npos) << prompts.Messages()[k];
        ASSERT_NE(doc->GetCurrentEntry()->m_pModel, nullptr);
        EXPECT_EQ(CountType(*doc->GetCurrentEntry()->m_pModel, 4), 9);
    }
    // Channels 1 and 2 of a set: the first opens the set, and the mode goes on.
    app.m_GlobalSettings.m_bMultiChannel = false;
    WriteLabelImage(dir.Path() / "set/cells_C1.tif");
    WriteLabelImage(dir.Path() / "set/cells_C2.tif");
    doc = app.OpenDocumentFile((dir.Path() / "set/cells_C1.tif").string());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(app.m_GlobalSettings.m_bMultiChannel);
    EXPECT_TRUE(doc->IsMultiChannel());
    app.m_GlobalSettings.m_bMultiChannel = false;
}
