#pragma once
#include <cstdint>
#include <string>

// A user's library as the REST test server holds it: fixtures written by
// the program's own record classes. Song i (from 0) has id songBase + i;
// its default arrangement id defaultBase + i; user arrangement j plays song
// j with id userBase + j; playlist k has id playlistBase + k and plays the
// user arrangements in turn.
struct ClsSyncLibrary
{
    static constexpr int64_t songBase = 1000;
    static constexpr int64_t defaultBase = 100000;
    static constexpr int64_t userBase = 200000;
    static constexpr int64_t playlistBase = 300000;
    static constexpr int64_t itemBase = 400000;

    int32_t songs = 3;
    // Songs with their sections, states and pages; the rest are summaries.
    int32_t fullSongs = 3;
    int32_t userArrangements = 2;
    int32_t playlists = 1;
    int32_t itemsPerPlaylist = 2;
    // Regions of each full song's state (up to 100), one audio file each.
    int32_t regionsPerState = 0;
    int64_t idUser = 0;

    // The fixtures object: "/songs/", "/arrangements/" and "/playlists/".
    // Empty when a record refuses to be written.
    std::string FixturesJson() const;
};

// Writes text to path; false when it cannot.
bool WriteTextFile(const std::string& path, const std::string& text);
