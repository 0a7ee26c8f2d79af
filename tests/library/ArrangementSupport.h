#pragma once

#include "foundation/Json.h"
#include "library/Arrangement.h"
#include "library/Song.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A song for arrangements. Sections: Verse (100), Chorus (101), Bridge (102).
// Intro (7) leads into the verse through Pickup (12) to Verse (30); the verse
// leads into the chorus through Turn (35) to Chorus (40); the chorus leads
// back into the verse (30) or into the bridge (50), which ends the song.
// So Verse, Chorus, Bridge can be played, and so can Verse, Chorus, Verse,
// Chorus, Bridge; an order that stops at the chorus cannot.
extern const char* const arrangementSongJson;

ClsJson ParseJson(const char* text);
ClsPointer<ClsSong> MakeSong(const char* text = arrangementSongJson);
ClsPointer<ClsSection> SectionOf(const ClsSong& song, int64_t id);
ClsPointer<ClsPage> MakePage(int64_t id, int64_t idState, const char* lyrics, double offset = 0.0);
// An entry of section idSection; linked to that section of song when given.
ClsPointer<ClsArrangementSection> MakeEntry(int64_t id, int64_t idSection, int32_t sequence,
                                            const ClsSong* song = nullptr);
// An arrangement of song playing the sections in order, linked as a load
// links it (entries with ids 0).
ClsPointer<ClsArrangement> MakeArrangement(const ClsPointer<ClsSong>& song,
                                           std::initializer_list<int64_t> sectionIds);
// The idSection of each entry, in order.
std::vector<int64_t> SectionIds(const ClsArrangementSectionList& entries);
