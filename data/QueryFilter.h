#pragma once

#include "data/HttpParameter.h"
#include "foundation/List.h"
#include "foundation/String.h"

#include <cstdint>
#include <span>

// How a request parameter's value enters its clause. Values never go into
// the SQL text as they came: a quote in a search text neither breaks the
// statement nor changes its meaning.
enum ClsQueryValue : int32_t
{
    QueryLiteral,  // a quoted SQL text literal: 'O''Brien'
    QueryContains, // a quoted LIKE pattern with the value between two '%'
    QueryIdList,   // comma-separated integers, each checked and written back as a number
};

// One request parameter that a record's collections accept in LoadByQuery:
// its name, its clause (SQL with one %s where the value goes) and how the
// value is written. For example {"name", "name like %s", QueryContains}.
class ClsQueryKey
{
public:
    const char* name;
    const char* clause;
    ClsQueryValue value;
};

// Turns request parameters into a where text.
class ClsQueryFilter
{
public:
    // Appends one clause per parameter, in parameter order, joined by " AND ".
    // False at the first parameter whose value does not fit its key, or that
    // has no key unless skipUnknown; clauses appended before it stay.
    [[nodiscard]] static bool Build(std::span<const ClsQueryKey> keys,
                                    const ClsList<ClsHttpParameter>& parameters, ClsString& where,
                                    bool skipUnknown = false);
    // The parameters before the first one that has no key, in order.
    static ClsList<ClsHttpParameter> LeadingKnown(std::span<const ClsQueryKey> keys,
                                                  const ClsList<ClsHttpParameter>& parameters);
    // Adds clause to where, after " AND " when where is not empty.
    static void And(ClsString& where, const ClsString& clause);
    // text as an SQL literal: between single quotes, each quote doubled.
    static ClsString Quote(const ClsString& text);
    // "1, 2,3" as "1,2,3"; false when an item is not an integer or the list is empty.
    [[nodiscard]] static bool IdList(const ClsString& text, ClsString& out);
    // Adds id to a comma-separated list of ids.
    static void AppendId(ClsString& ids, int64_t id);
    // The condition that id is one of ids (a list as AppendId makes it). The
    // list goes to SQLite as one JSON text, which it reads far faster than
    // it parses thousands of numbers.
    static ClsString IdIn(const ClsString& ids);
    // key's clause with value written into it; false when the value does not fit.
    [[nodiscard]] static bool Clause(const ClsQueryKey& key, const ClsString& value, ClsString& clause);
};
