/*
 * Pins down the storage layout, reshaping and comparison of ElementMatrix. A helper fills a matrix
 * so that an entry's value tells its row and column, and the tests then look for those values
 * through row views and through the flat block. Resize and resize are different methods: on a new
 * shape the first zeroes, the second keeps the overlap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/elements/ElementMatrix.h"

namespace {

ElementMatrix Numbered(std::size_t rows, std::size_t cols)
{
    ElementMatrix m(rows, cols);
    // The value names the place, 23 being row 2, column 3, as long as there are at most ten
    // columns.
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) m[i][j] = 10.0 * i + j;
    return m;
}

TEST(ElementMatrix, RowsLieOneAfterAnotherInOneBlock)
{
    ElementMatrix m = Numbered(3, 4);
    ASSERT_EQ(m.size(), 3u);
    ASSERT_EQ(m[2].size(), 4u);
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(m.data()[k], 10.0 * (k / 4) + k % 4);
    EXPECT_EQ(m[1].data(), m.data() + 4);
    // Range-for over the rows writes through the row views.
    for (auto row : m)
        for (double& v : row) v = -v;
    EXPECT_EQ(m[2][3], -23.0);
}

TEST(ElementMatrix, ReshapingKeepsTheBlockAndTheRightEntries)
{
    ElementMatrix m = Numbered(4, 4);
    const double* block = m.data();
    // Same shape: Resize keeps the entries; another shape: all zeros, the block reused.
    m.Resize(4, 4);
    EXPECT_EQ(m[3][2], 32.0);
    m.Resize(2, 3);
    EXPECT_EQ(m.data(), block);
    EXPECT_EQ(m.Cols(), 3u);
    for (auto row : m)
        for (double v : row) EXPECT_EQ(v, 0.0);
    m.assign(4, 4, 1.5);
    EXPECT_EQ(m.data(), block);
    EXPECT_EQ(m[3][3], 1.5);

    // resize keeps the entries inside both shapes, also when the row length changes.
    ElementMatrix r = Numbered(3, 3);
    r.resize(2, 4, 7.0);
    // Entry (1, 2) lies at flat position 5 with three columns but at 6 with four.
    EXPECT_EQ(r[1][2], 12.0);
    EXPECT_EQ(r[1][3], 7.0);
    EXPECT_EQ(r[0][1], 1.0);
    r.resize(3, 4);
    // Row 2 was dropped above, so its old 20 must not return.
    EXPECT_EQ(r[2][0], 0.0);
    EXPECT_EQ(r[1][2], 12.0);
}

TEST(ElementMatrix, ComparesShapeAndEntries)
{
    const ElementMatrix a(2, std::vector<double>{1.0, 2.0});
    EXPECT_EQ(a[1][1], 2.0);
    EXPECT_EQ(a, ElementMatrix(a));
    EXPECT_NE(a, ElementMatrix(2, 2, 1.0));
    EXPECT_NE(ElementMatrix(2, 3), ElementMatrix(3, 2));
    ElementMatrix b = a;
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b, ElementMatrix());
    EXPECT_EQ(ElementMatrix(0, 5), ElementMatrix());
}

}  // namespace
