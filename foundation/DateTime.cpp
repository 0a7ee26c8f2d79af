/*
 * Converts between a day number (day 0 is 1899-12-30, counted in whole days), calendar
 * year-month-day, seconds of the day, the stored SQL text "YYYY-MM-DD HH:MM:SS", a REAL count of
 * days, and strftime output. SetYmd and GetYmd work on a March-based year so the leap day is the
 * last day of each year. Parsing tries a fixed-position digit reader first and falls back to
 * sscanf. Each Format starts from the current local broken-down time and overwrites only the
 * fields it knows.
 */
#include "foundation/DateTime.h"

#include "platform/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
// Days of the March-based year on which each month begins (index 0 is March,
// 11 is February), so that the leap day falls at the end of the year.
constexpr int32_t monthStart[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
// 400 Gregorian years hold 97 leap days: 400 * 365 + 97 = 146097; likewise 100 * 365 + 24 and 4 *
// 365 + 1.
constexpr int32_t daysPer400Years = 146097;
constexpr int32_t daysPer100Years = 36524;
constexpr int32_t daysPer4Years = 1461;
constexpr int32_t secondsPerDay = 86400;

// The stored form "YYYY-MM-DD HH:MM:SS" in plain digits is read and written
// here without the formatted-I/O functions: a synchronisation reads and
// writes a few per change. Any other text goes through sscanf as before,
// which gives the same fields for this form.
bool ScanDigits(const char* text, int count, uint16_t& value)
{
    // value is written only when all count characters are digits; a NUL fails the digit test, so
    // no byte past the terminator is read.
    uint16_t result = 0;
    for (int i = 0; i < count; i++)
    {
        if (text[i] < '0' || text[i] > '9') return false;
        result = static_cast<uint16_t>(result * 10 + (text[i] - '0'));
    }
    value = result;
    return true;
}

// "YYYY-MM-DD" at the start of text, read as "%04hd-%02hu-%02hu" reads it.
bool ScanPlainDate(const char* text, int16_t& year, uint16_t& month, uint16_t& day)
{
    uint16_t y = 0;
    if (!ScanDigits(text, 4, y) || text[4] != '-' || !ScanDigits(text + 5, 2, month) || text[7] != '-' ||
        !ScanDigits(text + 8, 2, day))
        return false;
    year = static_cast<int16_t>(y);
    return true;
}

// The fields sscanf(text, "%04hd-%02hu-%02hu%c%02hu:%02hu:%02hu") would fill.
int ScanSqlDateTime(const char* text, int16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                    uint16_t& minute, uint16_t& second)
{
    if (ScanPlainDate(text, year, month, day))
    {
        // Any character at index 10 counts as the separator, as %c would accept it; a NUL there
        // means date only.
        if (text[10] == 0) return 3;
        if (ScanDigits(text + 11, 2, hour) && text[13] == ':' && ScanDigits(text + 14, 2, minute) &&
            text[16] == ':' && ScanDigits(text + 17, 2, second))
            return 7;
    }
    // sscanf may return a partial count, 4 for a date and separator without a time, or EOF;
    // callers accept only 3 or 7.
    char separator = 0;
    return std::sscanf(text, "%04hd-%02hu-%02hu%c%02hu:%02hu:%02hu", &year, &month, &day, &separator, &hour,
                       &minute, &second);
}

// Writes the low count decimal digits of value right to left; higher digits are dropped, so
// callers keep value within count digits.
void PutDigits(char* at, int count, uint32_t value)
{
    for (int i = count - 1; i >= 0; i--, value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
}

// Returns the last March-based month starting on or before dayOfYear, e.g. 306 gives index 10
// (January); the loop stops at index 0 because monthStart[0] is 0.
int32_t MonthIndexOfDay(int32_t dayOfYear)
{
    int32_t index = 11;
    while (monthStart[index] > dayOfYear)
        --index;
    return index;
}

// strftime into the 1024-byte buffer that every caller's format fits. The
// format is the caller's by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
ClsString Expand(const std::tm& parts, const char* format)
{
    char text[1024];
    // strftime returns 0 both on overflow and on an empty result; either way the text is empty.
    if (std::strftime(text, sizeof text, format, &parts) == 0) text[0] = '\0';
    return ClsString::FromText(text);
}
#pragma GCC diagnostic pop

// Fills the date fields of a broken-down time directly (no mktime, which
// would move the fields across a daylight-saving change). False when the day
// has no calendar date.
bool FillDate(std::tm& parts, const ClsDayNumber& day)
{
    // Fields the date does not set (time, tm_isdst) keep what the caller put in parts.
    int16_t year;
    uint16_t month, dayOfMonth;
    day.GetYmd(year, month, dayOfMonth);
    if (month == 0) return false;
    ClsDayNumber newYear;
    newYear.SetYmd(year, 1, 1);
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = dayOfMonth;
    parts.tm_yday = day.Raw() - newYear.Raw();
    // Day 0, 1899-12-30, was a Saturday.
    parts.tm_wday = static_cast<int>(((static_cast<int64_t>(day.Raw()) + 6) % 7 + 7) % 7);
    return true;
}

void FillTime(std::tm& parts, const ClsTimeOfDay& time)
{
    uint16_t hour, minute, second;
    time.GetHms(hour, minute, second);
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
}

ClsDayNumber DayFromParts(const std::tm& parts)
{
    ClsDayNumber day;
    day.SetYmd(static_cast<int16_t>(parts.tm_year + 1900), static_cast<uint16_t>(parts.tm_mon + 1),
               static_cast<uint16_t>(parts.tm_mday));
    return day;
}

ClsDateTime DateTimeFromParts(const std::tm& parts)
{
    ClsDateTime value;
    value.SetDay(DayFromParts(parts));
    ClsTimeOfDay time;
    time.SetHms(static_cast<uint16_t>(parts.tm_hour), static_cast<uint16_t>(parts.tm_min),
                static_cast<uint16_t>(parts.tm_sec));
    value.SetTime(time);
    return value;
}
} // namespace

ClsDayNumber ClsDayNumber::Offset(int32_t n) const
{
    ClsDayNumber result = *this;
    return result.Add(n);
}

ClsDayNumber& ClsDayNumber::Add(int32_t n)
{
    // Wraps like the 32-bit arithmetic it stands for instead of overflowing.
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(n));
    return *this;
}

// Month 13 or 14 maps to March-based index 10 or 11, the January or February after the year; a day
// past the month's length counts on into the next months. Trace for 1899-12-30: 30 + 275 + 693135
// + 474 - 18 + 4 - 693900 = 0.
void ClsDayNumber::SetYmd(int16_t year, uint16_t month, uint16_t day)
{
    if (day == 0 || month == 0 || month > 14 || year <= 0)
    {
        value = 0;
        return;
    }
    const int32_t y = month < 3 ? year - 1 : year;
    const int32_t m = month < 3 ? month + 9 : month - 3;
    value = day + monthStart[m] + 365 * y + y / 4 - y / 100 + y / 400 - 693900;
}

void ClsDayNumber::GetYmd(int16_t& year, uint16_t& month, uint16_t& day) const
{
    year = 0;
    month = 0;
    day = 0;
    if (value < 1) return;
    // SetYmd adds the 1-based day, so 693899 here (not 693900) makes rest a 0-based day count from
    // March of year 0.
    int64_t rest = static_cast<int64_t>(value) + 693899;
    const int64_t q400 = rest / daysPer400Years;
    rest %= daysPer400Years;
    // The last day of a 400-year cycle is its extra leap day; holding it back keeps q100 at most
    // 3, and extra adds it again as day 365.
    const bool lastOf400 = rest == daysPer400Years - 1;
    if (lastOf400) rest = daysPer400Years - 2;
    const int64_t q100 = rest / daysPer100Years;
    rest %= daysPer100Years;
    const int64_t q4 = rest / daysPer4Years;
    rest %= daysPer4Years;
    int64_t extra = lastOf400 ? 1 : 0;
    // Likewise the fourth year's leap day would give q1 == 4; it becomes day 365 of the third
    // year.
    if (rest == daysPer4Years - 1)
    {
        rest = daysPer4Years - 2;
        ++extra;
    }
    const int64_t q1 = rest / 365;
    // Trace for value 1: rest 693900 gives q400 4, q100 2, q4 24, q1 3 and day 305, so year 1899,
    // month index 9, giving 1899-12-31.
    const int32_t dayOfYear = static_cast<int32_t>(rest % 365 + extra);
    int64_t fullYear = 400 * q400 + 100 * q100 + 4 * q4 + q1;
    const int32_t monthIndex = MonthIndexOfDay(dayOfYear);
    int32_t fullMonth = monthIndex + 3;
    if (fullMonth > 12)
    {
        fullMonth -= 12;
        ++fullYear;
    }
    // All three outputs stay 0 for a year beyond int16, as for a day below 1.
    if (fullYear > INT16_MAX) return;
    year = static_cast<int16_t>(fullYear);
    month = static_cast<uint16_t>(fullMonth);
    day = static_cast<uint16_t>(dayOfYear - monthStart[monthIndex] + 1);
}

ClsDayNumber ClsDayNumber::TodayUtc()
{
    return DayFromParts(UtcTimeNow());
}

ClsString ClsDayNumber::ToSqlText() const
{
    int16_t year;
    uint16_t month, day;
    GetYmd(year, month, day);
    if (month == 0) return ClsString();
    char text[32];
    std::snprintf(text, sizeof text, "%04hd-%02hu-%02hu", year, month, day);
    return ClsString::FromText(text);
}

void ClsDayNumber::ParseSqlText(const char* text)
{
    int16_t year = 0;
    uint16_t month = 0, day = 0;
    value = 0;
    if (text == nullptr ||
        (!ScanPlainDate(text, year, month, day) && std::sscanf(text, "%04hd-%02hu-%02hu", &year, &month, &day) != 3))
        return;
    // "-1" scans as 65535: no day of a month in text lies past 31.
    if (day > 31) return;
    SetYmd(year, month, day);
    // Days before 1899-12-31 have no text of their own: keeping one would
    // store a date that can never be written back.
    if (value < 1) value = 0;
}

ClsString ClsDayNumber::Format(const char* format) const
{
    // The hour, minute and second come from the current clock, so a time directive in format
    // prints the time of the call.
    std::tm parts = LocalTimeNow();
    if (!FillDate(parts, *this)) return ClsString();
    return Expand(parts, format);
}

void ClsTimeOfDay::SetHms(uint16_t hour, uint16_t minute, uint16_t second)
{
    // No range check: the fields are summed as given.
    seconds = hour * 3600 + minute * 60 + second;
}

void ClsTimeOfDay::GetHms(uint16_t& hour, uint16_t& minute, uint16_t& second) const
{
    hour = static_cast<uint16_t>(seconds / 3600);
    // Minutes are the total minutes less the whole hours' worth, i.e. the minute within the hour.
    minute = static_cast<uint16_t>(seconds / 60 - seconds / 3600 * 60);
    second = static_cast<uint16_t>(seconds % 60);
}

ClsString ClsTimeOfDay::Format(const char* format) const
{
    std::tm parts = LocalTimeNow();
    FillTime(parts, *this);
    return Expand(parts, format);
}

void ClsDateTime::SetNull()
{
    day.SetNull();
    time.SetSeconds(0);
}

ClsDateTime ClsDateTime::FromParts(int16_t year, uint16_t month, uint16_t dayOfMonth, uint16_t hour,
                                   uint16_t minute, uint16_t second)
{
    ClsDateTime value;
    value.day.SetYmd(year, month, dayOfMonth);
    value.time.SetHms(hour, minute, second);
    return value;
}

ClsDateTime ClsDateTime::Now()
{
    return DateTimeFromParts(LocalTimeNow());
}

ClsDateTime ClsDateTime::NowUtc()
{
    return DateTimeFromParts(UtcTimeNow());
}

bool ClsDateTime::NotEquals(const ClsDateTime& other) const
{
    return day.NotEquals(other.day) || time.NotEquals(other.time);
}

// Orders by day first and compares the time only within the same day.
bool ClsDateTime::Less(const ClsDateTime& other) const
{
    if (day.NotEquals(other.day)) return day.Less(other.day);
    return time.Less(other.time);
}

double ClsDateTime::ToDays() const
{
    // A null value reads as 0.0; otherwise day 2 at 06:00 gives 2 + 21600 / 86400 = 2.25.
    if (IsNull()) return 0.0;
    return day.Raw() + time.Seconds() / static_cast<double>(secondsPerDay);
}

ClsDateTime ClsDateTime::FromDays(double days)
{
    ClsDateTime value;
    value.SetDays(days);
    return value;
}

void ClsDateTime::SetDays(double days)
{
    SetNull();
    double whole = 0.0;
    // modf gives the fraction the sign of days, so a negative value yields negative seconds.
    const double fraction = std::modf(days, &whole);
    if (!std::isfinite(days) || whole > INT32_MAX - 1 || whole < INT32_MIN + 1) return;
    int64_t dayCount = static_cast<int64_t>(whole);
    int64_t seconds = std::llround(fraction * secondsPerDay);
    // A fraction that rounds to a whole day, e.g. 0.9999999 to 86400 seconds, carries into the day
    // count and leaves midnight.
    if (seconds == secondsPerDay || seconds == -secondsPerDay)
    {
        dayCount += seconds / secondsPerDay;
        seconds = 0;
    }
    // The carry can take the day just past the range that reads back.
    if (dayCount > INT32_MAX - 1 || dayCount < INT32_MIN + 1) return;
    day.SetRaw(static_cast<int32_t>(dayCount));
    time.SetSeconds(static_cast<int32_t>(seconds));
}

ClsString ClsDateTime::ToSqlText() const
{
    int16_t year;
    uint16_t month, dayOfMonth, hour, minute, second;
    day.GetYmd(year, month, dayOfMonth);
    if (month == 0) return ClsString();
    time.GetHms(hour, minute, second);
    char text[48];
    // The fixed-width fast path is taken only when every field fits its digit count; a seconds
    // count past 99 hours falls to snprintf.
    if (year >= 0 && year <= 9999 && month <= 99 && dayOfMonth <= 99 && hour <= 99 && minute <= 99 && second <= 99)
    {
        // Copies the template with its NUL, though FromBytes takes the 19 text bytes only.
        std::memcpy(text, "0000-00-00 00:00:00", 20);
        PutDigits(text, 4, static_cast<uint32_t>(year));
        PutDigits(text + 5, 2, month);
        PutDigits(text + 8, 2, dayOfMonth);
        PutDigits(text + 11, 2, hour);
        PutDigits(text + 14, 2, minute);
        PutDigits(text + 17, 2, second);
        return ClsString::FromBytes(text, 19);
    }
    std::snprintf(text, sizeof text, "%04hd-%02hu-%02hu %02hu:%02hu:%02hu", year, month, dayOfMonth, hour,
                  minute, second);
    return ClsString::FromText(text);
}

void ClsDateTime::ParseSqlText(const char* text)
{
    SetNull();
    // Empty is the stored form of no time (an unset setting), read often.
    if (text == nullptr || *text == '\0') return;
    int16_t year = 0;
    uint16_t month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    const int fields = ScanSqlDateTime(text, year, month, dayOfMonth, hour, minute, second);
    // Three fields is a date alone and leaves the time at midnight.
    if (fields != 7 && fields != 3) return;
    if (hour > 23 || minute > 59 || second > 59) return;
    // The day is parsed again from the same text so its own rules (day above 31, days before
    // 1899-12-31) apply; the time is kept only with a valid day, so the value is either null or
    // both.
    day.ParseSqlText(text);
    if (!day.IsNull()) time.SetHms(hour, minute, second);
}

ClsString ClsDateTime::Format(const char* format) const
{
    std::tm parts = LocalTimeNow();
    if (!FillDate(parts, day)) return ClsString();
    FillTime(parts, time);
    return Expand(parts, format);
}

ClsString ClsDate::ToText() const
{
    if (IsEmpty()) return ClsString();
    char text[32];
    std::snprintf(text, sizeof text, "%04hu-%02hu-%02hu", year, month, day);
    return ClsString::FromText(text);
}

void ClsDate::FromText(const char* text)
{
    year = month = day = 0;
    uint16_t y = 0, m = 0, d = 0;
    // The three fields are set together or left all zero; nothing checks their ranges.
    if (text != nullptr && std::sscanf(text, "%04hu-%02hu-%02hu", &y, &m, &d) == 3)
    {
        year = y;
        month = m;
        day = d;
    }
}

uint64_t GetTickCountMs()
{
    // The steady clock never goes back, but its epoch is unspecified, so only differences between
    // two readings have meaning.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}
