/*
 * Maps a user's plan subscriptions onto the Subscriptions table, which is created by the single
 * upgrade step from version 46. Insert and update attach failure messages to the row writes.
 */
#include "accounts/Subscription.h"

#include "accounts/Session.h"
#include "data/TableStep.h"

std::span<const ClsColumn<ClsSubscription>> ClsSubscription::Columns()
{
    static const ClsColumn<ClsSubscription> columns[] = {
        {"idUser", &ClsSubscription::idUser, ColumnNullInJson},
        {"idPlan", &ClsSubscription::idPlan, ColumnNullInJson},
        {"stripeCode", &ClsSubscription::stripeCode},
        {"status", &ClsSubscription::status},
        {"validUntil", &ClsSubscription::validUntil},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsSubscription::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},         {"idUser", "idUser = %s", QueryLiteral},
        {"idPlan", "idPlan = %s", QueryLiteral}, {"stripeCode", "stripeCode like %s", QueryContains},
        {"status", "status = %s", QueryLiteral},
    };
    return keys;
}

bool ClsSubscription::Insert()
{
    // If the write fails after an id was allocated, the earlier id is put back, so the object does
    // not keep an id that has no row.
    const int64_t oldId = id;
    if (!AllocateId()) return Fail("Failed to generate subscription id");
    if (WriteRow()) return true;
    id = oldId;
    return Fail("Failed to insert subscription");
}

bool ClsSubscription::Update()
{
    // When UpdateRow fails, Fail records the message and its result is the answer.
    return UpdateRow() || Fail("Failed to update subscription");
}

bool ClsSubscription::UpgradeTable(int32_t from, int32_t)
{
    if (from != 46) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE Subscriptions (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,idPlan INTEGER NOT "
         "NULL,stripeCode TEXT NOT NULL,status INTEGER NOT NULL,validUntil REAL NOT NULL,FOREIGN KEY(idUser) "
         "REFERENCES Users(id),FOREIGN KEY(idPlan) REFERENCES Plans(id))"});
}
