#include "PlayingScreenTestSupport.h"

#include "playback/AudioVorbisUnit.h"
#include "tests/playback/SourceTestSupport.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/PlainStretcher.h"
#include "toolkit/KeyboardManager.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

// Services walked as an operator might: a seeded run queues songs back to
// back, with pictures and pauses between some, presses the keys and the
// dynamics buttons at random moments and changes the running song's key and
// tempo; in some walks a file of a queued song is then removed or cut short,
// as a broken download leaves it. What was heard is then checked against what
// the screen showed.
//
// A fixed set of seeds runs with the suite. For a longer run, the disabled
// MoreSeeds walk seeds 1 to LUMIVOX_WALKER_SEEDS, or LUMIVOX_WALKER_SEED
// alone (--gtest_filter='*MoreSeeds/*' --gtest_also_run_disabled_tests).
namespace
{
using Keys = ClsKeyboardManager;

constexpr int32_t songCount = 3;
constexpr int64_t firstSongId = 11;
// The files of each song, in ToneSong's names: the intro's and each
// section's.
constexpr int64_t introFile = 10;
constexpr int64_t songFiles[] = {introFile, verse, chorus, bridge, talk, softChorus, softChorusLong, end};
constexpr size_t fileCount = std::size(songFiles);
// Every file of every song has a tone of its own, 8 % above the one before:
// far enough apart to tell from a window of a tenth of a second, and never
// a whole number of semitones, so that a file played in another key is
// never taken for another file.
constexpr double lowestHertz = 300.0;
constexpr double toneStep = 1.08;
constexpr int32_t pitches[] = {-1, 0, 1, 2};
constexpr int32_t tempos[] = {-10, 0, 10};
// Talk's level, as set by default.
constexpr double talkVolume = 0.5;

double ToneOf(int32_t song, size_t file)
{
    return lowestHertz * std::pow(toneStep, static_cast<double>(song * static_cast<int32_t>(fileCount) +
                                                                static_cast<int32_t>(file)));
}

// The tone a file sounds with in a key other than its own.
double ToneIn(int32_t song, size_t file, int32_t pitch)
{
    return ToneOf(song, file) * std::pow(2.0, pitch / 12.0);
}

std::string Directory(int32_t song)
{
    return "Walk" + std::to_string(song);
}

std::string FileName(size_t file)
{
    return songFiles[file] == introFile ? "intro.ogg" : std::to_string(songFiles[file]) + ".ogg";
}

uint64_t FileFrames(size_t file)
{
    return static_cast<uint64_t>((songFiles[file] == introFile ? introSeconds : sectionSeconds) * framesPerSecond);
}

// The songs' files, written once for every run: each state's tone on the
// main track and, at half its level, on the acoustic one.
std::string SongFolders()
{
    static ClsTempFolder folder;
    static const bool written = [&]
    {
        for (int32_t song = 0; song < songCount; ++song)
        {
            const std::string base = folder.Path() + Directory(song) + "/";
            std::filesystem::create_directories(base);
            for (size_t file = 0; file < fileCount; ++file)
            {
                const std::string name = FileName(file);
                const double seconds = static_cast<double>(FileFrames(file)) / framesPerSecond;
                if (!WriteToneFile(base + name, ToneOf(song, file), seconds) ||
                    !WriteToneFile(base + SecondTrack(name), ToneOf(song, file), seconds, 0.5f))
                    return false;
            }
        }
        return true;
    }();
    EXPECT_TRUE(written);
    return folder.Path();
}

// How much louder (dB) the stretcher alone, with the engine's options,
// plays a song's file in a key and tempo than the file is: it plays some
// pure tones several dB softer in one key than in another (a 1.76 kHz tone
// 4 dB softer a semitone up, 15 dB two semitones up). In the song's own key
// and tempo the player puts out the file itself.
double StretchedLevel(int32_t song, size_t file, int32_t pitch, int32_t tempo, int32_t engine)
{
    if (pitch == 0 && tempo == 0) return 0.0;
    static std::map<std::array<int64_t, 5>, double> measured;
    const std::array<int64_t, 5> key{song, static_cast<int64_t>(file), pitch, tempo, engine};
    if (const auto known = measured.find(key); known != measured.end()) return known->second;
    ClsAudioVorbisUnit decoder;
    const std::string path = SongFolders() + Directory(song) + "/" + FileName(file);
    EXPECT_TRUE(decoder.Open(ClsString::FromText(path.c_str()), 0)) << path;
    const uint64_t frames = FileFrames(file);
    const std::vector<float> material = RenderOffline(decoder, frames, 4096);
    // Clear of the stretcher's start and of the file's end, which a faster
    // tempo reaches sooner.
    const double speed = tempo / 100.0 + 1.0;
    const uint64_t from = framesPerSecond / 4;
    const auto to = static_cast<uint64_t>(static_cast<double>(frames) / speed) - framesPerSecond / 4;
    constexpr uint64_t blockFrames = 2205;
    PlainStretcher alone(engine, pitch, tempo, material, blockFrames);
    std::vector<float> heard;
    while (heard.size() < to)
    {
        alone.Block();
        heard.insert(heard.end(), alone.Left().begin(), alone.Left().end());
    }
    const std::vector<float> source = Channel(material, 2, 0);
    const auto part = [](const std::vector<float>& samples, double first, double last)
    {
        return std::vector<float>(samples.begin() + static_cast<int64_t>(first),
                                  samples.begin() + static_cast<int64_t>(last));
    };
    const double hertz = ToneOf(song, file);
    const double level =
        20.0 * std::log10(ToneAmplitude(part(heard, from, to), hertz * std::pow(2.0, pitch / 12.0)) /
                          ToneAmplitude(part(source, from * speed, to * speed), hertz));
    measured.emplace(key, level);
    return level;
}

// What the operator does.
enum class Act
{
    returnKey,
    space,
    left,
    right,
    up,
    down,
    escape,
    talk,
    soft,
    full,
    key,
    tempo,
    row,
    // The left button: Clear while stopped.
    clear,
    // A song queued from the library: after what is queued while playing,
    // alone while stopped.
    add,
};
constexpr const char* pressNames[] = {"Return", "Space", "Left", "Right", "Up",  "Down",  "Escape", "Talk",
                                      "Soft",   "Full",  "Key",  "Tempo", "Row", "Clear", "Add"};

// What the screen showed before a buffer was pulled.
struct Mark
{
    uint64_t frame = 0;
    // The queue item and the song of the row marked as playing (-1: none),
    // and that row's section, by its id in ToneSong.
    int64_t item = -1;
    int32_t song = -1;
    int64_t section = -1;
    int32_t mode = ClsPlayCursor::modeFull;
    // The key and tempo its song plays in, against its own.
    int32_t pitch = 0;
    int32_t tempo = 0;
    bool stoppedShown = false;
    // A fade runs: the master volume, or a track's gain (a jump letting its
    // section go, a mode's level coming in), is moving.
    bool fading = false;
    // The master volume is fading: towards silence (Escape's fade to
    // stop), or back up from it, from near silence at its slowest.
    bool masterFading = false;
    bool fadingToStop = false;
};

// What sounds in one window of a tenth of a second.
struct Window
{
    uint64_t frame = 0;
    bool silent = true;
    // The file whose tone is strongest (-1: none of them) and its level in
    // dB against a file played in full.
    int32_t song = -1;
    size_t file = 0;
    // The key it sounds in, against its own.
    int32_t pitch = 0;
    double level = 0.0;
    // The songs any of whose tones sound.
    std::vector<int32_t> songs;
};

class ServiceWalkerTest : public PlayingScreenTest
{
protected:
    static constexpr uint64_t windowFrames = framesPerSecond / 10;
    // How far the marks and the words may lead the sound: the player hands
    // each state over ahead of its audio, and the clock runs ahead of what
    // is heard by the read-ahead.
    static constexpr uint64_t leadFrames = framesPerSecond * 12 / 10;
    // A file played in full, main and acoustic track together.
    static constexpr double fullAmplitude = 0.5;
    static constexpr uint64_t maxBuffers = 600;
    static constexpr uint64_t introFrames = static_cast<uint64_t>(introSeconds * framesPerSecond);
    // A file's length heard, to where its tone is at half its level,
    // looked for every 5 ms.
    static constexpr double lengthTolerance = 0.05;
    static constexpr uint64_t edgeStep = framesPerSecond / 200;
    // Half the width of a window's main lobe: two of its frequency steps.
    static constexpr double mainLobeHertz = 2.0 * framesPerSecond / windowFrames;

    void SetUp() override
    {
        PlayingScreenTest::SetUp();
        // Messages are shown over the screen, where the walk reads them.
        ViewPointerState().dialogHost = harness->root->Self();
        for (int32_t song = 0; song < songCount; ++song)
        {
            // Links of the walk's own to the files every walk shares: a walk
            // may damage one.
            const std::string own = folder.Path() + "audio/" + Directory(song) + "/";
            std::filesystem::create_directories(own);
            for (size_t file = 0; file < fileCount; ++file)
                for (const std::string& name : {FileName(file), SecondTrack(FileName(file))})
                    std::filesystem::create_symlink(SongFolders() + Directory(song) + "/" + name, own + name);
            TestSong shape = ToneSong({}, true, 2);
            // Songs but the first cannot begin with the section to talk
            // over: Talk pressed before they start is refused.
            if (song > 0)
                std::erase_if(shape.transitions,
                              [](const TestTransition& way) { return way.from == 1 && way.section == talk; });
            shape.id = firstSongId + song;
            shape.directory = Directory(song);
            shape.title = "Song " + std::to_string(song);
            songs.push_back(BuildSong(shape));
        }
    }

    // Plays the seed's service and checks what was heard; the failure names
    // the seed, what was done and what went wrong.
    void Walk(uint32_t seed, bool queueEdits = true)
    {
        ClsLogCapture log;
        rng.seed(seed);
        // Damage is drawn apart, so that the walks of the other seeds stay
        // as they were.
        damageRng.seed(seed + 0x9e3779b9u);
        // So are queue edits, which the walks kept for the faults they
        // found leave out, to walk as they did.
        editRng.seed(queueEdits ? seed + 0x85ebca6bu : 0u);
        editing = queueEdits;
        QueueService();
        RunService();
        std::vector<std::string> faults = Check();
        std::istringstream logged(log.Take());
        for (std::string line; std::getline(logged, line);)
            if (line.find("could not play") != std::string::npos &&
                (!damage.done || line.find("\"" + damage.name + "\" of song " +
                                           std::to_string(firstSongId + damage.song)) == std::string::npos))
                faults.push_back("the log says: " + line);
        if (faults.empty()) return;
        std::ostringstream text;
        text << "seed " << seed << " (replay alone: LUMIVOX_WALKER_SEED=" << seed
             << " test_screens_operator --gtest_filter='*MoreSeeds/*' --gtest_also_run_disabled_tests)\nqueue: " << queued << "\ndone:";
        for (const std::string& step : steps)
            text << "\n  " << step;
        for (const Message& message : messages)
            text << "\n  " << Seconds(message.frame) << " told \"" << message.title << "\": " << message.text;
        text << "\nheard " << Seconds(HeardFrames()) << (player->playing ? ", still playing" : "") << "\nfaults:";
        for (const std::string& fault : faults)
            text << "\n  " << fault;
        ADD_FAILURE() << text.str();
    }

private:
    int32_t Random(int32_t below) { return std::uniform_int_distribution<int32_t>(0, below - 1)(rng); }
    // Any press but the queue edits, which are drawn apart.
    Act AnyPress() { return static_cast<Act>(Random(static_cast<int32_t>(Act::row) + 1)); }
    int32_t RandomEdit(int32_t below) { return std::uniform_int_distribution<int32_t>(0, below - 1)(editRng); }
    int32_t RandomDamage(int32_t below) { return std::uniform_int_distribution<int32_t>(0, below - 1)(damageRng); }

    // Two or three items: songs of two or three sections ending with End,
    // and now and then a picture or a pause.
    void QueueService()
    {
        std::vector<std::pair<int32_t, std::vector<int64_t>>> songItems;
        const int32_t count = 2 + Random(2);
        for (int32_t k = 0; k < count; ++k)
        {
            ClsPlayingQueueItem item;
            if (k > 0 && Random(4) == 0)
            {
                if (Random(2) == 0) item.background = ClsString::FromText("picture.png");
                queued += item.background.IsEmpty() ? "[pause] " : "[picture] ";
            }
            else
            {
                const int32_t song = Random(songCount);
                std::vector<int64_t> sections;
                const int32_t length = 1 + Random(2);
                for (int32_t s = 0; s < length; ++s)
                    sections.push_back(std::vector<int64_t>{verse, chorus, bridge}[Random(3)]);
                sections.push_back(end);
                item.arrangement = BuildArrangement(songs[song], sections);
                item.arrangement->name = ClsString::FromText(("Song " + std::to_string(song)).c_str());
                ListUnused(item.arrangement);
                queued += "[song " + std::to_string(song) + ":";
                for (const int64_t section : sections)
                    queued += " " + std::to_string(section);
                queued += "] ";
                songItems.emplace_back(song, sections);
            }
            view->queueView.AppendItem(item);
        }
        view->queueView.CueQueue();
        view->RefreshControls();
        PlanDamage(songItems);
    }

    // One walk in three damages a file of a queued song, the main track's
    // or the acoustic one's, while the operator may still press: its intro,
    // or a section it plays.
    void PlanDamage(const std::vector<std::pair<int32_t, std::vector<int64_t>>>& songItems)
    {
        if (RandomDamage(3) != 0) return;
        const auto& [song, sections] = songItems[static_cast<size_t>(RandomDamage(static_cast<int32_t>(songItems.size())))];
        const int32_t pick = RandomDamage(static_cast<int32_t>(sections.size()) + 1);
        const size_t file = static_cast<size_t>(
            std::find(std::begin(songFiles), std::end(songFiles), pick == 0 ? introFile : sections[pick - 1]) -
            std::begin(songFiles));
        damage.song = song;
        damage.name = RandomDamage(2) == 0 ? FileName(file) : SecondTrack(FileName(file));
        damage.removed = RandomDamage(2) == 0;
        damage.buffer = static_cast<uint64_t>(RandomDamage(static_cast<int32_t>(maxBuffers / 2)));
    }

    // The file goes, or a new one takes its name holding its first 4 KiB: a
    // file already open plays on.
    void Damage(uint64_t buffer)
    {
        const std::string path = folder.Path() + "audio/" + Directory(damage.song) + "/" + damage.name;
        ASSERT_TRUE(std::filesystem::remove(path)) << path;
        if (!damage.removed)
        {
            std::ifstream whole(SongFolders() + Directory(damage.song) + "/" + damage.name, std::ios::binary);
            std::string head(4096, '\0');
            whole.read(head.data(), static_cast<std::streamsize>(head.size()));
            std::ofstream(path, std::ios::binary).write(head.data(), whole.gcount());
        }
        damage.done = true;
        steps.push_back(std::to_string(buffer) + ": " + Directory(damage.song) + "/" + damage.name +
                        (damage.removed ? " removed" : " cut to 4 KiB"));
    }

    // A message on the screen is read and closed, as the operator would.
    void ReadMessage()
    {
        auto* shown = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
        if (shown == nullptr) return;
        messages.push_back({HeardFrames(), shown->Title().Text().CStr(), shown->Message().Text().CStr()});
        ClsMessageView::ReleaseShared();
        harness->RunUntilIdle();
    }

    // Presses at random for the first half of the budget, and all along
    // starts what is cued, as an operator would; ends once the service has
    // stopped for good or the budget is spent.
    void RunService()
    {
        const uint64_t pressingUntil = maxBuffers / 2;
        constexpr int32_t wait = 10;
        int32_t startsLeft = 2;
        uint64_t waited = 0;
        uint64_t waitFor = static_cast<uint64_t>(Random(wait));
        for (uint64_t buffer = 0; buffer < maxBuffers; ++buffer)
        {
            if (damage.song >= 0 && buffer == damage.buffer) Damage(buffer);
            ReadMessage();
            const bool stopped = Left() == "Clear";
            const bool idle = player->idle && !player->playing;
            waited = stopped || idle ? waited + 1 : 0;
            if (editing && buffer < pressingUntil && RandomEdit(80) == 0)
                Do(RandomEdit(2) == 0 ? Act::clear : Act::add, buffer);
            if (buffer < pressingUntil && Random(20) == 0)
                Do(AnyPress(), buffer);
            else if (stopped && waited > waitFor)
            {
                if (startsLeft == 0) break;
                --startsLeft;
                // Now and then something else is pressed first.
                if (Random(2) == 0) Do(AnyPress(), buffer);
                Do(Random(2) == 0 ? Act::returnKey : Act::space, buffer);
                waitFor = static_cast<uint64_t>(Random(wait));
            }
            else if (idle && waited > wait)
                Do(Act::returnKey, buffer);
            RecordMark();
            // A stopped output has nothing to give.
            if (audio->Output().IsPlaying()) Pull(1);
        }
    }

    void Do(Act press, uint64_t buffer)
    {
        std::string step = std::to_string(buffer) + ": " + pressNames[static_cast<int32_t>(press)];
        // Escape may stop the song, Talk may end it in its talk music: it
        // need not reach its End.
        if ((press == Act::escape || press == Act::talk) && player->playing)
            endedEarly.push_back(itemBase + view->queueView.current.section);
        switch (press)
        {
        case Act::returnKey: harness->Key(Keys::keyReturn); break;
        case Act::space: harness->Type(" "); break;
        case Act::left: harness->Key(Keys::keyLeft); break;
        case Act::right: harness->Key(Keys::keyRight); break;
        case Act::up: harness->Key(Keys::keyUp); break;
        case Act::down: harness->Key(Keys::keyDown); break;
        case Act::escape: harness->Key(Keys::keyEscape); break;
        case Act::talk: Press(view->talkButton); break;
        case Act::soft: Press(view->softButton); break;
        case Act::full: Press(view->fullButton); break;
        case Act::row:
        {
            // A row of the queue tapped, scrolled into view first as the
            // operator would: the only way to choose a row again.
            ClsPlayingListView& rows = view->queueView;
            // A cleared queue has no row to tap.
            if (rows.QueueLength() == 0) break;
            const auto item = static_cast<int64_t>(Random(static_cast<int32_t>(rows.QueueLength())));
            const auto count = static_cast<int32_t>(rows.GetRowCount(item));
            if (count == 0) break;
            const int64_t row = Random(count);
            step += " " + std::to_string(item) + "." + std::to_string(row);
            rows.ScrollRowIntoView(rows.RowAt(item, row));
            harness->RunUntilIdle();
            // A long queue may not bring every row into view: the operator
            // taps only what shows.
            if (!Shows(rows, *rows.RowAt(item, row)))
            {
                step += " (not in view)";
                break;
            }
            // Another item chosen, the song playing ends without its End.
            if (player->playing && item != rows.current.section) endedEarly.push_back(itemBase + rows.current.section);
            TapRow(rows, item, row, *harness);
            break;
        }
        case Act::key:
        case Act::tempo:
        {
            const int32_t value = press == Act::key ? pitches[Random(static_cast<int32_t>(std::size(pitches)))]
                                                      : tempos[Random(static_cast<int32_t>(std::size(tempos)))];
            step += " " + std::to_string(value) + (LiveChange(press == Act::key, value) ? "" : " (nothing shown)");
            liveChanges.push_back(HeardFrames());
            break;
        }
        case Act::clear:
            // The queue goes: the items queued after it are counted on.
            if (Left() == "Clear" && Stopped()) itemBase += static_cast<int64_t>(view->queueView.QueueLength());
            Press(view->leftButton);
            // The queue and the welcome give way to one another in a fade,
            // over before the operator's next press.
            SettleFades();
            break;
        case Act::add: step += " " + AddSong(); break;
        }
        steps.push_back(step);
    }

    // Whether the middle of the row is inside the queue's area on screen.
    static bool Shows(const ClsView& area, const ClsView& row)
    {
        const auto corner = [](const ClsView& view)
        {
            std::pair<double, double> at{0.0, 0.0};
            for (const ClsView* up = &view; up != nullptr; up = up->Parent().Object())
            {
                at.first += up->x.Target();
                at.second += up->y.Target();
            }
            return at;
        };
        const auto [left, top] = corner(area);
        const auto [x, y] = corner(row);
        const double middleX = x + row.width.Target() / 2;
        const double middleY = y + row.height.Target() / 2;
        return middleX > left && middleX < left + area.width.Target() && middleY > top &&
               middleY < top + area.height.Target();
    }

    // As the screen takes it: neither playing nor showing a picture or a
    // pause.
    bool Stopped() const { return !player->playing && !player->idle; }

    // Queues a song as the library's screens do: after what is queued
    // while playing, alone (and cued) while stopped. The walk's songs share
    // their section ids, so they are queued as built, not stored and read
    // back. What was queued.
    std::string AddSong()
    {
        const int32_t song = RandomEdit(songCount);
        const std::vector<int64_t> sections{std::vector<int64_t>{verse, chorus, bridge}[RandomEdit(3)], end};
        ClsPlayingQueueItem item;
        item.arrangement = BuildArrangement(songs[song], sections);
        item.arrangement->name = ClsString::FromText(("Song " + std::to_string(song)).c_str());
        ListUnused(item.arrangement);
        ClsPlayingListView& rows = view->queueView;
        const bool stopped = Stopped();
        if (stopped)
        {
            itemBase += static_cast<int64_t>(rows.QueueLength());
            rows.ClearQueue();
        }
        rows.AppendItem(item);
        if (stopped) rows.CueQueue();
        view->RefreshControls();
        SettleFades();
        return "[song " + std::to_string(song) + ": " + std::to_string(sections[0]) + " " + std::to_string(end) + "]";
    }

    bool LiveChange(bool key, int32_t value)
    {
        if (!ChangeShownSong(key, value)) return false;
        if (key) pitchesUsed.insert(value);
        return true;
    }

    static int32_t SongOf(const ClsPlayingListRowView& row)
    {
        return static_cast<int32_t>(row.arrangement->song->id - firstSongId);
    }

    void RecordMark()
    {
        Mark mark;
        mark.frame = HeardFrames();
        ClsPlayingListView& rows = view->queueView;
        for (uint64_t s = 0; s < rows.SectionCount(); ++s)
            for (uint64_t r = 0; r < rows.GetRowCount(static_cast<int64_t>(s)); ++r)
            {
                const ClsPlayingListRowView& row = *rows.RowAt(static_cast<int64_t>(s), static_cast<int64_t>(r));
                const std::string status = row.Status().CStr();
                if (status != "Playing" && status != "Play & Repeat" && status != "Keep Repeating") continue;
                if (row.songSection.IsEmpty()) continue;
                mark.item = itemBase + static_cast<int64_t>(s);
                mark.song = SongOf(row);
                mark.section = row.songSection->id;
                mark.pitch = row.arrangement->pitchChange;
                mark.tempo = row.arrangement->tempoChange;
            }
        // Talk marks no row: its music is the current song's, the Talk
        // button ringed.
        const ClsPlayingListRowView* talking = rows.RowAt(rows.current);
        if (mark.item < 0 && player->playing && rows.current.mode == ClsPlayCursor::modeTalk && talking != nullptr &&
            !talking->songSection.IsEmpty())
        {
            mark.item = itemBase + rows.current.section;
            mark.song = SongOf(*talking);
            mark.section = talking->songSection->id;
            mark.pitch = talking->arrangement->pitchChange;
            mark.tempo = talking->arrangement->tempoChange;
        }
        mark.mode = rows.DisplayedMode();
        mark.stoppedShown = Left() == "Clear" && Right() == "Start";
        {
            std::lock_guard lock(audio->Output().Mutex());
            const ClsAudioVolumeUnit& master = audio->MasterVolume();
            mark.masterFading = mark.fading = master.IsRamping();
            mark.fadingToStop = mark.masterFading && master.target == 0.0f;
        }
        for (int32_t chain = 0; chain < ClsMultiPlayer::chainCount && !mark.fading; ++chain)
        {
            const ClsMultiPlayer::ChainEdit edit(*audio, chain);
            for (const auto* node = audio->ChainMixer(chain).Sources().head; node && !mark.fading; node = node->next)
                if (const auto* track = dynamic_cast<const ClsAudioVolumeUnit*>(node->value))
                    mark.fading = track->IsRamping();
        }
        marks.push_back(mark);
    }
    // Whether the song sounds under every mark from the lead before the
    // window to its end: a song's row, or the talk, playing, and no master
    // fade.
    bool SoundMarked(uint64_t frame) const
    {
        const auto [first, last] = MarksFor(frame);
        // A start from the stop is not heard at once: that lead must pass.
        return first < last && marks[first].frame + leadFrames <= frame + windowFrames &&
               std::all_of(marks.begin() + static_cast<int64_t>(first),
                                           marks.begin() + static_cast<int64_t>(last), [](const Mark& mark)
                                           { return mark.song >= 0 && !mark.stoppedShown && !mark.masterFading; });
    }

    // The file a mark says should sound: the section to talk over in Talk,
    // the soft take of the chorus in Soft.
    static int64_t FileMarked(const Mark& mark)
    {
        if (mark.mode == ClsPlayCursor::modeTalk) return talk;
        if (mark.mode == ClsPlayCursor::modeSoft && mark.section == chorus) return softChorus;
        return mark.section;
    }
    // Whether the level heard is the one the mark's mode gives, in the key
    // and tempo marked as the stretcher alone plays the file there.
    bool LevelMarked(const Mark& mark, const Window& window)
    {
        const double mode = mark.mode == ClsPlayCursor::modeTalk ? 20.0 * std::log10(talkVolume) : 0.0;
        const double wanted =
            mode + StretchedLevel(window.song, window.file, mark.pitch, mark.tempo, audio->EngineChoice());
        return std::fabs(window.level - wanted) <= 0.5;
    }

    std::vector<Window> Listen()
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        std::vector<Window> windows;
        for (uint64_t at = 0; at + windowFrames <= left.size(); at += windowFrames)
        {
            Window window;
            window.frame = at;
            const std::vector<float> part(left.begin() + static_cast<int64_t>(at),
                                          left.begin() + static_cast<int64_t>(at + windowFrames));
            window.silent = RmsEnvelope(part, windowFrames)[0] < 0.01;
            if (!window.silent)
            {
                const double hertz = DominantFrequency(part, 44100.0, 200.0, 2500.0);
                for (int32_t song = 0; song < songCount; ++song)
                {
                    bool sounds = false;
                    for (size_t file = 0; file < fileCount; ++file)
                        for (const int32_t pitch : pitchesUsed)
                        {
                            const double tone = ToneIn(song, file, pitch);
                            if (std::fabs(hertz / tone - 1.0) < 0.006)
                            {
                                window.song = song;
                                window.file = file;
                                window.pitch = pitch;
                                window.level = 20.0 * std::log10(ToneAmplitude(part, hertz) / fullAmplitude);
                            }
                            // The strongest tone spreads into those near it.
                            const bool near = std::fabs(hertz / tone - 1.0) < 0.04;
                            sounds = sounds || (near ? window.song == song
                                                     : window.song != song &&
                                                           ToneAmplitude(part, tone) > fullAmplitude / 10);
                        }
                    if (sounds) window.songs.push_back(song);
                }
            }
            windows.push_back(window);
        }
        return windows;
    }

    static std::string Seconds(uint64_t frame)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frame) / framesPerSecond);
        return text;
    }
    static std::string Describe(const Mark& mark)
    {
        if (mark.song < 0) return mark.stoppedShown ? "stopped" : "no row playing";
        static const char* const modes[] = {"Full", "Talk", "Soft"};
        std::string text = "song " + std::to_string(mark.song) + " section " + std::to_string(mark.section) + " in " +
                           modes[mark.mode];
        if (mark.pitch != 0 || mark.tempo != 0)
            text += " (key " + std::to_string(mark.pitch) + ", tempo " + std::to_string(mark.tempo) + ")";
        return text;
    }
    static std::string Describe(const Window& window)
    {
        if (window.song < 0) return window.silent ? "silence" : "no file's tone";
        char level[32];
        std::snprintf(level, sizeof level, " at %+.1f dB", window.level);
        std::string text = "song " + std::to_string(window.song) + " file " + std::to_string(songFiles[window.file]);
        if (window.pitch != 0) text += " in key " + std::to_string(window.pitch);
        return text + level;
    }

    // The marks shown from the lead before the frame to the window's end.
    std::pair<size_t, size_t> MarksFor(uint64_t frame) const
    {
        size_t first = 0;
        while (first < marks.size() && marks[first].frame + leadFrames < frame)
            ++first;
        size_t last = first;
        while (last < marks.size() && marks[last].frame <= frame + windowFrames)
            ++last;
        return {first, last};
    }

    std::vector<std::string> Check()
    {
        const std::vector<Window> windows = Listen();
        std::vector<std::string> faults;
        const auto fault = [&](const std::string& kind, const std::string& text)
        {
            const size_t already = static_cast<size_t>(std::count_if(
                faults.begin(), faults.end(), [&](const std::string& seen) { return seen.rfind(kind, 0) == 0; }));
            if (already < 3) faults.push_back(kind + text);
        };
        uint64_t together = 0;
        for (size_t w = 0; w < windows.size(); ++w)
        {
            const Window& window = windows[w];
            const auto [first, last] = MarksFor(window.frame);
            const bool fading = std::any_of(marks.begin() + static_cast<int64_t>(first),
                                            marks.begin() + static_cast<int64_t>(last),
                                            [](const Mark& mark) { return mark.fading; });
            together = window.songs.size() > 1 && !fading ? together + 1 : 0;
            if (together == 3)
                fault("two songs at once: ", "from " + Seconds(window.frame - 2 * windowFrames));
            // Joins, fades and the blend of a live change move the level
            // from window to window: only a tone steady for half a second
            // says what its level is.
            const bool steady = w >= 2 && w + 2 < windows.size() && window.song >= 0 &&
                                std::all_of(&windows[w - 2], &windows[w + 3], [&](const Window& near)
                                            {
                                                return near.song == window.song && near.file == window.file &&
                                                       std::fabs(near.level - window.level) < 0.3;
                                            });
            if (!steady) continue;
            bool fileShown = false;
            bool levelShown = fading;
            // The intro leads from the song's beginning into a section whose
            // row is marked once that section starts: by the intro's end at
            // the latest, that row is of the intro's song.
            const bool intro = songFiles[window.file] == introFile;
            const size_t until = intro ? MarksFor(window.frame + introFrames).second : last;
            // It is the intro of that row's item, in a key that item was
            // marked in: not another item's of the same song. An item left
            // out for a file that cannot be played ends with its intro, and
            // another row is marked after it; a stop may come before the
            // intro's end, after its row was marked.
            const auto marked = std::find_if(marks.rbegin() + static_cast<int64_t>(marks.size() - until),
                                             marks.rbegin() + static_cast<int64_t>(marks.size() - first),
                                             [&](const Mark& mark) { return mark.song >= 0; });
            const int64_t introItem =
                marked != marks.rbegin() + static_cast<int64_t>(marks.size() - first) && marked->song == window.song
                    ? marked->item
                    : -1;
            const bool leftOut = intro && LeftOut(window.song, window.frame);
            for (size_t m = first; m < until; ++m)
            {
                const Mark& mark = marks[m];
                const bool same = mark.song == window.song && mark.pitch == window.pitch &&
                                  (intro ? leftOut || mark.item == introItem : FileMarked(mark) == songFiles[window.file]);
                fileShown = fileShown || same;
                levelShown = levelShown || (same && LevelMarked(mark, window));
            }
            const std::string shown = first < last ? Describe(marks[first]) + " .. " + Describe(marks[last - 1])
                                                   : std::string("nothing");
            if (!fileShown)
                fault("file not marked: ", Seconds(window.frame) + " heard " + Describe(window) + ", marked " + shown);
            else if (!levelShown)
                fault("level not the mode's: ",
                      Seconds(window.frame) + " heard " + Describe(window) + ", marked " + shown);
        }
        CheckStoppedInSilence(windows, fault);
        CheckSilenceWhilePlaying(windows, fault);
        CheckEndsReached(windows, fault);
        CheckLengthsHeard(windows, fault);
        CheckMessages(windows, fault);
        return faults;
    }

    // Whether the song was told as one that cannot be played from the lead
    // before the frame on: what was handed over plays out, and the song ends
    // there as after its End.
    bool LeftOut(int32_t song, uint64_t frame) const
    {
        const std::string named = " of Song " + std::to_string(song) + " ";
        return std::any_of(messages.begin(), messages.end(), [&](const Message& message)
                           { return message.frame + leadFrames >= frame && message.text.find(named) != std::string::npos; });
    }

    // Silence is heard only where the operator asked for it: stopped, a
    // fade to stop (and back), a pause or a picture. Under a song marked as playing all along,
    // from the lead before to the window's end, a hand-over may leave less
    // than two windows (0.2 s) of silence between states; a song's End
    // plays out before the stop is shown. A walk that ends after another
    // section is shown ended once the output has played out, the
    // stretcher's tail included: up to half a second after its sound.
    template <class Fault> void CheckSilenceWhilePlaying(const std::vector<Window>& windows, Fault& fault)
    {
        uint64_t run = 0;
        const Window* lastHeard = nullptr;
        for (const Window& window : windows)
        {
            const size_t first = MarksFor(window.frame).first;
            const Mark& marked = marks[first];
            const bool playingOut = lastHeard != nullptr && lastHeard->song == marked.song &&
                                    (songFiles[lastHeard->file] == end || LeftOut(marked.song, lastHeard->frame));
            run = window.silent && !playingOut && SoundMarked(window.frame) ? run + 1 : 0;
            if (run == (WalkEndsAfter(first) ? 6 : 2))
                fault("silence while playing: ", "from " + Seconds(window.frame - windowFrames) + " after " +
                                                     (lastHeard ? Describe(*lastHeard) : "nothing") + ", marked " +
                                                     Describe(marked));
            // A faint window is the stretcher's tail, which may pass for
            // another file's tone.
            if (window.song >= 0 && window.level > -20.0) lastHeard = &window;
        }
    }

    // Whether the section marked at marks[first] is the last its walk plays:
    // the marks after it show no song.
    bool WalkEndsAfter(size_t first) const
    {
        const Mark& marked = marks[first];
        const auto other = std::find_if(marks.begin() + static_cast<int64_t>(first), marks.end(), [&](const Mark& mark)
                                        { return mark.item != marked.item || mark.section != marked.section; });
        return other != marks.end() && other->song < 0;
    }

    template <class Fault> void CheckStoppedInSilence(const std::vector<Window>& windows, Fault& fault)
    {
        // A mark is taken before the buffer it stands for is pulled.
        size_t m = 0;
        for (const Window& window : windows)
        {
            while (m < marks.size() && marks[m].frame < window.frame)
                ++m;
            if (window.silent) continue;
            for (size_t k = m; k < marks.size() && marks[k].frame < window.frame + windowFrames; ++k)
                if (marks[k].stoppedShown)
                {
                    fault("stopped shown while sounding: ", Seconds(window.frame) + " heard " + Describe(window));
                    break;
                }
        }
    }

    // A file heard from its beginning to its end, with neither a fade nor a
    // live change in between, lasts its length at the tempo marked, or a
    // whole number of lengths when it goes round: a tempo left out of the
    // sound, or a section cut short, shows. Its beginning and end are where
    // its tone is at half its level, over a tenth of a second.
    template <class Fault> void CheckLengthsHeard(const std::vector<Window>& windows, Fault& fault)
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const auto edge = [&](double hertz, size_t before, double half, bool rising)
        {
            const uint64_t from = windows[before].frame - std::min(windows[before].frame, windowFrames / 2);
            const std::vector<double> levels =
                ToneEnvelope(left, hertz, from, windows[before + 1].frame + windowFrames * 3 / 2, windowFrames, edgeStep);
            const int64_t at = FirstCrossing(levels, half);
            if (levels.empty() || (levels.front() < half) != rising || at < 0) return -1.0;
            return static_cast<double>(from + static_cast<uint64_t>(at) * edgeStep + windowFrames / 2);
        };
        for (size_t first = 1, last = 1; first < windows.size(); first = last)
        {
            const Window& run = windows[first];
            for (last = first + 1; last < windows.size() && windows[last].song == run.song &&
                                   windows[last].file == run.file && windows[last].pitch == run.pitch;
                 ++last)
            {
            }
            // A faint run is a stretcher's tail, which may pass for another
            // file's tone.
            if (run.song < 0 || run.level < -20.0 || last == windows.size()) continue;
            const uint64_t from = run.frame;
            const uint64_t to = windows[last].frame;
            const auto [markFirst, markLast] = std::pair{MarksFor(from).first, MarksFor(to).second};
            // An intro plays at the tempo of the row it leads into, unless
            // its item was left out.
            const bool intro = songFiles[run.file] == introFile && !LeftOut(run.song, from);
            const size_t into = intro ? MarksFor(from + introFrames).second : 0;
            std::set<int32_t> tempos;
            bool still = markFirst < markLast;
            for (size_t m = markFirst; m < markLast; ++m)
            {
                still = still && !marks[m].fading && !marks[m].masterFading;
                if (marks[m].song == run.song && !intro) tempos.insert(marks[m].tempo);
            }
            if (intro && into > 0 && marks[into - 1].song == run.song) tempos.insert(marks[into - 1].tempo);
            // An intro's tempo is read from the marks up to where a full
            // intro would end: a change there is not what it played at.
            const uint64_t judgedTo = intro ? std::max(to, from + introFrames) : to;
            still = still && std::none_of(liveChanges.begin(), liveChanges.end(), [&](uint64_t change)
                                          { return change + leadFrames >= from && change <= judgedTo + windowFrames; });
            if (!still || tempos.size() != 1) continue;
            const double hertz = ToneIn(run.song, run.file, run.pitch);
            // A file followed or led by one whose tone, in its own key, lies
            // within the window's main lobe (an End in key 2 and the next
            // intro in key 1 are 2 % apart) leaks into the envelope with
            // whatever phase the hand-over gave it: its edge moves by tens of
            // milliseconds from run to run.
            const auto blurs = [&](const Window& neighbour)
            {
                return neighbour.song >= 0 &&
                       std::fabs(ToneIn(neighbour.song, neighbour.file, neighbour.pitch) - hertz) < mainLobeHertz;
            };
            if (blurs(windows[first - 1]) || blurs(windows[last])) continue;
            const uint64_t middle = windows[(first + last) / 2].frame;
            const double half = ToneAmplitude(std::vector<float>(left.begin() + static_cast<int64_t>(middle),
                                                                 left.begin() + static_cast<int64_t>(middle + windowFrames)),
                                              hertz) / 2;
            const double begins = edge(hertz, first - 1, half, true);
            const double ends = edge(hertz, last - 1, half, false);
            if (begins < 0.0 || ends < 0.0) continue;
            const double heard = (ends - begins) / framesPerSecond;
            const double length = static_cast<double>(FileFrames(run.file)) / framesPerSecond / (1.0 + *tempos.begin() / 100.0);
            const double rounds = std::max(1.0, std::round(heard / length));
            if (std::fabs(heard - rounds * length) > lengthTolerance)
            {
                char text[160];
                std::snprintf(text, sizeof text, " from %s for %.2f s, at tempo %d: %.0f x %.2f s", Seconds(from).c_str(),
                              heard, *tempos.begin(), rounds, length);
                fault("length heard not the file's: ", Describe(run) + text);
            }
        }
    }

    // A message comes only for the damaged file, after the damage, and
    // names it and its song. Playback stops for it only when nothing sounds
    // (but a fade to stop): what sounds plays out, and the service goes on.
    template <class Fault> void CheckMessages(const std::vector<Window>& windows, Fault& fault)
    {
        const std::string named = "\"" + damage.name + "\" of Song " + std::to_string(damage.song);
        for (const Message& message : messages)
        {
            const std::string told = Seconds(message.frame) + " \"" + message.title + "\": " + message.text;
            if (!damage.done || message.title != "Cannot Play" || message.text.find(named) == std::string::npos)
                fault("message: ", told);
            const size_t latest = message.frame / windowFrames;
            const auto [first, last] = MarksFor(message.frame);
            if (message.text.find("playback stopped") != std::string::npos && latest > 0 && latest <= windows.size() &&
                windows[latest - 1].song >= 0 && windows[latest - 1].level > -20.0 &&
                std::none_of(marks.begin() + static_cast<int64_t>(first), marks.begin() + static_cast<int64_t>(last),
                             [](const Mark& mark) { return mark.masterFading; }))
                fault("stopped while sounding: ", "heard " + Describe(windows[latest - 1]) + ", told " + told);
        }
    }

    // Every song that started, and in which neither Escape nor Talk was
    // pressed, is heard at its End, unless the run ended while it played.
    template <class Fault> void CheckEndsReached(const std::vector<Window>& windows, Fault& fault)
    {
        std::map<int64_t, int32_t> started;
        std::set<int64_t> fadedToStop;
        // The music brought back from near silence rises at the slowest
        // fade, over many seconds: an End marked only while it rises may
        // pass unheard.
        std::map<int64_t, bool> endOnlyUnderFade;
        for (const Mark& mark : marks)
        {
            if (mark.item >= 0) started.emplace(mark.item, mark.song);
            // Escape's fade to stop goes on into the song after: that one
            // too ends in it.
            if (mark.item >= 0 && mark.fadingToStop) fadedToStop.insert(mark.item);
            if (mark.item >= 0 && mark.section == end)
                endOnlyUnderFade.try_emplace(mark.item, true).first->second &= mark.masterFading;
        }
        // A walk may end paused (Space), its output stopped with the item
        // last marked still to go on.
        const bool pausedAtEnd = player->playing && !audio->Output().IsPlaying();
        const auto lastMarked = std::find_if(marks.rbegin(), marks.rend(), [](const Mark& mark) { return mark.item >= 0; });
        for (const auto& [item, startedSong] : started)
        {
            const int32_t song = startedSong;
            if (std::find(endedEarly.begin(), endedEarly.end(), item) != endedEarly.end() || fadedToStop.count(item) ||
                LeftOut(startedSong, 0))
                continue;
            if (const auto under = endOnlyUnderFade.find(item); under != endOnlyUnderFade.end() && under->second)
                continue;
            if (marks.back().item == item || (pausedAtEnd && lastMarked->item == item)) continue;
            const bool heard = std::any_of(windows.begin(), windows.end(), [&](const Window& window)
                                           { return window.song == song && songFiles[window.file] == end; });
            if (!heard) fault("End not reached: ", "item " + std::to_string(item) + " (song " + std::to_string(song) + ")");
        }
    }

    std::mt19937 rng;
    std::mt19937 damageRng;
    std::mt19937 editRng;
    bool editing = false;
    // The file a walk damages (song -1: none), by its name in the song's
    // folder.
    struct Damaged
    {
        int32_t song = -1;
        std::string name;
        bool removed = false;
        uint64_t buffer = 0;
        bool done = false;
    } damage;
    struct Message
    {
        uint64_t frame;
        std::string title;
        std::string text;
    };
    std::vector<Message> messages;
    // Where a key or tempo was changed live.
    std::vector<uint64_t> liveChanges;
    // Queue items are counted across clears: an item's number in the marks
    // is this plus its place in the queue.
    int64_t itemBase = 0;
    std::vector<ClsPointer<ClsSong>> songs;
    std::string queued;
    std::vector<std::string> steps;
    std::vector<Mark> marks;
    std::vector<int64_t> endedEarly;
    std::set<int32_t> pitchesUsed{0};
};

// A seed to walk, named for the test.
struct WalkSeed
{
    uint32_t seed;
    const char* name;
    bool queueEdits = true;
};

void PrintTo(const WalkSeed& seed, std::ostream* out)
{
    *out << "seed " << seed.seed;
}

class ServiceWalkerSeedTest : public ServiceWalkerTest, public ::testing::WithParamInterface<WalkSeed>
{
};

TEST_P(ServiceWalkerSeedTest, Walk)
{
    Walk(GetParam().seed, GetParam().queueEdits);
}

// For a longer run: seeds 1 to LUMIVOX_WALKER_SEEDS (6 unless set), or
// LUMIVOX_WALKER_SEED alone.
std::vector<WalkSeed> MoreSeeds()
{
    static std::vector<std::string> names;
    std::vector<uint32_t> seeds;
    if (const char* one = std::getenv("LUMIVOX_WALKER_SEED"))
        seeds.push_back(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
    else
    {
        const char* count = std::getenv("LUMIVOX_WALKER_SEEDS");
        const uint32_t last = count != nullptr ? static_cast<uint32_t>(std::strtoul(count, nullptr, 10)) : 6;
        for (uint32_t seed = 1; seed <= last; ++seed)
            seeds.push_back(seed);
    }
    names.reserve(seeds.size());
    std::vector<WalkSeed> all;
    for (const uint32_t seed : seeds)
        all.push_back({seed, names.emplace_back(std::to_string(seed)).c_str()});
    return all;
}

std::string SeedName(const ::testing::TestParamInfo<WalkSeed>& info)
{
    return info.param.name;
}

// Seeds every run walks, some eight seconds each, so about a minute of a
// core: of 1 to 12, those not kept as fixed cases below, but 5, which walks
// nothing the others do not. A walk moves with how far the read-ahead had
// got at each press, so a seed may take another way from run to run: each
// of these passed three runs in three.
const WalkSeed seeds[] = {{1, "1"}, {4, "4"}, {7, "7"}, {9, "9"}, {10, "10"}, {11, "11"}, {12, "12"}};
INSTANTIATE_TEST_SUITE_P(Seeds, ServiceWalkerSeedTest, ::testing::ValuesIn(seeds), SeedName);
INSTANTIATE_TEST_SUITE_P(DISABLED_MoreSeeds, ServiceWalkerSeedTest, ::testing::ValuesIn(MoreSeeds()), SeedName);

// Seeds that found faults, kept as fixed cases.
const WalkSeed foundFaults[] = {
    // Songs handed straight to one another: the second song's intro was
    // the first song's file.
    {8, "SongsBackToBackPlayEachItsOwnFiles", false},
    // Talk pressed on a cued song before Start: the song then played at the
    // Talk level with Full marked.
    {6, "TalkRefusedBeforeStartLeavesTheLevel", false},
    // Talk chosen while End was next: the transport showed stopped while
    // the talk music still sounded.
    {2, "TalkWithEndNextShowsStoppedOnlyInSilence", false},
    // A song started after a pause on its End: it ended after its intro,
    // End marked all along.
    {3, "ASongAfterAPauseWalksInToTheRowMarked", false},
    // The last song's End cut to 4 KiB while the service played: playback
    // stopped as that file was queued, cutting the verse sounding short.
    {32, "AFileThatCannotBePlayedLetsTheSectionSoundingPlayOut", false},
    // Full pressed in the talk music before an End that cannot be played:
    // the next item started afresh once the talk had faded, after 0.8 s of
    // silence with End marked.
    {172, "ASongLeftOutHandsStraightOnToTheNextItem"},
    // A song left out while the End before it sounded: the song after it
    // went back onto the chain still playing that End, and cut it short.
    {272, "TheSongAfterOneLeftOutLetsTheEndBeforeItPlayOut"},
};
INSTANTIATE_TEST_SUITE_P(FoundFaults, ServiceWalkerSeedTest, ::testing::ValuesIn(foundFaults), SeedName);
} // namespace
