#pragma once

#include <cstddef>
#include <cstdint>

// Conversions between numbers and text shared by the JSON values and the
// variant. None of them is undefined for any input: out-of-range values
// saturate, NaN gives 0, and text is read in the C locale whatever the
// process locale is.

// Truncates toward zero.
int64_t RealToInt64(double value);
int32_t RealToInt32(double value);
int32_t SaturateToInt32(int64_t value);

// A leading decimal number after optional blanks and sign, as "%lld" or "%ld"
// scan it; 0 when there is none.
int64_t TextToInt64(const char* text);
int32_t TextToInt32(const char* text);
// A leading number as "%lf" scans it; 0 when there is none.
double TextToReal(const char* text);

// Room for any double written by FormatReal ("%lf" of the largest is 317 bytes).
inline constexpr size_t realTextSize = 400;

// Writes a finite value with six decimals ("%lf"), or, when six decimals
// would not read back as the same value, in its shortest exact form. With
// trimZeros, trailing fraction zeros and a trailing point are dropped
// (1.500000 gives 1.5, 2.000000 gives 2). NaN and infinities are written as
// "%lf" writes them. Returns the length written.
size_t FormatReal(double value, bool trimZeros, char (&buffer)[realTextSize]);
