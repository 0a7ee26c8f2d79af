/*
 * Builds each library-screen test's world and drives it. SetUp gives a fresh log, an upgraded
 * database and a content folder, and TearDown empties every player, manager, cache and singleton
 * again. Store turns TestSong values into the server's JSON records, inserts each song with its
 * default arrangement in one transaction, and writes audio files for downloaded songs. Open must
 * come after Store: it installs the song pages in the main view inside a harness window. The other
 * helpers click by screen position, and Settle and WaitFor move the harness clock and run its loop
 * until the slides stop.
 */
#include "SongScreensFixture.h"
#include "SettingsPageSupport.h"
#include "tests/playback/AudioEncoder.h"

#include "data/Database.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "library/Arrangement.h"
#include "library/ArrangementSimple.h"
#include "library/DatabaseUpgrade.h"
#include "library/Song.h"
#include "library/SongSimple.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "net/SocketPump.h"
#include "net/TestCertificates.h"
#include "net/TestHooks.h"
#include "platform/ContentFolder.h"
#include "platform/Folders.h"
#include "platform/TickClock.h"
#include "platform/UiFolder.h"
#include "playback/ArrangementPlayer.h"
#include "playback/PictureFile.h"
#include "playback/PreviewPlayer.h"
#include "screens/library/BackgroundChoiceView.h"
#include "screens/library/OwnFilePathView.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/StackView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

namespace
{

// Escapes only double quotes and backslashes, so a"b becomes "a\"b" with its quotes; other
// characters, newlines included, go into the JSON unchanged.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

// Every record id is derived from the song id. Song 3 gets section 30, state 31, page 31, and
// regions and facts 300, 301 and so on, in their own arrays. Its directory is "song3", which
// AudioFile follows.
std::string TestSongJson(const TestSong& song)
{
    const std::string id = std::to_string(song.id);
    // State id is id*10+1, so it never equals the section id id*10.
    const std::string state = std::to_string(song.id * 10 + 1);
    std::string regions;
    // Each file becomes one region whose type is its index, so with two files the region types are
    // 0 and 1.
    for (size_t i = 0; i < song.files.size(); ++i)
        regions += std::string(i ? "," : "") + "{\"id\":" + std::to_string(song.id * 100 + int64_t(i)) +
                   ",\"idState\":" + state + ",\"type\":" + std::to_string(i) +
                   ",\"filename\":" + Quoted(song.files[i]) + ",\"offset\":0.0}";
    std::string facts;
    for (size_t i = 0; i < song.facts.size(); ++i)
        facts += std::string(i ? "," : "") + "{\"id\":" + std::to_string(song.id * 100 + int64_t(i)) +
                 ",\"idSong\":" + id + ",\"name\":" + Quoted(song.facts[i].first) +
                 ",\"value\":" + Quoted(song.facts[i].second) + ",\"sequence\":" + std::to_string(i) + "}";
    return "{\"id\":" + id + ",\"lvxID\":" + id + ",\"productID\":\"p" + id + "\",\"directory\":\"song" + id +
           "\",\"title\":" + Quoted(song.title) + ",\"subtitle\":" + Quoted(song.subtitle) +
           ",\"composer\":" + Quoted(song.composer) + ",\"version\":" + std::to_string(song.version) +
           ",\"key\":" + Quoted(song.key) + ",\"facts\":[" + facts + "],\"sections\":[{\"id\":" +
           std::to_string(song.id * 10) + ",\"idSong\":" + id +
           ",\"name\":\"Verse\",\"sequence\":1}],\"states\":[{\"id\":" + state + ",\"idSong\":" + id +
           ",\"name\":\"Verse\",\"duration\":4.0,\"regions\":[" + regions + "],\"pages\":[{\"id\":" + state +
           ",\"idState\":" + state + ",\"lyrics\":" + Quoted(song.lyrics) +
           ",\"offset\":0.0}]}],\"transitions\":[]}";
}

namespace
{

// A tone song: from a silent start state an intro leads into the verse or
// the end, and the verse leads into the end; each sound state plays its own
// file.
std::string ToneSongJson(const TestSong& song)
{
    const std::string id = std::to_string(song.id);
    // For song 2 the sections are Verse 20 and End 21, and the states are Start 25, Intro 26,
    // Verse 27 and End 28.
    const int64_t verse = song.id * 10;
    const int64_t end = verse + 1;
    // State ids apart from the section ids; the start state has the lowest.
    const int64_t start = song.id * 10 + 5;
    const int64_t intro = start + 1;
    // With a null file the state gets an empty regions array; only the start state is built that
    // way. The name and file go in unescaped, so only the literals below are passed.
    const auto state = [&](int64_t stateId, const char* name, double seconds, const char* file)
    {
        const std::string sid = std::to_string(stateId);
        std::string regions;
        if (file != nullptr)
            regions = "{\"id\":" + sid + ",\"idState\":" + sid + ",\"type\":1,\"filename\":\"" + file +
                      "\",\"offset\":0.0}";
        // std::to_string of a double writes "1.000000", which is still a valid JSON number.
        return "{\"id\":" + sid + ",\"idSong\":" + id + ",\"name\":\"" + name +
               "\",\"duration\":" + std::to_string(seconds) + ",\"regions\":[" + regions + "],\"pages\":[{\"id\":" +
               sid + ",\"idState\":" + sid + ",\"lyrics\":" + Quoted(song.lyrics) + ",\"offset\":0.0}]}";
    };
    // The counter starts at the start state's id and rises with each call, so the five transitions
    // get distinct ids; their tables are apart from the states' tables.
    int64_t transitionId = start;
    const auto transition = [&](int64_t from, int64_t section, int64_t to, int32_t sequence)
    {
        return "{\"id\":" + std::to_string(transitionId++) + ",\"fromState\":" + std::to_string(from) +
               ",\"toSection\":" + std::to_string(section) + ",\"state\":" + std::to_string(to) +
               ",\"sequence\":" + std::to_string(sequence) + "}";
    };
    // From the start, the verse section is reached through the intro (sequence 0) or directly
    // (sequence 1), and likewise the end section. The verse state then leads to the end state.
    const std::string transitions = transition(start, verse, intro, 0) + "," + transition(start, verse, intro + 1, 1) +
                                    "," + transition(start, end, intro, 0) + "," +
                                    transition(start, end, intro + 2, 1) + "," + transition(intro + 1, end, intro + 2, 0);
    return "{\"id\":" + id + ",\"lvxID\":" + id + ",\"productID\":\"p" + id + "\",\"directory\":\"song" + id +
           "\",\"title\":" + Quoted(song.title) + ",\"subtitle\":" + Quoted(song.subtitle) +
           ",\"composer\":\"\",\"version\":1,\"key\":\"G\",\"facts\":[],\"sections\":[{\"id\":" +
           std::to_string(verse) + ",\"idSong\":" + id + ",\"name\":\"Verse\",\"sequence\":1},{\"id\":" +
           std::to_string(end) + ",\"idSong\":" + id + ",\"name\":\"End\",\"sequence\":2}],\"states\":[" +
           state(start, "Start", 0.0, nullptr) + "," + state(intro, "Intro", 1.0, "intro.ogg") + "," +
           state(intro + 1, "Verse", 2.0, "verse.ogg") + "," + state(intro + 2, "End", 1.0, "end.ogg") +
           "],\"transitions\":[" + transitions + "]}";
}

// Any error text from the reader is dropped; callers see only the parse result.
bool ParseJson(const std::string& text, ClsJson& json)
{
    ClsJsonReader reader;
    ClsString error;
    return reader.Parse(Text(text.c_str()), json, error);
}

} // namespace

// The arrangement's own section rows are id*10 and id*10+1, pointing at the song's sections. Song
// 2 with arrangement 1002 gives rows 10020 and 10021, pointing at 20 and 21. Only tone songs get
// the End row, matching ToneSongJson's two sections.
std::string TestArrangementJson(const TestSong& song, int64_t id)
{
    std::string sections = "{\"id\":" + std::to_string(id * 10) + ",\"idSection\":" + std::to_string(song.id * 10) +
                           ",\"sequence\":1,\"name\":\"Verse\",\"playVocals\":1}";
    if (song.toneHertz != 0)
        sections += ",{\"id\":" + std::to_string(id * 10 + 1) + ",\"idSection\":" + std::to_string(song.id * 10 + 1) +
                    ",\"sequence\":2,\"name\":\"End\",\"playVocals\":1}";
    return "{\"id\":" + std::to_string(id) + ",\"idSong\":" + std::to_string(song.id) +
           ",\"name\":\"\",\"background\":\"\",\"colourFrom\":0,\"colourTo\":0,\"capoPosition\":0,"
           "\"pitchChange\":0,\"tempoChange\":0,\"sections\":[" +
           sections + "],\"unusedSections\":[]}";
}

// The UI font folder is set before any view exists. The log and the database file live in the
// test's temp folder, and the upgrade must create the schema before Store inserts anything.
void SongScreensTest::SetUp()
{
    SetUiFontFolder(FindUiFolder(ExecutablePath()));
    ClsLog::Open((folder.Path() + "test.log").c_str(), false);
    ASSERT_TRUE(ClsDatabase::Instance().Open(Text((folder.Path() + "client.db").c_str()), 1000));
    ClsString error;
    ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    std::filesystem::create_directories(folder.Path() + "content");
    // The trailing slash is part of the folder given to the content code.
    SetContentFolder(folder.Path() + "content/");
}

// The content server stops first, and the view is released before the harness whose root refers to
// it. The players, managers and the four record caches are emptied so the next test starts without
// them. The log closes last.
void SongScreensTest::TearDown()
{
    contentServer.Stop();
    view.reset();
    pages = ClsSongTabPages();
    harness.reset();
    ClsPreviewPlayer::DeleteInstance();
    ClsArrangementPlayer::DeleteInstance();
    ClsDownloadManager::DestroyInstance();
    ClsDataManager::DestroyInstance();
    ClsSong::Cache().Clear();
    ClsSongSimple::Cache().Clear();
    ClsArrangement::Cache().Clear();
    ClsArrangementSimple::Cache().Clear();
    SetContentFolder("");
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    ClsLog::Close();
}

// Runs in one transaction: the lambda returns false at the first parse, FromJson, Insert or file
// write that fails, and the ASSERT then fails the test. Each arrangement's id is the song id plus
// arrangementOffset.
void SongScreensTest::Store(const std::vector<TestSong>& songs)
{
    const bool stored = ClsDatabase::Instance().InTransaction(
        [&]
        {
            for (const TestSong& test : songs)
            {
                ClsJson json;
                ClsSong song;
                if (!ParseJson(test.toneHertz != 0 ? ToneSongJson(test) : TestSongJson(test), json) ||
                    !song.FromJson(json))
                    return false;
                song.downloaded = test.downloaded;
                if (!song.Insert()) return false;
                ClsJson arrangementJson;
                ClsArrangement arrangement;
                if (!ParseJson(TestArrangementJson(test, test.id + arrangementOffset), arrangementJson) ||
                    !arrangement.FromJson(arrangementJson) || !arrangement.Insert())
                    return false;
                // Songs that are not downloaded get records but no files.
                if (!test.downloaded) continue;
                // AudioFile with an empty name ends in a separator, so parent_path is the song's
                // own folder, content/audio/songN.
                std::filesystem::create_directories(AudioFile(test, "").parent_path());
                if (test.toneHertz != 0)
                {
                    // The lengths match the state durations in ToneSongJson: 44100, 88200 and
                    // 44100 samples at 44100 per second.
                    const std::pair<const char*, double> parts[] = {
                        {"intro.ogg", 1.0}, {"verse.ogg", 2.0}, {"end.ogg", 1.0}};
                    for (const auto& [file, seconds] : parts)
                        if (!WriteVorbisFile(AudioFile(test, file).string(),
                                             MakeTones({test.toneHertz, test.toneHertz}, 44100,
                                                       static_cast<uint64_t>(seconds * 44100))))
                            return false;
                    continue;
                }
                // Other downloaded songs get small text files named after their regions, not real
                // audio.
                for (const std::string& file : test.files)
                    std::ofstream(AudioFile(test, file)) << "audio of " << test.id;
            }
            return true;
        });
    ASSERT_TRUE(stored);
    // Clears the simple caches so they hold nothing from before these rows were stored.
    ClsArrangementSimple::Cache().Clear();
    ClsSongSimple::Cache().Clear();
}

// For i = 10: "Song 00010", "Writer 10", key C, theme "Praise, Worship", genre Gospel, downloaded.
// Only every tenth song is downloaded. The zero padding keeps title order equal to id order up to
// 99999, and composers repeat every 40 songs.
std::vector<TestSong> SongScreensTest::ManySongs(int32_t count)
{
    static const char* const keys[] = {"G", "D", "A", "E", "C", "Bb"};
    static const char* const themes[] = {"Grace", "Love", "Praise, Worship", "Hope"};
    static const char* const genres[] = {"Rock", "Gospel", "Folk"};
    std::vector<TestSong> songs;
    for (int32_t i = 1; i <= count; ++i)
    {
        char title[32];
        std::snprintf(title, sizeof title, "Song %05d", i);
        TestSong song;
        song.id = i;
        song.title = title;
        song.composer = "Writer " + std::to_string(i % 40);
        song.key = keys[i % 6];
        song.facts = {{"Theme", themes[i % 4]}, {"Genre", genres[i % 3]}};
        song.lyrics = "Line of song " + std::to_string(i);
        song.downloaded = i % 10 == 0;
        songs.push_back(song);
    }
    return songs;
}

std::filesystem::path SongScreensTest::AudioFile(const TestSong& song, const std::string& file) const
{
    return std::filesystem::path(folder.Path()) / "content" / "audio" / ("song" + std::to_string(song.id)) / file;
}

// The pages are installed into the data view before the view joins the tree. The root holds the
// view unowned, so the fixture's unique_ptr keeps it alive. A failed ASSERT here returns from Open
// only.
void SongScreensTest::Open(int32_t width, int32_t height)
{
    harness = std::make_unique<ViewHarness>(width, height);
    view = std::make_unique<ClsInternalView>();
    ASSERT_TRUE(pages.Install(view->dataView));
    harness->root->AddChild(ClsPointer<ClsView>::FromUnowned(view.get()));
    view->SetSize(width, height, 0, 0, 0);
    view->SetUp();
    harness->Layout(width, height);
    // The window opens on the playing page; the library is one press away.
    Press(*view->pager.LeftButton());
    Settle();
}

// Checks the pager, the main stack and every tab whose content is a stack view; tabs with other
// content are not looked at.
bool SongScreensTest::IsMoving() const
{
    if (view->pager.IsSliding() || view->stackView.IsTicking()) return true;
    const ClsTabView& tabs = view->dataView.tabView;
    for (uint64_t tab = 0; tab < tabs.TabCount(); ++tab)
        if (const auto* stack = dynamic_cast<const ClsStackView*>(tabs.TabAt(tab).content.Object()))
            if (stack->IsTicking()) return true;
    return false;
}

void SongScreensTest::Settle()
{
    // The slides end by the clock; their timers' threads then post the last
    // ticks, which take the covered pages out of the tree.
    harness->Advance(1000);
    // EXPECT rather than ASSERT, so a test goes on after a timeout and reports it. Build then
    // rebuilds the tree without the removed pages.
    EXPECT_TRUE(WaitFor([this] { return !IsMoving(); }));
    harness->Build();
}

void SongScreensTest::ShowTab(int64_t tab)
{
    const ClsTabView& tabs = view->dataView.tabView;
    // The tab index is cast to unsigned, so the caller passes a tab that exists.
    const ClsTabButtonView& button = *tabs.TabAt(static_cast<uint64_t>(tab)).button;
    Press(button);
    Settle();
}

// done is checked before any step, so a condition already true costs no time. Each round moves the
// harness clock 50 ms and runs pending work. The deadline is real time, and false comes only once
// it has passed with done still false.
bool SongScreensTest::WaitFor(const std::function<bool()>& done, int32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        harness->Advance(50);
        harness->RunUntilIdle();
        std::this_thread::yield();
    }
    return true;
}

// Sums the target positions up to the root, excluding the root, so a view in mid-slide reports
// where it will end. The result is truncated to whole pixels.
std::pair<int32_t, int32_t> SongScreensTest::Origin(const ClsView& shown) const
{
    double left = 0;
    double top = 0;
    for (const ClsView* node = &shown; node != nullptr && node != harness->root.Object(); node = node->parent.Object())
    {
        left += node->x.Target();
        top += node->y.Target();
    }
    return {static_cast<int32_t>(left), static_cast<int32_t>(top)};
}

std::pair<int32_t, int32_t> SongScreensTest::ScreenPoint(const ClsView& view, double across) const
{
    const auto [left, top] = Origin(view);
    // With across 0.5 on a view at x 10 and 200 wide, the click lands at x 110, half its height
    // down.
    return {static_cast<int32_t>(left + view.FinalWidth() * across), top + view.FinalHeight() / 2};
}

// Grabs the row half a handle width in from its right edge, which is on the handle. It moves in
// four equal steps, so the distance must exceed 20 pixels to keep each step above 5. From y 100 to
// 160 the pointer goes to 115, 130, 145 and 160. The clock still advances one second when release
// is false.
void SongScreensTest::DragRow(ClsTableEditView& editor, int64_t section, int64_t index, int32_t toY, bool release)
{
    ClsPointer<ClsTableRowView> row;
    ASSERT_TRUE(editor.GetRow(section, index, row));
    const auto [left, top] = Origin(*row);
    const int32_t x = left + row->FinalWidth() - ClsTableEditView::handleWidth / 2;
    const int32_t fromY = top + row->FinalHeight() / 2;
    ASSERT_GT(std::abs(toY - fromY), 5 * 4);
    harness->PointerDown(x, fromY);
    for (int32_t step = 1; step <= 4; ++step) harness->PointerMove(x, fromY + (toY - fromY) * step / 4);
    if (release) harness->PointerUp(x, toY);
    harness->Advance(1000);
    harness->RunUntilIdle();
}

void SongScreensTest::Press(const ClsView& pressed, double across)
{
    const auto [x, y] = ScreenPoint(pressed, across);
    harness->Click(x, y);
}

// Rows not in the tree (no parent) and rows that are not text rows are skipped, so the list
// follows what is on screen.
std::vector<std::string> SongScreensTest::ShownTexts(const ClsSectionedTableView& table, int64_t section)
{
    std::vector<std::string> texts;
    for (uint64_t index = 0; index < table.GetRowCount(section); ++index)
    {
        ClsPointer<ClsTableRowView> row;
        if (!table.GetRow(section, static_cast<int64_t>(index), row) || row->parent.IsEmpty()) continue;
        if (const auto* text = dynamic_cast<const ClsTableTextRowView*>(row.Object()))
            texts.push_back(text->MainText().Text().CStr());
    }
    return texts;
}

void SongScreensTest::AnswerYes()
{
    // Index 1 is the Yes button; the ASSERT fails when no question is the active modal.
    auto* question = dynamic_cast<ClsQuestionView*>(view->ActiveModal());
    ASSERT_NE(question, nullptr);
    Press(question->Button(1));
    Settle();
}

std::string SongScreensTest::ShownMessage() const
{
    const auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    return message != nullptr ? message->Message().Text().CStr() : "(none)";
}

// Reads the first column of the first row. On any failure the EXPECTs record it and -1 is
// returned.
int64_t SongScreensTest::QueryInt(const char* sql)
{
    ClsRecordset rows;
    int64_t value = -1;
    EXPECT_TRUE(rows.Prepare(Text(sql)));
    EXPECT_TRUE(rows.Next(true));
    EXPECT_TRUE(rows.GetInt64(0, value));
    return value;
}

std::string SongScreensTest::QueryText(const char* sql)
{
    ClsRecordset rows;
    ClsString value;
    EXPECT_TRUE(rows.Prepare(Text(sql)));
    EXPECT_TRUE(rows.Next(true));
    EXPECT_TRUE(rows.GetText(0, value));
    return value.CStr();
}

// Saves a 320 by 180 JPEG in the temp folder. The file dialog is replaced with one that reports
// Unavailable, so pressing the first tile opens the typed-path page instead of a dialog.
void SongScreensTest::ImportTypedPicture(ClsStackView& stack)
{
    ClsSurface photo;
    ASSERT_TRUE(photo.Create(320, 180, 1));
    const std::string path = folder.Path() + "photo.jpg";
    ASSERT_TRUE(SaveJpegImage(ClsString::FromText(path.c_str()), photo));
    auto* chooser = dynamic_cast<ClsBackgroundChoiceView*>(stack.TopPage());
    ASSERT_NE(chooser, nullptr);
    chooser->openFileDialog = [](const std::vector<std::string>&, std::string&)
    { return ClsFileDialogResult::Unavailable; };
    // Offline, the catalogue's message first.
    if (view->ActiveModal() != nullptr) view->DismissModal();
    Press(*chooser->Tile(0, 0));
    Settle();
    auto* typed = dynamic_cast<ClsOwnFilePathView*>(stack.TopPage());
    ASSERT_NE(typed, nullptr);
    Press(FindRow<ClsTableEditRowView>(*typed, ClsOwnFilePathView::pathTag)->Edit());
    harness->Type(path.c_str());
    Press(*FindRow<ClsTableRowView>(*typed, ClsOwnFilePathView::importTag));
    Settle();
}

void SongScreensTest::ServeCatalogue()
{
    // Three catalogue levels: the root links to Evening, Evening holds the gradient and a link to
    // Late, and Late holds only the gradient.
    std::filesystem::create_directories(served.Path() + "Evening/Late");
    std::ofstream(served.Path() + "index.plist")
        << "<plist version=\"1.0\"><dict><key>backgrounds</key><array>"
           "<dict><key>link</key><string>Evening</string></dict></array></dict></plist>";
    // Red, green and blue 32, 64, 96 and 128, 160, 192 are 0x20, 0x40, 0x60 and 0x80, 0xA0, 0xC0,
    // the bytes of pickedFrom and pickedTo.
    const std::string gradient =
        "<dict><key>ColourFrom</key><dict><key>Red</key><integer>32</integer><key>Green</key><integer>64</integer>"
        "<key>Blue</key><integer>96</integer></dict>"
        "<key>ColourTo</key><dict><key>Red</key><integer>128</integer><key>Green</key><integer>160</integer>"
        "<key>Blue</key><integer>192</integer></dict></dict>";
    std::ofstream(served.Path() + "Evening/index.plist")
        << "<plist version=\"1.0\"><dict><key>backgrounds</key><array>" << gradient
        << "<dict><key>link</key><string>Late</string></dict></array></dict></plist>";
    std::ofstream(served.Path() + "Evening/Late/index.plist")
        << "<plist version=\"1.0\"><dict><key>backgrounds</key><array>" << gradient << "</array></dict></plist>";
    // The test CA is trusted and the data host points at the loopback address before the server
    // starts.
    const ClsTestCertificates& certificates = ClsTestCertificates::Get();
    ASSERT_TRUE(certificates.ok);
    certificates.TrustTestCa();
    ClsVariant host = ClsVariant::FromText("127.0.0.1");
    ASSERT_TRUE(ClsSettings::Instance().Set(Text("data_host"), host));
    ASSERT_TRUE(contentServer.Start("content_server.py",
                                    {"--port", std::to_string(TestHttpPort()), "--root", served.Path(), "--tls-port",
                                     std::to_string(TestHttpsPort()), "--cert", certificates.Pem("server"), "--key",
                                     certificates.Key("server")},
                                    2));
}

void SongScreensTest::PickGradientInFolder(const ClsView& opener, ClsStackView& stack, int32_t depth)
{
    // The catalogue comes while the clock stands: the slides' time must not
    // run out the connection's step.
    const auto pressForChooser = [&](const ClsView& pressed, const std::string& folderName)
    {
        Press(pressed);
        harness->RunUntilIdle();
        auto* chooser = dynamic_cast<ClsBackgroundChoiceView*>(stack.TopPage());
        EXPECT_TRUE(chooser != nullptr && std::string(chooser->Folder().CStr()) == folderName) << folderName;
        if (chooser == nullptr) return chooser;
        EXPECT_TRUE(PumpSocketsUntil([&] { return chooser->CatalogueRead() || !chooser->Problem().IsEmpty(); }));
        Settle();
        EXPECT_TRUE(chooser->Problem().IsEmpty()) << chooser->Problem().CStr();
        return chooser;
    };
    ClsBackgroundChoiceView* top = pressForChooser(opener, "");
    // The top chooser shows two tiles, and the folder tile is the second at each level.
    ASSERT_TRUE(top != nullptr && top->Entries().count == 2);
    ClsPointer<ClsTableRowView> folderTile = top->Tile(0, 1);
    std::string folderName = "Evening/";
    ClsBackgroundChoiceView* inFolder = nullptr;
    // depth must be at least 1, because the gradient is pressed in the last folder opened. Names
    // grow to "Evening/", then "Evening/Late/"; Evening shows two tiles and Late one.
    for (int32_t level = 1; level <= depth; ++level)
    {
        inFolder = pressForChooser(*folderTile, folderName);
        ASSERT_TRUE(inFolder != nullptr && inFolder->Entries().count == (level == 1 ? 2u : 1u)) << folderName;
        folderTile = inFolder->Tile(0, 1);
        folderName += "Late/";
    }
    // Pressed twice in quick succession, as a double click, where the tile
    // stands: the second press must not store a second choice.
    const auto [x, y] = ScreenPoint(*inFolder->Tile(0, 0), 0.5);
    harness->Click(x, y);
    harness->Click(x, y);
    Settle();
}
