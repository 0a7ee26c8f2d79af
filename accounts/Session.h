#pragma once

#include "accounts/User.h"
#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"
#include "foundation/DateTime.h"
#include "foundation/Pointer.h"

#include <cstdint>
#include <span>

ClsString CurrentUserFilter();

// A login session. The process has one current session (GetCurrentSession):
// its token is the SESSIONID cookie of every request and its idUser the user
// that loads of user-owned rows are limited to. A successful Insert (login)
// makes a session current; removing the current session (logout) blanks it.
// Used on the core thread only.
class ClsSession : public ClsDataObject<ClsSession>
{
public:
    int64_t id = 0;
    ClsString value; // the token
    int64_t idUser = 0;
    int64_t idClient = 0;
    ClsDateTime timeout; // UTC
    // The logged-in user's record; empty when the session carries none.
    ClsPointer<ClsUser> user;

    static constexpr const char* Table = "Sessions";
    static std::span<const ClsColumn<ClsSession>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    static ClsString RowFilter() { return CurrentUserFilter(); }
    static void QueryBase(ClsString& where);

    // Stores the user first when it is not stored yet (a stored one gives the
    // in-memory user its stored values), then the session, which becomes
    // current. All or nothing.
    [[nodiscard]] bool Insert() override;
    // A failed update stores the session's user when it is missing, so that a
    // later try can succeed; the answer is still false.
    [[nodiscard]] bool Update() override;
    // Deletes the row (of the current user); when it was the current session,
    // the current session becomes blank.
    [[nodiscard]] bool Remove() override;
    // "timeout" is read as days or text and written as days; "user" carries
    // the user's object.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    static void AddJsonMembers(ClsJsonRecordMembers& members);
    [[nodiscard]] bool ToJson(ClsJson& json) const override;

    // Refills this session, whose id the caller has set, from its stored row
    // and loads its user. False when there is no row, its idUser is 0 or its
    // user is not stored (the session's columns are read all the same).
    [[nodiscard]] bool Reload();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsSessionSet : public ClsDataObjectSet<ClsSession>
{
public:
    // The current user's sessions, each given the current user's record.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
};

ClsSession& GetCurrentSession();
// "idUser = <the current user's id>": the condition of every load of rows
// that belong to a user.
ClsString CurrentUserFilter();
// Copies the columns of session into the current session and shares its user.
void SetCurrentSession(ClsSession session);
