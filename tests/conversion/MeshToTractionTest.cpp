#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/CCheckFixMesh.h"
#include "conversion/CWatershedToModel.h"
#include "digitizing/objectdata.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Prompts.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOut = 10000001;
using enginetest::TempDir;

// A framed label image of two rows of four cells laid like bricks (the lower row shifted half
// a cell), every cell border moved `shift` pixels: one tissue at another time. Every junction
// has a set of cells of its own.
std::unique_ptr<CMekonData> TimePoint(int shift, double time)
{
    const int w = 44, h = 34, width = 12, band = 15;
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int label = 1;
            if (r >= 2 && r < h - 2 && c >= 2 && c < w - 2) {
                const int row = std::min(1, (r - 2) / band);
                label = 2 + 10 * row + std::min(3, (c - 2 + 6 * row + shift) / width);
            }
            image->Set(c, r, static_cast<std::uint16_t>(label));
        }
    objectdata digitisation;
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    korvo::ScriptedPrompts quiet;
    conversion.SetPrompts(&quiet);
    EXPECT_EQ(conversion.ConvertToModel(image.get(), &digitisation, model, 4.0, time), 1);
    return model;
}

// Four square cells 1..4 over a 3 x 3 grid of nodes 1..9 (row by row from the bottom left).
std::unique_ptr<CMekonData> SquarePatch()
{
    auto m = std::make_unique<CMekonData>();
    m->m_Dimension = 1;
    m->m_DofsPerNode = 2;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m->AddNodeXYWithID(1 + c + 3 * r, c, r);
    auto cell = [](int c, int r) { return c < 0 || c > 1 || r < 0 || r > 1 ? kOut : 1 + c + 2 * r; };
    int id = 1;
    auto add = [&](int n1, int n2, int a, int b) {
        m->AddEdge(0, id, n1, n2);
        auto& e = dynamic_cast<CSEdge2DA&>(*m->FindEdge(id));
        e.m_Cell1 = a == kOut ? b : a;
        e.m_Cell2 = a == kOut ? a : b;
        e.m_Orientation = 0;
        ++id;
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) add(1 + c + 3 * r, 2 + c + 3 * r, cell(c, r), cell(c, r - 1));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) add(1 + c + 3 * r, 4 + c + 3 * r, cell(c - 1, r), cell(c, r));
    for (int k = 1; k <= 4; ++k) m->AddElement(4, k);
    m->RebuildNodeEdgeLookup();
    return m;
}

std::set<std::string> ConditionNames(const CMekonData& m)
{
    std::set<std::string> names;
    for (const auto& [name, bc] : m.m_BoundaryConditions) names.insert(name);
    return names;
}

// Matching by the set of cells around a node: a node of four cells gets no condition, nor does
// one whose set two nodes of the next model share (both unusable), nor one whose set the next
// model lacks; a node that did not move is held where it is, a moved one displaced.
TEST(MeshToTraction, MatchesNodesByTheirUniqueSetsOfCells)
{
    CCheckFixMesh fix;
    {
        auto a = SquarePatch(), b = SquarePatch();
        b->FindNode(9)->m_Current[0] += 1.0;
        b->FindNode(9)->m_Current[1] -= 0.5;
        fix.MeshPairToTraction(a.get(), b.get());
        EXPECT_EQ(ConditionNames(*a), (std::set<std::string>{"1", "2", "3", "4", "6", "7", "8", "9"}));   // not 5
        const auto* moved = dynamic_cast<const BCNode*>(a->m_BoundaryConditions["9"].get());
        const auto* still = dynamic_cast<const BCNode*>(a->m_BoundaryConditions["2"].get());
        ASSERT_TRUE(moved && still);
        EXPECT_EQ(moved->m_NodeID, 9);
        EXPECT_EQ(moved->m_Axes[0].m_Kind, BCNode::kDisplacement);
        EXPECT_DOUBLE_EQ(moved->m_Axes[0].m_Value, 1.0);
        EXPECT_DOUBLE_EQ(moved->m_Axes[1].m_Value, -0.5);
        EXPECT_DOUBLE_EQ(still->m_Axes[0].m_Value, 0.0);
        EXPECT_DOUBLE_EQ(still->m_Axes[1].m_Value, 0.0);
        // Two outputs per condition, in A's node order: ForceX then ForceY.
        ASSERT_EQ(a->m_Controls.m_OutputTypes.size(), 16u);
        EXPECT_EQ(a->m_Controls.m_OutputTypes[0], 0);
        EXPECT_EQ(a->m_Controls.m_OutputTypes[1], 1);
        EXPECT_EQ(a->m_Controls.m_OutputArguments[0], "1");
        EXPECT_EQ(a->m_Controls.m_OutputArguments[1], "1");
    }
    {
        // B's cell 2 carries the label 3: its nodes 2 and 4 both lie between cells 1, 3 and the
        // outside, 3 and 7 between 3 and the outside, 6 and 8 between 3, 4 and the outside.
        auto a = SquarePatch(), b = SquarePatch();
        for (auto& [id, e] : b->m_Edges) {
            auto& edge = dynamic_cast<CSEdge2DA&>(*e);
            if (edge.m_Cell1 == 2) edge.m_Cell1 = 3;
            if (edge.m_Cell2 == 2) edge.m_Cell2 = 3;
        }
        fix.MeshPairToTraction(a.get(), b.get());
        EXPECT_EQ(ConditionNames(*a), (std::set<std::string>{"1", "9"}));
    }
}

// The run controls of a pair: one step as long as the time between the two models, vectors to
// a digitisation file named after the model, and the cells' first control without its volume
// constraint and quad stiffness.
TEST(MeshToTraction, MakesEachModelAOneStepRunToTheNext)
{
    const TempDir dir;
    auto a = TimePoint(0, 3.0), b = TimePoint(2, 4.5);
    ASSERT_TRUE(a && b);
    a->m_FileName = (dir.Path() / "abcd2_T001_long.txt").string();
    b->m_FileName = (dir.Path() / "abcd2_T002_long.txt").string();
    CCheckFixMesh fix;
    ASSERT_EQ(fix.CheckAndFixMeshes({a.get(), b.get()}, false, false), 1) << fix.LastError();
    ASSERT_EQ(fix.MeshToTraction({a.get(), b.get()}), 1) << fix.LastError();
    const ControlParameters& c = a->m_Controls;
    EXPECT_EQ(c.m_NumberSteps, 1);
    EXPECT_EQ(c.m_ActiveStep, 0);
    EXPECT_DOUBLE_EQ(c.m_StepSize, 1.5);
    EXPECT_TRUE(c.m_OutputVectorsToObjectData);
    EXPECT_EQ(c.m_OutputVectorsText, (dir.Path() / "ObjectData" / "abcd1_T001.O").string());
    ASSERT_FALSE(a->m_ElementControls.empty());
    const auto* control = dynamic_cast<const ECCell*>(a->m_ElementControls.begin()->second.get());
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->m_VolumeConstraint);
    EXPECT_FALSE(control->m_UseQuadStiffness);
    EXPECT_FALSE(a->m_BoundaryConditions.empty());
    EXPECT_TRUE(b->m_BoundaryConditions.empty());   // the last model is left as it was

    // The folder of the digitisation files can be chosen; short names keep what they have.
    fix.SetDigitisationFolder("/data/digitised");
    EXPECT_EQ(fix.DigitisationPathFor("/m/abcdefghijklm.txt"), "/data/digitised/abcd1fghij.O");
    EXPECT_EQ(fix.DigitisationPathFor("/m/ab.t"), "/data/digitised/ab.t.O");
}

// Three converted time points give two traction models, which the engine runs for a step and
// whose condition forces it writes.
TEST(MeshToTraction, ThreeTimePointsGiveTwoRunsThatWriteTheirForces)
{
    const TempDir dir;
    std::vector<std::unique_ptr<CMekonData>> series;
    series.push_back(TimePoint(0, 1.0));
    series.push_back(TimePoint(2, 2.0));
    series.push_back(TimePoint(3, 3.0));
    std::vector<CMekonData*> list;
    for (std::size_t k = 0; k < series.size(); ++k) {
        ASSERT_TRUE(series[k]);
        series[k]->m_FileName = (dir.Path() / ("emb_T00" + std::to_string(k + 1) + ".txt")).string();
        list.push_back(series[k].get());
    }
    CCheckFixMesh fix;
    ASSERT_EQ(fix.CheckAndFixMeshes(list, false, false), 1) << fix.LastError();
    ASSERT_EQ(fix.MeshToTraction(list), 1) << fix.LastError();
    const fs::path tractions = dir.Path() / "Tractions";
    EXPECT_TRUE(fs::exists(tractions / "emb_T001.txt"));
    EXPECT_TRUE(fs::exists(tractions / "emb_T002.txt"));
    EXPECT_FALSE(fs::exists(tractions / "emb_T003.txt"));

    for (const char* name : {"emb_T001", "emb_T002"}) {
        const tooltest::Result r = tooltest::RunMekon(dir, tooltest::Quoted(tractions / (std::string(name) + ".txt")));
        ASSERT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        std::istringstream table(enginetest::ReadAll(tractions / (std::string(name) + ".xls")));
        std::string header, row;
        ASSERT_TRUE(std::getline(table, header)) << name;
        EXPECT_NE(header.find("ConstraintForceX_"), std::string::npos) << header;
        EXPECT_NE(header.find("ConstraintForceY_"), std::string::npos) << header;
        // A row before the step (no forces yet) and one after it.
        std::string line;
        int rows = 0;
        while (std::getline(table, line)) {
            row = line;
            ++rows;
        }
        ASSERT_EQ(rows, 2) << name;
        EXPECT_EQ(row.find("nan"), std::string::npos) << row;
        EXPECT_EQ(row.find("undefined"), std::string::npos) << row;
        // The nodes were moved, so some condition's force is not zero.
        std::istringstream labels(header), values(row);
        std::string label, value;
        double largest = 0.0;
        int forces = 0;
        while (std::getline(labels, label, '\t') && std::getline(values, value, '\t'))
            if (label.rfind("ConstraintForce", 0) == 0) {
                ++forces;
                largest = std::max(largest, std::fabs(std::strtod(value.c_str(), nullptr)));
            }
        EXPECT_GT(forces, 8) << header;
        EXPECT_GT(largest, 0.0) << row;
    }
}

// A series whose times do not go forward is refused before anything changes, naming both
// files; a list of one makes the folder and writes nothing; an empty list does nothing.
TEST(MeshToTraction, RefusesAStepOfZeroOrLessNamingBothFiles)
{
    const TempDir dir;
    auto a = TimePoint(0, 2.0), b = TimePoint(0, 2.0);
    a->m_FileName = (dir.Path() / "first.txt").string();
    b->m_FileName = (dir.Path() / "second.txt").string();
    CCheckFixMesh fix;
    EXPECT_EQ(fix.MeshToTraction({a.get(), b.get()}), CCheckFixMesh::kRefused);
    EXPECT_NE(fix.LastError().find("first.txt"), std::string::npos) << fix.LastError();
    EXPECT_NE(fix.LastError().find("second.txt"), std::string::npos) << fix.LastError();
    EXPECT_FALSE(fs::exists(dir.Path() / "Tractions"));
    EXPECT_TRUE(a->m_BoundaryConditions.empty());
    EXPECT_EQ(a->m_Controls.m_NumberSteps, b->m_Controls.m_NumberSteps);

    b->m_Controls.m_ActiveTime = 1.0;   // backwards
    EXPECT_EQ(fix.MeshToTraction({a.get(), b.get()}), CCheckFixMesh::kRefused);

    EXPECT_EQ(fix.MeshToTraction({}), -1);
    EXPECT_EQ(fix.MeshToTraction({a.get()}), 1);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Tractions"));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "Tractions"));
}


}  // namespace
