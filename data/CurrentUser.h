#pragma once

#include "foundation/String.h"

#include <cstdint>

// The logged-in user as the loaders of user-owned records see it. The session
// that knows the user belongs to the accounts layer above this one, which
// hands in a source at start-up; until it does, nobody is logged in.
class ClsCurrentUser
{
public:
    using Source = int64_t (*)();

    // 0 while nobody is logged in.
    static int64_t Id();
    static void SetSource(Source source);

    // "column = <the current user's id>", the condition that keeps a load to
    // the user's own rows.
    static ClsString Condition(const char* column);
};
