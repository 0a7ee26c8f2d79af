/*
 * Tests the settings store, a singleton that keeps text values by key in a Settings table of the
 * DataTest database. Most tests write through Set or plain SQL, then check both the raw rows, read
 * back by StoredValues, and the typed getters. Many tests call Reopen between writing and reading.
 * The tests call Instance again after changing the table, and expect it to see the rows now
 * present. Other tests cover the UpgradeTable steps, and reads that fail under a fault-injecting
 * VFS.
 */
#include "FaultVfs.h"
#include "RecordFixture.h"

#include "data/Recordset.h"
#include "data/Settings.h"

#include <string>

namespace
{
class SettingsTest : public DataTest
{
protected:
    static ClsString Key(const char* key) { return ClsString::FromText(key); }
    // The texts stored under key, in row order, joined by "|".
    std::string StoredValues(const char* key)
    {
        ClsRecordset recordset;
        std::string values;
        // Reads the table directly, not through ClsSettings, so it shows what was written rather
        // than what the store returns. A failed prepare or bind gives "<error>", which no expected
        // value equals.
        if (!recordset.Prepare(
                ClsString::FromText("SELECT value FROM Settings WHERE key = ? ORDER BY rowid")) ||
            !recordset.BindText(0, Key(key)))
            return "<error>";
        while (recordset.Next(true))
        {
            ClsString value;
            (void)recordset.GetText(0, value);
            // The separator goes only between rows. Two rows holding 3 give "3|3". No rows, or one
            // row of empty text, both give "".
            values += (values.empty() ? "" : "|") + std::string(value.CStr());
        }
        return values;
    }
    // Reads one key through all three getters. Each getter must return true even for text that is
    // not a number.
    void ExpectReadsAs(const char* key, const char* text, int32_t integer, double real)
    {
        ClsSettings& settings = ClsSettings::Instance();
        ClsString s;
        // The outputs start at -1, so a getter that returns true without writing its output fails
        // the comparison.
        int32_t i = -1;
        double d = -1;
        EXPECT_TRUE(settings.GetString(Key(key), s));
        EXPECT_TRUE(settings.GetInt(Key(key), i));
        EXPECT_TRUE(settings.GetDouble(Key(key), d));
        EXPECT_STREQ(s.CStr(), text) << key;
        EXPECT_EQ(i, integer) << key;
        EXPECT_DOUBLE_EQ(d, real) << key;
    }
};

TEST_F(SettingsTest, ValuesRoundTripAcrossAReopen)
{
    struct Case
    {
        const char* key;
        ClsVariant value;
        const char* stored;
        int32_t integer;
        double real;
    };
    // The columns are the stored text, then what GetInt and GetDouble read from it. The real 0.8
    // is stored as "0.800000" and reads as integer 0. "12345x" reads as its leading number, 12345.
    // "abc" reads as 0 both ways.
    Case cases[] = {
        {"colourFrom", ClsVariant::FromInt(858351104), "858351104", 858351104, 858351104.0},
        {"fadeTime", ClsVariant::FromReal(0.8), "0.800000", 0, 0.8},
        {"ccliNumber", ClsVariant::FromText("12345x"), "12345x", 12345, 12345.0},
        {"background", ClsVariant::FromText("abc"), "abc", 0, 0.0},
    };
    for (Case& c : cases)
    {
        // ASSERT ends the test when Set fails, since every later check on that key would fail for
        // the same cause.
        ASSERT_TRUE(ClsSettings::Instance().Set(Key(c.key), c.value)) << c.key;
        EXPECT_EQ(StoredValues(c.key), c.stored);
        ExpectReadsAs(c.key, c.stored, c.integer, c.real);
    }
    // After Reopen the same reads must hold, so the values cannot come only from what the first
    // Set calls left in memory.
    Reopen();
    for (const Case& c : cases)
        ExpectReadsAs(c.key, c.stored, c.integer, c.real);
}

TEST_F(SettingsTest, BooleanIsStoredAsItsText)
{
    ClsVariant flag;
    flag.SetBool(true);
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("showLyrics"), flag));
    // A true flag is stored as the text "TRUE", not as a number.
    EXPECT_EQ(StoredValues("showLyrics"), "TRUE");
}

TEST_F(SettingsTest, AbsentKeyLeavesTheCallersDefault)
{
    int32_t value = 7;
    double real = 2.5;
    ClsString text = ClsString::FromText("default");
    ClsSettings& settings = ClsSettings::Instance();
    // The store counts as loaded with no rows, so the false returns below stand for an absent key
    // and not for a failed load.
    EXPECT_TRUE(settings.IsLoaded());
    EXPECT_FALSE(settings.GetInt(Key("zoom"), value));
    EXPECT_FALSE(settings.GetDouble(Key("zoom"), real));
    EXPECT_FALSE(settings.GetString(Key("zoom"), text));
    // A getter that returns false leaves its output as the caller set it, so presetting the output
    // gives a default.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(real, 2.5);
    EXPECT_STREQ(text.CStr(), "default");
}

TEST_F(SettingsTest, KeysAreCaseSensitive)
{
    ClsVariant one = ClsVariant::FromInt(1);
    ClsVariant two = ClsVariant::FromInt(2);
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("data_host"), one));
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("Data_Host"), two));
    Reopen();
    int32_t value = 0;
    EXPECT_TRUE(ClsSettings::Instance().GetInt(Key("data_host"), value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(ClsSettings::Instance().GetInt(Key("Data_Host"), value));
    EXPECT_EQ(value, 2);
    // A third spelling matches neither stored row.
    EXPECT_FALSE(ClsSettings::Instance().GetInt(Key("DATA_HOST"), value));
}

TEST_F(SettingsTest, UnreadableTableIsNotTakenForAnEmptyOne)
{
    // The table exists but has no key or value column, so the store cannot read it.
    Exec("CREATE TABLE Settings (name TEXT, content TEXT)");
    ClsSettings& settings = ClsSettings::Instance();
    // The store reports that it is not loaded and sets error, rather than acting as an empty store
    // that would later accept writes.
    EXPECT_FALSE(settings.IsLoaded());
    EXPECT_FALSE(settings.error.IsEmpty());
    ClsVariant value = ClsVariant::FromInt(3);
    EXPECT_FALSE(settings.Set(Key("version"), value));

    // Once the table can be read, the next caller gets its rows.
    Exec("DROP TABLE Settings");
    // With readable columns in place, the next Instance call must pick up the inserted row. This
    // shows the failed load was not kept.
    Exec("CREATE TABLE Settings (key TEXT NOT NULL,value TEXT NOT NULL)");
    Exec("INSERT INTO Settings(key, value) VALUES('version', '69')");
    int32_t version = 0;
    EXPECT_TRUE(ClsSettings::Instance().IsLoaded());
    EXPECT_TRUE(ClsSettings::Instance().GetInt(Key("version"), version));
    EXPECT_EQ(version, 69);
}

TEST_F(SettingsTest, RowsOfOneKeyAreReadLastAndWrittenAndRemovedTogether)
{
    Exec("CREATE TABLE Settings (key TEXT NOT NULL,value TEXT NOT NULL)");
    // Two rows for one key, in rowid order 1 then 2.
    Exec("INSERT INTO Settings(key, value) VALUES('zoom', '1'), ('zoom', '2')");
    int32_t zoom = 0;
    EXPECT_TRUE(ClsSettings::Instance().GetInt(Key("zoom"), zoom));
    // The last row read wins, so zoom reads as 2.
    EXPECT_EQ(zoom, 2);
    ClsVariant three = ClsVariant::FromInt(3);
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("zoom"), three));
    // Set updates every row of the key, and leaves the duplicate rows in place.
    EXPECT_EQ(StoredValues("zoom"), "3|3");
    ASSERT_TRUE(ClsSettings::Instance().Remove(Key("zoom")));
    // Remove deletes every row of the key, and the getter then reports the key as absent.
    EXPECT_EQ(StoredValues("zoom"), "");
    EXPECT_FALSE(ClsSettings::Instance().GetInt(Key("zoom"), zoom));
}

TEST_F(SettingsTest, RemovingAnAbsentKeyRunsNothing)
{
    ClsSettings& settings = ClsSettings::Instance();
    CountWrites();
    EXPECT_TRUE(settings.Remove(Key("session")));
    // Removing a key the store does not hold succeeds without any statement written.
    EXPECT_EQ(writes, 0);
}

TEST_F(SettingsTest, RefusedWriteKeepsTheOldValue)
{
    ClsVariant old = ClsVariant::FromText("old");
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("session"), old));
    // The trigger aborts every UPDATE of Settings, so the second Set fails in the database.
    Exec("CREATE TRIGGER Frozen BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    ClsVariant fresh = ClsVariant::FromText("new");
    EXPECT_FALSE(ClsSettings::Instance().Set(Key("session"), fresh));
    ClsString value;
    // The failed Set left the value reading as "old".
    EXPECT_TRUE(ClsSettings::Instance().GetString(Key("session"), value));
    EXPECT_STREQ(value.CStr(), "old");
}

TEST_F(SettingsTest, StepFourWritesTheBackgroundDefaults)
{
    ASSERT_TRUE(ClsSettings::UpgradeTable(4, 5));
    EXPECT_EQ(StoredValues("colourFrom"), "858351104");
    EXPECT_EQ(StoredValues("colourTo"), "437531392");
    // An empty result here cannot tell no row from one empty row. The backgroundSmall check below
    // shows that key reads as present and empty.
    EXPECT_EQ(StoredValues("background"), "");
    int32_t colour = 0;
    EXPECT_TRUE(ClsSettings::Instance().GetInt(Key("colourTo"), colour));
    EXPECT_EQ(colour, 437531392);
    ClsString small = ClsString::FromText("unset");
    EXPECT_TRUE(ClsSettings::Instance().GetString(Key("backgroundSmall"), small));
    EXPECT_TRUE(small.IsEmpty());
}

TEST_F(SettingsTest, StepFiftyTwoAddsAnIdColumnAndKeepsTheRows)
{
    ClsVariant value = ClsVariant::FromText("kept");
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("ccliNumber"), value));
    ASSERT_TRUE(ClsSettings::UpgradeTable(52, 53));
    {
        ClsRecordset recordset;
        // Selecting id shows that the step added the column. The value column is now at index 2.
        ASSERT_TRUE(recordset.Prepare(ClsString::FromText("SELECT id, key, value FROM Settings")));
        ASSERT_TRUE(recordset.Next(false));
        ClsString text;
        ASSERT_TRUE(recordset.GetText(2, text));
        EXPECT_STREQ(text.CStr(), "kept");
    }
    // After Reopen, Set must still update the kept row in the reshaped table, leaving exactly one
    // row.
    Reopen();
    ClsVariant changed = ClsVariant::FromText("changed");
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("ccliNumber"), changed));
    EXPECT_EQ(StoredValues("ccliNumber"), "changed");
}

TEST_F(SettingsTest, OtherStepsDoNothing)
{
    CountWrites();
    // Neither of these steps writes, and both still report success.
    EXPECT_TRUE(ClsSettings::UpgradeTable(5, 6));
    EXPECT_TRUE(ClsSettings::UpgradeTable(68, 69));
    EXPECT_EQ(writes, 0);
}
} // namespace

namespace
{
// A read of the table that fails underneath (busy, I/O) at any of its reads:
// the store is not taken for an empty one, and reads the table at the next use.
TEST_F(SettingsTest, AFailedReadOfTheTableIsNoEmptyStore)
{
    ClsVariant value = ClsVariant::FromText("2");
    ASSERT_TRUE(ClsSettings::Instance().Set(Key("zoom"), value));
    // Both singletons are destroyed before the fault scope exists, so the database opened next
    // runs over the fault VFS.
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    ClsFaultVfs::ClsScope faults;
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 1000));
    // For each fault kind, n selects which read fails: 1 fails the first read, 2 the second, and
    // so on. Once arming at n no longer fires, every read of the load has been covered and the
    // loop ends.
    for (ClsFaultVfs::Fault fault : {ClsFaultVfs::Fault::Busy, ClsFaultVfs::Fault::IoError})
        for (int64_t n = 1;; n++)
        {
            // A fresh store makes Instance load the table while the fault is armed.
            ClsSettings::Destroy();
            ClsFaultVfs::Arm(fault, n);
            ClsSettings& settings = ClsSettings::Instance();
            // Faults are disarmed before the checks, so the checks and the reload below run
            // without faults.
            ClsFaultVfs::Disarm();
            if (!ClsFaultVfs::Fired()) break;
            // Loaded means read in full; otherwise nothing is there to be taken.
            ClsString read;
            // GetString may succeed only when the load finished. A cut-short load must not answer
            // with a value.
            EXPECT_EQ(settings.GetString(Key("zoom"), read), settings.IsLoaded())
                << ClsFaultVfs::Name(fault) << " at read " << n;
            // The next Instance call must load the table again now that faults are off.
            ASSERT_TRUE(ClsSettings::Instance().IsLoaded()) << "read again at the next use";
            EXPECT_TRUE(ClsSettings::Instance().GetString(Key("zoom"), read));
            EXPECT_STREQ(read.CStr(), "2");
        }
}
} // namespace
