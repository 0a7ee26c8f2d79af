#pragma once

#include "LibraryFixture.h"

#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"

#include <cstdint>
#include <initializer_list>

// Song 1 stored with a default arrangement (20) and one of the current
// user's (21), both playing verse, chorus, bridge; the user's playlist 30
// plays them with a pause between.
class StoredLibraryTest : public LibraryTest
{
protected:
    static constexpr int64_t currentUser = 7;

    void SetUp() override;

    static void ClearCaches();
    static ClsPointer<ClsPlaylist> Playlist(int64_t id, const char* name,
                                            std::initializer_list<int64_t> arrangements);
    // Song 1 as a newer reply has it: retitled, a page reworded, a fact added.
    static ClsPointer<ClsSong> NewerSong();
    // Arrangement id as a newer reply has it: renamed, playing the verse
    // and chorus twice before the bridge.
    static ClsPointer<ClsArrangement> NewerArrangement(int64_t id);
};

// A second song, which a reply brings new.
extern const char* const otherSongJson;
