#pragma once

#include "foundation/List.h"
#include "foundation/Pointer.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ArrangementSelection.h"
#include "screens/operator/PlayingListRowView.h"
#include "graphics/Font.h"
#include "toolkit/TableView.h"

#include <cstdint>

// A place in the queue's table: a table section (which is also the queue
// item's index) and a row in it, with the dynamics mode it plays in.
struct ClsPlayCursor
{
    static constexpr int32_t modeFull = 0;
    static constexpr int32_t modeTalk = 1;
    static constexpr int32_t modeSoft = 2;

    int64_t section = -1;
    int64_t row = -1;
    int32_t mode = modeFull;
    // Milliseconds on the player's clock (the recall cursor: on the tick).
    int64_t time = 0;

    bool IsSet() const { return section != -1 || row != -1; }
    bool SameRow(const ClsPlayCursor& other) const { return section == other.section && row == other.row; }
    bool SamePlace(const ClsPlayCursor& other) const { return SameRow(other) && mode == other.mode; }
    // Unset, keeping the mode.
    static ClsPlayCursor None(int32_t mode) { return {-1, -1, mode, 0}; }
};

// One thing the operator queued: an arrangement, or a picture, colour or
// pause item of a playlist.
struct ClsPlayingQueueItem
{
    ClsPointer<ClsArrangement> arrangement;
    ClsString background;
    ClsColour3 colourFrom{};
    ClsColour3 colourTo{};
};

// The playing queue: the items queued for a service, shown as one table
// section per item with a row per section, and the cursors that say what
// plays now, what plays next and what the operator lined up. Every choice of
// what plays next is made here and handed to the arrangement player; the
// playing screen forwards the player's reports (the queued section started,
// playback stopped) to AdvanceCursors and CueQueue.
//
// Invariants: a row marked "Next" or "Lined Up" is one the player was able
// to take at the time it was marked; no song's row is current while the
// player has nothing sounding; the labels are derived from the cursors by
// RefreshRows and stored nowhere else. Talk and Soft stay within the song
// they were chosen in: a new queue and a cued song start in Full, and a
// cursor that moves into another item takes Full. Core thread only.
class ClsPlayingListView : public ClsTableView
{
public:
    // Two taps on rows within this time toggle the lyric preview.
    static constexpr uint64_t doubleTapMs = 400;

    ClsPlayingListView();
    ~ClsPlayingListView() override;

    // The title bar and the scroll view; once, as the playing screen is set up.
    void SetUpTable();
    // The player it drives; the process-wide one unless a test gives its own.
    ClsArrangementPlayer& Player();

    // The items must come with their arrangement summaries, as the playing
    // screen copies them for play. With replace, the queue is cleared first.
    // False, changing nothing, when the arrangements cannot be read.
    [[nodiscard]] bool QueuePlaylistItems(const ClsList<ClsPointer<ClsPlaylistItem>>& items,
                                          bool replace = false);
    // Appends one item and rebuilds the rows; the caller cues it when stopped.
    void AppendItem(const ClsPlayingQueueItem& item);
    void ClearQueue();
    void CueQueue();
    void AdvanceCursors();
    // The player could not play what was handed over of the item next or
    // playing, and its walk ends where its sound does: the next item
    // follows, as after that song's end.
    void LeaveOutFailedItem();
    void MoveNextCursor(bool backwards);
    bool SetNextCursor(const ClsPlayCursor& place);
    // Maps the selection's section by the cursor's dynamics mode; the level
    // its tracks are to play at. The player is left as it is: only a row it
    // takes sets its level.
    [[nodiscard]] float SectionForMode(const ClsPlayCursor& cursor, ClsArrangementSelection& selection) const;

    int32_t DisplayedMode();
    bool HasTalkSection();
    // Whether the item's arrangement has a section to talk over.
    bool ItemHasTalkSection(int64_t item) const;
    bool IsNextEnd();
    bool CanReachEnd();
    bool SelectEnd();
    bool RecallIsSection();

    void RebuildRows();
    void RefreshRows();
    bool OnRowPressed(int64_t section, int64_t row, int64_t column) override;
    // The edit icon of a queued song's header (the sender): opens the
    // arrangement the queue holds in a temporary editor, which stores
    // nothing and changes the running audio at once.
    static bool EditArrangement(ClsView* target, const ClsPointer<ClsView>& sender);
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;

    uint64_t QueueLength() const { return queue.count; }
    // Whether the player took the row at next: while stopped, false when
    // it refused the cued item's first row (Start then cannot begin).
    bool NextHandedOver() const { return nextHandedOver; }
    // Whether an arrangement of the song is queued.
    bool HoldsSong(int64_t songId) const;
    // The row at the place, valid until the next rebuild; null when there is
    // none.
    ClsPlayingListRowView* RowAt(int64_t section, int64_t row) const;
    ClsPlayingListRowView* RowAt(const ClsPlayCursor& cursor) const
    {
        return RowAt(cursor.section, cursor.row);
    }

    // Null: the process-wide player.
    ClsArrangementPlayer* player = nullptr;

    ClsPlayCursor current;
    ClsPlayCursor next;
    ClsPlayCursor linedUp;
    ClsPlayCursor resume;
    ClsPlayCursor recall;
    ClsPlayCursor preview;
    int32_t previewPage = 0;
    bool repeat = false;
    int32_t modeBeforeTalk = ClsPlayCursor::modeFull;

private:
    // The row's selection mapped by the cursor's mode and the level it plays
    // at; false when there is no row there or the player cannot reach its
    // section. Asking changes nothing.
    bool Reachable(const ClsPlayCursor& place, const ClsPlayCursor& modeOf,
                   ClsArrangementSelection& selection, float& level);
    // Steps from place one row at a time in the direction until a row the
    // player can reach; false, leaving place as it was, when none is left.
    // Each row is tried in the mode given, or in Full in another item than
    // the song's (ModeIn); place takes the mode it is found in.
    bool StepToReachable(ClsPlayCursor& place, bool backwards, int32_t mode);
    // The queue items of the playlist items; false when the arrangements
    // cannot be read.
    bool LoadQueueItems(const ClsList<ClsPointer<ClsPlaylistItem>>& items, ClsList<ClsPlayingQueueItem>& out);
    // Hands the row at next to the player, moving next on to the first
    // reachable row when the player cannot take it.
    void QueueNext();
    // QueueNext; when nothing of the song playing was taken and next lies
    // past it, the player ends the song after the section playing.
    void QueueNextOrEnd();
    // The item after the current one, when the song before it could not hand
    // over to it: the old song has played out, so the next one starts anew.
    void StartNextItem();
    // The row after the last regular row played in the item, or the next
    // item's first row past the item's end.
    ClsPlayCursor AfterResume() const;
    int32_t RowMode(int32_t mode) const { return mode == ClsPlayCursor::modeTalk ? modeBeforeTalk : mode; }
    // Talk and Soft belong to the song they were chosen in: a row of another
    // item than the one playing (or cued, while stopped) takes Full.
    int32_t ModeIn(int64_t item, int32_t mode) const;
    // While stopped the "Next" look is the player's cue: only a row it took
    // wears it. While playing, next may wait for its hand-over (the walk-in).
    bool NextMarked() { return nextHandedOver || Player().playing || Player().idle; }
    void ShowPreviewPage(const ClsPlayingListRowView& row);
    void RefreshRow(ClsPlayingListRowView& row, int32_t shownMode);
    void ShowProgress(ClsPlayingListRowView& row);

    ClsList<ClsPlayingQueueItem> queue;
    // Every header's icon opens the icon font at the icons' default size
    // before it takes its own: kept open here, the font file is not read
    // again for each of them at every rebuild.
    ClsFont defaultIconFont;
    // Whether the player took the row at next.
    bool nextHandedOver = false;
    // Play has started the walk into current; next waits for its start.
    bool awaitingStart = false;
};
