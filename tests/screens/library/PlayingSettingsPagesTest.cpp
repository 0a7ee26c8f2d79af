/*
 * Checks that each of the playing page's two installed settings icons opens its own settings page,
 * titled and with a Done header button that returns to the pager.
 */
#include "SongScreensFixture.h"

#include "screens/library/AudioSettingsView.h"
#include "screens/library/DisplaySettingsView.h"
#include "screens/library/PlayingSettingsPages.h"

namespace
{
using PlayingSettingsPagesTest = SongScreensTest;

// The two icons of the playing page open their settings pages, which rise
// over the window with "Done" and leave again with it.
TEST_F(PlayingSettingsPagesTest, TheIconsOpenTheAudioAndDisplaySettings)
{
    Store({});
    Open();
    // Installs the pages on the playing view before the pager moves right to show it.
    InstallPlayingSettingsPages(view->playingView);
    Press(*view->pager.RightButton());
    Settle();
    struct Case
    {
        // A member pointer, so one loop presses either icon on the same playing view.
        ClsIconView ClsPlayingView::*icon;
        const char* title;
        bool audio;
    };
    const Case cases[] = {{&ClsPlayingView::audioSettingsIcon, "Audio Settings", true},
                          {&ClsPlayingView::displaySettingsIcon, "Display Settings", false}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.title);
        // Each case must start on the pager, which Done at its end returns to.
        ASSERT_EQ(view->stackView.TopPage(), &view->pager);
        Press(view->playingView.*entry.icon);
        Settle();
        ClsStackableView* page = view->stackView.TopPage();
        ASSERT_NE(page, &view->pager);
        EXPECT_EQ(dynamic_cast<ClsAudioSettingsView*>(page) != nullptr, entry.audio);
        EXPECT_EQ(dynamic_cast<ClsDisplaySettingsView*>(page) != nullptr, !entry.audio);
        const auto* table = dynamic_cast<ClsTableView*>(page);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Title(*table), entry.title);
        EXPECT_STREQ(view->stackView.HeaderButton().Caption().Text().CStr(), "Done");
        Press(view->stackView.HeaderButton());
        Settle();
    }
    EXPECT_EQ(view->stackView.TopPage(), &view->pager);
}
} // namespace
