/*
 * Sets up and tears down a throwaway database for each accounts test and gives the tests small
 * helpers around it. SetUp opens the database singleton on a uniquely named file in the temporary
 * folder and resets the current session and cached legacy tier id; TearDown resets them again,
 * destroys the singleton and deletes the file. Upgrade walks the step table version by version,
 * and the query helpers return a fixed sentinel when there is no row.
 */
#include "AccountsFixture.h"

#include "accounts/Client.h"
#include "accounts/Country.h"
#include "accounts/Currency.h"
#include "accounts/Orders.h"
#include "accounts/Plan.h"
#include "accounts/PriceBand.h"
#include "accounts/Product.h"
#include "accounts/Subscribable.h"
#include "accounts/Subscription.h"
#include "accounts/Transaction.h"
#include "accounts/User.h"
#include "data/Recordset.h"

#include <random>

namespace
{
// The driver's order of this subsystem's tables within one version step.
const ClsAccountsStep steps[] = {
    {"users", ClsUser::UpgradeTable},
    {"sessions", ClsSession::UpgradeTable},
    {"clients", ClsClient::UpgradeTable},
    {"currencies", ClsCurrency::UpgradeTable},
    {"countries", ClsCountry::UpgradeTable},
    {"currency groups", ClsCurrency::UpgradeGroupsTable},
    {"currency group items", ClsCurrency::UpgradeGroupItemsTable},
    {"price bands", ClsPriceBand::UpgradeTable},
    {"price band items", ClsPriceBandItem::UpgradeTable},
    {"products", ClsProduct::UpgradeTable},
    {"product items", ClsProductItem::UpgradeTable},
    {"subscribables", ClsSubscribable::UpgradeTable},
    {"plans", ClsPlan::UpgradeTable},
    {"orders", UpgradeOrdersTable},
    {"order items", UpgradeOrderItemsTable},
    {"transactions", ClsTransaction::UpgradeTable},
    {"transaction items", ClsTransactionItem::UpgradeTable},
    {"subscriptions", ClsSubscription::UpgradeTable},
};
} // namespace

void AccountsTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test->name();
    // Parameterised test names contain '/', which would otherwise act as a folder separator in the
    // file name.
    for (char& c : name)
        if (c == '/') c = '-';
    // A random number in the name keeps two runs of the same test from sharing a file.
    path = std::filesystem::temp_directory_path() /
           ("lumivox-accounts-" + name + "-" + std::to_string(std::random_device{}()) + ".db");
    // Any file left under that name is removed so the test opens an empty database.
    std::filesystem::remove(path);
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 1000));
    LegacySubscribableId = 0;
    SetCurrentSession(ClsSession());
}

void AccountsTest::TearDown()
{
    SetCurrentSession(ClsSession());
    LegacySubscribableId = 0;
    ClsDatabase::Instance().SetClientId(0);
    // The singleton is destroyed before the file is removed, so the file is closed first.
    ClsDatabase::Destroy();
    std::filesystem::remove(path);
}

std::string AccountsTest::Upgrade(int32_t from, int32_t to)
{
    // Versions are the outer loop: every table takes step 24 to 25 before any takes 25 to 26. The
    // first failure returns at once, e.g. "sessions at 24", and no later step runs.
    for (int32_t version = from; version < to; version++)
        for (const ClsAccountsStep& step : steps)
            if (!step.upgrade(version, version + 1))
                return std::string(step.table) + " at " + std::to_string(version);
    return "";
}

void AccountsTest::UpgradeFully()
{
    ASSERT_EQ(Upgrade(0, 69), "");
}

void AccountsTest::Exec(const char* sql)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(sql))) << sql;
}

std::string AccountsTest::Text(const char* sql)
{
    ClsRecordset recordset;
    ClsString text = ClsString::FromText("<none>");
    if (recordset.Prepare(ClsString::FromText(sql)) && recordset.Next(true)) (void)recordset.GetText(0, text);
    return text.CStr();
}

int64_t AccountsTest::Integer(const char* sql)
{
    ClsRecordset recordset;
    // -1 when the statement cannot be prepared or returns no row.
    int64_t value = -1;
    if (recordset.Prepare(ClsString::FromText(sql)) && recordset.Next(true))
        (void)recordset.GetInt64(0, value, true);
    return value;
}

void AccountsTest::LogIn(int64_t id, int64_t idUser)
{
    ClsSession session;
    session.id = id;
    session.value = ClsString::FromText("token");
    session.idUser = idUser;
    session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    session.user->id = idUser;
    ASSERT_TRUE(session.Insert());
}

ClsJson AccountsTest::Parse(const char* text)
{
    ClsJson value;
    ClsJsonReader reader;
    ClsString error;
    // EXPECT rather than ASSERT lets the test go on with an empty value; a failure shows the text
    // and the parser's error.
    EXPECT_TRUE(reader.Parse(ClsString::FromText(text), value, error)) << text << ": " << error.CStr();
    return value;
}
