/*
 * Builds the stored data that the section screens are tested on. This is one song parsed from
 * JSON, with three sections, five states and the transitions between them, plus a user row and two
 * arrangements of that song: one owned by nobody and one owned by the user. SetUp inserts the
 * user, makes that user the current session, stores the song and both arrangements, and only then
 * opens the main view, so the screens read everything from the database. The helpers push pages,
 * press the header button to go back, locate rows on screen, and read names and stored pages back
 * for the tests' checks.
 */
#include "SectionScreensFixture.h"

#include "accounts/Session.h"
#include "data/CurrentUser.h"
#include "data/Database.h"
#include "foundation/Json.h"
#include "library/Section.h"
#include "library/Song.h"
#include "screens/library/SongInfoView.h"
#include "toolkit/StackView.h"

namespace
{

// Page lyrics hold their chords as pitch codes in brackets, and StoredPages reads them back in
// this same form.
const char* const songJson = R"({"id":1,"lvxID":1,"productID":"p1","directory":"song1",
"title":"Morning Song","subtitle":"","composer":"","version":1,"key":"G",
"sections":[{"id":100,"idSong":1,"name":"Verse","sequence":1},{"id":101,"idSong":1,"name":"Chorus","sequence":2},
 {"id":102,"idSong":1,"name":"Ending","sequence":3}],
"states":[
 {"id":7,"idSong":1,"name":"Intro","duration":4.0,"regions":[],"pages":[]},
 {"id":30,"idSong":1,"name":"Verse","duration":8.0,"regions":[],
  "pages":[{"id":301,"idState":30,"lyrics":"  [%B]Morning has [%6/%A]broken\nLike the first [%4]morning","offset":0.0},
           {"id":302,"idState":30,"lyrics":"Blackbird has [%1m7b5]spoken","offset":4.0}]},
 {"id":35,"idSong":1,"name":"Turn","duration":1.0,"regions":[],"pages":[]},
 {"id":40,"idSong":1,"name":"Chorus","duration":8.0,"regions":[],
  "pages":[{"id":401,"idState":40,"lyrics":"[%4]Praise for the singing","offset":0.0}]},
 {"id":50,"idSong":1,"name":"Ending","duration":6.0,"regions":[],
  "pages":[{"id":501,"idState":50,"lyrics":"Praise every morning","offset":0.0}]}],
"transitions":[[1,7,100,30,1],[2,7,101,40,1],[3,30,101,35,1],[4,30,101,40,2],[5,30,102,50,1],
 [6,40,100,30,1],[7,40,101,40,1],[8,40,102,50,1]]})";

std::string ArrangementJson(int64_t id, int64_t idUser)
{
    // Entry ids are the arrangement id times ten, with 1, 2 or 3 appended as text: for 2001 they
    // are 200101, 200102 and 200103, so the two arrangements never share an entry id.
    const std::string entries = std::to_string(id * 10);
    return "{\"id\":" + std::to_string(id) + ",\"idSong\":1,\"idUser\":" + std::to_string(idUser) +
           ",\"name\":\"Mine\",\"background\":\"\",\"colourFrom\":0,\"colourTo\":0,\"capoPosition\":0,"
           "\"pitchChange\":0,\"tempoChange\":0,\"sections\":["
           "{\"id\":" + entries + "1,\"idSection\":100,\"sequence\":1,\"name\":\"\",\"playVocals\":1},"
           "{\"id\":" + entries + "2,\"idSection\":101,\"sequence\":2,\"name\":\"\",\"playVocals\":1},"
           "{\"id\":" + entries + "3,\"idSection\":102,\"sequence\":3,\"name\":\"\",\"playVocals\":1}],"
           "\"unusedSections\":[]}";
}

bool Parse(const std::string& text, ClsJson& json)
{
    ClsJsonReader reader;
    ClsString error;
    // Any parse error text is dropped; callers only learn whether parsing succeeded.
    return reader.Parse(Text(text.c_str()), json, error);
}

} // namespace

void SectionScreensTest::SetUp()
{
    SongScreensTest::SetUp();
    // The user row goes in before the arrangements, because the user's own arrangement names this
    // user as its owner.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(
        Text("INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) "
             "VALUES(7, 'a@example.org', '', '', 'Ann', '', 3)")));
    ClsSession session;
    session.idUser = userId;
    SetCurrentSession(session);
    ClsJson json;
    ClsSong song;
    ASSERT_TRUE(Parse(songJson, json) && song.FromJson(json));
    song.downloaded = true;
    ASSERT_TRUE(song.Insert());
    // The default arrangement gets owner 0 and the user's own gets userId; both are built from the
    // same JSON apart from their ids.
    for (const auto& [id, owner] : {std::pair<int64_t, int64_t>{defaultArrangementId, 0}, {ownArrangementId, userId}})
    {
        ClsArrangement arrangement;
        ASSERT_TRUE(Parse(ArrangementJson(id, owner), json) && arrangement.FromJson(json));
        // An owner of 0 marks the default arrangement; only the user's own is flagged as user
        // owned.
        arrangement.userOwned = owner != 0;
        ASSERT_TRUE(arrangement.Insert()) << arrangement.error.Text().CStr();
    }
    // Opened last, once every row the screens may read has been stored.
    Open();
}

void SectionScreensTest::TearDown()
{
    SetCurrentSession(ClsSession());
    ClsCurrentUser::SetSource(nullptr);
    SongScreensTest::TearDown();
}

ClsPointer<ClsArrangement> SectionScreensTest::LoadArrangement(int64_t id)
{
    // Clearing the arrangement cache first makes each call load the arrangement again, rather than
    // hand back an object that an earlier step already changed.
    ClsArrangement::Cache().Clear();
    ClsPointer<ClsArrangement> loaded = LoadArrangementForScreen(id);
    EXPECT_FALSE(loaded.IsEmpty());
    return loaded;
}

void SectionScreensTest::Show(ClsStackableView& page, bool modal)
{
    // The page stays owned by the caller and the stack only points at it, so the page must outlive
    // its time on the stack.
    const auto shown = ClsPointer<ClsStackableView>::FromUnowned(&page);
    if (modal)
        ASSERT_TRUE(view->stackView.PushModal(shown, {}));
    else
        ASSERT_TRUE(view->stackView.Push(shown, {}));
    Settle();
}

void SectionScreensTest::Back()
{
    Press(view->stackView.HeaderButton());
    Settle();
}

int32_t SectionScreensTest::RowMiddle(const ClsSectionedTableView& table, int64_t section, int64_t index)
{
    ClsPointer<ClsTableRowView> row;
    EXPECT_TRUE(table.GetRow(section, index, row));
    // Origin gives the row's place in the window, so this is its top plus half its final height: a
    // row at 200 that is 44 tall gives 222.
    return Origin(*row).second + row->FinalHeight() / 2;
}

int32_t SectionScreensTest::Below(const ClsSectionedTableView& table, int64_t section, int64_t index)
{
    ClsPointer<ClsTableRowView> row;
    EXPECT_TRUE(table.GetRow(section, index, row));
    // Ten pixels past the row's bottom: the same row gives 254, which falls in the section's
    // footer when the row is the last one.
    return Origin(*row).second + row->FinalHeight() + 10;
}

std::vector<std::string> SectionScreensTest::Names(const ClsArrangementSectionList& entries)
{
    std::vector<std::string> names;
    for (const auto* node = entries.head; node; node = node->next)
        names.push_back(node->value->section.IsEmpty() ? "?" : node->value->section->name.CStr());
    return names;
}

std::string SectionScreensTest::StoredPages(int64_t idState, int64_t idArrangementSection)
{
    ClsString sql;
    // Joins lyrics@offset for each page, ordered by offset and then id, with '|' between pages and
    // offsets printed with one decimal or as null. ifnull turns no pages into an empty string, and
    // %% becomes a single % once Format has run. An idArrangementSection of 0 matches rows where
    // that column is NULL, which are the state's own pages.
    sql.Format("SELECT ifnull(group_concat(lyrics || '@' || CASE WHEN offset IS NULL THEN 'null' ELSE "
               "printf('%%.1f', offset) END, '|'), '') FROM (SELECT * FROM "
               "Pages WHERE idState = %lld AND ifnull(idArrangementSection, 0) = %lld ORDER BY offset, id)",
               static_cast<long long>(idState), static_cast<long long>(idArrangementSection));
    return QueryText(sql.CStr());
}
