// An element type, a condition type and an output item defined here, outside the engine, each
// registered with one line: a model that uses them saves, loads, runs, reports and saves again
// like any other.
// (A program of its own: the types registered here stay out of the engine's other tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/ConditionTypes.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Truss.h"
#include "engine/driver/Model.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// A steady load on one node along y: "<name> Nudge <node> <load>".
class BCNudge : public BoundaryCondition {
public:
    int m_NodeID = 0;
    double m_Load = 0.0;

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override
    {
        m_Name = name;
        in.ReadInt(m_NodeID, "the nudged node");
        in.ReadDouble(m_Load, "the nudge");
        in.NextWord(token);
        return !in.Failed();
    }
    void Write(std::ostream& out) override
    {
        out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_NodeID << '\t' << m_Load << '\n';
    }
    void Apply() override
    {
        if (const int dof = FirstDof(m_NodeID); dof >= 0) AddNodalLoad(m_Load, dof + 1);
    }
};

// A node's current height: "NodeHeight <node>", one column "Height_<node>".
class NodeHeightItem : public OutputItem {
public:
    void Report(CMekonData& model, OutputVariables&, const std::string& argument, OutputItemSink& sink) override
    {
        sink.Put("Height_" + argument, [&] {
            const Node* node = model.FindNode(std::atoi(argument.c_str()));
            return node ? korvo::Format("%g", node->m_Current[1]) : std::string("undefined");
        });
    }
};

// An item this engine cannot compute: it names what it needs, and a model asking for it is
// refused before its run.
class UnmeasuredItem : public OutputItem {
public:
    void Report(CMekonData&, OutputVariables&, const std::string&, OutputItemSink& sink) override
    {
        sink.Put("Unmeasured", [] { return std::string("0"); });
    }
    const char* Needs(const CMekonData&) const override { return "a measure this engine lacks"; }
};

}  // namespace

// A bar that behaves as a truss under a code and a word of its own.
class Rod final : public Truss {
public:
    static constexpr int kTypeCode = 91;
    Rod() { m_ElementType = kTypeCode; }
};

static const ElementRegistry::Registrar<Rod> kRodRegistered("Rod", {.dimension = 1});
static const bool kNudgeRegistered = RegisterConditionType<BCNudge>(40, "Nudge");
static const bool kHeightRegistered = RegisterOutputItem<NodeHeightItem>("NodeHeight", 100, true);
static const bool kUnmeasuredRegistered = RegisterOutputItem<UnmeasuredItem>("Unmeasured", 101, false);

namespace {

// The highest node of the tissue (the first by id among equals).
int TopNode(const CMekonData& m)
{
    int top = 0;
    double y = -1e300;
    for (const auto& [id, node] : m.m_Nodes)
        if (node->m_Current[1] > y) {
            y = node->m_Current[1];
            top = id;
        }
    return top;
}

const BCNudge* NudgeOf(const CMekonData& m)
{
    const auto it = m.m_BoundaryConditions.find("Push");
    return it == m.m_BoundaryConditions.end() ? nullptr : ConditionAs<const BCNudge>(it->second.get());
}

}  // namespace

TEST(OwnTypes, RegisteredOnceEachAndRefusedASecondTime)
{
    ASSERT_TRUE(kNudgeRegistered);
    ASSERT_TRUE(kHeightRegistered);
    EXPECT_EQ(std::string(BoundaryCondition::TypeWord(40)), "Nudge");
    EXPECT_EQ(ConditionTypes::ByWord("Nudge")->code, 40);
    EXPECT_FALSE(RegisterConditionType<BCNudge>(40, "Shove"));   // the code is taken
    EXPECT_FALSE(RegisterConditionType<BCNudge>(41, "Node"));    // the word is taken
    EXPECT_EQ(ConditionTypes::ByWord("Shove"), nullptr);
    EXPECT_EQ(OutputVariables::FindItem("NodeHeight")->code, 100);
    EXPECT_FALSE(RegisterOutputItem<NodeHeightItem>("NodeHeight", 101, true));
    EXPECT_FALSE(RegisterOutputItem<NodeHeightItem>("Height2", 100, true));
    EXPECT_FALSE(RegisterOutputItem<NodeHeightItem>("Height3", 50, true));   // a built-in item's code
}

TEST(OwnTypes, ModelUsingThemSavesLoadsRunsTwoStepsReportsAndSavesAgain)
{
    MessageLog::Instance()->SetCallback(nullptr, 0);
    TempDir dir;
    const std::string start = (dir / "tissue.mdl").string();
    int top = 0;
    double startHeight = 0.0;
    {
        CMekonData m;
        cell2dtest::BuildHoneycomb(m, 3, 3);
        m.m_Controls.m_StepSize = 0.1;
        double yMin = 1e300;
        for (const auto& [id, node] : m.m_Nodes) yMin = std::min(yMin, node->m_Current[1]);
        for (const auto& [id, node] : m.m_Nodes) {
            if (node->m_Current[1] > yMin + 1.5) continue;
            const std::string name = "Hold" + std::to_string(id);
            ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kNode, name), 1);
            auto& hold = static_cast<BCNode&>(*m.m_BoundaryConditions.at(name));
            hold.SetDefaults();
            hold.m_NodeID = id;
        }
        top = TopNode(m);
        startHeight = m.FindNode(top)->m_Current[1];
        ASSERT_EQ(m.AddBoundaryCondition(40, "Push"), 1);
        auto& push = static_cast<BCNudge&>(*m.m_BoundaryConditions.at("Push"));
        push.m_NodeID = top;
        push.m_Load = 0.5;
        m.m_Controls.m_OutputTypes = {100};
        m.m_Controls.m_OutputArguments = {std::to_string(top)};
        m.m_HistoryRow = false;
        ASSERT_EQ(m.SaveModel(start), 3) << m.LastError();
    }
    const std::string saved = ReadAll(start);
    EXPECT_NE(saved.find("Push\tNudge\t" + std::to_string(top) + "\t0.5\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("NodeHeight " + std::to_string(top)), std::string::npos);

    CMekonData m(start);
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    const BCNudge* push = NudgeOf(m);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->m_NodeID, top);
    EXPECT_EQ(push->m_Load, 0.5);
    ASSERT_EQ(m.m_Controls.m_OutputTypes, std::vector<int>{100});

    m.m_Controls.m_NumberSteps = 2;
    Model run(&m);
    ASSERT_EQ(run.Run(), 1) << run.StopReason();
    EXPECT_EQ(m.m_Controls.m_ActiveStep, 2);
    const double endHeight = m.FindNode(top)->m_Current[1];
    EXPECT_GT(endHeight, startHeight);   // the nudge pulled the top node up

    // The step table: the item's column under its label, its value in every row; the last row
    // holds the node's height after the run.
    const std::vector<std::vector<std::string>> table = [&] {
        std::vector<std::vector<std::string>> rows;
        std::string text = ReadAll(dir / "tissue.xls"), line;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            std::vector<std::string> fields;
            for (std::size_t f = 0; f <= line.size();) {
                const std::size_t tab = line.find('\t', f);
                fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
                f = tab == std::string::npos ? line.size() + 1 : tab + 1;
            }
            rows.push_back(fields);
        }
        return rows;
    }();
    ASSERT_GE(table.size(), 3u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"Time", "CPU_Time_S", "Height_" + std::to_string(top), ""}));
    for (std::size_t r = 1; r < table.size(); ++r) EXPECT_EQ(table[r].size(), 4u) << "row " << r;
    EXPECT_EQ(table.back()[2], korvo::Format("%g", endHeight));

    // Saved again: the condition, the item and the item's value in the snapshot's section.
    const std::string end = (dir / "end.mdl").string();
    m.m_HistoryRow = false;
    ASSERT_EQ(m.SaveModel(end), 3) << m.LastError();
    const std::string again = ReadAll(end);
    EXPECT_NE(again.find("Push\tNudge\t" + std::to_string(top) + "\t0.5\n"), std::string::npos);
    EXPECT_NE(again.find("Height_" + std::to_string(top) + "\t" + korvo::Format("%g", endHeight) + "\n"),
              std::string::npos);
    CMekonData reloaded(end);
    ASSERT_EQ(reloaded.LoadModel(false), 3) << reloaded.LastError();
    ASSERT_NE(NudgeOf(reloaded), nullptr);
    EXPECT_EQ(reloaded.m_Controls.m_OutputTypes, std::vector<int>{100});
}

TEST(OwnTypes, ItemThatNeedsWhatTheEngineLacksRefusesTheRunNamingIt)
{
    ASSERT_TRUE(kUnmeasuredRegistered);
    MessageLog::Instance()->SetCallback(nullptr, 0);
    TempDir dir;
    CMekonData m((dir / "tissue.mdl").string());
    cell2dtest::BuildHoneycomb(m, 2, 2);
    m.m_Controls.m_OutputTypes = {101};
    m.m_Controls.m_OutputArguments = {""};
    EXPECT_EQ(OutputVariables::CheckOutputList(m),
              (dir / "tissue.mdl").string() +
                  ": the output variable \"Unmeasured\" cannot be reported by this version of the engine: it needs a "
                  "measure this engine lacks");
    Model run(&m);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(m.m_Controls.m_ActiveStep, 0);
}

// The three together: a column of two rods held at its foot, nudged up at its top by the
// condition, its top's height reported by the item; the file keeps every word across a run.
TEST(OwnTypes, ElementConditionAndItemTogetherLoadRunReportAndSave)
{
    ASSERT_TRUE(kRodRegistered.registered);
    MessageLog::Instance()->SetCallback(nullptr, 0);
    TempDir dir;
    const std::string start = (dir / "column.mdl").string();
    WriteAll(start, "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                    "1\t0\t0\t0\t0\n2\t0\t10\t0\t10\n3\t0\t20\t0\t20\n\nBEGIN_ELEMENTS\n"
                    "1\tRod\tTRBar\t1\t2\t0.5\t0\tColor (1,2,3)\tAge 0\n"
                    "2\tRod\tTRBar\t2\t3\t0.5\t0\tColor (4,5,6)\tAge 0\n\n"
                    "BEGIN_MATERIALS\nTRBar\t0\t0\t100\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n\n"
                    "BEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\nMid\tNode\t2\tDX\t0\tNY\n"
                    "Top\tNode\t3\tDX\t0\tNY\nPush\tNudge\t3\t0.5\n\n"
                    "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t2\nOutputVariables NodeHeight 3\n");
    CMekonData m(start);
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    ASSERT_EQ(m.m_Elements.size(), 2u);
    for (const auto& [id, element] : m.m_Elements) EXPECT_TRUE(IsOfType<Rod>(element)) << id;
    ASSERT_NE(NudgeOf(m), nullptr);
    Model run(&m);
    ASSERT_EQ(run.Run(), 1) << run.StopReason();
    EXPECT_EQ(m.m_Controls.m_ActiveStep, 2);
    const double height = m.FindNode(3)->m_Current[1];
    EXPECT_GT(height, 20.0) << "the nudge stretched the rods";
    const std::string table = ReadAll(dir / "column.xls");
    EXPECT_EQ(table.substr(0, table.find('\n')), "Time\tCPU_Time_S\tHeight_3\t");
    EXPECT_NE(table.find("\t" + korvo::Format("%g", height) + "\t"), std::string::npos) << table;

    const std::string end = (dir / "end.mdl").string();
    m.m_HistoryRow = false;
    ASSERT_EQ(m.SaveModel(end), 3) << m.LastError();
    const std::string saved = ReadAll(end);
    EXPECT_NE(saved.find("\n2\tRod\tTRBar\t2\t3\t"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Push\tNudge\t3\t0.5\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("NodeHeight 3"), std::string::npos) << saved;
    CMekonData reloaded(end);
    ASSERT_EQ(reloaded.LoadModel(false), 3) << reloaded.LastError();
    EXPECT_TRUE(IsOfType<Rod>(reloaded.FindElement(2)));
    EXPECT_NEAR(reloaded.FindNode(3)->m_Current[1], height, 1e-6);   // as the file writes coordinates
}
