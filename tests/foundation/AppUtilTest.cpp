/*
 * Checks AppUtil's text matching, simple statistics and sorting of ids by a parallel list of keys.
 * Most tests run a table of cases through a const object, so the helpers have to be callable on
 * one. The sorts change both lists in place and must keep the order of equal keys. Short lists are
 * compared with results written out by hand, long ones with a plain insertion sort that works on a
 * copy of the same random data.
 */
#include "foundation/AppUtil.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

TEST(AppUtil, WildcardMatch) {
    struct Case { const char* pattern; const char* text; bool want; };
    const Case cases[] = {
        {"*_T???_P*", "scan_T001_P02.tif", true},
        {"*_T???_P*", "scan_T01_P02.tif", false},
        {"*_T???_P*", "scan_T0001_P02.tif", false},
        {"*_T???_P*", "a_T1_x_T002_P1", true},      // the restart point moves past a false start
        {"*", "", true},
        {"*", "anything at all", true},
        {"**", "x", true},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"a*", "A1", false},                        // case-sensitive
        {"a*", "a1", true},
        {"?", "", false},
        {"?", "x", true},
        {"??", "x", false},
        {"*.tif", "img.tif", true},
        {"*.tif", "img.tiff", false},
        {"*.tif", "img.tif.tif", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"*ab", "aab", true},
        {"x*", "y", false},
    };
    const AppUtil util;
    for (const Case& c : cases) {
        EXPECT_EQ(util.WildcardMatch(c.pattern, c.text), c.want) << c.pattern << " / " << c.text;
        EXPECT_EQ(util.WildcardMatch(std::string(c.pattern), std::string(c.text)), c.want);
    }
}

TEST(AppUtil, DigitsAndUpperCase) {
    const AppUtil util;
    // An empty text counts as all digits, so a caller that needs a number has to test for
    // emptiness itself.
    EXPECT_TRUE(util.IsAllDigits(""));
    EXPECT_TRUE(util.IsAllDigits("0123"));
    EXPECT_FALSE(util.IsAllDigits("12a"));
    EXPECT_FALSE(util.IsAllDigits("-1"));
    EXPECT_FALSE(util.IsAllDigits(" 1"));

    EXPECT_EQ(util.ToUpper("img_01.tif"), "IMG_01.TIF");
    EXPECT_EQ(util.ToUpper(""), "");
    // Bytes above 127 (here UTF-8 of a-umlaut) and punctuation are kept.
    EXPECT_EQ(util.ToUpper("z\xC3\xA4{`@"), "Z\xC3\xA4{`@");
    const std::string longName(5000, 'q');
    EXPECT_EQ(util.ToUpper(longName), std::string(5000, 'Q'));
}

TEST(AppUtil, IndexOfMaxAbsAndStatistics) {
    const AppUtil util;
    struct Case { std::vector<double> v; int want; };
    // The first index of the largest magnitude wins: {-5, 5} ties and gives 0, while 2.5 beats
    // both 2 and -2 and gives 3. An empty list also gives 0, so the result alone does not prove
    // that there is an element.
    const Case cases[] = {
        {{}, 0}, {{-9.0}, 0}, {{-5.0, 5.0}, 0}, {{1.0, -3.0, 2.0}, 1}, {{0.0, 0.0, 0.0}, 0},
        {{1.0, 2.0, -2.0, 2.5}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(util.IndexOfMaxAbs(c.v), c.want);

    double mean = -1, sd = -1;
    util.MeanSampleStdDev({1.0, 3.0}, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 2.0);
    EXPECT_DOUBLE_EQ(sd, std::sqrt(2.0));
    // The squared distances from the mean 5 are 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32, divided by n
    // - 1 = 7.
    util.MeanSampleStdDev({2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0}, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 5.0);
    EXPECT_DOUBLE_EQ(sd, std::sqrt(32.0 / 7.0));
    // One value leaves n - 1 = 0 to divide by; both results become 0, the mean too, and not 42.
    util.MeanSampleStdDev({42.0}, mean, sd);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(sd, 0.0);
}

TEST(AppUtil, SortIdsByValueIsStableBothWays) {
    const AppUtil util;
    std::vector<int> ids{7, 8, 9};
    std::vector<double> keys{2.0, 1.0, 2.0};
    util.SortIdsByValue(ids, keys, true);
    EXPECT_EQ(ids, (std::vector<int>{8, 7, 9}));
    EXPECT_EQ(keys, (std::vector<double>{1.0, 2.0, 2.0}));

    ids = {7, 8, 9};
    keys = {2.0, 1.0, 2.0};
    util.SortIdsByValue(ids, keys, false);
    // Descending is not ascending reversed: 7 and 9 share the key 2.0 and stay in that order.
    EXPECT_EQ(ids, (std::vector<int>{7, 9, 8}));
    EXPECT_EQ(keys, (std::vector<double>{2.0, 2.0, 1.0}));

    // Keys beyond the id count stay where they are.
    ids = {1, 2};
    keys = {5.0, 3.0, -1.0};
    util.SortIdsByValue(ids, keys, true);
    EXPECT_EQ(ids, (std::vector<int>{2, 1}));
    EXPECT_EQ(keys, (std::vector<double>{3.0, 5.0, -1.0}));
}

namespace {

// The plain insertion sort, as the reference for the fast path of long lists.
void ReferenceSort(std::vector<IdTriple>& items, std::vector<double>& keys, bool ascending) {
    // The strict comparisons stop at an equal key, which keeps ties in order. A comparison with
    // NaN is false, so a NaN stays put and no key passes it: the parts on either side are sorted
    // separately.
    for (size_t i = 1; i < items.size(); ++i)
        for (size_t j = i; j > 0 && (ascending ? keys[j - 1] > keys[j] : keys[j - 1] < keys[j]); --j) {
            std::swap(keys[j], keys[j - 1]);
            std::swap(items[j], items[j - 1]);
        }
}

}  // namespace

TEST(AppUtil, LongSortsGiveTheInsertionSortOrder) {
    const AppUtil util;
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(0, 9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool ascending : {true, false}) {
        for (bool withNaN : {false, true}) {
            std::vector<IdTriple> triples;
            std::vector<double> keys;
            for (int i = 0; i < 600; ++i) {
                // Each triple is different, so two tied items that changed places show up in the
                // comparison.
                triples.push_back({i, -i, i * 3});
                // Many ties, and both zeros, which compare equal and must keep their order.
                const int k = pick(gen);
                keys.push_back(k == 0 ? -0.0 : k == 1 ? 0.0 : double(k % 4));
            }
            if (withNaN) keys[300] = nan;
            auto wantTriples = triples;
            auto wantKeys = keys;
            ReferenceSort(wantTriples, wantKeys, ascending);
            util.SortTriplesByValue(triples, keys, ascending);
            ASSERT_EQ(triples, wantTriples) << ascending << withNaN;
            for (size_t i = 0; i < keys.size(); ++i) {
                if (std::isnan(wantKeys[i])) {
                    EXPECT_TRUE(std::isnan(keys[i]));
                } else {
                    EXPECT_EQ(keys[i], wantKeys[i]);
                    // -0.0 == 0.0 holds, so only the sign bit shows whether the two zeros kept
                    // their order.
                    EXPECT_EQ(std::signbit(keys[i]), std::signbit(wantKeys[i]));
                }
            }
        }
    }
}
