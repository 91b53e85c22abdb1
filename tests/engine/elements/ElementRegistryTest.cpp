#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// An element type the engine does not know: a bar that behaves as a truss under a code and a
// word of its own. Everything it needs from the engine is the one registrar line below.
class Spring final : public Truss {
public:
    static constexpr int kTypeCode = 90;
    Spring() { m_ElementType = kTypeCode; }
};

const ElementRegistry::Registrar<Spring> registerSpring("Spring", {.dimension = 1});

// Three nodes on a line joined by two bars of `word`, held at the left, pulled at the right;
// the run reports the distance of the end nodes at every step.
std::string BarsModel(const std::string& word)
{
    return "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
           "1\t0\t0\t0\t0\n2\t10\t0\t10\t0\n3\t20\t0\t20\t0\n\nBEGIN_ELEMENTS\n"
           "1\t" + word + "\tTRBar\t1\t2\t0.5\t0\tColor (1,2,3)\tAge 0\n"
           "2\t" + word + "\tTRBar\t2\t3\t0.5\t0\tColor (4,5,6)\tAge 0\n\n"
           "BEGIN_MATERIALS\nTRBar\t0\t0\t100\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\nMid\tNode\t2\tNX\tDY\t0\n"
           "Pull\tNode\t3\tFX\t2\tDY\t0\n\n"
           "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t2\nOutputVariables NodeNodeDistance 1-3\n";
}

struct BarsRun {
    std::vector<double> positions;
    std::string table;   // the run's output table
    std::string saved;   // the model saved after the run
    std::vector<int> types;
};

BarsRun LoadRunReportSave(const TempDir& dir, const std::string& word)
{
    BarsRun result;
    const std::string path = (dir / (word + ".txt")).string();
    WriteAll(path, BarsModel(word));
    CMekonData model(path);
    LogCapture log;
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    Model run;
    run.SetModel(&model);
    EXPECT_EQ(run.Run(), 1) << run.StopReason();
    EXPECT_EQ(model.m_Controls.m_ActiveStep, 2);
    for (const auto& [id, node] : model.m_Nodes) result.positions.push_back(node->m_Current[0]);
    for (const auto& [id, element] : model.m_Elements) result.types.push_back(element->m_ElementType);
    EXPECT_EQ(model.SaveModel((dir / (word + "-saved.txt")).string()), 3) << model.LastError();
    result.saved = ReadAll(dir / (word + "-saved.txt"));
    result.table = ReadAll(dir / (word + ".xls"));
    return result;
}

}  // namespace

// A type registered by its own file loads, runs, reports and saves like the built-in type it
// copies, to the last bit, and keeps its word through a save and a reload.
TEST(ElementRegistry, TypeRegisteredElsewhereLoadsRunsReportsAndSaves)
{
    ASSERT_TRUE(registerSpring.registered);
    TempDir dir;
    const BarsRun springs = LoadRunReportSave(dir, "Spring");
    const BarsRun trusses = LoadRunReportSave(dir, "Truss");
    EXPECT_EQ(springs.types, (std::vector<int>{Spring::kTypeCode, Spring::kTypeCode}));
    ASSERT_EQ(springs.positions.size(), 3u);
    EXPECT_GT(springs.positions[2], 20.0) << "the pull stretched the bars";
    EXPECT_EQ(springs.positions, trusses.positions);
    EXPECT_NE(springs.table.find("Distance_1-3"), std::string::npos) << springs.table;
    EXPECT_EQ(std::count(springs.table.begin(), springs.table.end(), '\n'),
              std::count(trusses.table.begin(), trusses.table.end(), '\n'));
    EXPECT_NE(springs.saved.find("\n1\tSpring\tTRBar\t1\t2\t"), std::string::npos) << springs.saved;
    EXPECT_NE(springs.saved.find("\n2\tSpring\tTRBar\t2\t3\t"), std::string::npos) << springs.saved;
    EXPECT_EQ(springs.saved.find("\tTruss\t"), std::string::npos);

    CMekonData again((dir / "Spring-saved.txt").string());
    LogCapture log;
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    ASSERT_EQ(again.m_Elements.size(), 2u);
    for (const auto& [id, element] : again.m_Elements) {
        EXPECT_NE(dynamic_cast<Spring*>(element.get()), nullptr) << id;
        EXPECT_TRUE(IsOfType<Spring>(element));
        EXPECT_FALSE(IsOfType<Truss>(element)) << "a type derived from another is its own";
        EXPECT_EQ(TraitsOf(*element).dimension, 1);
    }
}

// A code or a word that is taken stays with its first owner; nothing of the refused entry is
// kept.
TEST(ElementRegistry, TakenCodeOrWordIsRefused)
{
    struct Case {
        int code;
        const char* word;
    };
    const Case cases[] = {{Cell2D::kTypeCode, "Fresh"}, {Spring::kTypeCode, "Fresh"}, {91, "Cell2D"},
                          {92, "Spring"},               {-1, "Fresh"},              {93, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.word);
        EXPECT_FALSE(ElementRegistry::Register({c.code, c.word, &ElementRegistry::Table::MakeOne<Cell2D>, {.cell = true}}));
    }
    EXPECT_EQ(ElementRegistry::Find("Fresh"), nullptr);
    EXPECT_EQ(ElementRegistry::Find(91), nullptr);
    EXPECT_STREQ(ElementRegistry::Word(Cell2D::kTypeCode), "Cell2D");
    EXPECT_STREQ(ElementRegistry::Word(Spring::kTypeCode), "Spring");
    EXPECT_STREQ(ElementRegistry::Word(999), "Element");
    EXPECT_FALSE(ElementRegistry::TraitsOf(999).cell);
}

// Every word of the table makes (where this build has a class) an element of its own code, and
// the model's word list is the table's. The cells and the types whose control's volume
// constraint applies are those the model has always counted and constrained.
TEST(ElementRegistry, BuiltinTableMakesEachTypeUnderItsCode)
{
    CMekonData model;
    const std::map<std::string, int> words = ElementRegistry::Words();
    EXPECT_EQ(model.m_ElementTypes, words);
    std::vector<int> cells, volumes, unbuilt;
    for (const auto& [word, code] : words) {
        SCOPED_TRACE(word);
        const ElementType* type = ElementRegistry::Find(word);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type, ElementRegistry::Find(code));
        EXPECT_STREQ(ElementTypeName(code), word.c_str());
        if (type->traits.cell) cells.push_back(code);
        if (type->traits.controlVolume) volumes.push_back(code);
        std::unique_ptr<Element> element = ElementRegistry::Make(code);
        if (!element) {
            unbuilt.push_back(code);
            EXPECT_EQ(model.AddElement(code, 1), 0);
            continue;
        }
        EXPECT_EQ(element->m_ElementType, code);
    }
    std::sort(cells.begin(), cells.end());
    std::sort(volumes.begin(), volumes.end());
    std::sort(unbuilt.begin(), unbuilt.end());
    EXPECT_EQ(cells, (std::vector<int>{Cell::kTypeCode, Cell2D::kTypeCode, Cell3D::kTypeCode, Cell2DXYZ::kTypeCode}));
    EXPECT_EQ(volumes, (std::vector<int>{1, 2, 3, 4, 6, 7, 12, 13, 17}));
    EXPECT_EQ(unbuilt, (std::vector<int>{5, 8, 11})) << "Beam, AnisoQuad and ContactLine are words only";
}
