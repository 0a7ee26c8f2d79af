#include "foundation/Number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

int64_t RealToInt64(double value)
{
    // 2^63 is exact as a double; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int32_t SaturateToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t RealToInt32(double value)
{
    return SaturateToInt32(RealToInt64(value));
}

int64_t TextToInt64(const char* text)
{
    // strtoll saturates where a scanf conversion would be undefined.
    return std::strtoll(text, nullptr, 10);
}

int32_t TextToInt32(const char* text)
{
    return SaturateToInt32(TextToInt64(text));
}

double TextToReal(const char* text)
{
    return std::strtod(text, nullptr);
}

static bool ReadsBackAs(const char* text, size_t length, double value)
{
    double back = 0;
    auto result = std::from_chars(text, text + length, back);
    return result.ec == std::errc() && back == value;
}

static size_t TrimZeros(char* text, size_t length)
{
    if (!std::memchr(text, '.', length))
        return length;
    while (length > 0 && text[length - 1] == '0')
        length--;
    if (length > 0 && text[length - 1] == '.')
        length--;
    text[length] = 0;
    return length;
}

// The six decimals of a value that reads back from them, without the general
// conversion and its check; 0 for any other value. Scaled by a million such a
// value is an integer: below 2^52 the rounded product lies within a quarter
// of the exact one, so when it is an integer it is the one the six decimals
// round to, and dividing it back (correctly rounded, as reading the text is)
// tells whether the text reads back.
static size_t ExactSixDecimals(double value, char* buffer)
{
    constexpr double scale = 1e6;
    constexpr double limit = 4503599627370496.0; // 2^52
    const double scaled = value * scale;
    if (!(std::fabs(scaled) < limit) || scaled != std::trunc(scaled) || scaled / scale != value)
        return 0;
    const auto digits = static_cast<uint64_t>(std::fabs(scaled));
    char* end = buffer;
    if (std::signbit(value))
        *end++ = '-';
    end = std::to_chars(end, end + 20, digits / 1000000).ptr;
    *end++ = '.';
    uint64_t fraction = digits % 1000000;
    for (int i = 5; i >= 0; i--, fraction /= 10)
        end[i] = static_cast<char>('0' + fraction % 10);
    end += 6;
    *end = 0;
    return static_cast<size_t>(end - buffer);
}

size_t FormatReal(double value, bool trimZeros, char (&buffer)[realTextSize])
{
    size_t length = std::isfinite(value) ? ExactSixDecimals(value, buffer) : 0;
    if (length != 0)
        return trimZeros ? TrimZeros(buffer, length) : length;
    if (std::isfinite(value))
    {
        // The C library's "%lf" digits, without its format parsing and locking.
        auto fixed = std::to_chars(buffer, buffer + realTextSize - 1, value, std::chars_format::fixed, 6);
        length = static_cast<size_t>(fixed.ptr - buffer);
        buffer[length] = 0;
    }
    else
    {
        int written = std::snprintf(buffer, realTextSize, "%lf", value);
        length = written < 0 ? 0 : static_cast<size_t>(written);
    }
    if (std::isfinite(value) && !ReadsBackAs(buffer, length, value))
    {
        auto result = std::to_chars(buffer, buffer + realTextSize - 1, value);
        length = static_cast<size_t>(result.ptr - buffer);
        buffer[length] = 0;
        return length;
    }
    return trimZeros ? TrimZeros(buffer, length) : length;
}
