#pragma once

#include "data/Recordset.h"
#include "foundation/DateTime.h"
#include "foundation/Json.h"
#include "foundation/String.h"

#include <cstdint>
#include <type_traits>
#include <variant>

// How a 64-bit column stands for "none" (the value 0), a date-time column
// for the null date-time, and the other ways a column may depart from the
// plain form.
enum ClsColumnFlag : uint32_t
{
    ColumnPlain = 0,
    ColumnNullInTable = 1, // 0 is stored as NULL; a null date-time as NULL instead of ""
    ColumnNullInJson = 2,  // 0 travels as JSON null
    ColumnReference = 3,   // an optional id: NULL in the table and null in JSON
    ColumnNotInJson = 4,   // a local column: neither written to nor read from JSON
    ColumnDaysInJson = 8,  // a date-time written to JSON as a real number of days (read as either form)
    ColumnNotStored = 16,  // read by the SELECT (a joined column) but never inserted or updated
};

// One column of a record class T: its name in the table, its key in the JSON
// object (the column name unless told otherwise) and the member that holds it.
// Every operation of the record contract walks the record's list of columns,
// so a column is bound, read, converted and compared the same way everywhere.
template <typename T> class ClsColumn
{
public:
    using Member = std::variant<int64_t T::*, int32_t T::*, double T::*, bool T::*, ClsString T::*,
                                ClsDateTime T::*, ClsDayNumber T::*, ClsDate T::*, ClsJson T::*>;

    template <typename M>
    ClsColumn(const char* name, M T::*member, uint32_t flags = ColumnPlain)
        : name(name), jsonKey(ClsString::FromText(name)), member(member), flags(flags)
    {
    }
    template <typename M>
    ClsColumn(const char* name, const char* jsonKey, M T::*member, uint32_t flags = ColumnPlain)
        : name(name), jsonKey(ClsString::FromText(jsonKey)), member(member), flags(flags)
    {
    }
    // An id column whose NULL and 0 mean different things: presence is a
    // member that a read sets to whether the column held a value (not NULL)
    // and FromJson clears; while it is set, 0 is stored as 0, not as NULL
    // (ColumnNullInTable). It is copied with the column, never compared.
    ClsColumn(const char* name, int64_t T::*member, uint32_t flags, bool T::*presence)
        : name(name), jsonKey(ClsString::FromText(name)), member(member), flags(flags), presence(presence)
    {
    }

    [[nodiscard]] bool Bind(ClsRecordset& recordset, int32_t index, const T& record) const;
    [[nodiscard]] bool Read(ClsRecordset& recordset, int32_t index, T& record) const;
    // Reads the column from its member of a record object: what the
    // object's MemberOrNull(jsonKey) gives. False, with the member as it
    // was, when an array or an object stands where a plain value belongs.
    [[nodiscard]] bool FromJson(const ClsJson& source, T& record) const;
    void ToJson(const T& record, ClsJson& json) const;
    bool Equal(const T& a, const T& b) const;
    void Copy(const T& from, T& to) const;
    bool Stored() const { return (flags & ColumnNotStored) == 0; }
    bool InJson() const { return (flags & ColumnNotInJson) == 0; }

    const char* name;
    ClsString jsonKey;

    Member member;
    uint32_t flags;
    bool T::*presence = nullptr;

private:
    // A JSON document kept as its compact text; an empty text is null.
    [[nodiscard]] static bool ReadJson(ClsRecordset& recordset, int32_t index, ClsJson& value);
};

template <typename T> bool ClsColumn<T>::Bind(ClsRecordset& recordset, int32_t index, const T& record) const
{
    return std::visit(
        [&](auto field)
        {
            using M = std::remove_cvref_t<decltype(record.*field)>;
            const M& value = record.*field;
            if constexpr (std::is_same_v<M, int64_t>)
                return recordset.BindInt64(
                    index, value, (flags & ColumnNullInTable) != 0 && !(presence && record.*presence));
            else if constexpr (std::is_same_v<M, int32_t>)
                return recordset.BindInt(index, value);
            else if constexpr (std::is_same_v<M, double>)
                return recordset.BindDouble(index, value);
            else if constexpr (std::is_same_v<M, bool>)
                return recordset.BindBool(index, value);
            else if constexpr (std::is_same_v<M, ClsString>)
                return recordset.BindText(index, value);
            else if constexpr (std::is_same_v<M, ClsJson>)
                return recordset.BindText(index, value.ToText(false));
            else if constexpr (std::is_same_v<M, ClsDate>)
                return recordset.BindText(index, value.ToText());
            else if constexpr (std::is_same_v<M, ClsDateTime>)
                return (flags & ColumnNullInTable) && value.IsNull()
                           ? recordset.BindNull(index)
                           : recordset.BindText(index, value.ToSqlText());
            else
                return recordset.BindText(index, value.ToSqlText());
        },
        member);
}

template <typename T> bool ClsColumn<T>::Read(ClsRecordset& recordset, int32_t index, T& record) const
{
    if (presence) record.*presence = !recordset.IsNull(index);
    return std::visit(
        [&](auto field)
        {
            using M = std::remove_cvref_t<decltype(record.*field)>;
            M& value = record.*field;
            if constexpr (std::is_same_v<M, int64_t>)
                return recordset.GetInt64(index, value, true);
            else if constexpr (std::is_same_v<M, int32_t>)
                return recordset.GetInt(index, value);
            else if constexpr (std::is_same_v<M, double>)
                return recordset.GetDouble(index, value);
            else if constexpr (std::is_same_v<M, bool>)
                return recordset.GetBool(index, value);
            else if constexpr (std::is_same_v<M, ClsString>)
                return recordset.GetText(index, value);
            else if constexpr (std::is_same_v<M, ClsDateTime>)
                return recordset.GetDateTime(index, value);
            else if constexpr (std::is_same_v<M, ClsDayNumber>)
                return recordset.GetDayNumber(index, value);
            else if constexpr (std::is_same_v<M, ClsDate>)
                return recordset.GetDate(index, value);
            else
                return ReadJson(recordset, index, value);
        },
        member);
}

template <typename T> bool ClsColumn<T>::ReadJson(ClsRecordset& recordset, int32_t index, ClsJson& value)
{
    ClsString text;
    if (!recordset.GetText(index, text)) return false;
    value.SetNull();
    ClsJsonReader reader;
    ClsString error;
    return text.IsEmpty() || reader.Parse(text, value, error);
}

template <typename T> bool ClsColumn<T>::FromJson(const ClsJson& source, T& record) const
{
    if (!InJson()) return true;
    return std::visit(
        [&](auto field)
        {
            using M = std::remove_cvref_t<decltype(record.*field)>;
            M& value = record.*field;
            if constexpr (!std::is_same_v<M, ClsJson>)
                if (!JsonHoldsPlain(source)) return false;
            if (presence) record.*presence = false;
            if constexpr (std::is_same_v<M, int64_t>)
                JsonGetInt64(value, source);
            else if constexpr (std::is_same_v<M, int32_t>)
                JsonGetInt32(value, source);
            else if constexpr (std::is_same_v<M, double>)
                JsonGetReal(value, source);
            else if constexpr (std::is_same_v<M, bool>)
                JsonGetBool(value, source);
            else if constexpr (std::is_same_v<M, ClsString>)
                JsonGetString(value, source);
            else if constexpr (std::is_same_v<M, ClsDateTime>)
                JsonGetDateTime(value, source);
            else if constexpr (std::is_same_v<M, ClsDayNumber>)
                JsonGetDayNumber(value, source);
            else if constexpr (std::is_same_v<M, ClsDate>)
                JsonGetDate(value, source);
            else
                value = source;
            return true;
        },
        member);
}

template <typename T> void ClsColumn<T>::ToJson(const T& record, ClsJson& json) const
{
    if (!InJson()) return;
    std::visit(
        [&](auto field)
        {
            using M = std::remove_cvref_t<decltype(record.*field)>;
            const M& value = record.*field;
            ClsJson item;
            if constexpr (std::is_same_v<M, int64_t>)
                item = (flags & ColumnNullInJson) ? ClsJson::FromId(value) : ClsJson::FromInt64(value);
            else if constexpr (std::is_same_v<M, int32_t>)
                item = ClsJson::FromInt32(value);
            else if constexpr (std::is_same_v<M, double>)
                item = ClsJson::FromDouble(value);
            else if constexpr (std::is_same_v<M, bool>)
                item = ClsJson::FromBool(value);
            else if constexpr (std::is_same_v<M, ClsString>)
                item = ClsJson::FromString(value);
            else if constexpr (std::is_same_v<M, ClsDateTime>)
                item = (flags & ColumnDaysInJson) ? ClsJson::FromDouble(value.ToDays())
                                                  : ClsJson::FromDateTime(value);
            else if constexpr (std::is_same_v<M, ClsDayNumber>)
                item = ClsJson::FromDayNumber(value);
            else if constexpr (std::is_same_v<M, ClsDate>)
                item = ClsJson::FromDate(value);
            else
                item = value;
            json.SetMember(jsonKey, item);
        },
        member);
}

// Exact comparison: texts byte for byte, reals with == (a NaN never equals).
template <typename T> bool ClsColumn<T>::Equal(const T& a, const T& b) const
{
    return std::visit(
        [&](auto field)
        {
            using M = std::remove_cvref_t<decltype(a.*field)>;
            if constexpr (std::is_arithmetic_v<M>)
                return a.*field == b.*field;
            else if constexpr (std::is_same_v<M, ClsDate>)
                return (a.*field).year == (b.*field).year && (a.*field).month == (b.*field).month &&
                       (a.*field).day == (b.*field).day;
            else
                return (a.*field).Equals(b.*field);
        },
        member);
}

template <typename T> void ClsColumn<T>::Copy(const T& from, T& to) const
{
    std::visit([&](auto field) { to.*field = from.*field; }, member);
    if (presence) to.*presence = from.*presence;
}
