/*
 * Checks that palette indices wrap modulo 16, negatives included, and that colour lookup follows
 * the same wrapping.
 */
#include <gtest/gtest.h>

#include "engine/io/Palette.h"

TEST(Palette, IndicesWrapIntoSixteenEntries)
{
    struct Case { int index, wrapped; };
    // Negatives wrap upwards, unlike plain %: -17 % 16 is -1, and -1 + 16 gives 15.
    const Case cases[] = {{0, 0}, {15, 15}, {16, 0}, {37, 5}, {-1, 15}, {-16, 0}, {-17, 15}, {-7, 9}, {25, 9}};
    for (const auto& c : cases) EXPECT_EQ(PaletteIndex(c.index), c.wrapped) << c.index;
}

TEST(Palette, SkyBlueAtNineAndItsAliases)
{
    // 25 - 16 and -7 + 16 both give 9.
    for (int index : {9, 25, -7}) EXPECT_EQ(GetPaletteColor(index), ColorRGB(76, 204, 255)) << index;
    EXPECT_EQ(GetPaletteColor(0), ColorRGB(0, 0, 0));
    EXPECT_EQ(GetPaletteColor(6), ColorRGB(255, 127, 0));
    EXPECT_EQ(GetPaletteColor(15), ColorRGB(255, 255, 255));
    EXPECT_EQ(GetPaletteColor(16), ColorRGB(0, 0, 0));   // element 16 is black again
}
