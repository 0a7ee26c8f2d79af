/*
 * Builds a service's songs in memory for the queue benches. SongArrangement gives each song one
 * starting state whose path leads to sectionsPerSong sections, each with its own two-second state,
 * and an arrangement named "Sunday" that lists those sections in order. Every id is derived from
 * the song id. ClsNoPowerRequest lets a player be built with a power request whose Set always
 * succeeds and whose Clear does nothing.
 */
#pragma once

// The songs of a service as the queue benches hold them, built in memory: no
// audio, no database.
#include "library/Arrangement.h"
#include "library/Song.h"
#include "playback/ArrangementPlayer.h"

#include <string>

// Kept below 100, so that the ids of one song's sections (songId * 100 + 1 to + 15) never reach
// the next song's range.
inline constexpr int32_t sectionsPerSong = 15;

class ClsNoPowerRequest : public ClsPowerRequest
{
public:
    bool Set(std::string&) override { return true; }
    void Clear() override {}
};

inline ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// A song whose first state leads straight into each of its sections.
inline ClsPointer<ClsArrangement> SongArrangement(int64_t songId)
{
    auto song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    song->id = songId;
    song->title = Text("Song " + std::to_string(songId));
    auto first = ClsPointer<ClsState>::FromObject(new ClsState);
    // The first state takes songId * 100, and each section takes the next ids. For song 3, the
    // first state is 300 and the sections are 301 to 315.
    first->id = songId * 100;
    first->song = song.Get();
    song->states.Add(first);
    auto arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    arrangement->idSong = songId;
    arrangement->song = song;
    arrangement->name = Text("Sunday");
    for (int32_t index = 0; index < sectionsPerSong; ++index)
    {
        auto section = ClsPointer<ClsSection>::FromObject(new ClsSection);
        section->id = songId * 100 + index + 1;
        section->name = Text("Section " + std::to_string(index));
        section->song = song.Get();
        song->sections.Add(section);
        auto state = ClsPointer<ClsState>::FromObject(new ClsState);
        // Each state shares its section's id. AppendToPath files it under that id on the first
        // state's path, so every section is one step from the start.
        state->id = section->id;
        state->duration = 2.0;
        state->song = song.Get();
        song->states.Add(state);
        first->AppendToPath(section->id, state);
        auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection);
        entry->idSection = section->id;
        // Sequence is 1-based and follows the loop's order.
        entry->sequence = index + 1;
        entry->section = section;
        entry->arrangement = arrangement.Get();
        arrangement->sections.Add(entry);
    }
    return arrangement;
}

