// "Convert Watershed To Cell2D" on label images whose cells meet along more than one stretch,
// run in korvo as a user does; the written model is read back, its outlines checked, and run.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

using namespace korvoprogram;

namespace {

// The signed area of a cell's outline walked through its edge list in order (positive
// counter-clockwise); false when consecutive edges do not meet or the walk does not close.
bool OutlineArea(const CMekonData& model, const Cell2D& cell, double& area)
{
    std::vector<const CSEdge2DA*> edges;
    for (int id : cell.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        if (!e) return false;
        edges.push_back(e);
    }
    if (edges.size() < 3) return false;
    unsigned v = edges[0]->m_Node1;
    if (edges[1]->HasNode(static_cast<int>(v))) v = edges[0]->m_Node2;
    const unsigned start = v;
    double twice = 0.0;
    for (const CSEdge2DA* e : edges) {
        if (e->m_Node1 != v && e->m_Node2 != v) return false;
        const unsigned w = e->m_Node1 == v ? e->m_Node2 : e->m_Node1;
        const Node* a = model.FindNode(static_cast<int>(v));
        const Node* b = model.FindNode(static_cast<int>(w));
        if (!a || !b) return false;
        twice += a->m_Current[0] * b->m_Current[1] - a->m_Current[1] * b->m_Current[0];
        v = w;
    }
    area = 0.5 * twice;
    return v == start;
}

}  // namespace

// Two bands of cells whose boundary a third cell crosses: the two bands touch along two
// separate stretches, and all their junctions lie on one row, so the polygon of a band's
// junction nodes has no area to tell its turning. A band came out turned the wrong way round,
// its edges out of loop order and its area negative, and the run stopped at step 0 with the
// tissue inside out. The middle cell, outlined by two junctions, took its neighbour's colour.
// Each cell now runs counter-clockwise round its outline in edge order, with an area near its
// pixel count (numpy: bands 1198 pixels, middle 420) and the grey of its own label, and the
// model runs.
TEST(KorvoProgramWatershedOutlines, CellsMeetingAlongTwoStretchesRunCounterClockwiseAndTakeTheirOwnColour)
{
    const struct {
        int top, bottom, middle;
    } cases[] = {{5, 9, 7}, {9, 5, 7}, {5, 9, 70}};
    const int width = 70, height = 50;
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + " over " + std::to_string(c.bottom) + " across " + std::to_string(c.middle));
        const Folder folder("watershed_outlines_" + std::to_string(++k));
        std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width * height), 1);
        for (int y = 3; y < 47; ++y)
            for (int x = 3; x < 67; ++x) {
                const bool middle = y >= 18 && y < 32 && x >= 20 && x < 50;
                pixels[static_cast<std::size_t>(y * width + x)] =
                    static_cast<std::uint16_t>(middle ? c.middle : (y < 25 ? c.top : c.bottom));
            }
        ASSERT_TRUE(greytiff::Write16(folder / "bands.tif", width, height, pixels));
        const fs::path written = folder / "MekonSlices" / "bands.txt";
        std::ofstream(folder / "steps.txt") << "dialog set Enter Maximum Segment Length (pixels) = 6\ndialog ok\n"
                                               "command Convert Watershed To Cell2D\nexpect file "
                                            << written.string() << "\nexpect cells 3\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "bands.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());

        CMekonData model(written.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        const struct {
            int label;
            double pixels;
        } cells[] = {{c.top, 1198}, {c.bottom, 1198}, {c.middle, 420}};
        for (const auto& expected : cells) {
            SCOPED_TRACE("cell " + std::to_string(expected.label));
            const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(expected.label));
            ASSERT_NE(cell, nullptr);
            double area = 0.0;
            ASSERT_TRUE(OutlineArea(model, *cell, area));
            // The outline runs along the pixels' centres and its segments cut corners: within a
            // fifth of the pixel count, and never the other way round.
            EXPECT_GT(area, 0.8 * expected.pixels);
            EXPECT_LT(area, 1.05 * expected.pixels);
            EXPECT_NEAR(cell->m_Area, area, 1e-6 * area);
            for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(cell->m_Color[channel], expected.label) << channel;
        }

        const enginetest::TempDir runs;
        fs::copy_file(written, runs / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(runs, tooltest::Quoted(runs / "model.txt") + " --steps 3");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}
