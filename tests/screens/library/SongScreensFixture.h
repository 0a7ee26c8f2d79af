#pragma once

#include "foundation/String.h"
#include "net/LocalServer.h"
#include "platform/TempFolder.h"
#include "screens/library/SongTabPages.h"
#include "screens/operator/InternalView.h"
#include "toolkit/TableEditView.h"
#include "support/RefusedChanges.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What a test song holds; the rest is made up from its id.
struct TestSong
{
    int64_t id = 0;
    std::string title;
    std::string subtitle;
    std::string composer;
    std::string key;
    int32_t version = 1;
    bool downloaded = false;
    // Fact name and value pairs, in order.
    std::vector<std::pair<std::string, std::string>> facts;
    std::string lyrics = "Amazing grace";
    // Audio files of its one state; written into the content folder when
    // the song is downloaded.
    std::vector<std::string> files = {"track.ogg"};
    // Not 0: a song the arrangement player can play, an intro of a second,
    // a verse of two and an end of one, each a tone of this frequency in its
    // own real audio file; its default arrangement plays the verse and the
    // end.
    double toneHertz = 0;
};

// The song's record and its default arrangement's (id) as the server sends
// them.
std::string TestSongJson(const TestSong& song);
std::string TestArrangementJson(const TestSong& song, int64_t id);

// A fresh database and content folder per test, songs stored through the
// library's records (each with one default arrangement, id = song id + 1000),
// and the operator's main view in a harness window with the song screens
// installed in their library tabs, as the program sets them up.
class SongScreensTest : public testing::Test
{
protected:
    static constexpr int32_t windowWidth = 400;
    static constexpr int32_t windowHeight = 700;
    static constexpr int64_t arrangementOffset = 1000;

    void SetUp() override;
    void TearDown() override;

    void Store(const std::vector<TestSong>& songs);
    // n songs "Song 00001" ... with a few keys, themes and genres.
    static std::vector<TestSong> ManySongs(int32_t count);
    // Makes the main view and installs the screens; call after storing.
    void Open(int32_t width = windowWidth, int32_t height = windowHeight);
    std::filesystem::path AudioFile(const TestSong& song, const std::string& file) const;

    // Presses the tab and lets the pages settle.
    void ShowTab(int64_t tab);
    // Lets the stack's slides and the toggles' glides finish.
    void Settle();
    // A pager or stack slide still runs.
    bool IsMoving() const;
    // Runs the loop, moving the clock, until done or a deadline of real time.
    bool WaitFor(const std::function<bool()>& done, int32_t timeoutMs = 10000);
    // Clicks the middle of a view of the tree, by its position on screen;
    // across moves the click from its left (0) to its right edge (1).
    void Press(const ClsView& view, double across = 0.5);
    // Where Press clicks the view.
    std::pair<int32_t, int32_t> ScreenPoint(const ClsView& view, double across) const;
    // Where a view is on screen.
    std::pair<int32_t, int32_t> Origin(const ClsView& shown) const;
    // Takes the row by its handle and lets it go at y (in steps of more
    // than 5 pixels); release false keeps holding it.
    void DragRow(ClsTableEditView& editor, int64_t section, int64_t index, int32_t toY, bool release = true);
    // On the picture chooser at the top of stack, the operator's own picture
    // imported by its path, typed on the page the chooser opens over itself
    // where there is no file dialog.
    void ImportTypedPicture(ClsStackView& stack);
    // The content server over TLS, whose catalogue holds one folder,
    // "Evening", with a gradient (pickedFrom to pickedTo) and a folder
    // "Late" in it, which holds the same gradient.
    void ServeCatalogue();
    // The opener's row pressed, then on the picture chooser it brings onto
    // stack the folders' tiles down to depth (1: "Evening"), each pressed
    // once, then the gradient there, pressed twice as a double click.
    void PickGradientInFolder(const ClsView& opener, ClsStackView& stack, int32_t depth = 1);
    static constexpr int32_t pickedFrom = 0x20406000;
    static constexpr int32_t pickedTo = static_cast<int32_t>(0x80A0C000u);
    // The rows of a table section that are shown, by their main texts.
    static std::vector<std::string> ShownTexts(const ClsSectionedTableView& table, int64_t section);
    static std::string Title(const ClsTableView& table) { return table.Title().Text().CStr(); }
    int64_t QueryInt(const char* sql);
    std::string QueryText(const char* sql);
    // Answers the question shown with Yes (its second button); the pages settle.
    void AnswerYes();
    // The text of the message shown over the screens; "(none)" without one.
    std::string ShownMessage() const;

    ClsTempFolder folder;
    ClsTempFolder served;
    ClsLocalServer contentServer;
    std::unique_ptr<ViewHarness> harness;
    std::unique_ptr<ClsInternalView> view;
    ClsSongTabPages pages;
};

ClsString Text(const char* text);

// A case of a table of edits whose change cannot be written: its name, the
// fixture's member that opens what the edit needs, refuses the changes and
// makes it, and the message the operator must be shown.
template <class Fixture> struct RefusedEdit
{
    const char* name;
    void (Fixture::*edit)();
    const char* message;
};

template <class Fixture> void PrintTo(const RefusedEdit<Fixture>& edit, std::ostream* out)
{
    *out << edit.name;
}

template <class Fixture> std::string RefusedEditName(const testing::TestParamInfo<RefusedEdit<Fixture>>& info)
{
    return info.param.name;
}
