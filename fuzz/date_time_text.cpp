// Date-times arrive as text from the server and the database, and as
// fractional days in JSON. Oracle: whatever reads as a date-time prints as
// SQL text that reads back to the same value and the same text; fractional
// days of any bit pattern give null or a value that survives the round trip.
#include "foundation/DateTime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Years past 9999 print with five digits, which the four-digit text form
// does not read back.
bool PrintsReadably(const ClsDayNumber& day)
{
    int16_t year;
    uint16_t month, dayOfMonth;
    day.GetYmd(year, month, dayOfMonth);
    return year <= 9999;
}

void CheckText(const char* text)
{
    ClsDateTime value;
    value.ParseSqlText(text);
    const ClsString printed = value.ToSqlText();
    ClsDateTime again;
    again.ParseSqlText(printed);
    if (PrintsReadably(value.Day()) &&
        (again.NotEquals(value) || strcmp(again.ToSqlText().CStr(), printed.CStr()) != 0))
        abort();

    ClsDayNumber date;
    date.ParseSqlText(text);
    ClsDayNumber dateAgain;
    dateAgain.ParseSqlText(date.ToSqlText());
    if (PrintsReadably(date) && dateAgain.NotEquals(date)) abort();

    ClsDate plain;
    plain.FromText(text);
    (void)plain.ToText();
    (void)value.Format("%x %X %j %a");
}

void CheckDays(const uint8_t* data)
{
    double days;
    memcpy(&days, data, sizeof days);
    const ClsDateTime value = ClsDateTime::FromDays(days);
    if (value.IsNull()) return;
    if (ClsDateTime::FromDays(value.ToDays()).NotEquals(value)) abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= sizeof(double)) CheckDays(data);
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckText(text.c_str());
    return 0;
}
