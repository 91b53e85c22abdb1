/*
 * Pins the exact messages of a matrix print and the order of a node id sort. The printer's output
 * is caught by a MessageLog callback that appends to a global list, which is compared message by
 * message. The sort reads coordinates from a node map and reorders the id list in place.
 */
#include "foundation/EngineUtil.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"

#include <map>
#include <memory>

namespace {
std::vector<std::string> g_dump;
void CollectDump(std::string message, std::int32_t) { g_dump.push_back(message); }
}  // namespace

TEST(EngineUtilDump, PrintMatrixWritesOneMessagePerEntryAndRowEnd) {
    // A newline ends each row and one more ends the matrix, so the empty matrix still gives one
    // message. The double nearest 0.005 lies slightly above it, hence 0.01.
    struct Case { EngineUtil::NestedMatrix m; std::vector<std::string> messages; };
    const Case cases[] = {
        {{{1, -2.346}, {0.005, 10}}, {"1.00\t", "-2.35\t", "\n", "0.01\t", "10.00\t", "\n", "\n"}},
        {{}, {"\n"}},
    };
    for (const auto& c : cases) {
        g_dump.clear();
        MessageLog::Instance()->SetCallback(&CollectDump, 0);
        EngineUtil().PrintMatrix(c.m);
        // Detached before the comparison, so that later log messages no longer reach g_dump.
        MessageLog::Instance()->SetCallback(nullptr, 0);
        EXPECT_EQ(g_dump, c.messages) << c.m.size();
    }
}

TEST(EngineUtilDump, SortNodeIdsByCoordinateIsStableAndKeepsMissingIdsLast) {
    //  node:  1      2      3      4
    //  x:     2.0    1.0    2.0    0.5
    //  y:     0.0    3.0   -1.0    3.0
    std::map<int, std::unique_ptr<Node>> nodes;
    const double xy[][2] = {{2.0, 0.0}, {1.0, 3.0}, {2.0, -1.0}, {0.5, 3.0}};
    for (int i = 0; i < 4; ++i) {
        auto n = std::make_unique<Node>();
        n->SetXY(xy[i][0], xy[i][1]);
        nodes.emplace(i + 1, std::move(n));
    }
    struct Case { bool ascending, byY; std::vector<int> want; };
    const Case cases[] = {
        {true, false, {4, 2, 1, 3, 9}},    // x ties (1, 3) keep their order
        {false, false, {1, 3, 2, 4, 9}},
        {true, true, {3, 1, 2, 4, 9}},     // y ties (2, 4) keep their order
        {false, true, {2, 4, 1, 3, 9}},
    };
    for (const auto& c : cases) {
        // 9 starts in the middle, so its last place in both directions comes from the sort and not
        // from the input order.
        std::vector<int> ids{1, 2, 9, 3, 4};   // 9 is no node
        EngineUtil().SortNodeIdsByCoordinate(ids, nodes, c.ascending, c.byY);
        EXPECT_EQ(ids, c.want) << c.ascending << c.byY;
    }
    EXPECT_EQ(nodes.size(), 4u);
}
