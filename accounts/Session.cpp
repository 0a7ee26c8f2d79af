/*
 * Keeps the current session in one static object that queries, loads and removals are scoped by,
 * and maps the Sessions table with an optional embedded user. Insert writes the user if needed and
 * then the session in one transaction, and makes the session current on success. Remove clears the
 * current session only when that row is the one deleted. Reload refetches a row within the current
 * session's scope. Loaded session sets get the current user's row attached to every session.
 */
#include "accounts/Session.h"

#include "data/Recordset.h"
#include "data/TableStep.h"

#include <utility>

std::span<const ClsColumn<ClsSession>> ClsSession::Columns()
{
    static const ClsColumn<ClsSession> columns[] = {
        {"value", &ClsSession::value},
        {"idUser", &ClsSession::idUser, ColumnNullInJson},
        {"idClient", &ClsSession::idClient, ColumnReference},
        {"timeout", &ClsSession::timeout, ColumnDaysInJson},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsSession::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"value", "value like %s", QueryContains},
    };
    return keys;
}

void ClsSession::QueryBase(ClsString& where)
{
    // A current session with an id limits queries to that row. Otherwise, for example with id 0
    // and user 5, the filter is "idUser = 5".
    const ClsSession& current = GetCurrentSession();
    if (current.id != 0)
        where.Format("id = %lld", static_cast<long long>(current.id));
    else
        where.Format("idUser = %lld", static_cast<long long>(current.idUser));
}

bool ClsSession::Insert()
{
    const bool ok = InTransaction(
        [this]
        {
            // The user is inserted only when one is attached and no stored row has its id. If that
            // insert fails, the lambda returns false before the session row is written.
            if (!user.IsEmpty() && !ClsUser::LoadById(*user, user->id) && !user->Insert()) return false;
            return InsertRow();
        });
    // The session becomes current only after the transaction reports success.
    if (ok) SetCurrentSession(*this);
    return ok;
}

bool ClsSession::Update()
{
    if (UpdateRow()) return true;
    ClsUser stored;
    // The update fails either way; a missing user row is put in so that the
    // next try can succeed, and that try's result says whether it did.
    if (id != 0 && !user.IsEmpty() && !ClsUser::LoadById(stored, user->id)) (void)user->Insert();
    return false;
}

bool ClsSession::Remove()
{
    ClsSession& current = GetCurrentSession();
    ClsString sql;
    // The idUser condition limits the delete to sessions of the current user.
    sql.Format("DELETE FROM Sessions WHERE id = %lld AND idUser = %lld", static_cast<long long>(id),
               static_cast<long long>(current.idUser));
    if (!ClsDatabase::Instance().Execute(sql)) return false;
    // Another of the user's sessions ending (another computer logged out)
    // leaves this installation logged in.
    if (id == current.id) SetCurrentSession(ClsSession());
    return true;
}

namespace
{
const ClsString& UserKey()
{
    static const ClsString key = ClsString::FromText("user");
    return key;
}
} // namespace

void ClsSession::AddJsonMembers(ClsJsonRecordMembers& members)
{
    // Registers the user's JSON layout under "user", so the nested object is known alongside the
    // session's columns.
    members.names.Insert(UserKey(), &ClsUser::JsonMembers());
}

bool ClsSession::FromJson(const ClsJson& json)
{
    if (!ClsDataObject::FromJson(json)) return false;
    const ClsJson& member = json.MemberOrNull(UserKey());
    // Any earlier user is dropped first, so JSON with no user member, or a null one, leaves none
    // attached.
    user.Release();
    if (member.IsNull()) return true;
    user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    return user->FromJson(member);
}

bool ClsSession::ToJson(ClsJson& json) const
{
    if (!ClsDataObject::ToJson(json)) return false;
    if (!user.IsEmpty())
    {
        ClsJson member;
        if (!user->ToJson(member)) return false;
        json.SetMember(UserKey(), member);
    }
    return true;
}

bool ClsSession::Reload()
{
    const ClsSession& current = GetCurrentSession();
    ClsString sql;
    // The current session's id, or its user, is formatted into the SQL, and this object's id is
    // bound to the placeholder. Only a row within the current scope is read.
    if (current.id != 0)
        sql.Format("SELECT value, idUser, idClient, timeout FROM Sessions WHERE id = %lld AND id = ?",
                   static_cast<long long>(current.id));
    else
        sql.Format("SELECT value, idUser, idClient, timeout FROM Sessions WHERE idUser = %lld AND id = ?",
                   static_cast<long long>(current.idUser));
    ClsRecordset recordset;
    if (!recordset.Prepare(sql) || !recordset.BindInt64(0, id) || !recordset.Next(true)) return false;
    // A row with idUser 0 counts as a failure. Otherwise a new user object is made and loaded by
    // that id.
    if (!ReadColumns(recordset, 0, *this) || idUser == 0) return false;
    user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    return ClsUser::LoadById(*user, idUser);
}

bool ClsSession::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 14:
        return ClsTableStep::Run(
            {"CREATE TABLE Sessions (id INTEGER PRIMARY KEY,value TEXT NOT NULL,idUser INTEGER "
             "NOT NULL,timeout FLOAT NOT NULL,FOREIGN KEY(idUser) REFERENCES Users(id))"});
    case 24:
        // Step 24 adds idClient, and existing rows get null, which the NULL column allows.
        return ClsTableStep::Rebuild("Sessions", "Temps",
                                     "CREATE TABLE Sessions (id INTEGER PRIMARY KEY,value TEXT NOT "
                                     "NULL,idUser INTEGER NOT NULL,idClient "
                                     "INTEGER NULL,timeout FLOAT NOT NULL,FOREIGN KEY(idUser) REFERENCES "
                                     "Users(id),FOREIGN KEY(idClient) "
                                     "REFERENCES Clients(id))",
                                     {"INSERT INTO Sessions (id, value, idUser, idClient, timeout) SELECT "
                                      "id, value, idUser, null, timeout "
                                      "FROM Temps"});
    case 31:
        // The timeout changes from a number of days to date-time text.
        return ClsTableStep::AddDateTimeText("Sessions", "timeout", "timeout2") &&
               ClsTableStep::Rebuild(
                   "Sessions", "TempSessions",
                   "CREATE TABLE Sessions (id INTEGER PRIMARY KEY,value TEXT NOT NULL,idUser INTEGER NOT "
                   "NULL,idClient INTEGER NULL,timeout TEXT NOT NULL,FOREIGN KEY(idUser) REFERENCES "
                   "Users(id),FOREIGN KEY(idClient) REFERENCES Clients(id))",
                   {"INSERT INTO Sessions (id, value, idUser, idClient, timeout) SELECT id, value, idUser, "
                    "idClient, timeout2 FROM TempSessions"});
    }
    return true;
}

bool ClsSessionSet::LoadWhere(const ClsString& where)
{
    // The sessions load first; a failure there returns before the user lookup.
    if (!ClsDataObjectSet::LoadWhere(where)) return false;
    // Every session loaded is the current user's.
    const int64_t idUser = GetCurrentSession().idUser;
    ClsUserSet users;
    ClsString userWhere;
    userWhere.Format("id = %lld", static_cast<long long>(idUser));
    if (!users.LoadWhere(userWhere)) return false;
    const ClsUserSet::Node* match = nullptr;
    // If the current user's row is not found, the sessions stay loaded without a user and the load
    // still succeeds.
    if (!std::as_const(users).Find(idUser, match)) return true;
    for (Node* node = First(); node; node = Next(node))
        node->value->user = match->value;
    return true;
}

ClsSession& GetCurrentSession()
{
    // A function-local static, so there is one instance for the program, built on the first call.
    // Its fields stay at their defaults until SetCurrentSession runs.
    static ClsSession current;
    return current;
}

ClsString CurrentUserFilter()
{
    ClsString filter;
    filter.Format("idUser = %lld", static_cast<long long>(GetCurrentSession().idUser));
    return filter;
}

void SetCurrentSession(ClsSession session)
{
    // Fields are copied one by one into the static, so references already taken from
    // GetCurrentSession stay valid. Passing ClsSession() resets them to defaults.
    ClsSession& current = GetCurrentSession();
    current.id = session.id;
    current.value = session.value;
    current.idUser = session.idUser;
    current.idClient = session.idClient;
    current.timeout = session.timeout;
    current.user = session.user;
}
