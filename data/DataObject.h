#pragma once

// Records: one class per table, one object per row.
//
// A record class states its table and its columns; the template drives
// Insert, Update, Remove, the SELECT of its collections, FromJson, ToJson and
// the comparison of UpdateFrom from that one list:
//
//     class ClsPriceBandItem : public ClsDataObject<ClsPriceBandItem>
//     {
//     public:
//         int64_t id = 0; // always present
//         int64_t idPriceBand = 0;
//         int64_t idCurrency = 0;
//         double amount = 0.0;
//
//         static constexpr const char* Table = "PriceBandItems";
//         static std::span<const ClsColumn<ClsPriceBandItem>> Columns()
//         {
//             static const ClsColumn<ClsPriceBandItem> columns[] = {
//                 {"idPriceBand", &ClsPriceBandItem::idPriceBand, ColumnNullInJson}, // 0 stored as 0
//                 {"idCurrency", &ClsPriceBandItem::idCurrency, ColumnReference},    // NULL and null for 0
//                 {"dbAmount", "amount", &ClsPriceBandItem::amount},                 // JSON key differs
//             };
//             return columns;
//         }
//         // Optional: the request parameters its collections' LoadByQuery
//         // accepts, e.g. {"idPriceBand", "idPriceBand = %s", QueryLiteral}.
//         static std::span<const ClsQueryKey> QueryKeys();
//         static bool UpgradeTable(int32_t from, int32_t to); // see data/TableStep.h
//     };
//
// Other optional statics, each read only when present:
//     static ClsString RowFilter();            // a condition every load keeps to (a user's own rows)
//     static void QueryBase(ClsString& where); // the first clause of every LoadByQuery
//     static constexpr bool QuerySkipsUnknown = true; // LoadByQuery passes over unknown names
//     static constexpr bool QueryEndsAtUnknown = true; // ... or takes none after the first one
//     static constexpr bool IdFromRowId = true;       // Insert takes SQLite's row id, not NextId
//     static constexpr bool KeepsNegativeIds = true;  // a negative id is its own, not one NextId maps
//     static constexpr const char* Source = "(SELECT ...)"; // where the SELECT reads joined columns
//     class ClsPriceBandItemSet : public ClsDataObjectSet<ClsPriceBandItem> {};
//
// A record's 32-bit members stand before its id: the first of them fills the
// four bytes that the base leaves after its reference count, which puts many
// records a heap size class lower (a library holds a million of them).
//
// The id column is not listed: it is "id", bound NULL when 0 and written to
// JSON as null when 0. A record with its own behaviour (children, a custom
// JSON form) overrides that one operation and builds on the protected helpers
// for the rest, for example a parent that inserts its children with itself:
//
//     bool ClsPlaylist::Insert()
//     {
//         return InsertWith([this] { return InsertItems(); }); // items see the new id
//     }
//     bool ClsPlaylist::UpdateFrom(ClsPlaylist& newer)
//     {
//         if (SameRow(newer) && !items.Differs(newer.items))
//             return true;
//         return InTransaction([&] { return newer.UpdateRow() && items.Apply(newer.items, MergeAll); });
//     }
//
// A collection class with children of its own overrides
// LoadWhere and calls the template's for the rows of its table.

#include "data/Column.h"
#include "data/ColumnMembers.h"
#include "data/Database.h"
#include "data/ErrorText.h"
#include "data/Recordset.h"
#include "foundation/Json.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// The operations every record offers. Permission questions all answer true in
// this system; the defaults of the writing operations refuse.
class ClsDataObjectBase
{
public:
    virtual ~ClsDataObjectBase() = default;

    virtual bool CanInsert() { return CanAccess(); }
    virtual bool CanUpdate() { return CanAccess(); }
    virtual bool CanDelete() { return CanAccess(); }
    virtual bool CanAccess() { return true; }
    [[nodiscard]] virtual bool Insert() { return false; }
    [[nodiscard]] virtual bool Update() { return false; }
    [[nodiscard]] virtual bool Remove() { return false; }
    [[nodiscard]] virtual bool FromJson(const ClsJson&) { return false; }
    [[nodiscard]] virtual bool ToJson(ClsJson&) const { return false; }

    ClsErrorText error;

protected:
    // Leaves text as the error and answers false.
    bool Fail(const char* text)
    {
        error = ClsString::FromText(text);
        return false;
    }
    // Begin, work, then Commit (whose verdict is the result) or Rollback.
    template <typename Work> [[nodiscard]] static bool InTransaction(Work&& work);

private:
    // Records are held through ClsPointer by the million: each carries its
    // own count instead of a separate heap block.
    template <class> friend class ClsPointer;
    ClsSharedCount sharedCount;
};

template <typename Work> bool ClsDataObjectBase::InTransaction(Work&& work)
{
    return ClsDatabase::Instance().InTransaction(std::forward<Work>(work));
}

template <typename T> class ClsDataObject : public ClsDataObjectBase
{
public:
    virtual bool CanUpdateFrom(const T&) { return CanUpdate(); }
    // this is the stored record, newer the one that came in: writes newer's
    // row (newer.Update(), which may give ids to newer's new children) only
    // when a column differs.
    [[nodiscard]] virtual bool UpdateFrom(T& newer);
    // UpdateFrom for a caller whose this holds the row as the table holds it
    // now (the replay loads its records in its own transaction and keeps
    // them in step): a T that writes its row as this template does writes
    // only the columns that differ, so that SQLite neither rewrites the
    // others nor checks their references again; any other T runs its own
    // UpdateFrom.
    [[nodiscard]] bool UpdateFromCurrent(T& newer);

    [[nodiscard]] bool Insert() override { return InsertRow(); }
    [[nodiscard]] bool Update() override { return UpdateRow(); }
    [[nodiscard]] bool Remove() override;
    // False, with the record partly read, when json is not an object, its id
    // is no integer in range, or an array or object stands where a column
    // holds a plain value.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    [[nodiscard]] bool ToJson(ClsJson& json) const override;

    // Whether other holds another version of the row: a column differs. A
    // record with children hides it with one that compares them too; the
    // collections' Differs call it through T.
    bool Differs(const T& other) const { return !SameRow(other); }

    // Takes other's id and columns; children and back-pointers stay as they are.
    void CopyRow(const T& other);

    // The members of a record object that FromJson reads: the id's, the
    // columns' and, where T reads more, those that T::AddJsonMembers names
    // (a T that overrides FromJson declares it, with the members of the
    // records that a member of its holds). A reply's records keep no other
    // member.
    static const ClsJsonRecordMembers& JsonMembers();

    // "SELECT id, <columns> FROM <table>" and the reading of one of its rows.
    // A T with joined columns names the query they come from as T::Source.
    static const ClsString& SelectText();
    [[nodiscard]] static bool ReadRow(ClsRecordset& recordset, T& record);
    // The columns without the id, read from first on.
    [[nodiscard]] static bool ReadColumns(ClsRecordset& recordset, int32_t first, T& record);

    // Fills this record from the stored row of id; false, and the record
    // unchanged, when there is none.
    [[nodiscard]] bool LoadRow(int64_t id);

    // While one lives, the rows of T written by one kind of statement
    // (InsertRow's INSERT, UpdateRow's UPDATE) go through one prepared
    // statement, reset after each row, instead of a statement each: a merge
    // or a replay of many records spends its time on the rows, not on
    // preparing their statements. Scopes nest; the outermost one holds it.
    template <int Kind> class ClsStatementScope
    {
    public:
        ClsStatementScope() : owner(shared == nullptr)
        {
            if (owner) shared = &statement;
        }
        ~ClsStatementScope()
        {
            if (owner) shared = nullptr;
        }
        ClsStatementScope(const ClsStatementScope&) = delete;
        ClsStatementScope& operator=(const ClsStatementScope&) = delete;

    private:
        friend class ClsDataObject;
        static inline ClsRecordset* shared = nullptr;
        // The columns that shared writes, for the column update.
        static inline uint64_t sharedColumns = 0;
        ClsRecordset statement;
        bool owner;
    };
    using ClsInsertScope = ClsStatementScope<0>;
    using ClsUpdateScope = ClsStatementScope<1>;
    // UpdateFromCurrent's UPDATE, prepared again when the set of columns
    // that it writes changes.
    using ClsColumnUpdateScope = ClsStatementScope<2>;

protected:
    // The record's own row: AllocateId, then WriteRow. On failure the record
    // keeps the id it had.
    [[nodiscard]] bool InsertRow();
    // An id from NextId, unless T::IdFromRowId: then the database gives the
    // row its id when it is written (an id of 0 is bound as NULL).
    [[nodiscard]] bool AllocateId();
    // The INSERT of the row with the id it holds.
    [[nodiscard]] bool WriteRow();
    // The row and then children() (which sees the new id) in one nested
    // transaction; on failure the record keeps the id it had.
    template <typename Children> [[nodiscard]] bool InsertWith(Children&& children);
    [[nodiscard]] bool UpdateRow() const;
    // The UPDATE of the stored columns in the bit set columns (bit i for the
    // i-th stored column).
    [[nodiscard]] bool UpdateColumns(uint64_t columns) const;
    // Every column equal, id included.
    bool SameRow(const T& other) const;

private:
    static const ClsColumn<T>& IdColumn();
    // The JSON key of the id and of each column in turn (null for a column
    // that JSON does not carry), in the order FromJson reads them.
    static std::span<const ClsString* const> JsonKeys();
    static const ClsString& InsertText();
    static const ClsString& UpdateText();
    // before + name + after for each column (each stored one), in order.
    static ClsString EachColumn(const char* before, const char* after, bool storedOnly);
    static int32_t StoredCount();
    [[nodiscard]] bool BindColumns(ClsRecordset& recordset, int32_t first) const;
    const T& Self() const { return static_cast<const T&>(*this); }
    T& Self() { return static_cast<T&>(*this); }

    // Shared with the database's counter of the table (NextId).
    static inline ClsPointer<int64_t> idCounter;
};

template <typename T> const ClsColumn<T>& ClsDataObject<T>::IdColumn()
{
    static const ClsColumn<T> column("id", &T::id, ColumnReference);
    return column;
}

template <typename T> std::span<const ClsString* const> ClsDataObject<T>::JsonKeys()
{
    static const std::vector<const ClsString*> keys = []
    {
        std::vector<const ClsString*> list{&IdColumn().jsonKey};
        for (const ClsColumn<T>& column : T::Columns())
            list.push_back(column.InJson() ? &column.jsonKey : nullptr);
        return list;
    }();
    return keys;
}

template <typename T> const ClsJsonRecordMembers& ClsDataObject<T>::JsonMembers()
{
    // One per thread: a string's reads write its caches.
    thread_local const ClsJsonRecordMembers members = []
    {
        ClsJsonRecordMembers kept;
        for (const ClsString* key : JsonKeys())
            if (key != nullptr) kept.names.Insert(*key, nullptr);
        if constexpr (!std::is_same_v<decltype(&T::FromJson), bool (ClsDataObject<T>::*)(const ClsJson&)>)
            T::AddJsonMembers(kept);
        return kept;
    }();
    return members;
}

template <typename T>
ClsString ClsDataObject<T>::EachColumn(const char* before, const char* after, bool storedOnly)
{
    ClsString text;
    for (const ClsColumn<T>& column : T::Columns())
    {
        if (storedOnly && !column.Stored()) continue;
        text.AppendText(before);
        text.AppendText(column.name);
        text.AppendText(after);
    }
    return text;
}

template <typename T> const ClsString& ClsDataObject<T>::SelectText()
{
    static const ClsString text = []
    {
        ClsString sql;
        if constexpr (requires { T::Source; })
            sql.Format("SELECT id%s FROM %s", EachColumn(", ", "", false).CStr(), T::Source);
        else
            sql.Format("SELECT id%s FROM %s", EachColumn(", ", "", false).CStr(), T::Table);
        return sql;
    }();
    return text;
}

template <typename T> const ClsString& ClsDataObject<T>::InsertText()
{
    static const ClsString text = []
    {
        ClsString values;
        for (int32_t i = 0; i < StoredCount(); i++)
            values.AppendText(", ?");
        ClsString sql;
        sql.Format("INSERT INTO %s(id%s) VALUES(?%s)", T::Table, EachColumn(", ", "", true).CStr(),
                   values.CStr());
        return sql;
    }();
    return text;
}

template <typename T> const ClsString& ClsDataObject<T>::UpdateText()
{
    static const ClsString text = []
    {
        // Every column "= ?," and the id last, after the WHERE.
        ClsString sets = EachColumn("", " = ?, ", true);
        sets = sets.Left(sets.Length() - 2);
        ClsString sql;
        sql.Format("UPDATE %s SET %s WHERE id = ?", T::Table, sets.CStr());
        return sql;
    }();
    return text;
}

template <typename T> int32_t ClsDataObject<T>::StoredCount()
{
    int32_t count = 0;
    for (const ClsColumn<T>& column : T::Columns())
        count += column.Stored() ? 1 : 0;
    return count;
}

template <typename T> bool ClsDataObject<T>::BindColumns(ClsRecordset& recordset, int32_t first) const
{
    int32_t index = first;
    for (const ClsColumn<T>& column : T::Columns())
        if (column.Stored() && !column.Bind(recordset, index++, Self())) return false;
    return true;
}

template <typename T> bool ClsDataObject<T>::AllocateId()
{
    if constexpr (requires { T::IdFromRowId; })
        return true;
    else
        return ClsDatabase::Instance().NextId(T::Table, Self().id, idCounter);
}

template <typename T> bool ClsDataObject<T>::WriteRow()
{
    T& self = Self();
    ClsRecordset local;
    ClsRecordset* shared = ClsInsertScope::shared;
    ClsRecordset& recordset = shared ? *shared : local;
    if constexpr (requires { T::KeepsNegativeIds; }) recordset.SetRemap(false);
    if (!(recordset.HasStatement() || recordset.Prepare(InsertText())) ||
        !IdColumn().Bind(recordset, 0, self) || !BindColumns(recordset, 1) || !recordset.Execute(!shared))
        return false;
    if constexpr (requires { T::IdFromRowId; }) self.id = ClsDatabase::Instance().LastInsertRowId();
    return true;
}

template <typename T> bool ClsDataObject<T>::InsertRow()
{
    const int64_t oldId = Self().id;
    if (AllocateId() && WriteRow()) return true;
    Self().id = oldId;
    return false;
}

template <typename T> template <typename Children> bool ClsDataObject<T>::InsertWith(Children&& children)
{
    const int64_t oldId = Self().id;
    if (InTransaction([&] { return InsertRow() && children(); })) return true;
    Self().id = oldId;
    return false;
}

template <typename T> bool ClsDataObject<T>::UpdateRow() const
{
    const T& self = Self();
    if (self.id == 0) return false;
    ClsRecordset local;
    ClsRecordset* shared = ClsUpdateScope::shared;
    ClsRecordset& recordset = shared ? *shared : local;
    if constexpr (requires { T::KeepsNegativeIds; }) recordset.SetRemap(false);
    const int32_t idIndex = StoredCount();
    return (recordset.HasStatement() || recordset.Prepare(UpdateText())) && BindColumns(recordset, 0) &&
           recordset.BindInt64(idIndex, self.id, false) && recordset.Execute(!shared);
}

template <typename T> bool ClsDataObject<T>::UpdateColumns(uint64_t columns) const
{
    const T& self = Self();
    if (self.id == 0) return false;
    ClsRecordset local;
    ClsRecordset* shared = ClsColumnUpdateScope::shared;
    ClsRecordset& recordset = shared ? *shared : local;
    if constexpr (requires { T::KeepsNegativeIds; }) recordset.SetRemap(false);
    if (!recordset.HasStatement() || (shared && ClsColumnUpdateScope::sharedColumns != columns))
    {
        ClsString sets;
        int32_t bit = 0;
        for (const ClsColumn<T>& column : T::Columns())
        {
            if (!column.Stored()) continue;
            if ((columns >> bit++ & 1) == 0) continue;
            sets.AppendText(sets.IsEmpty() ? "" : ", ");
            sets.AppendText(column.name);
            sets.AppendText(" = ?");
        }
        ClsString sql;
        sql.Format("UPDATE %s SET %s WHERE id = ?", T::Table, sets.CStr());
        if (!recordset.Prepare(sql)) return false;
        if (shared) ClsColumnUpdateScope::sharedColumns = columns;
    }
    int32_t index = 0;
    int32_t bit = 0;
    for (const ClsColumn<T>& column : T::Columns())
    {
        if (!column.Stored()) continue;
        if ((columns >> bit++ & 1) != 0 && !column.Bind(recordset, index++, self)) return false;
    }
    return recordset.BindInt64(index, self.id, false) && recordset.Execute(!shared);
}

template <typename T> bool ClsDataObject<T>::Remove()
{
    ClsString sql;
    sql.Format("DELETE FROM %s WHERE id = %lld", T::Table, static_cast<long long>(Self().id));
    return ClsDatabase::Instance().Execute(sql);
}

template <typename T> bool ClsDataObject<T>::FromJson(const ClsJson& json)
{
    if (json.GetType() != ClsJson::typeObject) return false;
    const ClsColumnMembers<T> members(json, JsonKeys());
    // An id that is no JSON integer in range (2^63, 1e300, 1.5) would be
    // stored as another one, and distinct rows of the server would become
    // one; a text ("12") is no id.
    if (!JsonHoldsInt64(members[0]) || !IdColumn().FromJson(members[0], Self())) return false;
    size_t index = 1;
    for (const ClsColumn<T>& column : T::Columns())
        if (!column.FromJson(members[index++], Self())) return false;
    return true;
}

template <typename T> bool ClsDataObject<T>::ToJson(ClsJson& json) const
{
    json.SetNull();
    IdColumn().ToJson(Self(), json);
    for (const ClsColumn<T>& column : T::Columns())
        column.ToJson(Self(), json);
    return true;
}

template <typename T> bool ClsDataObject<T>::ReadRow(ClsRecordset& recordset, T& record)
{
    const bool ok = IdColumn().Read(recordset, 0, record);
    return ReadColumns(recordset, 1, record) && ok;
}

template <typename T> bool ClsDataObject<T>::ReadColumns(ClsRecordset& recordset, int32_t first, T& record)
{
    bool ok = true;
    int32_t index = first;
    for (const ClsColumn<T>& column : T::Columns())
        ok = column.Read(recordset, index++, record) && ok;
    return ok;
}

template <typename T> bool ClsDataObject<T>::LoadRow(int64_t id)
{
    ClsString sql;
    sql.Format("%s WHERE id = ?", SelectText().CStr());
    ClsRecordset recordset;
    T row;
    if (!recordset.Prepare(sql) || !recordset.BindInt64(0, id) || !recordset.Next(true) ||
        !ReadRow(recordset, row))
        return false;
    row.error = Self().error;
    Self() = row;
    return true;
}

template <typename T> bool ClsDataObject<T>::SameRow(const T& other) const
{
    if (!IdColumn().Equal(Self(), other)) return false;
    for (const ClsColumn<T>& column : T::Columns())
        if (!column.Equal(Self(), other)) return false;
    return true;
}

template <typename T> void ClsDataObject<T>::CopyRow(const T& other)
{
    IdColumn().Copy(other, Self());
    for (const ClsColumn<T>& column : T::Columns())
        column.Copy(other, Self());
}

template <typename T> bool ClsDataObject<T>::UpdateFrom(T& newer)
{
    if (SameRow(newer)) return true;
    // Update is virtual: a record whose Update also writes its children
    // brings them along.
    return InTransaction([&] { return newer.Update(); });
}

template <typename T> bool ClsDataObject<T>::UpdateFromCurrent(T& newer)
{
    if constexpr (std::is_same_v<decltype(&T::Update), bool (ClsDataObject::*)()> &&
                  std::is_same_v<decltype(&T::UpdateFrom), bool (ClsDataObject::*)(T&)>)
    {
        if (StoredCount() > 64) return UpdateFrom(newer);
        uint64_t columns = 0;
        int32_t bit = 0;
        for (const ClsColumn<T>& column : T::Columns())
        {
            if (!column.Stored()) continue;
            if (!column.Equal(Self(), newer)) columns |= uint64_t{1} << bit;
            ++bit;
        }
        return columns == 0 || newer.UpdateColumns(columns);
    }
    else
        return Self().UpdateFrom(newer);
}
