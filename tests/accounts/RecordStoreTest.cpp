/*
 * Runs account record sets against the fixture's database, starting each test from a fully
 * upgraded schema with a currency, a country, a logged-in user and a plan. Tests load sets with
 * LoadWhere or LoadByQuery, merge server replies with Apply, and insert, update or remove single
 * records, then read the tables back with the fixture's Text and Integer queries. Helpers turn a
 * set into one JSON array so that stored rows can be compared with a reply, and build query
 * parameter lists. The cases pin down which rows a set may load for the current session, that
 * query values do not change the SQL, and that failures roll back and set an error text. They also
 * check that unchanged rows are not rewritten.
 */
#include "AccountsFixture.h"

#include "accounts/Client.h"
#include "accounts/Country.h"
#include "accounts/Currency.h"
#include "accounts/Plan.h"
#include "accounts/Session.h"
#include "accounts/Subscribable.h"
#include "accounts/Subscription.h"
#include "accounts/User.h"

#include <functional>
#include <string>

namespace
{
// Every table at version 69, with a currency (1), a country (1), the user 7
// logged in with session 70, a tier (the seeded 1 and 2) and a plan (3).
class RecordStoreTest : public AccountsTest
{
protected:
    // The rows go in after UpgradeFully because they need the full schema. The plan refers to
    // subscribable 1 from the upgrade and to currency 1, so it is inserted last.
    void SetUp() override
    {
        AccountsTest::SetUp();
        UpgradeFully();
        Exec("INSERT INTO Currencies (id, name, format, code) VALUES (1, 'Euro', '%.2f', 'EUR')");
        Exec("INSERT INTO Countries (id, name, idDefaultCurrency) VALUES (1, 'Ireland', 1)");
        LogIn(70, 7);
        Exec("INSERT INTO Plans (id, idSubscribable, idCurrency, interval, dbAmount, stripeCode) VALUES (3, "
             "1, 1, "
             "'0000-01-00', 4.99, 'p')");
    }
};

// The set's rows after it loaded everything, as one JSON array.
template <typename Set> ClsJson Stored()
{
    Set set;
    // An empty where clause loads every row that the set is allowed to load; user-scoped sets
    // still filter to the current user.
    EXPECT_TRUE(set.LoadWhere(ClsString()));
    ClsJson json;
    EXPECT_TRUE(set.ToJson(json));
    return json;
}

// Merges a server reply into the stored rows with the given flags.
template <typename Set> bool Merge(const char* reply, int32_t flags)
{
    Set stored;
    Set newer;
    EXPECT_TRUE(stored.LoadWhere(ClsString()));
    // The client reply is a single object rather than an array, so LoadFromJson takes both forms.
    EXPECT_TRUE(newer.LoadFromJson(ClsString::FromText(reply))) << reply;
    // stored holds the database rows before the merge and newer holds the reply; Apply writes the
    // difference under the given flags, and its result decides the test.
    return stored.Apply(newer, flags);
}

// The sessions without the user record that each carries.
ClsJson StoredSessions()
{
    ClsSessionSet set;
    EXPECT_TRUE(set.LoadWhere(ClsString()));
    for (ClsSessionSet::Node* node = set.First(); node; node = set.Next(node))
        node->value->user.Release();
    ClsJson json;
    EXPECT_TRUE(set.ToJson(json));
    return json;
}

struct MergeCase
{
    const char* record;
    std::function<bool(const char*, int32_t)> merge;
    std::function<ClsJson()> stored;
    const char* reply; // merged twice: first to store it, then changed
    const char* changed;
};

// A server reply is stored as it came and read back the same; a second reply
// with a changed row, a new row and a missing row updates, inserts and
// removes with flags 7.
TEST_F(RecordStoreTest, MergedRepliesAreStoredAsTheyCame)
{
    // Each second reply changes a field of a kept row and, where the set allows it, adds or drops
    // rows. The user and session replies keep to the logged-in user's single row.
    const MergeCase cases[] = {
        {"currency", Merge<ClsCurrencySet>, Stored<ClsCurrencySet>,
         R"([{"id":1,"name":"Euro","format":"%.2f","code":"EUR"},{"id":5,"name":"Pound","format":"£%.2f","code":"GBP"}])",
         R"([{"id":1,"name":"Euro","format":"%.2f","code":"EUR"},{"id":6,"name":"Dollar","format":"$%.2f","code":"USD"}])"},
        {"country", Merge<ClsCountrySet>, Stored<ClsCountrySet>,
         R"([{"id":1,"name":"Ireland","idDefaultCurrency":1},{"id":2,"name":"France","idDefaultCurrency":1}])",
         R"([{"id":1,"name":"Éire","idDefaultCurrency":1}])"},
        {"user", Merge<ClsUserSet>, Stored<ClsUserSet>,
         R"([{"id":7,"email":"a@b.c","password":"","salt":"","name":"Ann","idCountry":1,"idCurrency":1,
              "stripeID":"cus","idPaymentMethod":null,"maxClients":3}])",
         R"([{"id":7,"email":"a@b.c","password":"","salt":"","name":"Anne","idCountry":null,"idCurrency":1,
              "stripeID":"cus","idPaymentMethod":12,"maxClients":3}])"},
        {"client", Merge<ClsClientSet>, Stored<ClsClientSet>,
         R"({"id":4,"name":"Windows PC","buildVersion":366,"databaseVersion":69})",
         R"({"id":4,"name":"Windows PC","buildVersion":367,"databaseVersion":69})"},
        {"session", Merge<ClsSessionSet>, StoredSessions,
         R"([{"id":70,"value":"token","idUser":7,"idClient":null,"timeout":45352.5}])",
         R"([{"id":70,"value":"renewed","idUser":7,"idClient":null,"timeout":45360.25}])"},
        {"subscribable", Merge<ClsSubscribableSet>, Stored<ClsSubscribableSet>,
         R"([{"id":1,"name":"Legacy Songs","stripeCode":"","bits":16},{"id":2,"name":"Free Songs","stripeCode":"","bits":32},
             {"id":3,"name":"Songs","stripeCode":"prod","bits":2}])",
         R"([{"id":1,"name":"Legacy Songs","stripeCode":"","bits":16},{"id":2,"name":"Free Songs","stripeCode":"","bits":32},
             {"id":3,"name":"Songs","stripeCode":"prod","bits":3}])"},
        {"plan", Merge<ClsPlanSet>, Stored<ClsPlanSet>,
         R"([{"id":3,"idSubscribable":1,"idCurrency":1,"interval":"0000-01-00","amount":4.99,"stripeCode":"p"}])",
         R"([{"id":3,"idSubscribable":1,"idCurrency":1,"interval":"0001-00-00","amount":49.9,"stripeCode":"p"},
             {"id":4,"idSubscribable":2,"idCurrency":1,"interval":null,"amount":0.0,"stripeCode":""}])"},
        {"subscription", Merge<ClsSubscriptionSet>, Stored<ClsSubscriptionSet>,
         R"([{"id":8,"idUser":7,"idPlan":3,"stripeCode":"sub","status":1,"validUntil":"2031-01-31"}])",
         R"([{"id":8,"idUser":7,"idPlan":3,"stripeCode":"sub","status":2,"validUntil":null}])"},
    };
    for (const MergeCase& c : cases)
    {
        SCOPED_TRACE(c.record);
        for (const char* reply : {c.reply, c.changed})
        {
            // Each reply is merged into what the previous pass left, so the second pass tests
            // update, insert and delete against rows that the first pass stored.
            ASSERT_TRUE(c.merge(reply, MergeAll)) << reply;
            ClsJson expected = Parse(reply);
            // For example, the client reply {"id":4,...} becomes [{"id":4,...}], so Count and
            // ElementOrNull work on it as on the array replies.
            if (expected.GetType() == ClsJson::typeObject)
            {
                ClsJson array;
                ASSERT_TRUE(array.SetArraySize(1));
                // Swap moves the object into the array without copying it; the array then takes
                // the place of expected.
                array.Element(0).Swap(expected);
                expected.Swap(array);
            }
            ClsJson stored = c.stored();
            // Sets are keyed by id; compare in any order.
            ASSERT_EQ(stored.Count(), expected.Count()) << stored.ToText(false).CStr();
            for (uint64_t i = 0; i < expected.Count(); i++)
            {
                bool found = false;
                for (uint64_t j = 0; j < stored.Count(); j++)
                    found = found || stored.ElementOrNull(j).Equals(expected.ElementOrNull(i));
                EXPECT_TRUE(found) << expected.ElementOrNull(i).ToText(false).CStr() << " not in "
                                   << stored.ToText(false).CStr();
            }
        }
    }
}

TEST_F(RecordStoreTest, UnchangedRowsAreNotWritten)
{
    ClsCurrencySet stored;
    ASSERT_TRUE(stored.LoadWhere(ClsString()));
    ClsCurrency* euro = stored.Record(1);
    ASSERT_NE(euro, nullptr);
    // The copy has the same values as the stored row, so UpdateFrom has nothing to change.
    ClsCurrency same = *euro;
    // The trigger aborts any UPDATE on Currencies, so an attempted write shows up as a failure.
    Exec("CREATE TRIGGER NoWrites BEFORE UPDATE ON Currencies BEGIN SELECT RAISE(ABORT, 'written'); END");
    // It succeeds because identical values cause no UPDATE at all.
    EXPECT_TRUE(euro->UpdateFrom(same));
    same.code = ClsString::FromText("EUX");
    // A changed code forces an UPDATE, and the trigger makes it fail; this shows that the trigger
    // is live and the true above is meaningful.
    EXPECT_FALSE(euro->UpdateFrom(same));
}

TEST_F(RecordStoreTest, AMergeThatFailsIsRolledBackAndReported)
{
    // The user 7 still refers to country 1, which the reply no longer lists.
    Exec("UPDATE Users SET idCountry = 1 WHERE id = 7");
    // Removing Ireland breaks the user's reference, so Apply returns false. France, which the same
    // merge would insert, is missing afterwards too, so the whole merge is undone.
    EXPECT_FALSE(Merge<ClsCountrySet>(R"([{"id":2,"name":"France","idDefaultCurrency":1}])", MergeAll));
    EXPECT_EQ(Text("SELECT group_concat(name) FROM Countries"), "Ireland");
}

TEST_F(RecordStoreTest, ABrokenReplyIsNoEmptyReply)
{
    ClsCurrencySet newer;
    // A truncated reply must fail rather than load as an empty set. Merged with removal on, an
    // empty set would delete every stored row, as the missing-row merges above show.
    EXPECT_FALSE(newer.LoadFromJson(ClsString::FromText(R"([{"id":1,"name":"Eu)")));
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Currencies"), 1);
}

TEST_F(RecordStoreTest, ReferencesOfZeroAreStoredAsNull)
{
    ClsUser user;
    user.id = 9;
    // Only the id is set, so each reference is 0, and Insert writes those zeros as NULL.
    ASSERT_TRUE(user.Insert());
    EXPECT_EQ(
        Text("SELECT ifnull(idCountry, 'null') || ifnull(idCurrency, 'null') || ifnull(idPaymentMethod, "
             "'null') FROM Users WHERE id = 9"),
        "nullnullnull");
    ClsCountry country;
    country.name = ClsString::FromText("Nowhere");
    EXPECT_FALSE(country.Insert()); // idDefaultCurrency 0 is stored as 0: no such currency
}

TEST_F(RecordStoreTest, RecordsNameTheirFailures)
{
    ClsUser placeholder;
    // With id 0 and no stored row, Update fails and names the record type in error.
    EXPECT_FALSE(placeholder.Update());
    EXPECT_EQ(std::string(placeholder.error.CStr()), "Failed to update user");
    ClsUser user;
    user.id = 7; // stored already
    // Inserting id 7 again fails because the row exists.
    EXPECT_FALSE(user.Insert());
    EXPECT_EQ(std::string(user.error.CStr()), "Failed to insert user");

    ClsSubscription subscription;
    subscription.idUser = 7;
    subscription.idPlan = 99; // no such plan
    EXPECT_FALSE(subscription.Insert());
    EXPECT_EQ(std::string(subscription.error.CStr()), "Failed to insert subscription");
    // A failed insert leaves id at 0 instead of taking a row id.
    EXPECT_EQ(subscription.id, 0);
    subscription.idPlan = 3;
    ASSERT_TRUE(subscription.Insert());
    subscription.idPlan = 99;
    // Updating a stored row to an unknown plan fails the same way an insert does.
    EXPECT_FALSE(subscription.Update());
    EXPECT_EQ(std::string(subscription.error.CStr()), "Failed to update subscription");

    ClsClient client;
    client.id = 3;
    ASSERT_TRUE(client.Insert());
    // Once a session refers to client 3, deleting the client breaks that reference.
    Exec("UPDATE Sessions SET idClient = 3");
    EXPECT_FALSE(client.Remove());
    EXPECT_EQ(std::string(client.error.CStr()), "Failed to delete client");
    // The failed Remove leaves the client row in place.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Clients"), 1);
}

TEST_F(RecordStoreTest, ClientWithoutIdTakesTheNextRowId)
{
    ClsClient first;
    first.id = 41;
    ASSERT_TRUE(first.Insert());
    ClsClient next;
    next.name = ClsString::FromText("Windows PC");
    ASSERT_TRUE(next.Insert());
    // An id of 0 lets the database choose: after the row 41 the next row id is 42.
    EXPECT_EQ(next.id, 42);
    EXPECT_EQ(Text("SELECT name FROM Clients WHERE id = 42"), "Windows PC");
}

TEST_F(RecordStoreTest, AnInsertInsideARolledBackTransactionLeavesNoRow)
{
    ASSERT_TRUE(ClsDatabase::Instance().Begin());
    ClsClient client;
    // A client with id 0 takes a row id inside the open transaction.
    ASSERT_TRUE(client.Insert());
    ClsSubscribable tier;
    tier.name = ClsString::FromText("Tier");
    ASSERT_TRUE(tier.Insert());
    ASSERT_TRUE(ClsDatabase::Instance().Rollback());
    // The rollback removes rows that Insert had already reported as written.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Clients"), 0);
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Subscribables WHERE name = 'Tier'"), 0);
}

// Builds the parameters in the given order; the result of Append is discarded.
ClsList<ClsHttpParameter> Parameters(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    ClsList<ClsHttpParameter> parameters;
    for (const auto& [name, value] : pairs)
        (void)parameters.Append(ClsHttpParameter{ClsString::FromText(name), ClsString::FromText(value)});
    return parameters;
}

TEST_F(RecordStoreTest, QueryValuesAreQuotedNotPastedIntoTheSql)
{
    // The doubled quote stores the name O'Brien dollar.
    Exec("INSERT INTO Currencies (id, name, format, code) VALUES (2, 'O''Brien dollar', '', 'OBD')");
    struct Case
    {
        const char* name;
        const char* value;
        uint64_t count;
    };
    // "Brien" finds the one row whose name contains it, so names match by part. "1 OR 1=1" as an
    // id and the quoted OR texts match nothing, because each value is compared as a whole.
    const Case cases[] = {
        {"name", "Brien", 1},        {"name", "O'Brien", 1}, {"code", "x\" OR 1=1 OR \"", 0},
        {"name", "x' OR '1'='1", 0}, {"id", "1 OR 1=1", 0},  {"id", "2", 1},
    };
    for (const Case& c : cases)
    {
        ClsCurrencySet set;
        EXPECT_TRUE(set.LoadByQuery(Parameters({{c.name, c.value}}))) << c.value;
        EXPECT_EQ(set.Count(), c.count) << c.name << "=" << c.value;
    }
    ClsCurrencySet set;
    // For currencies the name format is refused outright, and error holds "Bad Request".
    EXPECT_FALSE(set.LoadByQuery(Parameters({{"format", "%"}})));
    EXPECT_EQ(std::string(set.error.CStr()), "Bad Request");
}

TEST_F(RecordStoreTest, ClientQueryPassesOverUnknownNamesAndTakesTheAllOption)
{
    for (int64_t id : {4, 5})
    {
        ClsClient client;
        client.id = id;
        ASSERT_TRUE(client.Insert());
    }
    ClsClientSet set;
    // all=true sets the flag, id 5 narrows the set to one row, and the unknown name colour is
    // passed over without failing.
    ASSERT_TRUE(set.LoadByQuery(Parameters({{"all", "true"}, {"id", "5"}, {"colour", "red"}})));
    EXPECT_TRUE(set.all);
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_NE(set.Record(5), nullptr);
    ClsClientSet plain;
    ASSERT_TRUE(plain.LoadByQuery(Parameters({{"all", "false"}})));
    EXPECT_FALSE(plain.all);
    // all=false clears the flag and, with no other parameter, both inserted clients load.
    EXPECT_EQ(plain.Count(), 2u);
}

TEST_F(RecordStoreTest, UserQueryIsAboutTheCurrentUserOnly)
{
    ClsUserSet set;
    // Without any parameter the set still holds only user 7, the user of the current session.
    ASSERT_TRUE(set.LoadByQuery(Parameters({})));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_NE(set.Record(7), nullptr);
    ClsUserSet byName;
    // A name filter narrows within that one user and finds nothing here.
    ASSERT_TRUE(byName.LoadByQuery(Parameters({{"name", "nobody"}})));
    EXPECT_EQ(byName.Count(), 0u);
}

TEST_F(RecordStoreTest, SubscriptionsOfOtherUsersAreNeverLoaded)
{
    // Subscription 2 belongs to user 0 and has an empty validUntil.
    Exec("INSERT INTO Subscriptions (id, idUser, idPlan, stripeCode, status, validUntil) VALUES (1, 7, 3, "
         "'', 1, "
         "'2031-01-31'), (2, 0, 3, '', 1, '')");
    struct Case
    {
        int64_t user;
        int64_t expectedId;
    };
    for (const Case c : {Case{7, 1}, Case{0, 2}})
    {
        // Changing the current session's idUser changes which rows load: user 7 sees row 1, user 0
        // sees row 2.
        GetCurrentSession().idUser = c.user;
        ClsSubscriptionSet set;
        ASSERT_TRUE(set.LoadWhere(ClsString()));
        ASSERT_EQ(set.Count(), 1u) << c.user;
        EXPECT_NE(set.Record(c.expectedId), nullptr);
        ClsSubscriptionSet byQuery;
        // An idUser=7 parameter cannot reach another user's rows: it finds nothing while the
        // current user is 0.
        ASSERT_TRUE(byQuery.LoadByQuery(Parameters({{"idUser", "7"}})));
        EXPECT_EQ(byQuery.Count(), c.user == 7 ? 1u : 0u);
    }
    GetCurrentSession().idUser = 7;
    ClsSubscriptionSet either;
    // Even a caller clause joined by OR yields one row, so the current-user condition covers the
    // whole clause and not only its last part.
    ASSERT_TRUE(either.LoadWhere(ClsString::FromText("id = 1 OR id = 2")));
    EXPECT_EQ(either.Count(), 1u);
    ClsSubscriptionSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    // validUntil reads back as the same SQL text that was stored.
    EXPECT_EQ(set.Record(1)->validUntil.ToSqlText(), ClsString::FromText("2031-01-31"));
}
} // namespace
