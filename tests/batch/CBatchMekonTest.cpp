// Model batch command files: reading the two rectangle lists, and applying them to a model.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "batch/CBatchMekon.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "tests/digitizing/TempDir.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

// Each call overwrites the same batch.txt in the folder, so only the latest text can be read back.
// The temporary stream is closed at the end of its statement, which puts the text on disk before
// the path is returned.
std::string WriteFile(const TempDir& dir, const std::string& text)
{
    const std::string path = (dir.Path() / "batch.txt").string();
    std::ofstream(path) << text;
    return path;
}

// One batch file text with the number of rectangles expected in each list. `warning` is a fragment
// that the message must contain, not the full message.
struct ReadCase {
    const char* what;
    const char* text;
    int deletes;
    int edgeForces;
    const char* warning;   // "" when the whole file is read
};

}  // namespace

// ReadBatchFile returns 1 for each of these texts, even where reading stops early; only Warning()
// tells that something was left out. Commands completed before the stop are kept: with "x" in the
// second of three DeleteElements, the first counts and the third is not reached, so one rectangle
// remains.
TEST(CBatchMekon, ReadsTheCommandsAfterBeginFile) {
    const ReadCase cases[] = {
        {"no BEGIN_FILE", "DeleteElements 0 1 2 3\n", 0, 0, ": no \"BEGIN_FILE\""},
        {"lower-case begin_file is no start", "begin_file DeleteElements 0 1 2 3\n", 0, 0, ": no \"BEGIN_FILE\""},
        {"an empty file", "", 0, 0, ": no \"BEGIN_FILE\""},
        {"items before BEGIN_FILE skipped", "DeleteElements 9 9 9 9 BEGIN_FILE DeleteElements 0 1 2 3", 1, 0, ""},
        {"lower-case keyword skipped with its items", "BEGIN_FILE\ndeleteelements 0 1 2 3\ncreateedgef L 0 1 2 3\n", 0, 0, ""},
        {"unknown command skipped word by word", "BEGIN_FILE\nMove 1 2\nCreateEdgeF Left -1 1 -5 5\nDeleteElements 0 1 2 3\n", 1, 1, ""},
        {"lines carry no meaning", "BEGIN_FILE DeleteElements\n0\t1\n2\n\n3 CreateEdgeF\nR 1 2 3 4", 1, 1, ""},
        {"a word where a number belongs stops reading",
         "BEGIN_FILE\nDeleteElements 0 1 2 3\nDeleteElements 0 x 2 3\nDeleteElements 5 6 7 8\n", 1, 0,
         "line 3: \"x\" is not a number for \"DeleteElements\""},
        {"a number with trailing letters is unreadable", "BEGIN_FILE\nCreateEdgeF L 0 1 2 3abc\nDeleteElements 5 6 7 8\n",
         0, 0, "line 2: \"3abc\" is not a number for \"CreateEdgeF\""},
        {"a command cut short by the end of the file is dropped", "BEGIN_FILE\nDeleteElements 0 1 2 3\nDeleteElements 0 1 2",
         1, 0, "line 3: \"DeleteElements\" ends with the file; the command is dropped"},
        {"an edge force without its name", "BEGIN_FILE\nCreateEdgeF", 0, 0, "\"CreateEdgeF\" ends with the file"},
    };
    TempDir dir;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile(dir, c.text);
        // A new object for each case, because reading adds to the lists and does not clear them.
        CBatchMekon batch;
        EXPECT_EQ(batch.ReadBatchFile(path), 1);
        EXPECT_EQ(batch.m_DeleteRects.size(), static_cast<std::size_t>(c.deletes));
        EXPECT_EQ(batch.m_EdgeForceRects.size(), static_cast<std::size_t>(c.edgeForces));
        if (*c.warning) {
            // rfind from position 0 returns 0 only if the warning begins with the path, so this is
            // a starts-with check.
            EXPECT_EQ(batch.Warning().rfind(path, 0), 0u) << batch.Warning();
            EXPECT_NE(batch.Warning().find(c.warning), std::string::npos) << batch.Warning();
        } else {
            EXPECT_EQ(batch.Warning(), "");
        }
    }
}

// The file gives x minimum, x maximum, y minimum, y maximum, whereas the CDoubleRect constructor
// takes y maximum before y minimum. Swapping the two would still compile, so each side is checked
// on its own.
TEST(CBatchMekon, RectanglesHoldTheFileOrderOfTheNumbers) {
    TempDir dir;
    CBatchMekon batch;
    batch.m_DeleteRects.emplace_back(7, 8, 9, 10);   // what a second file adds to
    // The rectangle read here must land behind the one already in the list, at index 1. The
    // exponent forms -3e1 and -2e1 are read as -30 and -20.
    ASSERT_EQ(batch.ReadBatchFile(WriteFile(dir, "BEGIN_FILE CreateEdgeF Top 1 2 3 4 DeleteElements -3e1 -2e1 0.5 6")), 1);
    ASSERT_EQ(batch.m_DeleteRects.size(), 2u);
    const CDoubleRect& d = batch.m_DeleteRects[1];
    EXPECT_EQ(d.m_xMin, -30);
    EXPECT_EQ(d.m_xMax, -20);
    EXPECT_EQ(d.m_yMin, 0.5);   // y minimum comes first in the file
    EXPECT_EQ(d.m_yMax, 6);
    EXPECT_EQ(d.m_Name, "");
    ASSERT_EQ(batch.m_EdgeForceRects.size(), 1u);
    const CDoubleRect& e = batch.m_EdgeForceRects[0];
    EXPECT_EQ(e.m_Name, "Top");
    EXPECT_EQ(e.m_xMin, 1);
    EXPECT_EQ(e.m_xMax, 2);
    EXPECT_EQ(e.m_yMin, 3);
    EXPECT_EQ(e.m_yMax, 4);

    // A file that cannot be opened leaves the lists as they were.
    EXPECT_EQ(batch.ReadBatchFile((dir.Path() / "missing.txt").string()), 0);
    EXPECT_EQ(batch.m_DeleteRects.size(), 2u);
}

namespace {

// Two rows of three hexagons: row 0 centred at (0, 0), (4, 0), (8, 0), row 1 at (2, 3),
// (6, 3), (10, 3); the lowest corners of row 0 are at (0, -2), (4, -2), (8, -2).
void BuildTissue(CMekonData& model)
{
    cell2dtest::BuildHoneycomb(model, 3, 2);
    // The cast has no check at run time: it relies on each element of the honeycomb being a
    // Cell2D.
    for (auto& [id, element] : model.m_Elements) static_cast<Cell2D&>(*element).SetNodesFromEdges();
}

// The rectangle is written as x minimum, x maximum, y maximum, y minimum: {3, 5, 1, -1} spans x
// from 3 to 5 and y from -1 to 1, and so holds the centroid (4, 0).
struct ApplyCase {
    const char* what;
    CDoubleRect rect;
    bool edgeForce;
    int deleted;
    bool conditionMade;
};

}  // namespace

// Cells are judged by their centroid and edge forces by nodes, and a point on the border counts as
// outside. With the left side at 4, the centroid (4, 0) is not taken. For nodes, x from -1 to 9
// and y from -2.5 to -1.5 holds (0, -2), (4, -2) and (8, -2), enough for a condition; with the
// right side at 5 only two remain, and none is made.
TEST(CBatchMekon, EachRectangleActsOnWhatLiesStrictlyInsideIt) {
    const ApplyCase cases[] = {
        {"a cell's centroid inside", {3, 5, 1, -1}, false, 1, false},
        {"a centroid on the left border is outside", {4, 6, 1, -1}, false, 0, false},
        {"a centroid on the upper border is outside", {3, 5, 0, -1}, false, 0, false},
        {"two centroids inside", {-1, 5, 1, -1}, false, 2, false},
        {"three nodes inside", {-1, 9, -1.5, -2.5}, true, 0, true},
        {"nodes on the lower border are outside", {-1, 9, -1.5, -2}, true, 0, false},
        {"two nodes make no condition", {-1, 5, -1.5, -2.5}, true, 0, false},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildTissue(model);
        CBatchMekon batch;
        // The table's rectangles have no name, so it is added here: "B" is the key under which the
        // condition is looked up below.
        CDoubleRect rect(c.rect.m_xMin, c.rect.m_xMax, c.rect.m_yMax, c.rect.m_yMin, c.edgeForce ? "B" : "");
        (c.edgeForce ? batch.m_EdgeForceRects : batch.m_DeleteRects).push_back(rect);
        const CBatchMekon::Applied applied = batch.Apply(model);
        EXPECT_EQ(applied.deletedElements, c.deleted);
        EXPECT_EQ(model.m_Elements.size(), 6u - c.deleted);
        EXPECT_EQ(model.m_BoundaryConditions.count("B"), c.conditionMade ? 1u : 0u);
        // An edge force that makes no condition is reported in `skipped`; a delete rectangle that
        // finds nothing is not.
        EXPECT_EQ(applied.skipped.size(), c.edgeForce && !c.conditionMade ? 1u : 0u);
        // Apply must leave no node selected, whether or not a condition came of it.
        for (const auto& [id, node] : model.m_Nodes) EXPECT_FALSE(node->m_Selected) << "node " << id;
    }
}

TEST(CBatchMekon, EdgeForceHoldsTheNodesInAscendingOrder) {
    CMekonData model;
    BuildTissue(model);
    CBatchMekon batch;
    batch.m_EdgeForceRects.emplace_back(-1, 9, -1.5, -2.5, "Bottom");
    // This rectangle holds only the centroid (6, 3) of the upper row. The nodes at y = -2 belong
    // to the lower row, so the deletion does not take them away.
    batch.m_DeleteRects.emplace_back(5, 7, 4, 2);   // cell 5 goes first
    const CBatchMekon::Applied applied = batch.Apply(model);
    EXPECT_EQ(applied.deletedElements, 1);
    ASSERT_EQ(applied.conditions, std::vector<std::string>{"Bottom"});
    const auto* bc = dynamic_cast<const BCEdgeF*>(model.m_BoundaryConditions.at("Bottom").get());
    ASSERT_NE(bc, nullptr);
    // The condition keeps one node apart as the main one and the others in a list. Joined in that
    // order the numbers must rise, so the main node is the lowest of the three.
    std::vector<int> ids{bc->m_MainNodeID};
    ids.insert(ids.end(), bc->m_NodeIDs.begin(), bc->m_NodeIDs.end());
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    for (int id : ids) EXPECT_EQ(model.FindNode(id)->m_Current[1], -2.0);
}

TEST(CBatchMekon, AModelThatIsNotXYSelectsNothing) {
    CMekonData model;
    BuildTissue(model);
    model.m_Dimension = 5;
    model.m_Elements.at(2)->m_Selected = true;   // a cell selected beforehand is cleared first
    CBatchMekon batch;
    // Both rectangles span the whole tissue, so the dimension alone is what keeps them from
    // selecting anything. Cell 2 must survive as well, although it was selected when Apply began.
    batch.m_DeleteRects.emplace_back(-10, 20, 10, -10);
    batch.m_EdgeForceRects.emplace_back(-10, 20, 10, -10, "All");
    const CBatchMekon::Applied applied = batch.Apply(model);
    EXPECT_EQ(applied.deletedElements, 0);
    EXPECT_EQ(model.m_Elements.size(), 6u);
    EXPECT_TRUE(model.m_BoundaryConditions.count("All") == 0);
    // The edge force is still reported by name, so the caller can tell that it had no effect.
    EXPECT_EQ(applied.skipped, std::vector<std::string>{"All"});
}

// The rectangles select by toggling, so an element the user had selected (a Quad: clearing the
// cells' selection leaves it) was spared inside a rectangle and deleted outside it. Loaded
// from a file, a 3 x 3 Quad mesh with quad 1 or quad 9 selected loses quad 9 only (whose centre
// alone lies in the rectangle), and the user's selection of what is left comes back.
TEST(CBatchMekon, ElementsTheUserSelectedAreDeletedByTheRectanglesAlone) {
    // Quad 1 lies outside the rectangle and quad 9 inside, so the two rounds cover an earlier
    // selection on either side of it.
    for (const int selected : {1, 9}) {
        SCOPED_TRACE("quad " + std::to_string(selected) + " selected");
        CMekonData model(std::string(KORVO_TEST_DATA) + "/batch/quads-3x3.txt");
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        model.FindElement(selected)->m_Selected = true;
        CBatchMekon batch;
        batch.m_DeleteRects.emplace_back(2, 3, 3, 2);
        const CBatchMekon::Applied applied = batch.Apply(model);
        EXPECT_EQ(applied.deletedElements, 1);
        EXPECT_TRUE(applied.emptyDeletes.empty());
        EXPECT_EQ(model.FindElement(9), nullptr);
        // With quad 1 selected, it alone is still selected afterwards. With quad 9 selected, that
        // quad is gone, so nothing left may be selected.
        for (const auto& [id, element] : model.m_Elements)
            EXPECT_EQ(element->m_Selected, id == selected) << "element " << id;
    }
}
