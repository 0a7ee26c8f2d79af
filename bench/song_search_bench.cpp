// Song summaries of a generated library of 5,000 songs (30 lyric pages with
// chords and 5 facts each): loading all of them, beside one plain SELECT of
// the same texts (the limit of any load), and the search that runs on every
// keystroke while the operator types a 10-letter word, beside a plain scan of
// the same texts already lower-cased (the limit of any search in memory).

#include "BenchDatabasePath.h"
#include "data/Database.h"
#include "foundation/String.h"
#include "library/Song.h"
#include "library/SongSimple.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Builds a throwaway SQLite song library once per process and times how summaries are loaded from
// it and searched, each beside a baseline. Prepare holds a function-local static ClsLibrary. The
// first benchmark to call it therefore creates the database file through the ClsDatabase singleton
// and fills it from the deterministic ClsWords sequence in one transaction. The file is removed
// only when that static is destroyed at exit. Every benchmark calls Prepare first and reads
// through the same singleton, either via ClsSongSimpleSet or through raw sqlite3 statements, while
// the search benchmarks load once outside the timed loop and run prefixes of word over every
// summary.
constexpr int songCount = 5000;
constexpr int pagesPerSong = 30;
// Ten letters, so Keystrokes yields ten prefixes. The vocabulary never produces the whole word, so
// only the planted pages hold it. Prefixes r through rede also occur inside the vocabulary entry
// redeem, and from redem on only the planted pages contain them.
constexpr const char* word = "redemption";

// Fill writes only Songs, SongFacts, States and Pages; the other tables stay empty. Fill never
// sets Pages.idArrangementSection, so every page passes the IS NULL filter of the plain select.
const char* const schema[] = {
    "CREATE TABLE Songs (id INTEGER PRIMARY KEY,lvxID INTEGER NOT NULL,productID TEXT NOT NULL,directory "
    "TEXT "
    "NOT NULL,title TEXT NOT NULL,subtitle TEXT NOT NULL,version INTEGER NOT NULL,downloaded INTEGER NOT "
    "NULL "
    "default 0,key TEXT NOT NULL default '',composer TEXT NOT NULL default '')",
    "CREATE TABLE SongFacts (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,value TEXT "
    "NOT "
    "NULL,sequence INTEGER NOT NULL)",
    "CREATE TABLE Sections (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,sequence "
    "INTEGER NOT NULL)",
    "CREATE TABLE States (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,duration REAL "
    "NOT "
    "NULL,levelAcoustic REAL NOT NULL default 1.0)",
    "CREATE TABLE Regions (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,type INTEGER NOT NULL,filename "
    "TEXT NOT NULL,offset REAL NOT NULL)",
    "CREATE TABLE Pages (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,idArrangement INTEGER NULL,lyrics "
    "TEXT NOT NULL,offset REAL NOT NULL,idArrangementSection INTEGER NULL)",
    "CREATE TABLE Transitions (id INTEGER PRIMARY KEY,fromState INTEGER NOT NULL,toSection INTEGER NOT "
    "NULL,state INTEGER NOT NULL,sequence INTEGER NOT NULL)",
};

// Includes accented and upper-case entries. In the default C locale std::tolower changes only
// ASCII letters, so the plain scan's copies keep multi-byte letters such as Œ as they are.
const char* const vocabulary[] = {
    "grace",  "amazing", "glory", "holy",   "lord",  "light", "heart",  "praise", "king", "mercy",
    "love",   "forever", "sing",  "shine",  "cross", "hope",  "faith",  "peace",  "joy",  "rise",
    "savior", "name",    "great", "worthy", "lamb",  "power", "strong", "river",  "fire", "wonder",
    "Éclat",  "über",    "ŒUVRE", "redeem", "free",  "come",  "spirit", "night",  "dawn", "song",
};
// Forty entries, counted by the compiler, so adding words needs no other change.
constexpr int vocabularySize = sizeof vocabulary / sizeof vocabulary[0];

// A fixed sequence, so that every run searches the same library.
class ClsWords
{
public:
    // Steps a 64-bit linear congruential generator that wraps modulo 2^64 and picks from the bits
    // above 32, since the low bits of such a generator repeat with short periods.
    const char* Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return vocabulary[(state >> 33) % vocabularySize];
    }
    // Joins picked words with single spaces; zero or a negative count gives an empty string. Every
    // call advances the one state, so the order of calls in Fill fixes every generated text.
    std::string Line(int words)
    {
        std::string line;
        for (int i = 0; i < words; i++)
        {
            if (i) line += ' ';
            line += Next();
        }
        return line;
    }

private:
    // Fixed seed, so a new ClsWords always replays the same sequence.
    uint64_t state = 42;
};

// The library is made once per run and kept for every benchmark.
class ClsLibrary
{
public:
    // Removes any leftover file so the tables are created fresh. Each step is chained through ok,
    // so after the first failure the remaining steps are skipped, a message is printed, and the
    // benchmarks still run against whatever was made.
    ClsLibrary()
    {
        path = BenchDatabasePath("song-search-bench");
        std::filesystem::remove(path);
        ClsDatabase& database = ClsDatabase::Instance();
        bool ok = database.Open(ClsString::FromText(path.c_str()), 30000);
        for (const char* statement : schema)
            ok = ok && database.Execute(ClsString::FromText(statement));
        ok = ok && ClsSong::CreateIndexes() && Fill(database.Handle());
        if (!ok) std::fprintf(stderr, "cannot make the benchmark library\n");
    }
    // Runs at program exit, because the only instance is the static in Prepare; it tears down the
    // singleton before deleting its file.
    ~ClsLibrary()
    {
        ClsDatabase::Destroy();
        std::filesystem::remove(path);
    }

private:
    // Inserts everything inside one transaction, with four statements prepared once and reset
    // after every row. It commits only if every insert returned SQLITE_DONE and otherwise rolls
    // back. Each song gets one Songs row, five facts, and 30 States rows with one page each, so
    // 5,000 songs give 25,000 facts and 150,000 states and pages.
    static bool Fill(sqlite3* db)
    {
        ClsWords words;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* song = nullptr;
        sqlite3_stmt* fact = nullptr;
        sqlite3_stmt* state = nullptr;
        sqlite3_stmt* page = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version, key, "
            "composer) VALUES(?, ?, 'p', 'd', ?, '', 1, ?, 'Writer')",
            -1, &song, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO SongFacts(idSong, name, value, sequence) VALUES(?, ?, ?, ?)", -1,
                           &fact, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO States(id, idSong, name, duration) VALUES(?, ?, 'S', 8.0)", -1,
                           &state, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Pages(idState, lyrics, offset) VALUES(?, ?, 0.5)", -1, &page,
                           nullptr);
        static const char* const keys[] = {"G", "D", "A", "E", "C", "F", "Bb", "Eb"};
        static const char* const factNames[] = {"Theme", "Description", "CCLI", "Genre", "Writer(s)"};
        // A failed prepare leaves a null statement, so no song is inserted and the transaction is
        // rolled back. sqlite3_finalize accepts the null statements.
        bool ok = song && fact && state && page;
        for (int s = 1; ok && s <= songCount; s++)
        {
            const std::string title = words.Line(3);
            sqlite3_bind_int(song, 1, s);
            sqlite3_bind_int(song, 2, s);
            sqlite3_bind_text(song, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            // Cycles through the eight keys: song 1 gets D and song 8 gets G.
            sqlite3_bind_text(song, 4, keys[s % 8], -1, SQLITE_STATIC);
            ok = sqlite3_step(song) == SQLITE_DONE;
            sqlite3_reset(song);
            for (int f = 0; ok && f < 5; f++)
            {
                // Theme gets three words separated by a comma and one space, then by a comma and
                // two spaces; the other four facts get six words each.
                const std::string value =
                    f == 0 ? words.Line(1) + ", " + words.Line(1) + ",  " + words.Line(1) : words.Line(6);
                sqlite3_bind_int(fact, 1, s);
                sqlite3_bind_text(fact, 2, factNames[f], -1, SQLITE_STATIC);
                sqlite3_bind_text(fact, 3, value.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(fact, 4, f);
                ok = sqlite3_step(fact) == SQLITE_DONE;
                sqlite3_reset(fact);
            }
            for (int p = 0; ok && p < pagesPerSong; p++)
            {
                // Unique only while pagesPerSong stays below 100; song 12, page 3 gives 1203.
                const int64_t idState = int64_t{s} * 100 + p;
                // One song in a hundred holds the word that the operator types.
                const std::string last = s % 100 == 0 && p == pagesPerSong - 1 ? word : words.Line(2);
                // Chord markers [%1] to [%12] cycle with the page, and [%5] sits mid-text, so the
                // summaries have chords to strip; page index 13 gets [%2].
                const std::string lyrics = "[%" + std::to_string(1 + p % 12) + "]" + words.Line(6) + "\n" +
                                           words.Line(7) + " [%5]" + last;
                sqlite3_bind_int64(state, 1, idState);
                sqlite3_bind_int(state, 2, s);
                ok = sqlite3_step(state) == SQLITE_DONE;
                sqlite3_reset(state);
                sqlite3_bind_int64(page, 1, idState);
                sqlite3_bind_text(page, 2, lyrics.c_str(), -1, SQLITE_TRANSIENT);
                // The page insert runs only if the insert of its state succeeded.
                ok = ok && sqlite3_step(page) == SQLITE_DONE;
                sqlite3_reset(page);
            }
        }
        for (sqlite3_stmt* statement : {song, fact, state, page})
            sqlite3_finalize(statement);
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }

    std::filesystem::path path;
};

void Prepare()
{
    // Built on the first call, with initialisation thread-safe by the language, and destroyed at
    // exit after all benchmarks.
    static ClsLibrary library;
}

size_t HeapInUse()
{
    // Bytes currently handed out by glibc malloc; the difference across a load gives what the
    // loaded set keeps on the heap.
    return mallinfo2().uordblks;
}

// Peak resident set of the process, which Linux reports in kilobytes, hence the division by 1e3
// for MB. The peak never falls, so only its growth means anything.
long MaxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Warns when the load fails or the count differs from songCount. It then empties the ClsSongSimple
// cache, so every load starts from the same cache state.
void LoadSummaries(ClsSongSimpleSet& set)
{
    if (!set.LoadWhere(ClsString()) || set.Count() != songCount) std::fprintf(stderr, "summaries missing\n");
    ClsSongSimple::Cache().Clear();
}

void BM_LoadSummaries(benchmark::State& state)
{
    Prepare();
    // The growth of the resident peak is made by the first load of the run.
    static const long residentBefore = MaxResidentKb();
    size_t held = 0;
    for (auto _ : state)
    {
        const size_t before = HeapInUse();
        ClsSongSimpleSet set;
        LoadSummaries(set);
        // Read while set is still alive, before its destructor runs, so it is what one loaded set
        // keeps; only the last iteration's value is reported.
        held = HeapInUse() - before;
        benchmark::DoNotOptimize(set.Count());
    }
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    // Compared against the peak read before this benchmark's first load, so later runs report the
    // same growth unless a load peaks higher.
    state.counters["peak_growth_MB"] = static_cast<double>(MaxResidentKb() - residentBefore) / 1e3;
}
BENCHMARK(BM_LoadSummaries)->Unit(benchmark::kMillisecond);

// The same texts in one statement, kept as they come: no chord stripping,
// no de-duplication, no order, no records. Every text column of the songs and
// the values of the facts a summary keeps, no other fact.
void BM_LoadPlainSelect(benchmark::State& state)
{
    Prepare();
    sqlite3* db = ClsDatabase::Instance().Handle();
    for (auto _ : state)
    {
        std::vector<std::string> texts;
        sqlite3_stmt* statement = nullptr;
        // Forty texts per song: six Songs columns, four facts and 30 pages, 200,000 rows in all.
        // Every selected column is NOT NULL, so no row hands a null pointer to std::string.
        sqlite3_prepare_v2(
            db,
            "SELECT id, productID FROM Songs UNION ALL SELECT id, directory FROM Songs UNION ALL SELECT id, "
            "title FROM Songs UNION ALL SELECT id, subtitle FROM Songs UNION ALL SELECT id, composer FROM "
            "Songs UNION ALL SELECT id, key FROM Songs UNION ALL SELECT idSong, value FROM SongFacts WHERE "
            "name IN ('Theme', 'Description', 'CCLI', 'Genre') UNION ALL SELECT States.idSong, "
            "Pages.lyrics FROM Pages, States WHERE Pages.idState = States.id AND "
            "Pages.idArrangementSection IS NULL",
            -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_LoadPlainSelect)->Unit(benchmark::kMillisecond);

// Every keystroke: the prefixes "r", "re", ... "redemption".
std::vector<ClsString> Keystrokes()
{
    std::vector<ClsString> typed;
    // n runs from 1 to 10, giving r, re, … redemption in typing order.
    for (size_t n = 1; n <= std::strlen(word); n++)
        typed.push_back(ClsString::FromBytes(word, n));
    return typed;
}

// The vector borrows from set, so BM_FirstKeystrokeAfterLoad rebuilds it after each reload.
std::vector<const ClsSongSimple*> Songs(const ClsSongSimpleSet& set)
{
    std::vector<const ClsSongSimple*> songs;
    for (const auto* node = set.First(); node; node = set.Next(node))
        songs.push_back(node->value.Get());
    return songs;
}

// A song counts once whenever MatchesSearch reports a hit for the given kind.
size_t Search(const std::vector<const ClsSongSimple*>& songs, const ClsString& text, int32_t kind)
{
    size_t matches = 0;
    for (const ClsSongSimple* song : songs)
        matches += song->MatchesSearch(text, kind) ? 1 : 0;
    return matches;
}

// One keystroke's search of all summaries; the time is that of the whole
// word, ten keystrokes.
void BM_SearchPerKeystroke(benchmark::State& state)
{
    Prepare();
    // One of the ClsSongSimple search constants registered below.
    const int32_t kind = static_cast<int32_t>(state.range(0));
    const std::vector<ClsString> typed = Keystrokes();
    ClsSongSimpleSet set;
    LoadSummaries(set);
    const std::vector<const ClsSongSimple*> songs = Songs(set);
    size_t matches = 0;
    // Each iteration runs all ten prefixes, so items processed counts keystrokes, iterations times
    // ten.
    for (auto _ : state)
        for (const ClsString& text : typed)
        {
            matches = Search(songs, text, kind);
            benchmark::DoNotOptimize(matches);
        }
    // Matches of the last prefix, the whole word.
    state.counters["last_matches"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
}
// Three kinds here; BM_FirstKeystrokeAfterLoad registers only title and lyrics.
BENCHMARK(BM_SearchPerKeystroke)
    ->ArgName("kind")
    ->Arg(ClsSongSimple::SearchTitle)
    ->Arg(ClsSongSimple::SearchLyrics)
    ->Arg(ClsSongSimple::SearchThemes)
    ->Unit(benchmark::kMillisecond);

// The slowest keystroke: the first after a load, which also makes the
// lower-case copies of every text it searches, with the whole word (pasted),
// which most songs do not contain.
void BM_FirstKeystrokeAfterLoad(benchmark::State& state)
{
    Prepare();
    const int32_t kind = static_cast<int32_t>(state.range(0));
    const ClsString text = ClsString::FromText(word);
    ClsSongSimpleSet set;
    std::vector<const ClsSongSimple*> songs;
    for (auto _ : state)
    {
        // Reloads untimed, so only the first search after a fresh load is measured; Clear drops
        // the previous load first.
        state.PauseTiming();
        set.Clear();
        LoadSummaries(set);
        songs = Songs(set);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Search(songs, text, kind));
    }
}
BENCHMARK(BM_FirstKeystrokeAfterLoad)
    ->ArgName("kind")
    ->Arg(ClsSongSimple::SearchTitle)
    ->Arg(ClsSongSimple::SearchLyrics)
    ->Unit(benchmark::kMillisecond);

// The limit: the lyric texts of every song already lower-cased in memory,
// each prefix looked for with strstr.
void BM_SearchPlainScan(benchmark::State& state)
{
    Prepare();
    const std::vector<ClsString> typed = Keystrokes();
    ClsSongSimpleSet set;
    LoadSummaries(set);
    std::vector<std::vector<std::string>> songs;
    for (const auto* node = set.First(); node; node = set.Next(node))
    {
        std::vector<std::string>& texts = songs.emplace_back();
        // Walks the summary's own lyrics list rather than the Pages rows, so the baseline searches
        // the same texts as MatchesSearch with SearchLyrics.
        for (const auto* text = node->value->lyrics.head; text; text = text->next)
        {
            std::string lower = text->value.CStr();
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            texts.push_back(std::move(lower));
        }
    }
    size_t matches = 0;
    for (auto _ : state)
        for (const ClsString& text : typed)
        {
            matches = 0;
            // Like Search, a song counts once, as soon as any of its texts holds the prefix. The
            // prefix is not lower-cased, which works only because word is already all lower case.
            for (const std::vector<std::string>& texts : songs)
                matches += std::any_of(texts.begin(), texts.end(),
                                       [&](const std::string& lyric)
                                       { return std::strstr(lyric.c_str(), text.CStr()) != nullptr; })
                               ? 1
                               : 0;
            benchmark::DoNotOptimize(matches);
        }
    state.counters["last_matches"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
}
BENCHMARK(BM_SearchPlainScan)->Unit(benchmark::kMillisecond);
} // namespace
