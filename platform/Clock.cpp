/*
 * Reads the clock once per call and breaks it down with the reentrant localtime_r or gmtime_r.
 */
#include "platform/Clock.h"

#include <time.h>

std::tm LocalTimeNow()
{
    std::tm parts{};
    const time_t now = time(nullptr);
    localtime_r(&now, &parts);
    return parts;
}

std::tm UtcTimeNow()
{
    std::tm parts{};
    const time_t now = time(nullptr);
    gmtime_r(&now, &parts);
    return parts;
}
