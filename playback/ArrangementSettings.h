/*
 * Reads the player's settings from the process-wide settings store, each helper giving its
 * fallback, or an empty string, when the store's getter returns false.
 */
#pragma once
#include "data/Settings.h"
#include "foundation/String.h"

#include <cstdint>

// The player's settings, each with the value it takes when absent.
inline int32_t IntSetting(const char* key, int32_t fallback)
{
    int32_t value = fallback;
    // On failure the fallback is returned rather than value, whatever the getter may have left in
    // it.
    return ClsSettings::Instance().GetInt(ClsString::FromText(key), value) ? value : fallback;
}

inline double DoubleSetting(const char* key, double fallback)
{
    double value = fallback;
    return ClsSettings::Instance().GetDouble(ClsString::FromText(key), value) ? value : fallback;
}

inline ClsString StringSetting(const char* key)
{
    ClsString value;
    // No fallback is taken here: a missing key gives the empty string.
    return ClsSettings::Instance().GetString(ClsString::FromText(key), value) ? value : ClsString();
}
