#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SheetInSpace.h"

using namespace enginetest;

namespace {

// A model file whose edge `edge` carries truss `truss` along it (AssocTrussID), and edge
// `other` truss `otherTruss` along another pair of nodes; `cell` is a cell of the model.
struct TrussedModel {
    std::string text;
    int edge = 0, other = 0, truss = 0, otherTruss = 0, cell = 0;
    const char* cellType = "";
};

TrussedModel WithTrusses(CMekonData& model, int edge, int other, int cell, const char* cellType, const fs::path& file)
{
    model.AddMaterial(0, "TR1", 0.0, 0.0);
    TrussedModel t;
    t.edge = edge;
    t.other = other;
    t.cell = cell;
    t.cellType = cellType;
    t.truss = model.CreateTrussForEdge(edge, "TR1");
    t.otherTruss = model.CreateTrussForEdge(other, "TR1");
    model.m_HistoryRow = false;
    EXPECT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
    t.text = ReadAll(file);
    return t;
}

// Two unit squares, cells 1 and 2: edge 2 joins nodes 2 and 3, edge 5 nodes 2 and 5.
TrussedModel TwoSquares(const fs::path& file)
{
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    return WithTrusses(model, 2, 5, 1, "Cell2D", file);
}

// A sheet of two Cell2DXYZ cells in space, bounded by Edge2DXYZ edges.
TrussedModel SheetOfTwo(const fs::path& file)
{
    sheettest::Sheet sheet;
    sheet.cols = 2;
    sheet.rows = 1;
    WriteAll(file, sheettest::SheetModel(sheet));
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    return WithTrusses(model, 1, 2, 1, "Cell2DXYZ", file);
}

// The line (from 1) of the record of edge `id`, and the text with that record's AssocTrussID
// written as `value`.
int EdgeLine(const std::string& text, int id)
{
    int line = 1;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string row = text.substr(at, end - at);
        if (row.rfind(std::to_string(id) + "\tEdge2D", 0) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
        ++line;
    }
    return 0;
}

std::string WithLink(std::string text, int edge, const std::string& value)
{
    std::size_t start = 0;
    for (int line = 1; line < EdgeLine(text, edge); ++line) start = text.find('\n', start) + 1;
    const std::size_t key = text.find("AssocTrussID\t", start);
    const std::size_t end = text.find_first_of("\t\n", key + 13);
    return text.replace(key + 13, end - (key + 13), value);
}

}  // namespace

// An edge's AssocTrussID names the truss laid along it; the edge deletes that element with
// itself, gives it its node changes and the wound material. An id that named a cell turned the
// cell's material into "TR1" (or deleted the cell with the edge), and an id naming nothing, -1
// (saved back as 4294967295) or a truss along other nodes was taken without a word. At load such
// a link is dropped, with a warning naming the file, the edge's line and why; the edge then
// carries no truss, and the model saves without it. A truss along the edge's nodes, in either
// order, is kept. In Edge2D records of an XY model and Edge2DXYZ records of an XYZ model alike.
TEST(EdgeTrussLink, ALinkThatNamesNoTrussAlongItsEdgeIsDroppedWithAWarningNamingTheLine)
{
    TempDir dir;
    struct Place {
        const char* record;
        TrussedModel (*build)(const fs::path&);
    };
    const Place places[] = {{"Edge2D", &TwoSquares}, {"Edge2DXYZ", &SheetOfTwo}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.record);
        const TrussedModel m = place.build(dir / "built.txt");
        ASSERT_GT(m.truss, 0);
        ASSERT_GT(m.otherTruss, 0);
        const std::string cell = std::to_string(m.cell), truss = std::to_string(m.truss),
                          otherTruss = std::to_string(m.otherTruss);
        struct Case {
            const char* name;
            int edge;              // the edge whose link is written
            std::string value;     // its AssocTrussID as written
            std::string why;       // "" when the link is kept
        };
        const std::vector<Case> cases = {
            {"a cell", m.edge, cell, "AssocTrussID " + cell + " names " + m.cellType + " " + cell + ", not a Truss"},
            {"nothing", m.edge, "777", "AssocTrussID 777 names no element"},
            {"-1", m.edge, "-1", "AssocTrussID 4294967295 names no element"},
            {"the truss of another edge", m.edge, otherTruss,
             "AssocTrussID " + otherTruss + " names Truss " + otherTruss + ", which joins nodes"},
            {"its own truss", m.edge, truss, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path file = dir / "linked.txt";
            const std::string text = WithLink(m.text, c.edge, c.value);
            WriteAll(file, text);
            CMekonData model(file.string());
            LogCapture log;
            ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
            const auto* edge = dynamic_cast<const CSEdge2DA*>(model.FindEdge(c.edge));
            ASSERT_NE(edge, nullptr);
            const Element* named = model.FindElement(m.cell);
            ASSERT_NE(named, nullptr);
            EXPECT_NE(named->m_MaterialName, "TR1");
            if (c.why.empty()) {
                EXPECT_EQ(edge->m_AssocTrussID, static_cast<unsigned>(m.truss));
                EXPECT_EQ(log.Captured().find("AssocTrussID"), std::string::npos) << log.Captured();
                continue;
            }
            EXPECT_EQ(edge->m_AssocTrussID, CSEdge::kUnset);
            const std::string warning = "WARNING " + file.string() + ": line " +
                                        std::to_string(EdgeLine(text, c.edge)) + ": edge " + std::to_string(c.edge) +
                                        ": its " + c.why;
            EXPECT_EQ(log.Count(warning), 1) << log.Captured();
            EXPECT_NE(log.Captured().find("the link is dropped"), std::string::npos) << log.Captured();
            // Saved, the edge carries no link, and the model loads back without a word.
            ASSERT_EQ(model.SaveModel(file.string()), 3);
            const std::string saved = ReadAll(file);
            const std::size_t start = saved.find("\n" + std::to_string(c.edge) + "\t" + place.record + "\t");
            ASSERT_NE(start, std::string::npos);
            const std::string record = saved.substr(start + 1, saved.find('\n', start + 1) - start - 1);
            EXPECT_EQ(record.find("AssocTrussID"), std::string::npos) << record;
            CMekonData again(file.string());
            LogCapture quiet;
            ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
            EXPECT_EQ(quiet.Captured().find("AssocTrussID"), std::string::npos) << quiet.Captured();
        }

        // Two edges naming one truss: the one it lies along keeps it.
        const fs::path file = dir / "shared.txt";
        WriteAll(file, WithLink(m.text, m.other, truss));
        CMekonData model(file.string());
        LogCapture log;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        EXPECT_EQ(dynamic_cast<const CSEdge2DA*>(model.FindEdge(m.edge))->m_AssocTrussID, static_cast<unsigned>(m.truss));
        EXPECT_EQ(dynamic_cast<const CSEdge2DA*>(model.FindEdge(m.other))->m_AssocTrussID, CSEdge::kUnset);
        EXPECT_EQ(log.Count("edge " + std::to_string(m.other) + ": its AssocTrussID " + truss + " names Truss " + truss +
                            ", which joins nodes"),
                  1)
            << log.Captured();
    }
}
