#pragma once

#include "foundation/String.h"

// The program's own words, as a string.
inline ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}
