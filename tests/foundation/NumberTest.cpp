#include "foundation/Number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{

// Six decimals as the C library's "%lf" writes them, for values that read
// back from them; NaN and infinities as it writes them too.
TEST(NumberTest, FormatRealWritesWhatPercentLfWrites)
{
    const double values[] = {0.0,
                             -0.0,
                             0.1,
                             -2.25,
                             123.456789,
                             1e15 + 0.5,
                             4503599627370497.5,
                             1e300,
                             -1e308,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan("")};
    for (const double value : values)
    {
        char expected[realTextSize];
        std::snprintf(expected, sizeof expected, "%lf", value);
        char written[realTextSize];
        const size_t length = FormatReal(value, false, written);
        EXPECT_EQ(std::string(written, length), expected) << value;
    }
}

} // namespace
