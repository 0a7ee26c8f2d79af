#include "data/Settings.h"

#include "data/Database.h"
#include "data/Recordset.h"
#include "data/TableStep.h"

// State: the store is made once and stays until Destroy. It is "loaded" once
// the table has been read in full; until then the map is empty, reads answer
// "absent", writes are refused, and every Instance() tries the table again.
// Once loaded, the map holds exactly what the table holds: a write reaches
// the map only after the table accepted it. Core thread only, no lock.

namespace
{
ClsSettings* store = nullptr;
}

ClsSettings& ClsSettings::Instance()
{
    if (!store) store = new ClsSettings;
    // A store that cannot load stays unloaded (IsLoaded says so); the next call tries again.
    if (!store->loaded) (void)store->Load();
    return *store;
}

void ClsSettings::Destroy()
{
    delete store;
    store = nullptr;
}

bool ClsSettings::Load()
{
    Clear();
    ClsRecordset recordset;
    if (!ClsDatabase::Instance().Execute(ClsString::FromText(
            "CREATE TABLE IF NOT EXISTS Settings (key TEXT NOT NULL,value TEXT NOT NULL)")) ||
        !recordset.Prepare(ClsString::FromText("SELECT key, value FROM Settings")))
        return Refuse("The Settings table cannot be read");
    while (recordset.Next(true))
    {
        ClsString key;
        ClsString value;
        if (!recordset.GetText(0, key) || !recordset.GetText(1, value)) break;
        Insert(key, ClsVariant::FromString(value));
    }
    if (recordset.Failed())
    {
        Clear();
        return Refuse("The Settings table cannot be read");
    }
    loaded = true;
    error = ClsString();
    return true;
}

bool ClsSettings::Refuse(const char* text)
{
    error = ClsString::FromText(text);
    return false;
}

template <typename Out, typename Convert>
bool ClsSettings::Read(const ClsString& key, Out& out, Convert convert) const
{
    const Node* node = nullptr;
    if (!Find(key, node)) return false;
    // A conversion writes into the variant it is applied to: convert a copy.
    ClsVariant copy = node->value;
    out = convert(copy);
    return true;
}

bool ClsSettings::GetString(const ClsString& key, ClsString& out) const
{
    return Read(key, out, [](ClsVariant& value) { return ClsString(value.ToString()); });
}

bool ClsSettings::GetInt(const ClsString& key, int32_t& out) const
{
    return Read(key, out, [](ClsVariant& value) { return value.ToInt(); });
}

bool ClsSettings::GetDouble(const ClsString& key, double& out) const
{
    return Read(key, out, [](ClsVariant& value) { return value.ToReal(); });
}

bool ClsSettings::Set(const ClsString& key, ClsVariant& value)
{
    if (!loaded && !Load()) return false;
    const ClsString text = value.ToString();
    Node* node = nullptr;
    const bool present = Find(key, node);
    ClsRecordset recordset;
    bool ok;
    if (present)
        ok = recordset.Prepare(ClsString::FromText("UPDATE Settings SET value = ? WHERE key = ?")) &&
             recordset.BindText(0, text) && recordset.BindText(1, key) && recordset.Execute(true);
    else
        ok = recordset.Prepare(ClsString::FromText("INSERT INTO Settings(key, value) VALUES(?, ?)")) &&
             recordset.BindText(0, key) && recordset.BindText(1, text) && recordset.Execute(true);
    // The caller tells the operator why.
    if (!ok) return Refuse(recordset.Error().CStr());
    if (present)
        node->value = value;
    else
        Insert(key, value);
    return true;
}

bool ClsSettings::Remove(const ClsString& key)
{
    if (!loaded && !Load()) return false;
    Node* node = nullptr;
    if (!Find(key, node)) return true;
    ClsRecordset recordset;
    if (!recordset.Prepare(ClsString::FromText("DELETE FROM Settings WHERE key = ?")) ||
        !recordset.BindText(0, key) || !recordset.Execute(true))
        return Refuse(recordset.Error().CStr());
    RemoveNode(node);
    return true;
}

bool ClsSettings::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 4:
    {
        // Defaults of the display. A write that failed fails the step: the
        // step's transaction may have been ended under it.
        ClsSettings& settings = Instance();
        ClsVariant empty = ClsVariant::FromText("");
        ClsVariant colourFrom = ClsVariant::FromInt(858351104);
        ClsVariant colourTo = ClsVariant::FromInt(437531392);
        return settings.Set(ClsString::FromText("backgroundSmall"), empty) &&
               settings.Set(ClsString::FromText("background"), empty) &&
               settings.Set(ClsString::FromText("colourFrom"), colourFrom) &&
               settings.Set(ClsString::FromText("colourTo"), colourTo);
    }
    case 52:
        return ClsTableStep::Run({
            "PRAGMA foreign_keys = OFF",
            "DROP TABLE IF EXISTS TempSettings",
            "ALTER TABLE Settings RENAME TO TempSettings",
            "CREATE TABLE Settings (id INTEGER PRIMARY KEY,key TEXT NOT NULL,value TEXT NOT NULL)",
            "INSERT INTO Settings (key, value) SELECT key, value FROM TempSettings",
            "DROP TABLE TempSettings",
            "PRAGMA foreign_keys = ON",
        });
    }
    return true;
}
