/*
 * Checks the calendar types of foundation/DateTime.h against fixed values, std::chrono and the C
 * time functions. ClsDayNumber keeps a raw count of days with 1899-12-30 as 0, and raw values of 0
 * and below have no calendar date. ClsTimeOfDay keeps seconds of the day, and ClsDateTime pairs
 * one of each and converts to and from a fractional day count. Tests that depend on the process
 * time zone set TZ through ScopedTimeZone, which must outlive every call it is meant to affect.
 */
#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace
{
ClsDayNumber DayOf(int16_t year, uint16_t month, uint16_t day)
{
    ClsDayNumber result;
    result.SetYmd(year, month, day);
    return result;
}

// Copies into std::string so that EXPECT_EQ compares characters rather than pointers.
std::string Text(const ClsString& text)
{
    return text.CStr();
}

// Sets TZ for the lifetime of the object and restores the old value after.
class ScopedTimeZone
{
public:
    // The pointer from getenv may not survive the setenv below, so the old value is copied into
    // oldZone first; hadOld tells an unset TZ from an empty one.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) oldZone = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library read TZ again now, because localtime_r is not required to do
        // so itself.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld)
            setenv("TZ", oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld = false;
    std::string oldZone;
};

// Whether daylight saving is in force at this moment in the given zone; tm_isdst is negative when
// unknown, so only a positive value counts.
bool DaylightSavingNowIn(const char* zone)
{
    ScopedTimeZone scope(zone);
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_isdst > 0;
}
} // namespace

TEST(DateTimeTest, KnownDayNumbers)
{
    struct Case
    {
        int16_t year;
        uint16_t month, day;
        int32_t expected;
    };
    // 1900 has no 29 February, so 1900-03-01 is 2 + 31 + 28 = 61. 2024-02-30 is one past the leap
    // day 2024-02-29 (45351) and lands on 45352, and month 13 of 2023 is January 2024.
    const Case cases[] = {
        {1899, 12, 30, 0},
        {1899, 12, 31, 1},
        {1900, 1, 1, 2},
        {1900, 3, 1, 61},
        {2000, 1, 1, 36526},
        {2000, 2, 29, 36585},
        {2024, 3, 1, 45352},
        // Days past the month's end and months 13 and 14 count on.
        {2024, 2, 30, 45352},
        {2023, 13, 1, 45292},
        {2023, 14, 29, 45351},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayOf(c.year, c.month, c.day).Raw(), c.expected)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(DateTimeTest, OutOfRangeFieldsGiveNull)
{
    struct Case
    {
        int16_t year;
        uint16_t month, day;
    };
    // Month or day 0, years 0 and below, and month 15 give null; months 13 and 14 roll over in the
    // test above, so 14 is the last month accepted.
    const Case cases[] = {{2020, 0, 1}, {2020, 1, 0}, {0, 1, 1}, {-5, 1, 1}, {2020, 15, 1}, {2020, 65535, 1}};
    for (const Case& c : cases)
        EXPECT_TRUE(DayOf(c.year, c.month, c.day).IsNull()) << c.year << "-" << c.month << "-" << c.day;
}

TEST(DateTimeTest, DayNumbersRoundTripAgainstTheCalendar)
{
    using namespace std::chrono;
    // The zero day of ClsDayNumber as a std::chrono date, so raw day n is epoch + n days.
    const sys_days epoch = sys_days(year(1899) / December / 30);
    // Every raw day from 1 to 3,000,000 must give chrono's calendar date and map back to itself;
    // ASSERT stops at the first miss instead of printing millions of failures.
    for (int32_t n = 1; n <= 3000000; ++n)
    {
        const year_month_day expected(epoch + days(n));
        ClsDayNumber day;
        day.SetRaw(n);
        int16_t y;
        uint16_t m, d;
        day.GetYmd(y, m, d);
        const bool same = y == static_cast<int>(expected.year()) &&
                          m == static_cast<unsigned>(expected.month()) &&
                          d == static_cast<unsigned>(expected.day());
        ASSERT_TRUE(same) << "day " << n << " gave " << y << "-" << m << "-" << d;
        ASSERT_EQ(DayOf(y, m, d).Raw(), n) << "day " << n;
    }
}

TEST(DateTimeTest, DaysWithoutCalendarDateReadAsZero)
{
    // Zero, negative values and INT32_MAX have no date, so GetYmd must overwrite the preset 1s
    // with 0 and the SQL text must be empty.
    for (int32_t raw : {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        ClsDayNumber day;
        day.SetRaw(raw);
        int16_t y = 1;
        uint16_t m = 1, d = 1;
        day.GetYmd(y, m, d);
        EXPECT_EQ(y, 0) << raw;
        EXPECT_EQ(m, 0) << raw;
        EXPECT_EQ(d, 0) << raw;
        EXPECT_EQ(Text(day.ToSqlText()), "") << raw;
    }
}

TEST(DateTimeTest, DayNumberSqlText)
{
    EXPECT_EQ(Text(DayOf(2021, 3, 4).ToSqlText()), "2021-03-04");
    EXPECT_EQ(Text(DayOf(1900, 1, 5).ToSqlText()), "1900-01-05");
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"2000-01-01", 36526}, {"", 0},           {"0000-01-01", 0}, {"2000-00-01", 0},    {"2000-01-00", 0},
        {"2000-15-01", 0},     {"garbage", 0},    {"2000-01", 0},    {"1899-12-31", 1},    {"1899-12-30", 0},
        {"1800-06-01", 0},     {"2000-01--1", 0}, {"2000-01-32", 0}, {"2000-02-31", 36587}};
    for (const Case& c : cases)
    {
        ClsDayNumber day;
        // Each parse starts from raw 99, so a refused text must reset the value to 0 rather than
        // keep the old day. Day 32 is refused, yet "2000-02-31" rolls over as SetYmd does: 29 Feb
        // 2000 is 36585, so 30 and 31 Feb give 36586 and 36587.
        day.SetRaw(99);
        day.ParseSqlText(c.text);
        EXPECT_EQ(day.Raw(), c.expected) << c.text;
    }
}

TEST(DateTimeTest, OffsetAndAddMoveByDays)
{
    ClsDayNumber day = DayOf(2000, 2, 28);
    // Offset returns a moved copy and leaves day unchanged, as the check two lines down shows; 28
    // days back reach 31 Jan and 31 more reach 31 Dec 1999.
    EXPECT_EQ(Text(day.Offset(1).ToSqlText()), "2000-02-29");
    EXPECT_EQ(Text(day.Offset(-59).ToSqlText()), "1999-12-31");
    EXPECT_EQ(Text(day.ToSqlText()), "2000-02-28");
    day.Add(2);
    EXPECT_EQ(Text(day.ToSqlText()), "2000-03-01");
}

TEST(DateTimeTest, TimeOfDayHms)
{
    ClsTimeOfDay time;
    time.SetHms(23, 59, 58);
    // 23 * 3600 + 59 * 60 + 58 = 86398, and GetHms splits it back.
    EXPECT_EQ(time.Seconds(), 86398);
    uint16_t h, m, s;
    time.GetHms(h, m, s);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 58);
}

TEST(DateTimeTest, ParseSqlTextForms)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A zone suffix and a fraction are dropped without shifting the clock fields (05:06:07 stays),
    // a date alone gets midnight, and a trailing space, hour 25, minute 60, year 0 or a day before
    // day 1 are refused.
    const Case cases[] = {
        {"2021-03-04T05:06:07Z", "2021-03-04 05:06:07"},
        {"2021-03-04 05:06:07", "2021-03-04 05:06:07"},
        {"2021-03-04 05:06:07.250+02:00", "2021-03-04 05:06:07"},
        {"2021-03-04", "2021-03-04 00:00:00"},
        {"2021-03", ""},
        {"", ""},
        {"2021-03-04 ", ""},
        {"2021-16-04 05:06:07", ""},
        {"2021-03-04 25:06:07", ""},
        {"2021-03-04 05:60:07", ""},
        {"0000-03-04 05:06:07", ""},
        {"1899-12-29 05:06:07", ""},
    };
    for (const Case& c : cases)
    {
        // Each value starts as a non-null time, so a refused text must clear it rather than leave
        // it.
        ClsDateTime value = ClsDateTime::FromParts(1999, 1, 1, 1, 1, 1);
        value.ParseSqlText(c.text);
        EXPECT_EQ(Text(value.ToSqlText()), c.expected) << c.text;
        EXPECT_EQ(value.IsNull(), c.expected[0] == '\0') << c.text;
    }
}

TEST(DateTimeTest, ComparisonsDecideByDayThenTime)
{
    const ClsDateTime early = ClsDateTime::FromParts(2020, 5, 5, 8, 0, 0);
    const ClsDateTime late = ClsDateTime::FromParts(2020, 5, 5, 9, 0, 0);
    const ClsDateTime nextDay = ClsDateTime::FromParts(2020, 5, 6, 0, 0, 0);
    // A default ClsDateTime is null and sorts before any dated value.
    const ClsDateTime null;
    EXPECT_TRUE(early.Less(late));
    EXPECT_FALSE(late.Less(early));
    EXPECT_TRUE(late.Less(nextDay));
    EXPECT_TRUE(null.Less(early));
    EXPECT_TRUE(late.Greater(early));
    EXPECT_TRUE(early.LessOrEqual(early));
    EXPECT_TRUE(early.GreaterOrEqual(early));
    EXPECT_TRUE(early.NotEquals(late));
    EXPECT_TRUE(early.Equals(ClsDateTime::FromParts(2020, 5, 5, 8, 0, 0)));
}

TEST(DateTimeTest, FromDaysSplitsDayAndTime)
{
    // Day 36526 is 2000-01-01, and 0.75 of 86,400 seconds is 64,800, which is 18:00:00.
    EXPECT_EQ(Text(ClsDateTime::FromDays(36526.75).ToSqlText()), "2000-01-01 18:00:00");
    EXPECT_EQ(ClsDateTime().ToDays(), 0.0);
}

TEST(DateTimeTest, DaysRoundTripKeepsEverySecond)
{
    // Every second of four days far apart must come back equal from the double, so splitting it
    // into a day and seconds may lose no second anywhere in the day.
    for (int32_t day : {1, 36526, 45352, 2958465})
        for (int32_t second = 0; second < 86400; ++second)
        {
            ClsDateTime value;
            ClsDayNumber dayNumber;
            dayNumber.SetRaw(day);
            ClsTimeOfDay time;
            time.SetSeconds(second);
            value.SetDay(dayNumber);
            value.SetTime(time);
            const ClsDateTime back = ClsDateTime::FromDays(value.ToDays());
            ASSERT_TRUE(back.Equals(value))
                << day << " " << second << " came back as " << back.ToSqlText().CStr();
        }
}

TEST(DateTimeTest, UnrepresentableDaysGiveNull)
{
    const double cases[] = {std::nan(""),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e300,
                            -1e300,
                            3e9,
                            // rounds up to a whole day just past the range
                            -2147483647.9999995};
    for (double days : cases)
    {
        // NaN, infinities and values past the int32 range of days must clear a value that held
        // 2000-01-01 01:01:01.
        ClsDateTime value = ClsDateTime::FromParts(2000, 1, 1, 1, 1, 1);
        value.SetDays(days);
        EXPECT_TRUE(value.IsNull()) << days;
    }
}

TEST(DateTimeTest, FormatPrintsStoredFields)
{
    const ClsDateTime value = ClsDateTime::FromParts(2021, 3, 4, 5, 6, 7);
    EXPECT_EQ(Text(value.Format("%Y-%m-%dT%H:%M:%SZ")), "2021-03-04T05:06:07Z");
    // 2021-03-04 is day 31 + 28 + 4 = 63 of its year; 2024 is a leap year, so its 31 December is
    // day 366. A null value formats to empty text.
    EXPECT_EQ(Text(value.Format("%A %j")), "Thursday 063");
    EXPECT_EQ(Text(DayOf(2024, 12, 31).Format("%a %d/%m/%Y %j")), "Tue 31/12/2024 366");
    EXPECT_EQ(Text(ClsDateTime().Format("%Y")), "");
    ClsTimeOfDay time;
    time.SetHms(13, 14, 15);
    EXPECT_EQ(Text(time.Format("%H:%M:%S")), "13:14:15");
}

TEST(DateTimeTest, WinterTimeFormattedDuringSummerTimeKeepsItsHour)
{
    // Whatever today's date, one of these zones keeps summer time now; the
    // value lies in that zone's winter.
    const char* north = "GMT0BST,M3.5.0/1,M10.5.0";
    const char* south = "AEST-10AEDT,M10.1.0,M4.1.0/3";
    const bool northInSummer = DaylightSavingNowIn(north);
    ASSERT_TRUE(northInSummer || DaylightSavingNowIn(south));
    ScopedTimeZone zone(northInSummer ? north : south);
    // The zone stays set until the test ends, so the value lies in its winter while its clock is
    // in summer time; Format must print the stored 12:30 and day 15 without the current offset.
    const ClsDateTime winter = northInSummer ? ClsDateTime::FromParts(2021, 1, 15, 12, 30, 0)
                                             : ClsDateTime::FromParts(2021, 7, 15, 12, 30, 0);
    EXPECT_EQ(Text(winter.Format("%H:%M")), "12:30");
    EXPECT_EQ(Text(winter.Format("%d")), "15");
}

TEST(DateTimeTest, NowAgreesWithTheSystemClock)
{
    // The day of the system clock just before and just after: midnight UTC
    // may pass between them, never outside them.
    auto systemDay = []
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // tm_year counts from 1900 and tm_mon from 0, hence the added 1900 and 1.
        return DayOf(static_cast<int16_t>(utc.tm_year + 1900), utc.tm_mon + 1, utc.tm_mday).Raw();
    };
    const auto before = systemDay();
    const ClsDateTime value = ClsDateTime::NowUtc();
    const ClsDayNumber today = ClsDayNumber::TodayUtc();
    const auto after = systemDay();
    EXPECT_TRUE(value.Day().Raw() == before || value.Day().Raw() == after) << value.Day().Raw();
    // TodayUtc is read after NowUtc, so its day may equal or pass value's day but never come
    // before it.
    EXPECT_TRUE(today.Equals(value.Day()) || today.Greater(value.Day()));
    EXPECT_TRUE(today.Raw() == before || today.Raw() == after) << today.Raw();
    EXPECT_FALSE(ClsDateTime::Now().IsNull());
}

TEST(DateTimeTest, DateText)
{
    ClsDate date;
    EXPECT_TRUE(date.IsEmpty());
    EXPECT_EQ(Text(date.ToText()), "");
    date.FromText("2022-07-09");
    EXPECT_EQ(date.year, 2022);
    EXPECT_EQ(date.month, 7);
    EXPECT_EQ(date.day, 9);
    EXPECT_EQ(Text(date.ToText()), "2022-07-09");
    for (const char* bad : {"", "2022-07", "x"})
    {
        // Each bad text follows a good parse, so a failed FromText must empty the date rather than
        // keep 2022-07-09.
        date.FromText("2022-07-09");
        date.FromText(bad);
        EXPECT_TRUE(date.IsEmpty()) << bad;
    }
}

TEST(DateTimeTest, TickCountNeverGoesBack)
{
    const uint64_t first = GetTickCountMs();
    const uint64_t second = GetTickCountMs();
    EXPECT_LE(first, second);
    EXPECT_GT(first, 0u);
}
