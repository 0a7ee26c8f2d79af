#include "foundation/Number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// Many values, those that six decimals hold and any others: what "%lf"
// writes where it reads back as the value, else the shortest exact text.
TEST(NumberTest, FormatRealWritesPercentLfWhereItReadsBack)
{
    std::mt19937_64 random(20261213);
    const double powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    // Around the largest value scaled by a million that stays below 2^52.
    std::vector<double> values = {4503599627.370495, 4503599627.370496, 4503599627.370497, -4503599627.370496};
    for (int i = 0; i < 5000; i++)
    {
        const auto whole = static_cast<int64_t>(random() % 2000000001) - 1000000000;
        values.push_back(static_cast<double>(whole) / powers[random() % 8]);
        values.push_back(std::ldexp(static_cast<double>(random() % 1000000), static_cast<int>(random() % 60) - 30));
        const uint64_t bits = random();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (const double value : values)
    {
        char expected[realTextSize];
        std::snprintf(expected, sizeof expected, "%lf", value);
        if (std::strtod(expected, nullptr) != value)
            *std::to_chars(expected, expected + sizeof expected - 1, value).ptr = '\0';
        char written[realTextSize];
        const size_t length = FormatReal(value, false, written);
        ASSERT_EQ(std::string(written, length), expected) << value;
    }
}

} // namespace
