#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCEdgeTN.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/ConditionTypes.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

// Every type of the table: its code and word find each other, a made condition is of the
// registered class and carries the code, and the model's condition words are the table's. The
// words without a class ("Contact", "DL", "AngleRoller") make nothing, and the model refuses them
// with its message.
TEST(ConditionTypes, CodeWordAndClassOfEveryTypeAgree)
{
    const std::vector<const ConditionType*> all = ConditionTypes::All();
    ASSERT_EQ(all.size(), 22u);
    CMekonData m;
    EXPECT_EQ(m.m_BCTypes.size(), all.size());
    for (const ConditionType* type : all) {
        SCOPED_TRACE(std::string(type->word));
        EXPECT_EQ(ConditionTypes::ByCode(type->code), type);
        EXPECT_EQ(ConditionTypes::ByWord(type->word), type);
        EXPECT_EQ(BoundaryCondition::TypeWord(type->code), type->word);
        EXPECT_EQ(m.m_BCTypes.at(std::string(type->word)), type->code);
        const auto made = ConditionTypes::Make(type->code);
        if (!type->make) {
            EXPECT_EQ(made, nullptr);
            LogCapture log;
            EXPECT_EQ(m.AddBoundaryCondition(type->code, "Classless"), 0);
            EXPECT_NE(log.Captured().find("BC type not yet defined"), std::string::npos);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_Type, type->code);
        EXPECT_TRUE(typeid(*made) == *type->type);
    }
    for (int code : {-1, 22, 1000}) {
        EXPECT_EQ(ConditionTypes::ByCode(code), nullptr) << code;
        EXPECT_EQ(ConditionTypes::Make(code), nullptr) << code;
        EXPECT_STREQ(BoundaryCondition::TypeWord(code), "?");
    }
    EXPECT_EQ(ConditionTypes::ByWord("node"), nullptr);   // words compare case-sensitively
}

// A condition is asked for by its exact class: a corner (a node condition of its own type)
// is no "Node", an "EdgeTN" no "EdgeN"; the model's node conditions are both kinds.
TEST(ConditionTypes, ConditionAsTakesTheExactClass)
{
    CMekonData m;
    ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kNode, "N"), 1);
    ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kCorner, "C"), 1);
    ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kEdgeTN, "T"), 1);
    BoundaryCondition* node = m.m_BoundaryConditions.at("N").get();
    BoundaryCondition* corner = m.m_BoundaryConditions.at("C").get();
    BoundaryCondition* edge = m.m_BoundaryConditions.at("T").get();
    EXPECT_EQ(ConditionAs<BCNode>(node), node);
    EXPECT_EQ(ConditionAs<BCNode>(corner), nullptr);
    EXPECT_EQ(ConditionAs<const BCCorner>(static_cast<const BoundaryCondition*>(corner)), corner);
    EXPECT_EQ(ConditionAs<BCEdgeN>(edge), nullptr);
    EXPECT_EQ(ConditionAs<BCEdgeTN>(edge), edge);
    EXPECT_EQ(ConditionAs<BCNode>(static_cast<BoundaryCondition*>(nullptr)), nullptr);
    std::vector<BoundaryCondition*> held;
    m.GetNodeConditions(held);
    EXPECT_EQ(held, (std::vector<BoundaryCondition*>{corner, node}));
}
