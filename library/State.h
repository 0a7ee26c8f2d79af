#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "foundation/List.h"
#include "foundation/Map.h"
#include "library/Page.h"
#include "library/Region.h"

#include <cstdint>
#include <span>
#include <vector>

class ClsSection;
class ClsSong;

// One audio segment of a song: its regions (one file per track type), its
// own lyric pages and, once its song is loaded, its transition map.
//
// The transition map holds shared pointers to other states of the same song,
// so a song's states refer to each other in cycles. Whoever fills the maps
// empties them again before letting go of the states (the song does it in
// ReleaseStates); Remove empties this state's map as well.
class ClsState : public ClsDataObject<ClsState>
{
public:
    // The states played one after another on the way into a section; the last
    // of them is a state of that section.
    using Path = ClsList<ClsPointer<ClsState>>;

    int64_t id = 0;
    int64_t idSong = 0;
    ClsString name;
    double duration = 0.0;
    // Level of the acoustic-guitar track, 1.0 = full.
    double levelAcoustic = 1.0;
    ClsRegionSet regions;
    // The state's own pages (no overriding ones), ordered by offset.
    ClsPageList pages;
    // Section id -> path into that section. Never stored.
    ClsMap<int64_t, Path> transitionMap;
    // The song that holds this state, set by the song's loaders and cleared
    // when the song lets go of it.
    ClsSong* song = nullptr;

    static constexpr const char* Table = "States";
    static std::span<const ClsColumn<ClsState>> Columns();
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);

    // The row with its regions and pages, in one nested transaction; rows of
    // Regions and of state pages left under its id (by a row of it lost to
    // a damaged file) give way to them.
    [[nodiscard]] bool Insert() override;
    // The row with its regions and pages (overriding pages of arrangement
    // sections included); afterwards the state holds no children, no paths
    // and no song.
    [[nodiscard]] bool Remove() override;
    // Columns, regions and pages; the transition map and song stay as they are.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    static void AddJsonMembers(ClsJsonRecordMembers& members);
    [[nodiscard]] bool ToJson(ClsJson& json) const override;
    // Writes newer's row and merges its regions and pages when they differ.
    [[nodiscard]] bool UpdateFrom(ClsState& newer) override;
    // A column, the regions or the pages differ; paths and song are not compared.
    bool Differs(const ClsState& other) const;

    // This state's own path into the section (not a copy: a caller that keeps
    // it copies it), or null when none leads there.
    const Path* GetTransitionTo(const ClsPointer<ClsSection>& section) const;
    // Appends state to the path into the section, making the path when needed.
    void AppendToPath(int64_t sectionId, const ClsPointer<ClsState>& state);
    // The text of the page that started last at or before the time; empty
    // before the first page.
    ClsString GetLyricsAtTime(double seconds) const;

private:
    // Deletes the rows of Regions and Pages that name this state; the
    // overriding pages of arrangement sections only when asked.
    [[nodiscard]] bool DeleteChildRows(bool overridingPages) const;
};

class ClsStateSet : public ClsDataObjectSet<ClsState>
{
public:
    // The states of the condition (on the columns of States alone) with their
    // regions and their own pages, each read with one query.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // Apply with the newer states inserted and updated in ascending order of
    // their absolute ids, so that provisional ids -1, -2, -3 receive ids in
    // that order and a song still starts at the state it started at.
    [[nodiscard]] bool ApplySorted(ClsStateSet& newer, int32_t flags);
    // The states in ascending order of their absolute ids (-5 sorts as 5).
    std::vector<ClsState*> SortedByAbsoluteId() const;
    // Empties the transition map of every state: the cycles between them are
    // broken and the states can be let go.
    void ReleaseTransitions();
};
