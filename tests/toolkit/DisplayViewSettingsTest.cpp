/*
 * Checks that ClsDisplayView::ReadExternalSettings copies the stored external-display settings
 * into the view's fields, and which values it uses when a key is absent. Each case opens a fresh
 * database in a temporary folder, creates the Settings table, stores only the keys the case gives,
 * and then reads them into a new view. The settings and database singletons are destroyed at the
 * end of each case, so the next case's instance is built over its own database.
 */
#include "toolkit/DisplayView.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The external display's stored settings reach its root view at start, so
// that its window opens where, and as, the operator left it.
TEST(DisplayViewSettingsTest, TheExternalDisplaySettingsAreReadAtStart)
{
    struct Case
    {
        std::optional<int32_t> always, selection, full;
        bool shownAlways;
        int32_t monitor;
        bool fullScreen;
    };
    // With no keys stored the view reads true, monitor 1 and true; stored values win, including a
    // monitor selection of 0 in the last case.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true, 1, true},
        {0, 3, 0, false, 3, false},
        {1, 0, 1, true, 0, true},
    };
    for (const Case& c : cases)
    {
        // The expected monitors (1, 3, 0) all differ, so the trace names the failing case.
        SCOPED_TRACE(c.monitor);
        ClsTempFolder folder;
        ClsDatabase& database = ClsDatabase::Instance();
        ASSERT_TRUE(database.Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
        ASSERT_TRUE(
            database.Execute(ClsString::FromText("CREATE TABLE Settings (key TEXT NOT NULL,value TEXT NOT NULL)")));
        // A key without a value is not written at all, leaving the reader's fallback to be tested.
        const auto store = [](const char* key, std::optional<int32_t> value)
        {
            if (!value) return;
            ClsVariant stored = ClsVariant::FromInt(*value);
            ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), stored));
        };
        store("showExternalAlways", c.always);
        store("monitorSelection", c.selection);
        store("monitorFullScreen", c.full);
        ClsDisplayView view;
        // What a new view holds is not what the operator stored.
        view.showExternalAlways = !c.shownAlways;
        view.monitorSelection = -1;
        view.fullScreen = !c.fullScreen;
        view.ReadExternalSettings();
        EXPECT_EQ(view.showExternalAlways.load(), c.shownAlways);
        EXPECT_EQ(view.monitorSelection.load(), c.monitor);
        EXPECT_EQ(view.fullScreen.load(), c.fullScreen);
        // Settings is destroyed before the database it was built over.
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
    }
}
} // namespace
