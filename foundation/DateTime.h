#pragma once
#include "foundation/String.h"

#include <cstdint>

// Days since 1899-12-30 in the proleptic Gregorian calendar: day 1 is
// 1899-12-31, day 36526 is 2000-01-01. 0 is the null date, which sorts before
// every real date. Dates run from year 1 to year 32767; a day number outside
// that range reads as year, month and day 0.
class ClsDayNumber
{
public:
    ClsDayNumber() = default;

    int32_t Raw() const { return value; }
    void SetRaw(int32_t raw) { value = raw; }
    void SetNull() { value = 0; }
    bool IsNull() const { return value == 0; }

    bool Equals(const ClsDayNumber& other) const { return value == other.value; }
    bool NotEquals(const ClsDayNumber& other) const { return value != other.value; }
    bool Less(const ClsDayNumber& other) const { return value < other.value; }
    bool LessOrEqual(const ClsDayNumber& other) const { return value <= other.value; }
    bool Greater(const ClsDayNumber& other) const { return value > other.value; }
    bool GreaterOrEqual(const ClsDayNumber& other) const { return value >= other.value; }

    // n days later (n may be negative); null is not treated specially.
    ClsDayNumber Offset(int32_t n) const;
    ClsDayNumber& Add(int32_t n);

    // A day past the end of its month counts on into the next month, and
    // months 13 and 14 into January and February of the next year. Day 0,
    // month 0 or above 14, or a year below 1 give null.
    void SetYmd(int16_t year, uint16_t month, uint16_t day);
    void GetYmd(int16_t& year, uint16_t& month, uint16_t& day) const;

    static ClsDayNumber TodayUtc();

    // "%04hd-%02hu-%02hu"; null (or a day outside the years 1..32767) gives "".
    ClsString ToSqlText() const;
    // Text that does not hold a valid date, or a date before 1899-12-31,
    // gives null.
    void ParseSqlText(const char* text);
    void ParseSqlText(const ClsString& text) { ParseSqlText(text.CStr()); }

    // strftime text of the date (time fields of the current moment); null
    // gives "".
    ClsString Format(const char* format) const;

private:
    int32_t value = 0;
};

// Seconds since midnight; 0..86399 when built from hours, minutes and seconds.
class ClsTimeOfDay
{
public:
    ClsTimeOfDay() = default;

    int32_t Seconds() const { return seconds; }
    void SetSeconds(int32_t value) { seconds = value; }

    bool Equals(const ClsTimeOfDay& other) const { return seconds == other.seconds; }
    bool NotEquals(const ClsTimeOfDay& other) const { return seconds != other.seconds; }
    bool Less(const ClsTimeOfDay& other) const { return seconds < other.seconds; }
    bool LessOrEqual(const ClsTimeOfDay& other) const { return seconds <= other.seconds; }
    bool Greater(const ClsTimeOfDay& other) const { return seconds > other.seconds; }
    bool GreaterOrEqual(const ClsTimeOfDay& other) const { return seconds >= other.seconds; }

    void SetHms(uint16_t hour, uint16_t minute, uint16_t second);
    void GetHms(uint16_t& hour, uint16_t& minute, uint16_t& second) const;

    // strftime text of the time (date fields of the current moment).
    ClsString Format(const char* format) const;

private:
    int32_t seconds = 0;
};

// A day and a time of day; null when the day is null, whatever the time.
// Stored time stamps are UTC.
class ClsDateTime
{
public:
    ClsDateTime() = default;

    const ClsDayNumber& Day() const { return day; }
    const ClsTimeOfDay& Time() const { return time; }
    void SetDay(const ClsDayNumber& value) { day = value; }
    void SetTime(const ClsTimeOfDay& value) { time = value; }

    void Assign(const ClsDateTime& other) { *this = other; }
    bool IsNull() const { return day.IsNull(); }
    void SetNull();

    static ClsDateTime FromParts(int16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                                 uint16_t second);
    static ClsDateTime Now();
    static ClsDateTime NowUtc();

    // Days first; the times decide only between equal days.
    bool Equals(const ClsDateTime& other) const { return !NotEquals(other); }
    bool NotEquals(const ClsDateTime& other) const;
    bool Less(const ClsDateTime& other) const;
    bool LessOrEqual(const ClsDateTime& other) const { return !other.Less(*this); }
    bool Greater(const ClsDateTime& other) const { return other.Less(*this); }
    bool GreaterOrEqual(const ClsDateTime& other) const { return !Less(other); }

    // Fractional days since 1899-12-30; null gives 0. SetDays rounds to the
    // nearest second, so that SetDays(ToDays()) gives the same date-time back;
    // NaN, infinities and values beyond the day range give null.
    double ToDays() const;
    static ClsDateTime FromDays(double days);
    void SetDays(double days);

    // "%04hd-%02hu-%02hu %02hu:%02hu:%02hu"; null gives "".
    ClsString ToSqlText() const;
    // Reads "YYYY-MM-DD?hh:mm:ss" with any one separator and ignores what
    // follows the seconds, or the date alone (midnight). Anything else, or a
    // field out of range, gives null.
    void ParseSqlText(const char* text);
    void ParseSqlText(const ClsString& text) { ParseSqlText(text.CStr()); }

    // strftime text of exactly the stored fields; null gives "".
    ClsString Format(const char* format) const;

private:
    ClsDayNumber day;
    ClsTimeOfDay time;
};

// A plain year-month-day triple, empty when all three are 0. Its text is
// "%04hu-%02hu-%02hu"; the values are not validated.
class ClsDate
{
public:
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;

    bool IsEmpty() const { return year == 0 && month == 0 && day == 0; }
    ClsString ToText() const;
    // Empty text or fewer than three fields give the empty date.
    void FromText(const char* text);
    void FromText(const ClsString& text) { FromText(text.CStr()); }
};

// Milliseconds of a monotonic clock, for time-outs, animations and caches.
uint64_t GetTickCountMs();
