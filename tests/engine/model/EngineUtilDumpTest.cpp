#include "foundation/EngineUtil.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/MessageLog.h"

namespace {
std::vector<std::string> g_dump;
void CollectDump(std::string message, std::int32_t) { g_dump.push_back(message); }
}  // namespace

TEST(EngineUtilDump, PrintMatrixWritesOneMessagePerEntryAndRowEnd) {
    struct Case { EngineUtil::NestedMatrix m; std::vector<std::string> messages; };
    const Case cases[] = {
        {{{1, -2.346}, {0.005, 10}}, {"1.00\t", "-2.35\t", "\n", "0.01\t", "10.00\t", "\n", "\n"}},
        {{}, {"\n"}},
    };
    for (const auto& c : cases) {
        g_dump.clear();
        MessageLog::Instance()->SetCallback(&CollectDump, 0);
        EngineUtil().PrintMatrix(c.m);
        MessageLog::Instance()->SetCallback(nullptr, 0);
        EXPECT_EQ(g_dump, c.messages) << c.m.size();
    }
}
