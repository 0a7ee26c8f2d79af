/*
 * Turns request parameters into SQL where text. Build finds each parameter's key, has Clause write
 * the value into the key's template, and joins the clauses with And. Clause quotes literals and
 * LIKE patterns through Quote, and rebuilds id lists through IdList and AppendId. IdIn wraps such
 * a list in a json_each subquery, and LeadingKnown keeps the parameters before the first unknown
 * name.
 */
#include "data/QueryFilter.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

bool ClsQueryFilter::Build(std::span<const ClsQueryKey> keys, const ClsList<ClsHttpParameter>& parameters,
                           ClsString& where, bool skipUnknown)
{
    for (const auto* node = parameters.head; node; node = node->next)
    {
        const ClsHttpParameter& parameter = node->value;
        const ClsQueryKey* match = nullptr;
        // There is no break, so when two keys share a name the last one wins.
        for (const ClsQueryKey& key : keys)
            if (parameter.name.EqualsText(key.name)) match = &key;
        if (!match && skipUnknown) continue;
        ClsString clause;
        if (!match || !Clause(*match, parameter.value, clause)) return false;
        And(where, clause);
    }
    return true;
}

ClsList<ClsHttpParameter> ClsQueryFilter::LeadingKnown(std::span<const ClsQueryKey> keys,
                                                       const ClsList<ClsHttpParameter>& parameters)
{
    ClsList<ClsHttpParameter> known;
    for (const auto* node = parameters.head; node; node = node->next)
    {
        bool match = false;
        for (const ClsQueryKey& key : keys)
            match = match || node->value.name.EqualsText(key.name);
        // Stops rather than skips: for since, page, upto, only since is kept when page has no key.
        if (!match) break;
        known.Append(node->value);
    }
    return known;
}

bool ClsQueryFilter::Clause(const ClsQueryKey& key, const ClsString& value, ClsString& clause)
{
    ClsString written;
    switch (key.value)
    {
    case QueryLiteral:
        written = Quote(value);
        break;
    case QueryContains:
    {
        ClsString pattern = ClsString::FromText("%");
        pattern.Append(value);
        pattern.AppendText("%");
        written = Quote(pattern);
        break;
    }
    case QueryIdList:
        if (!IdList(value, written)) return false;
        break;
    }
    // Only the first %s is replaced: for length > %s and value 30 the clause is length > '30'.
    const char* mark = std::strstr(key.clause, "%s");
    if (!mark) return false;
    clause = ClsString::FromBytes(key.clause, static_cast<uint64_t>(mark - key.clause));
    clause.Append(written);
    clause.AppendText(mark + 2);
    return true;
}

void ClsQueryFilter::And(ClsString& where, const ClsString& clause)
{
    if (!where.IsEmpty()) where.AppendText(" AND ");
    where.Append(clause);
}

ClsString ClsQueryFilter::Quote(const ClsString& text)
{
    ClsString quoted = ClsString::FromText("'");
    // Copies through each quote and adds a second one: O'Brien becomes 'O''Brien', and an empty
    // text gives ''.
    for (const char* cursor = text.CStr(); *cursor;)
    {
        const char* quote = std::strchr(cursor, '\'');
        if (!quote)
        {
            quoted.AppendText(cursor);
            break;
        }
        quoted.Append(ClsString::FromBytes(cursor, static_cast<uint64_t>(quote - cursor) + 1));
        quoted.AppendText("'");
        cursor = quote + 1;
    }
    quoted.AppendText("'");
    return quoted;
}

bool ClsQueryFilter::IdList(const ClsString& text, ClsString& out)
{
    ClsString list;
    const char* cursor = text.CStr();
    for (;;)
    {
        char* end = nullptr;
        errno = 0;
        // strtoll skips leading blanks and the loop below skips trailing ones, so 1, 2,3 becomes
        // 1,2,3; an empty item, as in 1,,2 or a trailing comma, leaves end at cursor and fails.
        const long long id = std::strtoll(cursor, &end, 10);
        if (end == cursor || errno == ERANGE) return false;
        while (*end == ' ')
            end++;
        AppendId(list, id);
        if (*end == '\0') break;
        if (*end != ',') return false;
        cursor = end + 1;
    }
    out = list;
    return true;
}

void ClsQueryFilter::AppendId(ClsString& ids, int64_t id)
{
    // Lists run to thousands of ids: no format string per id.
    char item[24];
    // There is room for a comma, the 20 characters of the lowest int64 and the terminator;
    // to_chars stops one byte short so the terminator always fits.
    char* end = item;
    if (!ids.IsEmpty()) *end++ = ',';
    *std::to_chars(end, item + sizeof item - 1, id).ptr = '\0';
    ids.AppendText(item);
}

ClsString ClsQueryFilter::IdIn(const ClsString& ids)
{
    ClsString where;
    where.Format("id IN (SELECT value FROM json_each('[%s]'))", ids.CStr());
    return where;
}
