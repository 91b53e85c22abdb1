// Every command of the window that changes a model leaves the model whole: each id a record
// names (edges' nodes and cells, cells' edges, elements' nodes, edges' trusses, conditions'
// nodes, contacts) names something the model holds, and the saved model reads back. Run as
// the menus run them, over the bundled examples, a model converted from a label image and a
// foam of polyhedral cells. A command that cannot act leaves the model as it was and says why.

#include <gtest/gtest.h>

#include "engine/boundary/BCNode.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/CKorvoApp.h"
#include "engine/boundary/BCNode.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelEditCommands.h"
#include "app/ModelEditDialogs.h"
#include "digitizing/CImageEntry.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelReferences.h"
#include "engine/model/Node.h"
#include "images/SmallImageDialogs.h"
#include "meshgen/CVoronoi3D.h"
#include "platform/CrtRandom.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace modeledit;

constexpr int kSetTonusAdjustmentFactors = 32926;
constexpr int kTransformVerticalEdges = 32929;
constexpr int kSetSelectedTo = 33047;
constexpr int kConvertCell2DToCell3D = 32922;

// Every dialog answered as a user who takes the offered values would answer it.
class AcceptingDialogs : public DialogHost {
public:
    bool RunAddTruss(CAddTrussDlg&) override { return true; }
    bool RunTrussMatProp(CTrussMatPropDlg& d) override {
        d.m_Text[0] = "2";
        d.m_Choice = 0;
        return true;
    }
    bool RunSetSelectedTo(CSetSelectedToDlg&) override { return true; }
    bool RunTransformPatch(CTransformPatchDlg& d) override {
        d.m_Degrees = 30;
        d.m_XFactor = 1.1;
        return true;
    }
    bool RunTonusAdjust(CTonusAdjustRandomDlg& d) override {
        d.m_ApplyToTonus = 1;
        return true;
    }
    bool RunTransformEdge(CTransformEdgeDlg&) override { return true; }
};

// The file's text without the processor time of the writing process, which is no part of the
// model.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    const std::string key = "CPU_Time_S\t";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t end = text.find('\n', at);
        text.replace(at + key.size(), end - at - key.size(), "-");
    }
    return text;
}

std::string Dangling(const CMekonData& model) { return DescribeDanglingReferences(FindDanglingReferences(model), 8); }

// The nodes that no record of the model names (no element, edge, face, contact, protrusion or
// condition; a periodic image naming a node keeps nothing).
std::set<int> Unnamed(const CMekonData& model) {
    std::set<long long> named;
    ForEachNodeReference(model, [&](const NodeReference& r) {
        if (r.kind != NodeReference::Kind::PeriodicBuddy) named.insert(r.node);
    });
    std::set<int> unnamed;
    for (const auto& [id, node] : model.m_Nodes)
        if (!named.count(id)) unnamed.insert(id);
    return unnamed;
}

// The ids of `ids` that `except` does not hold, as "3, 7".
std::string Listed(const std::set<int>& ids, const std::set<int>& except) {
    std::string list;
    for (int id : ids)
        if (!except.count(id)) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list;
}

// The ids of the nodes of an element: a cell's from its edges.
std::vector<int> NodesOf(const CMekonData& model, const Element& element) {
    std::set<int> nodes(element.m_NodeIDs.begin(), element.m_NodeIDs.end());
    if (const auto* cell = dynamic_cast<const Cell2D*>(&element))
        for (int id : cell->m_Edges)
            if (const CSEdge* edge = model.FindEdge(id)) {
                nodes.insert(static_cast<int>(edge->m_Node1));
                nodes.insert(static_cast<int>(edge->m_Node2));
            }
    return {nodes.begin(), nodes.end()};
}

class ModelStaysWhole : public CommandTest {
protected:
    ModelStaysWhole() { app.SetDialogs(&dialogs); }

    // The model as a file would hold it.
    std::string Text(CMekonData& model, const std::string& name) {
        const fs::path path = dir.Path() / name;
        model.m_HistoryRow = false;
        EXPECT_EQ(model.SaveModel(path.string()), 3) << model.LastError();
        return ReadAll(path);
    }

    // Opens a copy of the model file as a model document, with trusses along the edges of its
    // first cell, that cell and one of its edges selected and its nodes selected.
    CMekonData* Open(const fs::path& source, const std::string& name) {
        CMekonData model(source.string());
        model.m_HistoryRow = false;
        if (model.LoadModel(false) != 3) {
            ADD_FAILURE() << source << ": " << model.LastError();
            return nullptr;
        }
        if (doc) app.CloseDocument(doc);
        doc = nullptr;
        const fs::path path = dir.Path() / "open" / name;
        fs::create_directories(path.parent_path());
        EXPECT_EQ(model.SaveModel(path.string()), 3) << model.LastError();
        CKorvoDoc* opened = app.OpenDocumentFile(path.string());
        if (!opened) {
            ADD_FAILURE() << path;
            return nullptr;
        }
        doc = opened;
        CMekonData& m = *doc->GetCurrentEntry()->m_pModel;
        Element& first = *m.m_Elements.begin()->second;
        first.m_Selected = true;
        if (const auto* cell = dynamic_cast<const Cell2D*>(&first)) {
            for (int id : cell->m_Edges)
                if (dynamic_cast<CSEdge2DA*>(m.FindEdge(id))) m.CreateTrussForEdge(id, "TR1");
            if (!cell->m_Edges.empty())
                if (auto* edge = dynamic_cast<CSEdge2DA*>(m.FindEdge(cell->m_Edges.front()))) edge->m_Selected = true;
        }
        std::vector<int> nodes = NodesOf(m, first);
        if (nodes.size() < 3) {
            nodes.clear();
            for (const auto& [id, node] : m.m_Nodes)
                if (nodes.size() < 4) nodes.push_back(id);
        }
        for (int id : nodes) m.FindNode(id)->m_Selected = true;
        doc->SetModifiedFlag(false);
        return &m;
    }

    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    bool Enabled(int id) {
        CommandContext context{&app, doc};
        return commands.IsEnabled(id, context);
    }

    AcceptingDialogs dialogs;
    CKorvoDoc* doc = nullptr;
};

// A model converted from a label image of four cells ("Convert Watershed To Cell2D"), held as
// a deformable rectangle: corners and side chains.
fs::path WatershedModel(CommandTest& test, CKorvoApp& app, const fs::path& folder) {
    (void)test;
    fs::create_directories(folder);
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "series" / "labels.tif", folder / "labels.tif",
                  fs::copy_options::overwrite_existing);
    CKorvoDoc* image = app.OpenDocumentFile((folder / "labels.tif").string());
    EXPECT_TRUE(image);
    if (!image) return {};
    EXPECT_EQ(image->ConvertWatershedToCell2D(10.0, true), 1);
    app.CloseDocument(image);
    return folder / "MekonSlices" / "labels.txt";
}

// A foam of 27 polyhedral cells grown from a jittered grid of forming points, as
// korvo-voronoi3d grows it.
fs::path FoamModel(const fs::path& folder) {
    fs::create_directories(folder);
    korvo::CrtSrand(11);
    const auto jitter = [] { return (korvo::CrtRand() / 32767.0 - 0.5) * 30.0; };
    {
        std::ofstream out(folder / "points.txt");
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) out << i * 100.0 + jitter() << ' ' << j * 100.0 + jitter() << ' ' << k * 100.0 + jitter() << '\n';
    }
    Voronoi3DParameters settings;
    settings.CustomSpacingFile = (folder / "points.txt").string();
    settings.OutputFile = (folder / "foam.txt").string();
    CVoronoi3D generator;
    double mean = 0, sd = 0, lo = 0, hi = 0;
    EXPECT_TRUE(generator.Generate(settings, mean, sd, lo, hi)) << generator.LastError();
    return generator.WrittenFile();
}

}  // namespace

// The table: every model-changing command of the window on every model. After the command
// the model is whole and holds no node that nothing names any longer (the nodes of trusses
// deleted with their edges stayed); a model it changed is marked, saves and reads back whole; a model it
// left as it was was left with a word to the user (or by a dialog the user cancelled, which
// the accepting dialogs never do).
TEST_F(ModelStaysWhole, AfterEveryCommandOnEveryModel) {
    const fs::path examples = fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples";
    const std::map<std::string, fs::path> models = {
        {"pulled patch", examples / "pulled-patch.txt"},
        {"watershed model", WatershedModel(*this, app, dir.Path() / "ws")},
        {"Voronoi tissue", examples / "voronoi-default.txt"},
        // held by conditions that measure from another node ("RX 53")
        {"periodic Voronoi tissue", fs::path(KORVO_TEST_DATA) / "engine" / "periodic" / "voronoi-30-periodic.txt"},
        {"spherical cap", examples / "spherical-cap.txt"},
        {"3-D foam", FoamModel(dir.Path() / "foam")},
    };
    struct Command {
        int id;
        const char* name;
        int numbers;   // answers the number prompts take
    };
    const Command table[] = {
        {kDeleteSelectedElements, "Delete Selected Elements", 0},
        {kCreateEdgeFromSelectedNodes, "Create Edge From Selected Nodes", 0},
        {kConvertCellToCell2D, "Convert Cell To Cell2D", 0},
        {kConvertQuadToCell2D, "Convert Quad To Cell2D", 0},
        {kTransformPatch, "Transform Patch", 0},
        {kApplyWoundToSelectedEdges, "Apply Wound To Selected Edges", 0},
        {kApplyWoundToSelectedCell2Ds, "Apply Wound To Selected Cell2Ds", 0},
        {kAddTrussElementsToEdges, "Add Truss Elements To Edges", 0},
        {kAddTrussElementsToWoundEdges, "Add Truss Elements To Wound Edges", 0},
        {kDivideWoundEdges, "Divide Wound Edges", 0},
        {kDivideAllEdges, "Divide All Edges", 0},
        {kRemoveAllIntermediateNodes, "Remove All Intermediate Nodes", 0},
        {kAddRigidStringCircle, "Add Rigid String Circle", 0},
        {kSetSelectedEdgesTrussMatProps, "Set Selected Edges Truss Mat. Props.", 0},
        {kColorByStrain, "Color By Strain", 0},
        {kColorByAge, "Color By Age", 0},
        {kColorByNumberOfSides, "Color By Number of Sides", 0},
        {kRandomCellColourVariation, "Random Cell Colour Variation", 1},
        {kSetElementsThickness, "Set Elements Thickness", 1},
        {kSetSelectedToDarkType, "Set Selected To Dark Type", 0},
        {kSetSelectedTo, "Set Selected To ...", 0},
        {kSetSelectedToLightType, "Set Selected To Light Type", 0},
        {kSetSelectedEdgesToApical, "Set Selected Edges To Apical", 0},
        {kSetSelectedEdgesToBasal, "Set Selected Edges To Basal", 0},
        {kMergeWoundCells, "Merge Wound Cells", 0},
        {kSetTonusAdjustmentFactors, "Set Tonus Adjustment Factors", 0},
        {kTransformVerticalEdges, "Transform Vertical Edges", 0},
        {kConvertCell2DToCell3D, "Convert Cell2D to Cell3D (Extrude)", 1},
    };
    for (const auto& [modelName, source] : models) {
        ASSERT_FALSE(source.empty()) << modelName;
        for (const Command& command : table) {
            SCOPED_TRACE(modelName + ", " + command.name);
            CMekonData* opened = Open(source, "model.txt");
            ASSERT_TRUE(opened);
            ASSERT_EQ(Dangling(*opened), "") << "the model is not whole before the command";
            if (!Enabled(command.id)) continue;
            // The first save of a model read marks its initial configuration written: the
            // text to compare is the second.
            Text(*opened, "before.txt");
            const std::string before = Text(*opened, "before.txt");
            const std::set<int> unnamedBefore = Unnamed(*opened);
            prompts.ClearHistory();
            output.clear();
            for (int k = 0; k < command.numbers; ++k) prompts.QueueNumber(2.0);
            Run(command.id);
            CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
            EXPECT_EQ(Dangling(model), "");
            // What stays is what a kept record names: no node is left behind.
            EXPECT_EQ(Listed(Unnamed(model), unnamedBefore), "") << "nodes named by nothing";
            const std::string after = Text(model, "after.txt");
            if (after == before) {
                // Colours and marks the file keeps are changes too; a command that changed
                // nothing said why.
                EXPECT_FALSE(prompts.Messages().empty() && output.empty()) << "nothing changed and nothing was said";
                continue;
            }
            EXPECT_TRUE(doc->IsModified()) << "the model changed, the document is not marked";
            CMekonData again((dir.Path() / "after.txt").string());
            again.m_HistoryRow = false;
            EXPECT_EQ(again.LoadModel(false), 3) << again.LastError();
            EXPECT_EQ(Dangling(again), "") << "read back";
        }
    }
}

// "Remove All Intermediate Nodes" on the pulled patch merges its two-edge outline nodes; the
// conditions that held them go to the nodes they merged into (a second hold on an axis held
// already is dropped), and the message names each. Left naming merged nodes, 12 of the 22
// conditions held nothing, and the patch was pulled by fewer than half of them.
TEST_F(ModelStaysWhole, IntermediateNodesTakeTheirConditionsAlong) {
    CMekonData* model = Open(fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt", "patch.txt");
    ASSERT_TRUE(model);
    for (auto& [id, node] : model->m_Nodes) node->m_Selected = false;
    const std::size_t nodesBefore = model->m_Nodes.size();
    ASSERT_EQ(model->m_BoundaryConditions.size(), 22u);
    ASSERT_TRUE(Run(kRemoveAllIntermediateNodes));
    ASSERT_LT(model->m_Nodes.size(), nodesBefore);
    EXPECT_EQ(Dangling(*model), "");
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const std::string said = prompts.Messages()[0];
    // Every condition is still there holding a node, or the message says it was deleted.
    Text(*model, "merged.txt");
    int rightLoads = 0;
    for (const char* name : {"Left2", "Left3", "Left4", "Left5", "Left29", "Left42", "Left43", "Left44", "Left57",
                             "Left70", "Left71", "Left72", "Right23", "Right26", "Right38", "Right39", "Right40",
                             "Right53", "Right66", "Right67", "Right68", "Right81"}) {
        const bool kept = model->m_BoundaryConditions.count(name) > 0;
        if (!kept) {
            EXPECT_NE(said.find(std::string(name) + " (Node) of node"), std::string::npos) << name << "\n" << said;
            EXPECT_EQ(name[0], 'L') << name << ": a load is never dropped, it adds to the node's";
        }
        if (kept && name[0] == 'R') ++rightLoads;
    }
    // The pull is whole: ten loads of 0.3 each.
    EXPECT_EQ(rightLoads, 10);
    EXPECT_NE(said.find("from node"), std::string::npos) << said;
    // The saved model reads back without a word about conditions that hold nothing.
    CMekonData again((dir.Path() / "merged.txt").string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_EQ(Dangling(again), "");
}

// "Add Truss Elements To Wound Edges" on a model without a wound makes no truss but adds the
// trusses' material (it refused and added nothing), and says so.
TEST_F(ModelStaysWhole, WoundTrussesWithoutAWoundAddTheirMaterial) {
    CMekonData* model = Open(fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt", "patch.txt");
    ASSERT_TRUE(model);
    const std::size_t elements = model->m_Elements.size(), materials = model->m_Materials.size();
    prompts.ClearHistory();
    ASSERT_TRUE(Run(kAddTrussElementsToWoundEdges));
    CMekonData& now = *doc->GetCurrentEntry()->m_pModel;
    EXPECT_EQ(now.m_Elements.size(), elements);
    EXPECT_EQ(now.m_Materials.size(), materials + 1);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("no truss was made; the trusses' material \"TR1\" (K Maxwell 100"),
              std::string::npos)
        << prompts.Messages()[0];
}

// A command that adds elements to a model whose largest id is the last a model file holds
// gives them ids that stand for the outside; the command says so at once, naming the range
// (it said nothing, and the save refused the model later). A model with room is not told.
TEST_F(ModelStaysWhole, ObjectsMadePastTheIdsAFileHoldsAreSaidAtTheCommand) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "largest element id 10000000" : "room left");
        std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt");
        // The fixture lays six trusses along the first cell's edges: the largest id is then
        // 10000000, the last a model file holds.
        text.replace(text.find("\nBEGIN_MATERIALS\n"), 17,
                     std::string(full ? "9999994" : "500") + "\tTruss\tVIBar\t1\t6\t1\t0.1\n\nBEGIN_MATERIALS\nVIBar\t1\t0\n");
        std::ofstream(dir.Path() / "full.txt", std::ios::binary) << text;
        ASSERT_TRUE(Open(dir.Path() / "full.txt", "full.txt"));
        prompts.ClearHistory();
        ASSERT_TRUE(Run(kAddTrussElementsToEdges));
        std::string said;
        for (const std::string& m : prompts.Messages()) said += m + "\n";
        EXPECT_EQ(said.find("the new objects took element ids up to") != std::string::npos, full)
            << said << "\nlargest element id " << doc->GetCurrentEntry()->m_pModel->m_Elements.rbegin()->first;
    }
}

// A periodic Voronoi tissue is held by conditions that measure a load from another node ("3
// Node 30 RX 53"). When "Remove All Intermediate Nodes" merges that node away, the condition
// measures from the node it merged into, and the message says so: left naming node 53, the
// saved model read back and ran with that distance taken as 0 at every step.
TEST_F(ModelStaysWhole, IntermediateNodesTakeTheNodesConditionsMeasureFromAlong) {
    CMekonData* model = Open(fs::path(KORVO_TEST_DATA) / "engine" / "periodic" / "voronoi-30-periodic.txt", "p.txt");
    ASSERT_TRUE(model);
    ASSERT_TRUE(Run(kRemoveAllIntermediateNodes));
    ASSERT_EQ(model->FindNode(53), nullptr) << "the fixture's reference node is merged away";
    EXPECT_EQ(Dangling(*model), "");
    const auto* held = dynamic_cast<const BCNode*>(model->m_BoundaryConditions.at("3").get());
    ASSERT_TRUE(held);
    EXPECT_NE(model->FindNode(held->m_Axes[0].m_Reference), nullptr);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("3 (Node) measures X from node " + std::to_string(held->m_Axes[0].m_Reference) +
                                         ", not node 53"),
              std::string::npos)
        << prompts.Messages()[0];
    Text(*model, "merged.txt");
    CMekonData again((dir.Path() / "merged.txt").string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_EQ(Dangling(again), "");
}

// "Create Edge From Selected Nodes" deletes the trusses lying wholly on the new condition's
// nodes; the edges that carried them carry none now (their AssocTrussID named deleted
// trusses, and the saved model warned on reopening), and the message says so.
TEST_F(ModelStaysWhole, EdgeForceLeavesNoEdgeNamingItsDeletedTrusses) {
    CMekonData* model = Open(fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt", "patch.txt");
    ASSERT_TRUE(model);
    int linked = 0;
    for (const auto& [id, edge] : model->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_AssocTrussID != CSEdge::kUnset) ++linked;
    ASSERT_EQ(linked, 6) << "the first cell's six edges carry trusses";
    ASSERT_TRUE(Run(kCreateEdgeFromSelectedNodes));
    EXPECT_EQ(Dangling(*model), "");
    for (const auto& [id, edge] : model->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()))
            EXPECT_EQ(e->m_AssocTrussID, CSEdge::kUnset) << "edge " << id;
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("carry no truss now"), std::string::npos) << prompts.Messages()[0];
    Text(*model, "edgeforce.txt");
    static std::string log;
    log.clear();
    MessageLog::Instance()->SetCallback([](std::string line, std::int32_t) { log += line; }, 0);
    CMekonData again((dir.Path() / "edgeforce.txt").string());
    const int loaded = again.LoadModel(false);
    MessageLog::Instance()->SetCallback(nullptr, 0);
    ASSERT_EQ(loaded, 3) << again.LastError();
    EXPECT_EQ(log.find("AssocTrussID"), std::string::npos) << log;
}

// The edge edits act on the edges of a sheet of Cell2DXYZ cells as on a plane tissue's: they
// were refused on the spherical cap ("the model has no Cell2D elements"), whose 30 rim nodes
// have two edges each.
TEST_F(ModelStaysWhole, SheetInSpaceTakesTheEdgeEdits) {
    const fs::path cap = fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "spherical-cap.txt";
    CMekonData* model = Open(cap, "cap.txt");
    ASSERT_TRUE(model);
    const std::size_t nodes = model->m_Nodes.size();
    ASSERT_TRUE(Run(kRemoveAllIntermediateNodes));
    EXPECT_LT(model->m_Nodes.size(), nodes);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Dangling(*model), "");
    model = Open(cap, "cap.txt");
    const std::size_t edges = model->m_Edges.size();
    ASSERT_TRUE(Run(kDivideAllEdges));
    EXPECT_EQ(model->m_Edges.size(), 2 * edges);
    EXPECT_EQ(Dangling(*model), "");
}
