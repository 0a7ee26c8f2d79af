/*
 * Maps products and their song items to tables. Items are read through a join with Songs that
 * supplies each song's directory. Product sets always load with their items. A purchased=true
 * request parameter narrows loading to products the current session's user bought, plus those in
 * price band 1. Product JSON also repeats appleCode under the key "code".
 */
#include "accounts/Product.h"

#include "accounts/Session.h"
#include "data/TableStep.h"

std::span<const ClsColumn<ClsProductItem>> ClsProductItem::Columns()
{
    static const ClsColumn<ClsProductItem> columns[] = {
        {"idProduct", &ClsProductItem::idProduct, ColumnNullInJson},
        {"idSong", &ClsProductItem::idSong, ColumnNullInJson},
        {"directory", &ClsProductItem::directory, ColumnNotStored},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsProductItem::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"idProduct", "idProduct = %s", QueryLiteral},
        {"idSong", "idSong = %s", QueryLiteral},
    };
    return keys;
}

bool ClsProductItem::UpgradeTable(int32_t from, int32_t)
{
    if (from != 0) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE ProductItems (id INTEGER PRIMARY KEY,idProduct INTEGER NOT NULL,idSong INTEGER NOT "
         "NULL,FOREIGN KEY(idProduct) REFERENCES Products(id),FOREIGN KEY(idSong) REFERENCES Songs(id))"});
}

std::span<const ClsColumn<ClsProduct>> ClsProduct::Columns()
{
    static const ClsColumn<ClsProduct> columns[] = {
        {"name", &ClsProduct::name},
        {"appleCode", &ClsProduct::appleCode},
        {"stripeCode", &ClsProduct::stripeCode},
        {"idPriceBand", &ClsProduct::idPriceBand, ColumnNullInJson},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsProduct::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
        {"appleCode", "appleCode like %s", QueryContains},
        {"stripeCode", "stripeCode like %s", QueryContains},
        {"idPriceBand", "idPriceBand = %s", QueryLiteral},
    };
    return keys;
}

bool ClsProduct::ToJson(ClsJson& json) const
{
    // The extra member is added only after the base members were written successfully.
    if (!ClsDataObjectParent::ToJson(json)) return false;
    // The older key of the same code, for readers that know only it.
    static const ClsString code = ClsString::FromText("code");
    json.SetMember(code, ClsJson::FromString(appleCode));
    return true;
}

bool ClsProduct::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run({"CREATE TABLE Products (id INTEGER PRIMARY KEY,name TEXT NOT NULL,code "
                                  "TEXT NOT NULL,idPriceBand INTEGER "
                                  "NOT NULL,FOREIGN KEY(idPriceBand) REFERENCES PriceBands(id))"});
    // Step 46 splits the single code into two: the old code goes into appleCode, and stripeCode
    // starts empty.
    case 46:
        return ClsTableStep::Rebuild(
            "Products", "TempProducts",
            "CREATE TABLE Products (id INTEGER PRIMARY KEY,name TEXT NOT NULL,appleCode TEXT NOT "
            "NULL,stripeCode "
            "TEXT NOT NULL,idPriceBand INTEGER NOT NULL,FOREIGN KEY(idPriceBand) REFERENCES PriceBands(id))",
            {"INSERT INTO Products (id, name, appleCode, stripeCode, idPriceBand) SELECT id, name, code, '', "
             "idPriceBand FROM TempProducts"});
    }
    return true;
}

bool ClsProductSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    // Any purchased=true pair sets the flag. The where text is not touched here; the narrowing
    // happens in LoadWhere.
    for (const auto* node = parameters.head; node; node = node->next)
        if (node->value.name.EqualsText("purchased") && node->value.value.EqualsText("true"))
            purchased = true;
    return true;
}

bool ClsProductSet::LoadWhere(const ClsString& where)
{
    // Without purchased, the caller's filter is used as is.
    if (!purchased) return ClsProduct::LoadWithItems(*this, where);
    ClsString filter;
    // For example, user 7 gives "id IN (SELECT idProduct FROM TransactionItems WHERE idUser = 7
    // UNION SELECT id FROM Products WHERE idPriceBand = 1)".
    filter.Format(
        "id IN (SELECT idProduct FROM TransactionItems WHERE idUser = %lld UNION SELECT id FROM Products "
        "WHERE idPriceBand = 1)",
        static_cast<long long>(GetCurrentSession().idUser));
    // The caller's filter is wrapped in parentheses so an OR inside it stays under the AND. filter
    // is passed as a copy because Format replaces filter's own text. An empty where leaves the
    // purchase filter alone.
    if (!where.IsEmpty()) filter.Format("%s AND (%s)", ClsString(filter).CStr(), where.CStr());
    return ClsProduct::LoadWithItems(*this, filter);
}
