#pragma once

#include "data/Database.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstdint>

// Every change of the table (ClsChange::TablePlaylists ...) written from
// now on, new or rewritten, fails as on a full disk, until AcceptChanges.
inline void RefuseChanges(int32_t idTable)
{
    for (const char* kind : {"INSERT", "UPDATE"})
    {
        ClsString trigger;
        trigger.Format("CREATE TEMP TRIGGER Refuse%sOfChanges%d BEFORE %s ON Changes WHEN NEW.idTable = %d "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                       kind, idTable, kind, idTable);
        ASSERT_TRUE(ClsDatabase::Instance().Execute(trigger));
    }
}

inline void AcceptChanges(int32_t idTable)
{
    for (const char* kind : {"INSERT", "UPDATE"})
    {
        ClsString trigger;
        trigger.Format("DROP TRIGGER Refuse%sOfChanges%d", kind, idTable);
        ASSERT_TRUE(ClsDatabase::Instance().Execute(trigger));
    }
}
