// The schema upgrade lives beside the record classes rather than in data/
// because it calls the table steps of every record class: those of the song
// library and of the accounts, which stand above the data layer.
//
// A version step v -> v + 1 runs, in this fixed order, every table's step for
// (v, v + 1): a record class's UpgradeTable, or one of the statement lists
// below for the tables that have no class step of their own.
//
// Invariants:
// - foreign keys are off while a step runs (set outside its transaction,
//   where SQLite honours the pragma), so the table rebuilds can rename and
//   recreate parent tables; with legacy_alter_table on, renaming leaves the
//   child tables naming the parent by its own name, never the temporary one;
// - the step's statements and its version write commit together or not at
//   all; after the commit the foreign keys are checked (dangling rows are
//   logged, not refused: a library may hold them from older versions);
// - foreign keys are on again after every step, whether it ran or failed;
// - a step that failed leaves the settings store unread, since it may hold
//   values of writes that were rolled back.
#include "library/DatabaseUpgrade.h"

#include "accounts/Client.h"
#include "accounts/Country.h"
#include "accounts/Currency.h"
#include "accounts/Orders.h"
#include "accounts/Plan.h"
#include "accounts/PriceBand.h"
#include "accounts/Product.h"
#include "accounts/Session.h"
#include "accounts/Subscribable.h"
#include "accounts/Subscription.h"
#include "accounts/Transaction.h"
#include "accounts/User.h"
#include "data/Change.h"
#include "data/Database.h"
#include "data/Play.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "data/TableStep.h"
#include "foundation/Log.h"
#include "foundation/Variant.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "library/State.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
struct TableStep
{
    bool (*run)(int32_t from, int32_t to);
    const char* word; // of the failure message
};

bool Sections(int32_t from, int32_t)
{
    if (from != 0) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE Sections (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT "
         "NULL,sequence INTEGER NOT NULL,FOREIGN KEY(idSong) REFERENCES Songs(id))"});
}

bool Transitions(int32_t from, int32_t)
{
    if (from != 0) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE Transitions (id INTEGER PRIMARY KEY,fromState INTEGER NOT NULL,toSection "
         "INTEGER NOT NULL,state INTEGER NOT NULL,sequence INTEGER NOT NULL,FOREIGN "
         "KEY(fromState) REFERENCES States(id),FOREIGN KEY(toSection) REFERENCES "
         "Sections(id),FOREIGN KEY(State) REFERENCES States(id))"});
}

bool Regions(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run(
            {"CREATE TABLE Tracks (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,type INTEGER "
             "NOT NULL,filename TEXT NOT NULL,offset REAL NOT NULL,FOREIGN KEY(idState) "
             "REFERENCES States(id))"});
    case 37:
        return ClsTableStep::Run({"ALTER TABLE Tracks RENAME TO Regions"});
    }
    return true;
}

bool Pages(int32_t from, int32_t)
{
    switch (from)
    {
    case 5:
        return ClsTableStep::Run(
            {"CREATE TABLE Pages (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,idArrangement INTEGER "
             "NULL,lyrics "
             "TEXT NOT NULL,offset REAL NOT NULL,FOREIGN KEY(idState) REFERENCES States(id),FOREIGN "
             "KEY(idArrangement) REFERENCES Arrangements(id))",
             "INSERT INTO pages (idState, idArrangement, lyrics, offset) SELECT id, NULL, lyrics, 0 FROM "
             "States "
             "WHERE lyrics <> \"\"",
             "UPDATE pages SET offset = (SELECT offset FROM tracks WHERE idState = pages.idState AND type = "
             "3) "
             "WHERE EXISTS(SELECT offset FROM tracks WHERE idState = pages.idState AND type = 3)"});
    case 9:
        return ClsTableStep::Run(
            {"ALTER TABLE Pages ADD idArrangementSection INTEGER NULL REFERENCES ArrangementSections(id)",
             "DELETE FROM Pages WHERE idArrangement IS NOT NULL"});
    }
    return true;
}

bool ArrangementSections(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run(
            {"CREATE TABLE ArrangementSections (id INTEGER PRIMARY KEY,idArrangement INTEGER NOT "
             "NULL,idSection INTEGER NOT NULL,sequence INTEGER NOT NULL,FOREIGN "
             "KEY(idArrangement) REFERENCES Arrangements(id),FOREIGN KEY(idSection) REFERENCES "
             "Sections(id))"});
    case 3:
        return ClsTableStep::Run(
            {"ALTER TABLE ArrangementSections ADD name TEXT NOT NULL default ''",
             "ALTER TABLE ArrangementSections ADD playVocals INTEGER NOT NULL default 1"});
    }
    return true;
}

bool SongFacts(int32_t from, int32_t)
{
    if (from != 29) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE SongFacts (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT "
         "NULL,value TEXT NOT NULL,sequence INTEGER NOT NULL,FOREIGN KEY(idSong) REFERENCES "
         "Songs(id))"});
}

bool SongCorrelations(int32_t from, int32_t)
{
    if (from != 68) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE SongCorrelations (idSong1 INTEGER NOT NULL,idSong2 INTEGER NOT "
         "NULL,correlation REAL NOT NULL,FOREIGN KEY(idSong1) REFERENCES Songs(id),FOREIGN "
         "KEY(idSong2) REFERENCES Songs(id))"});
}

const TableStep tableSteps[] = {
    {ClsSettings::UpgradeTable, "settings"},
    {ClsUser::UpgradeTable, "users"},
    {ClsSession::UpgradeTable, "sessions"},
    {ClsClient::UpgradeTable, "clients"},
    {ClsCurrency::UpgradeTable, "currencies"},
    {ClsCountry::UpgradeTable, "countries"},
    {ClsCurrency::UpgradeGroupsTable, "country groups"},
    {ClsCurrency::UpgradeGroupItemsTable, "country group items"},
    {ClsPriceBand::UpgradeTable, "price bands"},
    {ClsPriceBandItem::UpgradeTable, "price bands items"},
    {ClsProduct::UpgradeTable, "products"},
    {ClsSong::UpgradeTable, "songs"},
    {Sections, "sections"},
    {ClsState::UpgradeTable, "states"},
    {Transitions, "transitions"},
    {Regions, "regions"},
    {Pages, "pages"},
    {ClsArrangement::UpgradeTable, "arrangements"},
    {ArrangementSections, "arrangementSections"},
    {ClsProductItem::UpgradeTable, "product items"},
    {ClsSubscribable::UpgradeTable, "subscribables"},
    {ClsPlan::UpgradeTable, "plans"},
    {UpgradeOrdersTable, "orders"},
    {UpgradeOrderItemsTable, "order items"},
    {ClsTransaction::UpgradeTable, "transactions"},
    {ClsTransactionItem::UpgradeTable, "transaction items"},
    {ClsSubscription::UpgradeTable, "subscriptions"},
    {ClsPlaylist::UpgradeTable, "playlists"},
    {ClsPlaylistItem::UpgradeTable, "playlist items"},
    {SongFacts, "song facts"},
    {ClsChange::UpgradeTable, "changes"},
    {ClsPlay::UpgradeTable, "plays"},
    {SongCorrelations, "song correlations"},
};

bool Run(const char* sql)
{
    return ClsDatabase::Instance().Execute(ClsString::FromText(sql));
}

// Rows that point at a missing parent are reported, not refused: older
// libraries may hold them, and refusing would lock the user out of theirs.
void LogDanglingForeignKeys(int32_t version)
{
    ClsRecordset check;
    if (!check.Prepare(ClsString::FromText("PRAGMA foreign_key_check"))) return;
    int64_t count = 0;
    while (check.Next(true))
        ++count;
    if (count > 0)
        ClsLog::Printf("Warning: %lld rows with a missing parent after the upgrade to version %d\n",
                       static_cast<long long>(count), version);
}

// The table steps of (from, from + 1) and the version write, committed
// together or not at all.
bool RunStepInTransaction(int32_t from, ClsString& error)
{
    const int32_t to = from + 1;
    ClsDatabase& database = ClsDatabase::Instance();
    if (!database.Begin())
    {
        error.Format("Failed to upgrade from %d to %d\n", from, to);
        return false;
    }
    bool ok = true;
    for (const TableStep& step : tableSteps)
        if (!step.run(from, to))
        {
            error.Format("Failed to upgrade %s from %d to %d\n", step.word, from, to);
            ok = false;
            break;
        }
    ClsVariant version = ClsVariant::FromInt(to);
    if (ok && !ClsSettings::Instance().Set(ClsString::FromText("version"), version))
    {
        error.Format("Failed to upgrade from %d to %d\n", from, to);
        ok = false;
    }
    if (!ok)
        (void)database.Rollback(); // the work failed already; Execute logs a failed ROLLBACK
    else if (database.Commit())
        return true;
    else
        error.Format("Failed to upgrade from %d to %d\n", from, to);
    // The store may hold values of the writes that were undone; read it afresh.
    ClsSettings::Destroy();
    return false;
}

// Foreign keys are off around the transaction (SQLite ignores the pragma
// inside one) so that table rebuilds may drop and recreate parent tables,
// and on again afterwards whatever the step gave.
bool RunStep(int32_t from, ClsString& error)
{
    if (!Run("PRAGMA foreign_keys=OFF"))
    {
        error.Format("Failed to upgrade from %d to %d\n", from, from + 1);
        return false;
    }
    const bool done = RunStepInTransaction(from, error);
    if (done) LogDanglingForeignKeys(from + 1);
    if (!Run("PRAGMA foreign_keys=ON") && done)
    {
        error = ClsString::FromText("Failed to turn on foreign keys\n");
        return false;
    }
    return done;
}

// The stored version, 0 when there is none; false when the settings cannot
// be read, with their error, or when the stored text is not a whole number:
// read as 0, it would run every step on a database that has them.
bool ReadVersion(int32_t& version, ClsString& error)
{
    const ClsSettings& settings = ClsSettings::Instance();
    if (!settings.IsLoaded())
    {
        error = settings.error;
        return false;
    }
    version = 0;
    ClsString text;
    if (!settings.GetString(ClsString::FromText("version"), text)) return true;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.CStr(), &end, 10);
    if (text.IsEmpty() || *end != '\0' || errno != 0 || value < 0 || value > INT32_MAX)
    {
        // Not a failure of the database: the file stays as it is for a person to look at.
        error.Format("The stored schema version \"%s\" is not a whole number", text.CStr());
        return false;
    }
    version = static_cast<int32_t>(value);
    return true;
}

bool StepUpTo(int32_t version, int32_t target, ClsString& error)
{
    for (; version < target; ++version)
    {
        if (!RunStep(version, error)) return false;
        ClsLog::Printf("Upgraded to version = %d\n", version + 1);
    }
    return true;
}
} // namespace

bool UpgradeSchema(int32_t target, ClsString& error)
{
    ClsDatabase::Instance().ForgetFailure();
    int32_t version = 0;
    if (!ReadVersion(version, error)) return false;
    if (!StepUpTo(version, std::min(target, currentSchemaVersion), error)) return false;
    error = ClsString();
    return true;
}

bool UpgradeDatabase(ClsString& error)
{
    ClsDatabase::Instance().ForgetFailure();
    int32_t version = 0;
    if (!ReadVersion(version, error)) return false;
    const bool newer = version > currentSchemaVersion;
    if (newer)
        ClsLog::Printf("Warning: the database has version %d, newer than %d; it is opened as it is\n",
                       version, currentSchemaVersion);
    if (!StepUpTo(version, currentSchemaVersion, error)) return false;
    if (!Run("PRAGMA foreign_keys=ON"))
    {
        error = ClsString::FromText("Failed to turn on foreign keys\n");
        return false;
    }
    // A newer schema is not ours to add to.
    if (!newer && !ClsSong::CreateIndexes())
    {
        error = ClsString::FromText("Failed to create the indexes\n");
        return false;
    }
    if (!ClsChange::Consolidate())
    {
        error = ClsString::FromText("ClsChange consolidate failed");
        return false;
    }
    if (!Run("PRAGMA optimize"))
    {
        error = ClsString::FromText("Database optimize failed");
        return false;
    }
    error = ClsString();
    return true;
}
