/*
 * Holds one id source; Id gives 0 until SetSource supplies one, and Condition builds its text from
 * Id.
 */
#include "data/CurrentUser.h"

namespace
{
ClsCurrentUser::Source source = nullptr;
}

int64_t ClsCurrentUser::Id()
{
    return source ? source() : 0;
}

void ClsCurrentUser::SetSource(Source newSource)
{
    source = newSource;
}

ClsString ClsCurrentUser::Condition(const char* column)
{
    ClsString condition;
    // The cast makes the value match %lld wherever int64_t is long.
    condition.Format("%s = %lld", column, static_cast<long long>(Id()));
    return condition;
}
