/*
 * Drives the song information page through the real screens. The Arrangements tab's create row
 * opens the song picker, and the info icon on a song row pushes the page onto the picker's stack.
 * The tests compare the texts shown in each section with songs stored by the fixture. Sections
 * with nothing to show are left out, so lyrics land in section 1 when a song has no description or
 * theme facts. One test builds the page directly from an arrangement id that loads nothing.
 */
#include "SongScreensFixture.h"

#include "data/Settings.h"
#include "foundation/Variant.h"
#include "screens/library/SongInfoView.h"
#include "toolkit/StackView.h"

#include <gtest/gtest.h>

namespace
{

class SongInfoViewTest : public SongScreensTest
{
protected:
    // Opens the Arrangements tab's song picker and presses the info icon of
    // its first song; the information page is then on top of the picker's
    // stack.
    ClsSongInfoView& OpenInfo()
    {
        ShowTab(ClsDataView::arrangementsTab);
        ClsPointer<ClsTableRowView> create;
        EXPECT_TRUE(pages.arrangements->GetRow(0, 0, create));
        Press(*create);
        Settle();
        ClsSongListView& picker = pages.arrangements->Picker();
        ClsPointer<ClsTableRowView> row;
        // Section 1 holds the songs, and index 0 is the first of them.
        EXPECT_TRUE(picker.GetRow(1, 0, row));
        // The stack is read from the picker's parent before the icon is pressed, because the info
        // page is pushed onto that same stack.
        auto* stack = dynamic_cast<ClsStackView*>(picker.parent.Object());
        // The info icon is the row's last child.
        const ClsView& icon = *row->children.tail->value;
        Press(icon);
        Settle();

        auto* info = stack == nullptr ? nullptr : dynamic_cast<ClsSongInfoView*>(stack->TopPage());
        EXPECT_NE(info, nullptr);
        return *info;
    }

    std::vector<std::string> RowsOf(const ClsSongInfoView& info)
    {
        // Each shown text is prefixed with its section index, as in "3:(Verse)...", so one vector
        // comparison also checks which section every text lands in.
        std::vector<std::string> rows;
        for (uint64_t section = 0; section < info.SectionCount(); ++section)
            for (const std::string& text : ShownTexts(info, static_cast<int64_t>(section)))
                rows.push_back(std::to_string(section) + ":" + text);
        return rows;
    }
};

TEST_F(SongInfoViewTest, TheInfoIconShowsTheFactsAndLyricsOfTheSong)
{
    TestSong song{.id = 1, .title = "Holy", .subtitle = "Live", .composer = "A. Writer", .key = "G",
                  .downloaded = true};
    // Only the first Description is expected, the empty Theme is skipped, and only "Grace" appears
    // among the theme-like facts. CCLI, Genre and the unnamed fact, which shows its value, make up
    // the last section, and the Writers fact appears nowhere.
    song.facts = {{"Description", "A hymn"}, {"Description", "Later"}, {"Theme", ""}, {"Themes", "Grace"},
                  {"Theme", "Love"}, {"Theme of the day", "x"}, {"CCLI", "1234"}, {"Genre", "Rock"},
                  {"Writers", "B"}, {"", "Unnamed value"}};
    song.lyrics = "[G]Amazing grace";
    Store({song});
    Open();
    ClsSongInfoView& info = OpenInfo();
    EXPECT_EQ(Title(info), "Song");
    // The lyrics show as one "(Verse)" block, and the [G] chord marker is not shown.
    EXPECT_EQ(RowsOf(info), (std::vector<std::string>{"0:Holy", "0:Writers: A. Writer", "0:Key: G",
                                                      "1:A hymn", "2:Grace", "3:(Verse)\nAmazing grace\n\n",
                                                      "4:CCLI", "4:Genre", "4:Unnamed value"}));
}

TEST_F(SongInfoViewTest, ASongWithoutComposerAndKeyShowsOnlyItsTitleFirst)
{
    Store({{.id = 1, .title = "Bare", .downloaded = true}});
    Open();
    ClsSongInfoView& info = OpenInfo();
    EXPECT_EQ(ShownTexts(info, 0), std::vector<std::string>{"Bare"});
}

TEST_F(SongInfoViewTest, ChordsShowWhenTheDisplaySettingAsksForThem)
{
    TestSong song{.id = 1, .title = "Holy", .downloaded = true};
    song.lyrics = "[G]Amazing grace";
    Store({song});
    ClsVariant withChords = ClsVariant::FromInt(1);
    // This is set before Open, so the window is built with chords on. Lyrics are in section 1
    // because this song has no description or theme facts.
    ASSERT_TRUE(ClsSettings::Instance().Set(Text("showChordsInternal"), withChords));
    Open();
    ClsSongInfoView& info = OpenInfo();
    const std::vector<std::string> lyrics = ShownTexts(info, 1);
    ASSERT_EQ(lyrics.size(), 1u);
    EXPECT_NE(lyrics[0].find("G"), std::string::npos) << lyrics[0];
}

TEST_F(SongInfoViewTest, AnArrangementThatNoLongerLoadsGivesABlankPage)
{
    ClsInternalView main;
    ClsSongInfoView info;
    // No song 999 is stored, so the load gives nothing: the page keeps its title but has no
    // sections.
    info.SetArrangement(LoadArrangementForScreen(999));
    EXPECT_EQ(Title(info), "Song");
    EXPECT_EQ(info.SectionCount(), 0u);
}

} // namespace
