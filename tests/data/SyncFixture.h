#pragma once

#include "RecordFixture.h"

#include "data/Change.h"
#include "data/ChangeList.h"
#include "data/Play.h"

#include <cstdint>
#include <string>

// The tables of plays and changes as the upgrade steps make them, with the
// users and songs they refer to, a logged-in user and a log to read.
class SyncTest : public DataTest
{
protected:
    static constexpr int64_t user = 7;
    static constexpr int64_t otherUser = 8;

    void SetUp() override;
    void TearDown() override;

    void LogIn(int64_t id);
    void AddSong(int64_t id);
    // A play of the current user, stored.
    ClsPointer<ClsPlay> StorePlay(int64_t idSong, double length);
    // The stored play's length, or -1 when there is no row.
    double StoredLength(int64_t id);
    int64_t Count(const char* table, const char* where = "1");
    // A change as the server sends it.
    static ClsPointer<ClsChange> Incoming(int64_t id, int32_t kind, int64_t idObject, const char* datetime,
                                          const ClsPlay* state, int64_t idUser = user);
    // What was logged since SetUp.
    std::string Log();

    std::string logPath;
};
