/*
 * Tests the section page for one arrangement entry: its name row, its lyric rows, the lyric
 * editor, the vocals toggle and the reset row. OpenSection loads an arrangement and hands its
 * first entry, the verse, to OpenEntry. OpenEntry pushes the Opener page and then the section page
 * with the Opener as the page it returns to, so each close is reported to the Opener with the
 * state the section page had at that moment. Edits are made through the harness as typing and
 * commands, and what they stored is checked in the database through the fixture's queries.
 */
#include "SectionScreensFixture.h"
#include "support/DrawingHarness.h"

#include "data/Settings.h"
#include "foundation/Variant.h"
#include "screens/library/SectionView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableControlRowView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Index of the table section that holds the lyric rows; the name is in section 0, the vocals
// toggle in section 2 and the reset row in section 3.
constexpr int64_t lyricsSection = 1;

// The page that opened the section page: what it finds when the page closes.
class Opener : public ClsStackableView
{
public:
    // Answers true for every page, but counts and records only section pages.
    bool OnPageClosed(ClsPointer<ClsView> page) override
    {
        auto* closed = dynamic_cast<ClsSectionView*>(page.Object());
        if (closed == nullptr) return true;
        ++closes;
        // Read at the moment of closing, so the tests can tell whether a name typed just before
        // Back was already in place when the opener looked.
        modifiedAtClose = closed->Modified();
        nameAtClose = closed->Section()->name.CStr();
        return true;
    }
    int32_t closes = 0;
    bool modifiedAtClose = false;
    std::string nameAtClose;
};

class SectionViewTest : public SectionScreensTest
{
protected:
    void TearDown() override
    {
        SectionScreensTest::TearDown();
        // The stack points at the page without owning it, so the page is freed only after the base
        // teardown has finished with the view.
        page.reset();
    }
    // The page of the arrangement's first entry (the verse), pushed as the
    // arrangement page pushes it.
    void OpenSection(int64_t arrangementId)
    {
        arrangement = LoadArrangement(arrangementId);
        ASSERT_FALSE(arrangement.IsEmpty());
        OpenEntry(arrangement->sections.head->value);
    }
    void OpenEntry(const ClsPointer<ClsArrangementSection>& entry)
    {
        // The opener goes on the stack first so that it is the page the section page returns to.
        Show(opener, false);
        page = std::make_unique<ClsSectionView>();
        // Stands for an update of the entry's arrangement, with its id and owner, as the
        // arrangement page would share it.
        change = ClsPointer<ClsChange>::FromObject(new ClsChange());
        change->idTable = ClsChange::TableArrangements;
        change->change = ClsChange::ChangeUpdate;
        change->idObject = entry->arrangement->id;
        change->idUser = entry->arrangement->idUser;
        page->SetSection(entry, change);
        // The second argument names the opener as the page that is told when the section page
        // closes.
        ASSERT_TRUE(view->stackView.Push(ClsPointer<ClsStackableView>::FromUnowned(page.get()),
                                         ClsPointer<ClsStackableView>::FromUnowned(&opener)));
        Settle();
    }
    void PressRow(ClsSectionedTableView& table, int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(table.GetRow(section, index, row));
        Press(*row);
        Settle();
    }
    ClsLyricEditView& OpenEditor(int64_t row = 0)
    {
        // Pressing a lyric row is expected to push a lyric editor as the top page.
        PressRow(*page, lyricsSection, row);
        auto* editor = dynamic_cast<ClsLyricEditView*>(view->stackView.TopPage());
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
    // Opens the lyric row, replaces its text as the operator would and goes
    // back; returns the text the editor opened with.
    std::string EditLyrics(const std::string& text, int64_t row = 0)
    {
        ClsLyricEditView& editor = OpenEditor(row);
        const std::string before = editor.Edit().GetText().CStr();
        Press(editor.Edit());
        // Select all, then paste, replaces the whole text. An empty text is typed as a backspace
        // over the selection instead.
        harness->Command(ClsKeyboardManager::commandSelectAll);
        if (text.empty())
            harness->Key(ClsKeyboardManager::keyBackspace);
        else
            harness->Command(ClsKeyboardManager::commandPaste, text.c_str());
        // The editor must hold exactly the new text before Back closes it, because closing is when
        // the text is stored.
        EXPECT_STREQ(editor.Edit().GetText().CStr(), text.c_str());
        Back();
        return before;
    }
    ClsEditView& NameField()
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(page->GetRow(0, 0, row));
        // Row 0 of section 0 is the name row, an edit row.
        return dynamic_cast<ClsTableEditRowView&>(*row).Edit();
    }
    std::string StoredName(int64_t entry)
    {
        ClsString sql;
        sql.Format("SELECT name FROM ArrangementSections WHERE id = %lld", static_cast<long long>(entry));
        return QueryText(sql.CStr());
    }
    static void SetChordsShown(int32_t shown)
    {
        ClsVariant value = ClsVariant::FromInt(shown);
        // 1 shows chord names in the lyric rows and 0 hides them.
        ASSERT_TRUE(ClsSettings::Instance().Set(Text("showChordsInternal"), value));
    }

    // For the user's own arrangement this is 200101.
    int64_t VerseEntry() const { return arrangement->sections.head->value->id; }

    ClsPointer<ClsArrangement> arrangement;
    // The arrangement's, as its page shares it with the section page.
    ClsPointer<ClsChange> change;
    Opener opener;
    std::unique_ptr<ClsSectionView> page;
};

TEST_F(SectionViewTest, ShowsOneLyricRowPerStateWithWordsOrLength)
{
    SetChordsShown(1);
    OpenSection(ownArrangementId);
    // Lyric rows turn the stored pitch codes back into chord names in the song's key, G here.
    EXPECT_STREQ(page->Title().Text().CStr(), "Verse");
    // The one-second turn without words gets no row; the key of G spells
    // with sharps.
    EXPECT_EQ(ShownTexts(*page, lyricsSection),
              std::vector<std::string>{"  [G]Morning has [D/F#]broken\nLike the first [C]morning\n\n"
                                       "Blackbird has [Am7b5]spoken"});
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/section-page"));
    // The editor is rendered too, with the same page text.
    OpenEditor();
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/section-lyrics"));
}

TEST_F(SectionViewTest, ADefaultArrangementShowsTheOffsetsOfTheStatesPages)
{
    SetChordsShown(0);
    OpenSection(defaultArrangementId);
    // Unlike the own arrangement's row, this one marks the second page with its offset line,
    // (4.0).
    EXPECT_EQ(ShownTexts(*page, lyricsSection),
              std::vector<std::string>{"  [G]Morning has [D/F#]broken\nLike the first [C]morning\n\n(4.0)\n"
                                       "Blackbird has [Am7b5]spoken"});
}

TEST_F(SectionViewTest, EditedChordsAreStoredAsPitchCodes)
{
    OpenSection(ownArrangementId);
    struct
    {
        const char* edited;
        const char* stored;
    } cases[] = {
        {"[G]Hello [D/F#]world", "[%B]Hello [%6/%A]world@0.0"},
        {"[Ab] and [Cmaj7]", "[%C] and [%4maj7]@0.0"},
        {"[ABCDEFGA]long run", "[%1]long run@0.0"},
        {"Half [Am7b5]diminished [E7#9]sharp", "Half [%1m7b5]diminished [%87#9]sharp@0.0"},
        {"Sing [G]on [D unclosed", "Sing [%B]on [D unclosed@0.0"},
    };
    // Each edit replaces what the case before it stored for the verse entry. One page with no
    // offset line starts at 0.0.
    for (const auto& c : cases)
    {
        // "[G]" is stored as "[%B]", the code the song's own first page uses. A bracket left open
        // stays as typed.
        EditLyrics(c.edited);
        EXPECT_EQ(StoredPages(verseState, VerseEntry()), c.stored) << c.edited;
        // The song's own pages stay as they were.
        EXPECT_EQ(StoredPages(verseState, 0),
                  "  [%B]Morning has [%6/%A]broken\nLike the first [%4]morning@0.0|Blackbird has [%1m7b5]spoken@4.0");
        EXPECT_TRUE(page->Modified());
    }
}

TEST_F(SectionViewTest, PagesAreCutAtEmptyLinesAndPlacedInTheState)
{
    OpenSection(ownArrangementId);
    struct
    {
        const char* what;
        const char* edited;
        const char* stored;
    } cases[] = {
        {"by lines, after a given offset", "(1.5)\nfirst\n\nsecond\nline\n\nthird",
         "first@1.5|second\nline@2.0|third@6.0"},
        {"as many as the state's pages take theirs", "one\n\ntwo", "one@0.0|two@4.0"},
        {"an offset line counts", "one\n\n(6.5)\ntwo", "one@0.0|two@6.5"},
        {"words in parentheses are words", "(2x)\nSing it twice", "(2x)\nSing it twice@0.0"},
        {"a number with more is words", "(3.5 bars)\nHold", "(3.5 bars)\nHold@0.0"},
        {"pages without lines spread evenly", "\n\n\n\n", "@0.0|@2.7|@5.3"},
        {"no text, no pages", "", ""},
    };
    // Each case overwrites the entry's pages from the case before it.
    for (const auto& c : cases)
    {
        EditLyrics(c.edited);
        // Two plain pages take the offsets of the state's own pages, 0.0 and 4.0. Three empty
        // pages in the 8 s state are spaced 8/3 apart: 0.0, 2.7 and 5.3.
        EXPECT_EQ(StoredPages(verseState, VerseEntry()), c.stored) << c.what;
        // Every offset kept in memory must be a real number as well, not only the ones printed in
        // the database.
        for (const auto* node = page->Section()->overriddenPages.head; node; node = node->next)
            EXPECT_TRUE(std::isfinite(node->value->offset)) << c.what;
    }
    // With its own pages gone the entry shows the song's again.
    EXPECT_EQ(page->Section()->overriddenPages.count, 0u);
    EXPECT_EQ(ShownTexts(*page, lyricsSection),
              std::vector<std::string>{"Morning has broken\nLike the first morning\n\nBlackbird has spoken"});
}

TEST_F(SectionViewTest, ADefaultArrangementEditsTheStatesOwnPages)
{
    OpenSection(defaultArrangementId);
    // With no entry of its own, the default arrangement's edit lands on the state's pages, which
    // are stored with entry 0.
    const std::string before = EditLyrics("[C]New first\n\n(5.0)\nNew second\n\nNew third");
    // The editor opens with the offset line of the second page, as the row shows it.
    EXPECT_EQ(before, "  [G]Morning has [D/F#]broken\nLike the first [C]morning\n\n(4.0)\nBlackbird has [Am7b5]spoken");
    EXPECT_EQ(StoredPages(verseState, 0), "[%4]New first@0.0|New second@5.0|New third@5.3");
    // The song object in memory gets the three new pages too, not only the database.
    EXPECT_EQ(arrangement->song->states.Record(verseState)->pages.count, 3u);
}

TEST_F(SectionViewTest, LyricsAreEditedWithTheirChordsWhenChordsAreHidden)
{
    // Editing the words alone would store the page without its chords.
    SetChordsShown(0);
    OpenSection(ownArrangementId);
    EXPECT_EQ(ShownTexts(*page, lyricsSection),
              std::vector<std::string>{"Morning has broken\nLike the first morning\n\nBlackbird has spoken"});
    ClsLyricEditView& editor = OpenEditor();
    std::string text = editor.Edit().GetText().CStr();
    Back();
    EXPECT_EQ(text, "  [G]Morning has [D/F#]broken\nLike the first [C]morning\n\nBlackbird has [Am7b5]spoken");
    // "broken" is six characters, replaced by "woken". The chords around it are kept as the editor
    // gave them.
    text.replace(text.find("broken"), 6, "woken");
    EditLyrics(text);
    EXPECT_EQ(StoredPages(verseState, VerseEntry()),
              "  [%B]Morning has [%6/%A]woken\nLike the first [%4]morning@0.0|Blackbird has [%1m7b5]spoken@4.0");
}

TEST_F(SectionViewTest, UnchangedTextStoresNothing)
{
    OpenSection(ownArrangementId);
    // Opening and closing the editor without typing stores nothing and leaves the page unmodified.
    OpenEditor();
    Back();
    EXPECT_EQ(StoredPages(verseState, VerseEntry()), "");
    EXPECT_FALSE(page->Modified());
    // Closing the section page reports exactly one close, unmodified.
    Back();
    EXPECT_EQ(opener.closes, 1);
    EXPECT_FALSE(opener.modifiedAtClose);
}

TEST_F(SectionViewTest, TheNameIsStoredOnceTypingPauses)
{
    OpenSection(ownArrangementId);
    Press(NameField());
    harness->Type("Verse 1");
    // Not at every key: after the delay.
    EXPECT_EQ(StoredName(VerseEntry()), "");
    EXPECT_FALSE(page->Modified());
    // Only the full delay, then the idle tasks, let the timer store the name. The wait covers a
    // store that finishes later.
    harness->Advance(ClsSectionView::nameDelayMs);
    harness->RunUntilIdle();
    EXPECT_TRUE(WaitFor([&] { return StoredName(VerseEntry()) == "Verse 1"; }));
    EXPECT_STREQ(page->Title().Text().CStr(), "Verse 1");
    EXPECT_TRUE(page->Modified());
}

TEST_F(SectionViewTest, ANameTypedJustBeforeBackIsStoredBeforeTheOpenerLooks)
{
    OpenSection(ownArrangementId);
    Press(NameField());
    harness->Type("Last verse");
    // Back is pressed before the delay has run out, so the page has to store the pending name as
    // it closes.
    Press(view->stackView.HeaderButton());
    harness->RunUntilIdle();
    EXPECT_EQ(opener.closes, 1);
    EXPECT_TRUE(opener.modifiedAtClose);
    EXPECT_EQ(opener.nameAtClose, "Last verse");
    EXPECT_EQ(StoredName(VerseEntry()), "Last verse");
    Settle();
}

TEST_F(SectionViewTest, ANameTypedJustBeforeOpeningTheLyricsIsStored)
{
    OpenSection(ownArrangementId);
    Press(NameField());
    harness->Type("First verse");
    // Leaving for the editor stores the pending name first, and the editor takes it as its title.
    PressRow(*page, lyricsSection, 0);
    EXPECT_NE(dynamic_cast<ClsLyricEditView*>(view->stackView.TopPage()), nullptr);
    EXPECT_EQ(StoredName(VerseEntry()), "First verse");
    EXPECT_STREQ(page->Title().Text().CStr(), "First verse");
    EXPECT_STREQ(dynamic_cast<ClsLyricEditView&>(*view->stackView.TopPage()).Title().Text().CStr(), "First verse");
}

TEST_F(SectionViewTest, QuitStoresTheOpenLyricEditorsText)
{
    OpenSection(ownArrangementId);
    ClsLyricEditView& editor = OpenEditor();
    Press(editor.Edit());
    harness->Command(ClsKeyboardManager::commandSelectAll);
    harness->Command(ClsKeyboardManager::commandPaste, "[D]Last words");
    // What the program does as it stops, before the screens go.
    page->StoreEdits();
    EXPECT_EQ(StoredPages(verseState, VerseEntry()), "[%6]Last words@0.0");
    EXPECT_TRUE(page->Modified());
    // Closing the editor afterwards stores nothing twice.
    Back();
    EXPECT_EQ(StoredPages(verseState, VerseEntry()), "[%6]Last words@0.0");
}

TEST_F(SectionViewTest, VocalsAndResetAreStoredAtOnce)
{
    OpenSection(ownArrangementId);
    EditLyrics("Own words");
    ClsPointer<ClsTableRowView> row;
    ASSERT_TRUE(page->GetRow(2, 0, row));
    ClsToggleView& toggle = dynamic_cast<ClsTableToggleRowView&>(*row).Toggle();
    const auto [left, top] = Origin(toggle);
    // A click a quarter of the way into the toggle, which turns vocals off for the entry as the
    // query below checks.
    harness->Click(left + toggle.FinalWidth() / 4, top + toggle.FinalHeight() / 2);
    Settle();
    EXPECT_EQ(QueryInt(("SELECT playVocals FROM ArrangementSections WHERE id = " + std::to_string(VerseEntry())).c_str()), 0);
    ASSERT_TRUE(page->GetRow(3, 0, row));
    // The reset row sets vocals back to 1 and removes the entry's own pages, in the database and
    // in memory.
    Press(*row);
    Settle();
    EXPECT_EQ(QueryInt(("SELECT playVocals FROM ArrangementSections WHERE id = " + std::to_string(VerseEntry())).c_str()), 1);
    EXPECT_EQ(StoredPages(verseState, VerseEntry()), "");
    EXPECT_EQ(page->Section()->overriddenPages.count, 0u);
    EXPECT_TRUE(page->Modified());
}

TEST_F(SectionViewTest, AnUnstoredEntrySaysItsNameCannotBeStored)
{
    arrangement = LoadArrangement(defaultArrangementId);
    // An entry that was never stored and has no id, built on the chorus section of the default
    // arrangement.
    auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection());
    entry->section = arrangement->sections.head->next->value->section;
    entry->idSection = entry->section->id;
    entry->arrangement = arrangement.Get();
    OpenEntry(entry);
    Press(NameField());
    harness->Type("Refrain");
    harness->Advance(ClsSectionView::nameDelayMs);
    // The failed store still marks the page modified, shows the message and keeps the typed name
    // on the entry in memory.
    EXPECT_TRUE(WaitFor([&] { return page->Modified(); }));
    ClsPointer<ClsMessageView> shown = ClsMessageView::Instance();
    EXPECT_STREQ(shown->Message().Text().CStr(), "Failed to update Arrangement Section.");
    EXPECT_STREQ(entry->name.CStr(), "Refrain");
}

} // namespace
