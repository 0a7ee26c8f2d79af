/*
 * Checks how the store records (price bands, products and transactions) read and write JSON,
 * merge, insert and load against an accounts database upgraded in full. The fixture seeds the
 * currencies, price bands and songs that the records' foreign keys need, and logs user 7 in so
 * that transactions take that user's id. Through sends one record from JSON and back, so each case
 * shows which keys are read, dropped or given defaults. MergeAndLoad applies a reply to the stored
 * set and then loads a fresh set, so each merge test checks what reached the database rather than
 * what one set holds in memory.
 */
#include "AccountsFixture.h"

#include "accounts/PriceBand.h"
#include "accounts/Product.h"
#include "accounts/Transaction.h"

#include <functional>
#include <string>

namespace
{
// Version 69 with user 7 logged in, currencies 1 and 2, price bands 1 and 4,
// songs 21 and 22 in a Songs table of the test's own.
class StoreRecordTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        // The base fixture's set-up runs first, so that the database exists before the upgrade and
        // the inserts below use it.
        AccountsTest::SetUp();
        // The upgrade must come before the inserts: Currencies and PriceBands are tables that it
        // creates.
        UpgradeFully();
        // ProductItems refers to Songs(id) by foreign key, so the product cases need songs 21 and
        // 22 to exist; their directories are what product items read back as directory.
        Exec("CREATE TABLE Songs (id INTEGER PRIMARY KEY,directory TEXT NOT NULL)");
        Exec("INSERT INTO Songs (id, directory) VALUES (21, 'amazing-grace'), (22, 'be-thou-my-vision')");
        // Price band items and transactions name currencies 1 and 2, and the foreign keys refuse
        // any other.
        Exec("INSERT INTO Currencies (id, name, format, code) VALUES (1, 'Euro', '', 'EUR'), (2, 'Dollar', "
             "'', "
             "'USD')");
        Exec("INSERT INTO PriceBands (id, name) VALUES (1, 'Free'), (4, 'Standard')");
        // From here on, records written as JSON carry idUser 7, whatever idUser their input held.
        LogIn(70, 7);
    }

    // FromJson must succeed for every case here; the answer is what the record writes, so keys it
    // ignores drop out and keys it always writes appear with their defaults.
    template <typename T> static ClsJson Through(const char* text)
    {
        T record;
        EXPECT_TRUE(record.FromJson(Parse(text)));
        return Json(record);
    }

    // Merges reply into the stored set with flags, then answers the stored
    // set as JSON.
    template <typename Set> static ClsJson MergeAndLoad(const char* reply, int32_t flags)
    {
        Set stored;
        Set newer;
        // An empty condition loads every stored row, so Apply compares the reply with the whole
        // stored set.
        EXPECT_TRUE(stored.LoadWhere(ClsString()));
        EXPECT_TRUE(newer.LoadFromJson(ClsString::FromText(reply))) << reply;
        // The flags decide whether stored rows missing from the reply are removed; the product
        // cases leave that flag out.
        EXPECT_TRUE(stored.Apply(newer, flags)) << reply;
        // A fresh set is loaded so the answer reflects the database, not the in-memory state that
        // Apply left in stored.
        Set loaded;
        EXPECT_TRUE(loaded.LoadWhere(ClsString()));
        ClsJson json;
        EXPECT_TRUE(loaded.ToJson(json));
        return json;
    }
};

TEST_F(StoreRecordTest, EachStoreRecordReadsAndWritesItsKeys)
{
    // through picks the record type, in is the JSON read, and out is the JSON the record must
    // write back.
    struct Case
    {
        std::function<ClsJson(const char*)> through;
        const char* in;
        const char* out;
    };
    // Traced through the cases: dbAmount is read by neither the band nor its item and is not
    // written. code is written as a copy of appleCode. A missing idPriceBand is written as null
    // and missing items as []. A transaction's idOrder 0 is written as null, and idUser 99 becomes
    // 7. Items gain idSubscribable and idPlan as null. The number 43009.5 in datetime must come
    // out as 2017-10-01T12:00:00Z.
    const Case cases[] = {
        {Through<ClsPriceBand>, R"({"id":4,"name":"Standard","items":[{"id":9,"idPriceBand":4,"idCurrency":1,
             "idSubscribable":1,"amount":0.99,"dbAmount":5.0}]})",
         R"({"id":4,"name":"Standard","items":[{"id":9,"idPriceBand":4,"idCurrency":1,"idSubscribable":1,
             "amount":0.99}]})"},
        // The code travels twice; only appleCode is read.
        {Through<ClsProduct>, R"({"id":5,"name":"Hymns","code":"old","stripeCode":"prod","idPriceBand":4,
             "items":[{"id":8,"idProduct":5,"idSong":21,"directory":"amazing-grace"}]})",
         R"({"id":5,"name":"Hymns","appleCode":"","code":"","stripeCode":"prod","idPriceBand":4,
             "items":[{"id":8,"idProduct":5,"idSong":21,"directory":"amazing-grace"}]})"},
        {Through<ClsProduct>, R"({"id":5,"appleCode":"com.hymns"})",
         R"({"id":5,"name":"","appleCode":"com.hymns","code":"com.hymns","stripeCode":"","idPriceBand":null,
             "items":[]})"},
        // Another user's id in the JSON still gives records of the current user.
        {Through<ClsTransaction>, R"({"id":3,"idUser":99,"externalSource":2,"externalID":"pi_1","idOrder":0,
             "idGrossCurrency":1,"grossAmount":1.5,"idNetCurrency":2,"netAmount":1.25,"datetime":"2020-05-06T07:08:09Z",
             "items":[{"id":11,"idTransaction":3,"idUser":99,"idProduct":5,"externalID":"","idCurrency":1,
                       "amount":1.5,"fxRate":1.0,"datetime":null}]})",
         R"({"id":3,"idUser":7,"externalSource":2,"externalID":"pi_1","idOrder":null,"idGrossCurrency":1,
             "grossAmount":1.5,"idNetCurrency":2,"netAmount":1.25,"datetime":"2020-05-06T07:08:09Z",
             "items":[{"id":11,"idTransaction":3,"idUser":7,"idProduct":5,"idSubscribable":null,"idPlan":null,
                       "externalID":"","idCurrency":1,"amount":1.5,"fxRate":1.0,"datetime":null}]})"},
        {Through<ClsTransaction>, R"({"id":3,"datetime":43009.5})",
         R"({"id":3,"idUser":7,"externalSource":0,"externalID":"","idOrder":null,"idGrossCurrency":null,
             "grossAmount":0.0,"idNetCurrency":null,"netAmount":0.0,"datetime":"2017-10-01T12:00:00Z","items":[]})"},
    };
    for (const Case& c : cases)
    {
        // All cases share one loop, so the input JSON names the failing case.
        SCOPED_TRACE(c.in);
        EXPECT_JSON_EQ(c.through(c.in), Parse(c.out));
    }
}

// Items that are no array, or an item that is no object, are refused: the
// record's items are then empty.
TEST_F(StoreRecordTest, ItemsOfTheWrongTypeAreRefused)
{
    // Three shapes: items as a string, items as an object, and an array whose second element is a
    // number.
    for (const char* text :
         {R"({"id":4,"name":"Standard","items":"none"})", R"({"id":4,"name":"Standard","items":{"id":9}})",
          R"({"id":4,"name":"Standard","items":[{"id":9},9]})"})
    {
        ClsPriceBand band;
        // The third input fails even though its first item, {"id":9}, could be read.
        EXPECT_FALSE(band.FromJson(Parse(text))) << text;
        // No partly read list is kept: after a refused items value the band holds no items at all,
        // not item 9.
        EXPECT_EQ(band.items.Count(), 0u) << text;
    }
}

// Each reply is merged in turn; the stored rows must then read back as the
// reply itself.
TEST_F(StoreRecordTest, MergedRepliesAreStoredWithTheirItems)
{
    // record names the case in traces, merge is MergeAndLoad for the set's type, flags go to
    // Apply, and replies are merged one after another into the same database.
    struct Case
    {
        const char* record;
        std::function<ClsJson(const char*, int32_t)> merge;
        int32_t flags;
        std::vector<const char*> replies;
    };
    // Price bands and transactions merge with MergeAll, products with only MergeInsert |
    // MergeUpdate. The last transactions reply, [], removes the stored transaction under MergeAll.
    const Case cases[] = {
        {"price bands",
         MergeAndLoad<ClsPriceBandSet>,
         MergeAll,
         {R"([{"id":1,"name":"Free","items":[]},{"id":4,"name":"Standard","items":[
                {"id":9,"idPriceBand":4,"idCurrency":1,"idSubscribable":1,"amount":0.99},
                {"id":10,"idPriceBand":4,"idCurrency":2,"idSubscribable":1,"amount":1.29}]}])",
          // One amount changes, one item goes, one comes.
          R"([{"id":1,"name":"Free","items":[]},{"id":4,"name":"Standard","items":[
                {"id":9,"idPriceBand":4,"idCurrency":1,"idSubscribable":1,"amount":1.09},
                {"id":12,"idPriceBand":4,"idCurrency":2,"idSubscribable":2,"amount":0.0}]}])",
          // A band without items loses its stored ones.
          R"([{"id":1,"name":"Free","items":[]},{"id":4,"name":"Standard","items":[]}])"}},
        {"products",
         MergeAndLoad<ClsProductSet>,
         MergeInsert | MergeUpdate,
         {R"([{"id":5,"name":"Hymns","appleCode":"a","code":"a","stripeCode":"s","idPriceBand":4,"items":[
                {"id":8,"idProduct":5,"idSong":21,"directory":"amazing-grace"}]}])",
          R"([{"id":5,"name":"Hymns II","appleCode":"a","code":"a","stripeCode":"s","idPriceBand":4,"items":[
                {"id":8,"idProduct":5,"idSong":22,"directory":"be-thou-my-vision"}]}])"}},
        {"transactions",
         MergeAndLoad<ClsTransactionSet>,
         MergeAll,
         {R"([{"id":3,"idUser":7,"externalSource":1,"externalID":"pi","idOrder":null,"idGrossCurrency":1,
               "grossAmount":2.0,"idNetCurrency":2,"netAmount":1.8,"datetime":"2020-05-06T07:08:09Z","items":[
                {"id":11,"idTransaction":3,"idUser":7,"idProduct":null,"idSubscribable":1,"idPlan":null,
                 "externalID":"a","idCurrency":1,"amount":1.0,"fxRate":1.0,"datetime":"2020-05-06T07:08:09Z"},
                {"id":12,"idTransaction":3,"idUser":7,"idProduct":null,"idSubscribable":2,"idPlan":null,
                 "externalID":"b","idCurrency":1,"amount":1.0,"fxRate":1.0,"datetime":"2020-05-06T07:08:09Z"}]}])",
          R"([{"id":3,"idUser":7,"externalSource":1,"externalID":"pi","idOrder":null,"idGrossCurrency":1,
               "grossAmount":2.5,"idNetCurrency":2,"netAmount":1.8,"datetime":"2020-05-06T07:08:09Z","items":[
                {"id":11,"idTransaction":3,"idUser":7,"idProduct":null,"idSubscribable":1,"idPlan":null,
                 "externalID":"a","idCurrency":1,"amount":1.5,"fxRate":1.0,"datetime":"2020-05-06T07:08:09Z"},
                {"id":13,"idTransaction":3,"idUser":7,"idProduct":null,"idSubscribable":2,"idPlan":null,
                 "externalID":"c","idCurrency":2,"amount":1.0,"fxRate":0.9,"datetime":"2020-05-07T00:00:00Z"}]}])",
          R"([])"}},
    };
    // Each reply meets what the previous one left. For example, the second band reply must update
    // the amount of item 9 to 1.09, remove item 10 and add item 12.
    for (const Case& c : cases)
        for (const char* reply : c.replies)
        {
            SCOPED_TRACE(std::string(c.record) + " " + reply);
            const ClsJson stored = c.merge(reply, c.flags);
            // The stored rows must equal the reply exactly: nothing left over from an earlier
            // reply and nothing missing.
            EXPECT_JSON_EQ(stored, Parse(reply));
        }
    // The empty transactions reply took the transaction's items with it, not just its own row.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM TransactionItems"), 0);
}

// Without a remove flag, a reply that lacks a stored product leaves it in place.
TEST_F(StoreRecordTest, AProductMergeNeverRemovesStoredProducts)
{
    (void)MergeAndLoad<ClsProductSet>(R"([{"id":5,"name":"Hymns","idPriceBand":4}])",
                                      MergeInsert | MergeUpdate);
    (void)MergeAndLoad<ClsProductSet>(R"([{"id":6,"name":"Carols","idPriceBand":4}])",
                                      MergeInsert | MergeUpdate);
    // Hymns came only in the first reply, yet it is still stored after the second.
    EXPECT_EQ(Text("SELECT group_concat(name) FROM Products"), "Hymns,Carols");
}

// Each insert carries one item whose foreign key names a row that does not exist (currency 99 or
// song 99), so storing that item fails.
TEST_F(StoreRecordTest, AnItemThatCannotBeStoredUndoesItsParent)
{
    struct Case
    {
        const char* record;
        std::function<bool()> insert;
        const char* count;
    };
    // Each count query looks for the parent row that the failed insert must not leave behind.
    const Case cases[] = {
        {"band",
         []
         {
             ClsPriceBand band;
             return band.FromJson(Parse(
                        R"({"id":6,"name":"x","items":[{"id":9,"idCurrency":99,"idSubscribable":1}]})")) &&
                    band.Insert();
         },
         "SELECT COUNT(*) FROM PriceBands WHERE id = 6"},
        {"product",
         []
         {
             ClsProduct product;
             return product.FromJson(Parse(R"({"id":5,"idPriceBand":4,"items":[{"id":8,"idSong":99}]})")) &&
                    product.Insert();
         },
         "SELECT COUNT(*) FROM Products"},
        {"transaction",
         []
         {
             ClsTransaction transaction;
             return transaction.FromJson(Parse(R"({"id":3,"idGrossCurrency":1,"idNetCurrency":1,
                                                  "items":[{"id":11,"idCurrency":99}]})")) &&
                    transaction.Insert();
         },
         "SELECT COUNT(*) FROM Transactions"},
    };
    for (const Case& c : cases)
    {
        // Insert must report the failed item as a failure of the whole record.
        EXPECT_FALSE(c.insert()) << c.record;
        // The parent's row is gone too, so the parent and its items are stored together or not at
        // all.
        EXPECT_EQ(Integer(c.count), 0) << c.record;
    }
}

// A transaction's datetime goes to its items that have none; an item with its own datetime keeps
// it.
TEST_F(StoreRecordTest, ATransactionKeepsItsDateAndDatesItsUndatedItems)
{
    ClsTransaction dated;
    ASSERT_TRUE(dated.FromJson(Parse(R"({"id":3,"idGrossCurrency":1,"idNetCurrency":1,
        "datetime":"2020-05-06T07:08:09Z","items":[{"id":11,"idCurrency":1},
        {"id":12,"idCurrency":1,"datetime":"2019-01-02T03:04:05Z"}]})")));
    ASSERT_TRUE(dated.Insert());
    // The stored column holds the date as text in the form "YYYY-MM-DD HH:MM:SS", not in the ISO
    // form of the JSON.
    EXPECT_EQ(Text("SELECT datetime FROM Transactions WHERE id = 3"), "2020-05-06 07:08:09");
    // Item 11 had no datetime and took the transaction's, while item 12 kept 2019-01-02.
    EXPECT_EQ(Text("SELECT group_concat(datetime) FROM TransactionItems"),
              "2020-05-06 07:08:09,2019-01-02 03:04:05");

    // Only the two currencies are set, as the NOT NULL foreign keys of Transactions need.
    ClsTransaction undated;
    undated.idGrossCurrency = undated.idNetCurrency = 1;
    // Insert must give a record without a datetime one, and a new id.
    ASSERT_TRUE(undated.Insert());
    EXPECT_FALSE(undated.datetime.IsNull());
    // The new id must come after transaction 3, which is already stored.
    EXPECT_GT(undated.id, 3);
}

// Differs compares items in order: the same two items swapped make a difference, and the same
// order makes none.
TEST_F(StoreRecordTest, ItemOrderAloneMakesATransactionDiffer)
{
    const char* first = R"({"id":3,"items":[{"id":11},{"id":12}]})";
    const char* swapped = R"({"id":3,"items":[{"id":12},{"id":11}]})";
    ClsTransaction a, b, c;
    ASSERT_TRUE(a.FromJson(Parse(first)));
    ASSERT_TRUE(b.FromJson(Parse(swapped)));
    ASSERT_TRUE(c.FromJson(Parse(first)));
    EXPECT_TRUE(a.Differs(b));
    EXPECT_FALSE(a.Differs(c));
}

// Rows for users 7 and 8 are written directly; the loads must return only those of the logged-in
// user 7, even when the condition names both.
TEST_F(StoreRecordTest, TransactionsOfOtherUsersAreNeverLoaded)
{
    // Transactions.idUser refers to Users(id), so user 8 must exist before its transaction can be
    // inserted.
    Exec("INSERT INTO Users (id, email, password, salt, name, stripeID, maxClients) VALUES (8, '', '', '', "
         "'', '', "
         "1)");
    Exec("INSERT INTO Transactions (id, idUser, externalSource, externalID, idOrder, idGrossCurrency, "
         "grossAmount, "
         "idNetCurrency, netAmount, datetime) VALUES (3, 7, 1, '', NULL, 1, 0, 1, 0, ''), (4, 8, 1, '', "
         "NULL, 1, 0, "
         "1, 0, '')");
    Exec("INSERT INTO TransactionItems (id, idTransaction, idUser, externalID, idCurrency, amount, fxRate, "
         "datetime) "
         "VALUES (11, 3, 7, '', 1, 0, 0, ''), (12, 4, 8, '', 1, 0, 0, '')");
    ClsTransactionSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString::FromText("id = 3 OR id = 4")));
    // Transaction 4 matched the condition but belongs to user 8, so it is not loaded.
    ASSERT_EQ(set.Count(), 1u);
    // Only item 11 is loaded with transaction 3; item 12 is user 8's.
    EXPECT_EQ(set.Record(3)->items.count, 1u);
    // The stored NULL idOrder reads as 0 in memory, just as 0 is written to JSON as null.
    EXPECT_EQ(set.Record(3)->idOrder, 0);
    ClsTransactionItemList items;
    ASSERT_TRUE(items.LoadWhere(ClsString(), ClsString::FromText("id")));
    // An item list with no condition is still limited to the current user's items.
    EXPECT_EQ(items.count, 1u);
}

TEST_F(StoreRecordTest, TransactionItemListMergesInOrder)
{
    // The items below refer to transaction 3 by foreign key, so that transaction must exist first.
    Exec("INSERT INTO Transactions (id, idUser, externalSource, externalID, idOrder, idGrossCurrency, "
         "grossAmount, "
         "idNetCurrency, netAmount, datetime) VALUES (3, 7, 1, '', NULL, 1, 0, 1, 0, '')");
    ClsTransactionItemList stored;
    ClsTransactionItemList newer;
    ASSERT_TRUE(newer.LoadFromJson(ClsString::FromText(
        R"([{"id":11,"idTransaction":3,"idCurrency":1,"amount":1.0},{"id":12,"idTransaction":3,"idCurrency":1}])")));
    // With MergeAll into an empty list, items 11 and 12 are inserted.
    ASSERT_TRUE(stored.Apply(newer, MergeAll));
    // stored is reloaded so that the next Apply compares against the rows as the database holds
    // them.
    ASSERT_TRUE(stored.LoadWhere(ClsString(), ClsString::FromText("id")));
    ClsTransactionItemList changed;
    ASSERT_TRUE(changed.LoadFromJson(ClsString::FromText(R"([{"id":12,"idTransaction":3,"idCurrency":2}])")));
    // Item 11 is missing from changed, so MergeAll removes it; item 12 is updated to currency 2.
    ASSERT_TRUE(stored.Apply(changed, MergeAll));
    // idUser reads 7 although no JSON gave one: stored items take the current user's id.
    EXPECT_EQ(Text("SELECT group_concat(id || ':' || idCurrency || ':' || idUser) FROM TransactionItems"),
              "12:2:7");
}

// Product 5 is bought by user 7 and product 6 is in band 1. Product 7 is bought by no one, and
// product 8 only by user 8.
TEST_F(StoreRecordTest, PurchasedProductsAreTheUsersOwnAndThoseOfBandOne)
{
    Exec("INSERT INTO Products (id, name, appleCode, stripeCode, idPriceBand) VALUES (5, 'Bought', '', '', "
         "4), (6, "
         "'Free', '', '', 1), (7, 'Not bought', '', '', 4), (8, 'Bought by another', '', '', 4)");
    Exec("INSERT INTO ProductItems (id, idProduct, idSong) VALUES (1, 5, 21), (2, 6, 22), (3, 7, 21)");
    // Foreign keys are switched off just long enough to store item 4, whose song 99 does not
    // exist.
    Exec("PRAGMA foreign_keys = OFF");
    Exec("INSERT INTO ProductItems (id, idProduct, idSong) VALUES (4, 5, 99)"); // its song is gone
    Exec("PRAGMA foreign_keys = ON");
    Exec("INSERT INTO Users (id, email, password, salt, name, stripeID, maxClients) VALUES (8, '', '', '', "
         "'', '', "
         "1)");
    Exec("INSERT INTO Transactions (id, idUser, externalSource, externalID, idOrder, idGrossCurrency, "
         "grossAmount, "
         "idNetCurrency, netAmount, datetime) VALUES (3, 7, 1, '', NULL, 1, 0, 1, 0, ''), (4, 8, 1, '', "
         "NULL, 1, 0, "
         "1, 0, '')");
    Exec("INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, externalID, idCurrency, "
         "amount, fxRate, "
         "datetime) VALUES (11, 3, 7, 5, '', 1, 0, 0, ''), (12, 4, 8, 8, '', 1, 0, 0, '')");
    // Lists products 5 to 8 that the set holds, in id order with their item counts, so the
    // expected text does not depend on the order in which rows load.
    auto names = [](ClsProductSet& set)
    {
        std::string text;
        for (int64_t id = 5; id <= 8; id++)
            if (const ClsProduct* product = set.Record(id))
                text +=
                    std::string(product->name.CStr()) + "(" + std::to_string(product->items.Count()) + ") ";
        return text;
    };
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* expected;
    };
    // Product 5 counts 1 item although two rows name it: the item whose song is missing is not
    // loaded. "Fr" and "by another" match part of a name. purchased=false puts no limit on
    // purchases.
    const Case cases[] = {
        {{{"purchased", "true"}}, "Bought(1) Free(1) "},
        {{{"purchased", "true"}, {"name", "Fr"}}, "Free(1) "},
        {{{"purchased", "false"}}, "Bought(1) Free(1) Not bought(1) Bought by another(0) "},
        {{{"name", "by another"}}, "Bought by another(0) "},
    };
    for (const Case& c : cases)
    {
        ClsList<ClsHttpParameter> parameters;
        for (const auto& [name, value] : c.parameters)
            (void)parameters.Append(ClsHttpParameter{ClsString::FromText(name), ClsString::FromText(value)});
        ClsProductSet set;
        ASSERT_TRUE(set.LoadByQuery(parameters));
        EXPECT_EQ(names(set), c.expected);
    }
    ClsProductSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    // ProductItems has no directory column, so the directory read here comes from the Songs row
    // that item 1 names (song 21).
    EXPECT_EQ(std::string(set.Record(5)->items.Record(1)->directory.CStr()), "amazing-grace");
}
} // namespace
