/*
 * Maps user accounts onto the Users table: the columns read and written, the query keys, and a
 * base condition that limits user queries to the current session's user. Insert and update attach
 * failure messages to the row writes. The upgrade steps grow the table from its first form: they
 * make country and currency optional, add a salt and an installation limit, and seed a user with
 * id 0. They also rename or replace the payment provider columns until the table matches the
 * column list.
 */
#include "accounts/User.h"

#include "accounts/Session.h"
#include "data/TableStep.h"

std::span<const ClsColumn<ClsUser>> ClsUser::Columns()
{
    // The names match the table after the step from 56. The three ColumnReference columns are the
    // ones that table declares NULL.
    static const ClsColumn<ClsUser> columns[] = {
        {"email", &ClsUser::email},
        {"password", &ClsUser::password},
        {"salt", &ClsUser::salt},
        {"name", &ClsUser::name},
        {"idCountry", &ClsUser::idCountry, ColumnReference},
        {"idCurrency", &ClsUser::idCurrency, ColumnReference},
        {"stripeID", &ClsUser::stripeID},
        {"idPaymentMethod", &ClsUser::idPaymentMethod, ColumnReference},
        {"maxClients", &ClsUser::maxClients},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsUser::QueryKeys()
{
    // The name key compares decrypt(name), a function the database must provide, not the stored
    // column text.
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "decrypt(name) like %s", QueryContains},
    };
    return keys;
}

void ClsUser::QueryBase(ClsString& where)
{
    where.Format("id = %lld", static_cast<long long>(GetCurrentSession().idUser));
}

bool ClsUser::Insert()
{
    // When InsertRow fails, Fail records the message and its result is the answer.
    return InsertRow() || Fail("Failed to insert user");
}

bool ClsUser::Update()
{
    return UpdateRow() || Fail("Failed to update user");
}

bool ClsUser::LoadById(ClsUser& user, int64_t id)
{
    return user.LoadRow(id);
}

bool ClsUser::UpgradeTable(int32_t from, int32_t)
{
    // Each case is the step out of the version named; versions without a case change nothing and
    // answer true.
    switch (from)
    {
    case 0:
        return ClsTableStep::Run(
            {"CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,name "
             "TEXT NOT "
             "NULL,idCountry INTEGER NOT NULL,idCurrency INTEGER NOT NULL,stripeToken TEXT NOT NULL,FOREIGN "
             "KEY(idCountry) REFERENCES Countries(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))"});
    case 10:
        // The default '' lets existing rows meet NOT NULL.
        return ClsTableStep::Run({"ALTER TABLE Users ADD salt TEXT NOT NULL default ''"});
    case 11:
        // idCountry and idCurrency become NULL-able, which the user with no country or currency
        // from the step from 40 needs.
        return ClsTableStep::Rebuild(
            "Users", "TempUsers",
            "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
            "NOT "
            "NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeToken TEXT NOT "
            "NULL,FOREIGN KEY(idCountry) REFERENCES Countries(id),FOREIGN KEY(idCurrency) REFERENCES "
            "Currencies(id))",
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeToken) SELECT "
             "id, "
             "email, password, salt, name, idCountry, idCurrency, stripeToken FROM TempUsers"});
    case 25:
        // Every user known before gets three installations.
        return ClsTableStep::Rebuild(
            "Users", "Temps",
            "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
            "NOT "
            "NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeToken TEXT NOT "
            "NULL,maxClients INTEGER NOT NULL,FOREIGN KEY(idCountry) REFERENCES Countries(id),FOREIGN "
            "KEY(idCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeToken, "
             "maxClients) "
             "SELECT id, email, password, salt, name, idCountry, idCurrency, stripeToken, 3 FROM Temps"});
    case 40:
        // The user of rows made while nobody is logged in.
        return ClsTableStep::Run({"INSERT INTO Users (id, email, password, salt, name, idCountry, "
                                  "idCurrency, stripeToken, maxClients) "
                                  "VALUES (0, '', '', '', '', NULL, NULL, '', 0)"});
    case 42:
        // stripeToken is renamed stripeID, and its values are copied.
        return ClsTableStep::Rebuild(
            "Users", "TempUsers",
            "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
            "NOT "
            "NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeID TEXT NOT "
            "NULL,maxClients INTEGER NOT NULL,FOREIGN KEY(idCountry) REFERENCES Countries(id),FOREIGN "
            "KEY(idCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeID, "
             "maxClients) "
             "SELECT id, email, password, salt, name, idCountry, idCurrency, stripeToken, maxClients FROM "
             "TempUsers"});
    case 44:
        // Adds stripeSourceToken, '' for every user.
        return ClsTableStep::Rebuild(
            "Users", "TempUsers",
            "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
            "NOT "
            "NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeID TEXT NOT "
            "NULL,stripeSourceToken TEXT NOT NULL,maxClients INTEGER NOT NULL,FOREIGN KEY(idCountry) "
            "REFERENCES "
            "Countries(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeID, "
             "stripeSourceToken, maxClients) SELECT id, email, password, salt, name, idCountry, idCurrency, "
             "stripeID, '', maxClients FROM TempUsers"});
    case 55:
        // stripeSourceToken gives way to stripePaymentMethodID. The old values are not copied, and
        // every user gets ''.
        return ClsTableStep::Rebuild(
            "Users", "TempUsers",
            "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
            "NOT "
            "NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeID TEXT NOT "
            "NULL,stripePaymentMethodID TEXT NOT NULL,maxClients INTEGER NOT NULL,FOREIGN KEY(idCountry) "
            "REFERENCES Countries(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeID, "
             "stripePaymentMethodID, maxClients) SELECT id, email, password, salt, name, idCountry, "
             "idCurrency, "
             "stripeID, '', maxClients FROM TempUsers"});
    case 56:
        // stripePaymentMethodID gives way to idPaymentMethod, NULL for every user; the text ids
        // are not carried over.
        return ClsTableStep::Rebuild(
            "Users", "TempUsers",
            "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
            "NOT "
            "NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeID TEXT NOT "
            "NULL,idPaymentMethod INTEGER NULL,maxClients INTEGER NOT NULL,FOREIGN KEY(idCountry) REFERENCES "
            "Countries(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeID, "
             "idPaymentMethod, maxClients) SELECT id, email, password, salt, name, idCountry, idCurrency, "
             "stripeID, NULL, maxClients FROM TempUsers"});
    }
    return true;
}
