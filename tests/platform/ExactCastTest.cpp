/*
 * Holds korvo::DownCast to the answers of dynamic_cast over a small class family and null, then
 * casts from a base that lies inside the object.
 */
#include "platform/ExactCast.h"

#include <gtest/gtest.h>

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Middle : Base {};
struct Leaf : Middle {};
struct Other : Base {};
// A base that does not sit at the start of the object: the pointer must be adjusted.
struct Second {
    virtual ~Second() = default;
    int value = 7;
};
struct Both : Base, Second {};

}  // namespace

TEST(ExactCast, GivesWhatDynamicCastGivesForExactDerivedUnrelatedAndNull)
{
    Middle middle;
    Leaf leaf;
    Other other;
    Both both;
    Base* none = nullptr;
    // A Leaf is also a Middle, so DownCast<Middle> must succeed on it too: comparing only the
    // exact type would wrongly give null there.
    for (Base* p : {static_cast<Base*>(&middle), static_cast<Base*>(&leaf), static_cast<Base*>(&other),
                    static_cast<Base*>(&both), none}) {
        EXPECT_EQ(korvo::DownCast<Middle>(p), dynamic_cast<Middle*>(p));
        EXPECT_EQ(korvo::DownCast<Leaf>(p), dynamic_cast<Leaf*>(p));
        EXPECT_EQ(korvo::DownCast<const Other>(static_cast<const Base*>(p)), dynamic_cast<const Other*>(p));
    }
    Second* second = &both;
    EXPECT_EQ(korvo::DownCast<Both>(second), &both);
    EXPECT_EQ(korvo::DownCast<Both>(second)->value, 7);
}
