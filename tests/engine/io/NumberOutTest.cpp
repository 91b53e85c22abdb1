/*
 * Writes the same doubles once with PutDouble and once with the stream's own operator<<, and
 * requires equal text at several precisions, then tries one fixed-format stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "engine/io/NumberOut.h"

// The fast writer gives exactly the text of the stream's own output.
TEST(NumberOut, MatchesTheStreamsOwnText)
{
    const double values[] = {0.0, -0.0, 1e-5, 1.0 / 3, -2.0 / 3, 123456789012345678.0, 5e-9, 1e-8, 2.5, 1e300,
                             -1e-300, 4.9e-324, 0.1f, 417.74321, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan("")};
    for (int precision : {1, 3, 6, 15, 17}) {
        for (double v : values) {
            std::ostringstream expected, fast;
            // Both streams get the classic locale, so a global locale with another decimal point
            // or digit grouping can't change the text being compared.
            expected.imbue(std::locale::classic());
            fast.imbue(std::locale::classic());
            expected.precision(precision);
            fast.precision(precision);
            expected << v;
            PutDouble(fast, v);
            EXPECT_EQ(fast.str(), expected.str()) << precision;
        }
    }
    std::ostringstream fixed;
    fixed << std::fixed;
    fixed.precision(3);
    // In fixed format the precision counts decimals, hence three digits after the point.
    PutDouble(fixed, 1.0 / 3);
    EXPECT_EQ(fixed.str(), "0.333") << "other formats go through the stream";
}
