#pragma once

#include "data/DataObject.h"
#include "data/HttpParameter.h"
#include "data/QueryFilter.h"
#include "data/Recordset.h"
#include "foundation/List.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

// What the sets and lists of T share in loading: T's SELECT, and the filter
// that T's request parameters make.
template <typename T> class ClsDataObjectQuery
{
public:
    // Runs T's SELECT, with " WHERE " where and " ORDER BY " orderBy when they
    // are not empty, and hands each row, read into a new T, to enter. A T
    // whose rows are only ever seen through a fixed condition (the current
    // user's rows) gives it as T::RowFilter(); every load is then limited to
    // it, where or no where. False
    // when the statement fails or a column cannot be read (that row is left
    // out); records handed over stay handed over.
    template <typename Enter>
    [[nodiscard]] static bool LoadRows(const ClsString& where, const ClsString& orderBy, Enter&& enter);

    // The JSON array of a child collection: one new T per element, read by its
    // FromJson and handed to enter, in order; null holds none. False for any
    // other value that is not an array, and at the first element that
    // refuses its JSON.
    template <typename Enter> [[nodiscard]] static bool ReadArray(const ClsJson& json, Enter&& enter);

    // T's query keys (T::QueryKeys) applied to the parameters; a T without
    // keys adds nothing and refuses nothing. T::QueryBase(where), when T has
    // it, starts the where text; with T::QuerySkipsUnknown a parameter without
    // a key is passed over (for the set's QueryHook) instead of refused; with
    // T::QueryEndsAtUnknown the filter ends at the first such parameter (the
    // options that follow the filter are the QueryHook's). A T whose filter
    // is more than a list of keys builds it itself in
    // T::BuildQueryFilter(parameters, where), which then replaces all this.
    [[nodiscard]] static bool Filter(const ClsList<ClsHttpParameter>& parameters, ClsString& where);
};

template <typename T>
template <typename Enter>
bool ClsDataObjectQuery<T>::LoadRows(const ClsString& where, const ClsString& orderBy, Enter&& enter)
{
    ClsString filter = where;
    if constexpr (requires { T::RowFilter(); })
    {
        // In parentheses, so that an OR in where cannot reach past the condition.
        filter = T::RowFilter();
        if (!where.IsEmpty()) filter.Format("%s AND (%s)", T::RowFilter().CStr(), where.CStr());
    }
    ClsString sql = T::SelectText();
    if (!filter.IsEmpty())
    {
        sql.AppendText(" WHERE ");
        sql.Append(filter);
    }
    if (!orderBy.IsEmpty())
    {
        sql.AppendText(" ORDER BY ");
        sql.Append(orderBy);
    }
    ClsRecordset recordset;
    if (!recordset.Prepare(sql)) return false;
    bool ok = true;
    while (recordset.Next(true))
    {
        ClsPointer<T> record = ClsPointer<T>::FromObject(new T);
        if (T::ReadRow(recordset, *record))
            enter(record);
        else
            ok = false;
    }
    return ok && !recordset.Failed();
}

template <typename T>
template <typename Enter>
bool ClsDataObjectQuery<T>::ReadArray(const ClsJson& json, Enter&& enter)
{
    if (json.IsNull()) return true;
    if (json.GetType() != ClsJson::typeArray) return false;
    for (uint64_t i = 0; i < json.Count(); i++)
    {
        ClsPointer<T> record = ClsPointer<T>::FromObject(new T);
        if (!record->FromJson(json.ElementOrNull(i))) return false;
        enter(record);
    }
    return true;
}

template <typename T>
bool ClsDataObjectQuery<T>::Filter(const ClsList<ClsHttpParameter>& parameters, ClsString& where)
{
    if constexpr (requires { T::BuildQueryFilter(parameters, where); })
        return T::BuildQueryFilter(parameters, where);
    else
    {
        if constexpr (requires { T::QueryBase(where); }) T::QueryBase(where);
        if constexpr (requires { T::QueryKeys(); } && requires { T::QueryEndsAtUnknown; })
            return ClsQueryFilter::Build(T::QueryKeys(),
                                         ClsQueryFilter::LeadingKnown(T::QueryKeys(), parameters), where);
        else if constexpr (requires { T::QueryKeys(); })
            return ClsQueryFilter::Build(
                T::QueryKeys(), parameters, where, requires { T::QuerySkipsUnknown; });
        else
            return true;
    }
}
