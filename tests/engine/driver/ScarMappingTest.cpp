#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// The mapping of a model's edges and cells onto a scar model by their angle around the model's
// centre, and the nearest-angle search behind it.

namespace {

using namespace cell2dtest;
using enginetest::LogCapture;

TEST(ScarMapping, NearestAngleTakesTheFirstOfEqualDistancesAndDoesNotWrap)
{
    const std::map<int, double> tenTwenty = {{1, 10.0}, {2, 20.0}};
    const std::map<int, double> ends = {{1, -179.0}, {2, 179.0}};
    const std::map<int, double> tie = {{3, 10.0}, {5, 20.0}, {7, 10.0}};
    struct Case {
        const std::map<int, double>* table;
        double angle;
        int id;
    };
    const std::map<int, double> empty;
    const Case cases[] = {
        {&tenTwenty, 14.0, 1}, {&tenTwenty, 15.0, 1}, {&tenTwenty, 16.0, 2}, {&tenTwenty, -170.0, 1},
        {&tenTwenty, 170.0, 2}, {&ends, 180.0, 2},    {&ends, -180.0, 1},   {&ends, 0.0, 1},
        {&tie, 15.0, 3},       {&tie, 10.0, 3},       {&tie, 16.0, 5},      {&empty, 3.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(Model::FindNearestAngle(c.angle, *c.table), c.id);
    }
}

// Turns every node of the model by a quarter or half turn about (cx, cy).
void Turn(CMekonData& model, double cx, double cy, int quarters)
{
    for (auto& [id, node] : model.m_Nodes) {
        double x = node->m_Current[0] - cx, y = node->m_Current[1] - cy;
        for (int q = 0; q < quarters; ++q) {
            const double t = x;
            x = -y;
            y = t;
        }
        node->SetXY(cx + x, cy + y);
    }
}

// The scar model is the same tissue turned by half a turn, its orientation turned with it: every
// edge and cell finds its own place again, within its group of edge descriptions.
TEST(ScarMapping, EdgesMapWithinTheirDescriptionGroupByAngle)
{
    CMekonData run, scar;
    BuildTwoSquares(run);
    BuildTwoSquares(scar);
    Turn(scar, 1.0, 0.5, 2);
    run.m_Controls.m_ScarOrient[0] = 0.0;
    run.m_Controls.m_ScarOrient[1] = 1.0;
    // Edge 1 is apical, and the scar's only apical edge is edge 5; the scar has no basal edge.
    EdgeOf(run, 1).m_Desc = 10000003;
    EdgeOf(scar, 5).m_Desc = 10000003;
    EdgeOf(run, 3).m_Desc = 10000002;
    Model driver(&run);
    CMMIdMap edges;
    LogCapture log;
    driver.SetEdgeMappingToScar(scar, edges);
    // Around the centre (1, 0.5) from (0, -1) the edges lie at 1: -45, 2: 0 (the centre itself),
    // 3: -135, 4: -90, 5: 45, 6: 90, 7: 135 degrees. Edge 5 is as near to 2 (0) as to 6 (90).
    const CMMIdMap expected = {{1, 5}, {2, 2}, {3, -1}, {4, 4}, {5, 2}, {6, 6}, {7, 7}};
    EXPECT_EQ(edges, expected);
    EXPECT_EQ(log.Count("SetEdgeMappingToScar Error\n"), 1);
}

TEST(ScarMapping, CellsMapByAngleLeavingOutTheYolkCell)
{
    CMekonData run, scar;
    BuildHexRing(run);
    BuildHexRing(scar);
    // A quarter turn of the scar; its orientation (1, 0) is the run's (0, -1) turned with it.
    Turn(scar, 0.0, 0.0, 1);
    run.m_Controls.m_ScarOrient[0] = 1.0;
    run.m_Controls.m_ScarOrient[1] = 0.0;
    Model driver(&run);
    CMMIdMap cells;
    driver.SetElementMappingToScar(scar, cells);
    // Cell 1, the centre hexagon, is the cell with the most edges: the yolk cell of both.
    const CMMIdMap expected = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    EXPECT_EQ(cells, expected);

    CMMIdMap same;
    driver.MapCellsToThemselves(same);
    EXPECT_EQ(same.size(), 7u);
    CMMIdMap edges;
    driver.MapEdgesToThemselves(edges);
    EXPECT_EQ(edges.size(), run.m_Edges.size());
    EXPECT_EQ(edges.at(30), 30);
}

}  // namespace
