#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectMerge.h"
#include "data/DataObjectSet.h"
#include "foundation/Json.h"
#include "foundation/String.h"

#include <cstdint>

// A record that owns child records (a set or a list, Items) and writes,
// removes, compares, merges and converts them together with itself:
//
//     class ClsPriceBand : public ClsDataObjectParent<ClsPriceBand, ClsPriceBandItemSet>
//     {
//         ...
//         static constexpr const char* ItemParent = "idPriceBand"; // the children's column naming it
//         static constexpr int64_t ClsPriceBandItem::*ItemParentId = &ClsPriceBandItem::idPriceBand;
//     };
//
// JSON carries the children as an array under "items". Insert writes the row
// and then each child with the new id; Remove deletes the children by that
// column and then the row; UpdateFrom writes nothing when the row and every
// child are equal, else the newer row and a merge of the children (flags 7);
// all in one nested transaction. LoadWithItems fills a collection of parents
// with their children.
template <typename T, typename Items> class ClsDataObjectParent : public ClsDataObject<T>
{
public:
    using Item = typename Items::RecordType;

    [[nodiscard]] bool Insert() override
    {
        return this->InsertWith([this] { return items.InsertAll(T::ItemParentId, Self().id); });
    }
    [[nodiscard]] bool Remove() override
    {
        return this->InTransaction([&] { return DeleteItemRows() && ClsDataObject<T>::Remove(); });
    }
    [[nodiscard]] bool FromJson(const ClsJson& json) override
    {
        return ClsDataObject<T>::FromJson(json) && items.FromJson(json.MemberOrNull(ItemsKey()));
    }
    [[nodiscard]] bool ToJson(ClsJson& json) const override
    {
        ClsJson array;
        if (!ClsDataObject<T>::ToJson(json) || !items.ToJson(array)) return false;
        json.SetMember(ItemsKey(), array);
        return true;
    }
    [[nodiscard]] bool UpdateFrom(T& newer) override
    {
        if (!Differs(newer)) return true;
        return this->InTransaction([&] { return newer.Update() && items.Apply(newer.items, MergeAll); });
    }
    bool Differs(const T& other) const { return !this->SameRow(other) || items.Differs(other.items); }
    static void AddJsonMembers(ClsJsonRecordMembers& members)
    {
        members.names.Insert(ItemsKey(), &Item::JsonMembers());
    }

    // Loads into parents the rows of T that filter selects (all when it is
    // empty), then their children, each given to the parent it names in
    // id order; children of parents not loaded are left out.
    template <typename Parents>
    [[nodiscard]] static bool LoadWithItems(Parents& parents, const ClsString& filter);

    Items items;

protected:
    // Deletes the rows of the children's table that name this record.
    [[nodiscard]] bool DeleteItemRows() const
    {
        ClsString sql;
        sql.Format("DELETE FROM %s WHERE %s = %lld", Item::Table, T::ItemParent,
                   static_cast<long long>(Self().id));
        return ClsDatabase::Instance().Execute(sql);
    }

private:
    static const ClsString& ItemsKey()
    {
        static const ClsString key = ClsString::FromText("items");
        return key;
    }
    const T& Self() const { return static_cast<const T&>(*this); }
};

template <typename T, typename Items>
template <typename Parents>
bool ClsDataObjectParent<T, Items>::LoadWithItems(Parents& parents, const ClsString& filter)
{
    if (!parents.ClsDataObjectSet<T>::LoadWhere(filter)) return false;
    ClsString itemFilter;
    if (!filter.IsEmpty())
        itemFilter.Format("%s IN (SELECT id FROM %s WHERE %s)", T::ItemParent, T::Table, filter.CStr());
    ClsDataObjectList<Item> loaded;
    if (!loaded.LoadWhere(itemFilter, ClsString::FromText("id"))) return false;
    for (const auto* node = loaded.head; node; node = node->next)
        if (T* parent = parents.Record(node->value.Get()->*T::ItemParentId)) parent->items.Add(node->value);
    return true;
}
