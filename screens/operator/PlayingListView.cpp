// The queue's cursors. current is the row whose section plays; next the row
// the player was handed to play when current ends (nextHandedOver says
// whether it took it); linedUp a choice made while the player was already
// committed to next, handed over when next starts; resume the last regular
// (not extra-section) row played, after which regular play goes on; recall
// the last tapped row while stopped, or next as it was before "End Song";
// preview the row whose lyrics are shown while stopped. Rows are only ever
// handed to the player after it said it can reach them.
//
// The player reports once as it starts (the song walks in towards the cued
// row) and again as each queued section starts. After the first report the
// cued row is current and awaitingStart is set: what follows is handed over
// at the row's own start, so that it cannot take the row's place.
#include "screens/operator/PlayingListView.h"

#include "data/QueryFilter.h"
#include "foundation/Log.h"
#include "playback/ArrangementSettings.h"
#include "toolkit/IconView.h"
#include "toolkit/Theme.h"

namespace
{
constexpr const char* queueTitle = "Lumivox";
constexpr const char* talkSectionName = "Soft Break Down";
constexpr const char* softName = "Soft";
constexpr const char* endName = "End";
constexpr double defaultTalkVolume = 0.5;

bool Contains(const ClsString& name, const char* text)
{
    return name.FindText(text, false) >= 0;
}

bool IsEnd(const ClsPointer<ClsSection>& section)
{
    return !section.IsEmpty() && section->name.EqualsText(endName);
}

bool HasTalkSection(const ClsArrangement& arrangement)
{
    for (const auto* node = arrangement.sections.head; node; node = node->next)
        if (!node->value->section.IsEmpty() && Contains(node->value->section->name, talkSectionName))
            return true;
    for (const auto* node = arrangement.unusedSections.head; node; node = node->next)
        if (Contains(node->value->name, talkSectionName)) return true;
    return false;
}

// Only a row the player took sets the level its sound is queued with: a
// refused one leaves what plays as it was.
bool HandTo(ClsArrangementPlayer& player, const ClsArrangementSelection& selection, float level)
{
    if (!player.SetNext(selection.arrangement, selection.arrangementSection, selection.section,
                        selection.background, selection.colourFrom, selection.colourTo))
        return false;
    player.level = level;
    return true;
}
} // namespace

ClsPlayingListView::ClsPlayingListView()
{
    defaultIconFont.Acquire(ThemeFontPath(ClsString::FromText(ClsPlayingListHeaderView::iconFontFile)),
                            ClsIconView::defaultSize);
}

ClsPlayingListView::~ClsPlayingListView()
{
    BeginUpdateAndClear();
    Relayout();
    EndUpdate();
}

void ClsPlayingListView::SetUpTable()
{
    SetTitle(ClsString::FromText(queueTitle));
    titleBarColour.FromRgb(0, 0, 0);
    titleTextColour.FromRgb(255, 255, 255);
    // Up and Down move the next row on the playing screen, however long the
    // queue.
    Scroll().arrowKeysScroll = false;
    Init();
}

ClsArrangementPlayer& ClsPlayingListView::Player()
{
    return player != nullptr ? *player : *ClsArrangementPlayer::Instance();
}

ClsPlayingListRowView* ClsPlayingListView::RowAt(int64_t section, int64_t row) const
{
    // Every row of this table is a queue row.
    ClsPointer<ClsTableRowView> found;
    return GetRow(section, row, found) ? static_cast<ClsPlayingListRowView*>(found.Object()) : nullptr;
}

bool ClsPlayingListView::QueuePlaylistItems(const ClsList<ClsPointer<ClsPlaylistItem>>& items, bool replace)
{
    ClsList<ClsPlayingQueueItem> loaded;
    if (!LoadQueueItems(items, loaded)) return false;
    // Only once everything is read: a failed read leaves the queue and the
    // cue as they were.
    if (replace) ClearQueue();
    for (const auto* node = loaded.head; node; node = node->next)
        queue.Append(node->value);
    RebuildRows();
    if (!Player().playing && !Player().idle) CueQueue();
    return true;
}

bool ClsPlayingListView::LoadQueueItems(const ClsList<ClsPointer<ClsPlaylistItem>>& items,
                                        ClsList<ClsPlayingQueueItem>& out)
{
    // The copies made for play carry their arrangement only as the summary.
    ClsString ids;
    for (const auto* node = items.head; node; node = node->next)
        if (!node->value->arrangement.IsEmpty()) ClsQueryFilter::AppendId(ids, node->value->arrangement->id);
    ClsArrangementSet loaded;
    loaded.defaults = true;
    loaded.user = true;
    if (!ids.IsEmpty())
    {
        ClsString where;
        where.Format("id IN (%s)", ids.CStr());
        if (!loaded.LoadWhere(where))
        {
            ClsLog::Printf("Error: Failed to load the arrangements of the playlist\n");
            return false;
        }
    }
    for (const auto* node = items.head; node; node = node->next)
    {
        const ClsPlaylistItem& source = *node->value;
        ClsPlayingQueueItem item;
        const ClsArrangementSet::Node* found = nullptr;
        if (!source.arrangement.IsEmpty() && loaded.Find(source.arrangement->id, found))
            item.arrangement = found->value;
        else if (source.idArrangement != 0 || !source.arrangement.IsEmpty())
        {
            // A song that no longer loads is left out, not played as a
            // silent pause; the caller tells the operator.
            ClsLog::Printf("Error: Arrangement %lld of the playlist no longer loads; left out\n",
                           static_cast<long long>(source.idArrangement));
            continue;
        }
        item.background = source.background;
        item.colourFrom = ColourFromInt(source.colourFrom);
        item.colourTo = ColourFromInt(source.colourTo);
        out.Append(item);
    }
    return true;
}

void ClsPlayingListView::AppendItem(const ClsPlayingQueueItem& item)
{
    queue.Append(item);
    RebuildRows();
}

bool ClsPlayingListView::HoldsSong(int64_t songId) const
{
    for (const auto* node = queue.head; node; node = node->next)
        if (!node->value.arrangement.IsEmpty() && node->value.arrangement->idSong == songId) return true;
    return false;
}

void ClsPlayingListView::ClearQueue()
{
    if (queue.count == 0) return;
    queue.Clear();
    // The cursors do not keep next's mode, which CueQueue would start in: a
    // Talk or Soft of the last song would carry over into the next one (Talk
    // with no "Soft Break Down" to play keeps repeating the row's own
    // section). A new queue starts in Full.
    const int32_t mode = ClsPlayCursor::modeFull;
    modeBeforeTalk = mode;
    if (preview.IsSet())
    {
        Player().ClearCued();
        preview = ClsPlayCursor::None(mode);
        previewPage = 0;
    }
    Player().Reset();
    for (ClsPlayCursor* cursor : {&current, &next, &linedUp, &resume, &recall, &preview})
    {
        cursor->section = -1;
        cursor->row = -1;
        cursor->mode = mode;
    }
    previewPage = 0;
    nextHandedOver = false;
    awaitingStart = false;
    Scroll().SetScrollOffset(0);
    RebuildRows();
    SetDirty(true);
}

void ClsPlayingListView::CueQueue()
{
    BeginUpdate();
    Player().Reset();
    const int64_t item = next.section == -1 ? 0 : next.section;
    // A cued song starts afresh from its first state, in Full (see
    // ClearQueue); the buttons can choose another mode before Start.
    const int32_t mode = ClsPlayCursor::modeFull;
    modeBeforeTalk = mode;
    current = ClsPlayCursor::None(mode);
    next = {item, 0, mode, 0};
    linedUp = ClsPlayCursor::None(mode);
    resume = {item, 0, mode, 0};
    recall = ClsPlayCursor::None(mode);
    preview = ClsPlayCursor::None(mode);
    previewPage = 0;
    repeat = false;
    nextHandedOver = false;
    awaitingStart = false;
    if (ClsPlayingListRowView* first = RowAt(next); first != nullptr)
    {
        ScrollRowIntoView(first);
        ClsArrangementSelection selection = first->Selection();
        const float level = SectionForMode(current, selection);
        // The player's answer alone says whether the row is cued: one it
        // refuses keeps its plain look, and Start says why it cannot begin.
        nextHandedOver = HandTo(Player(), selection, level);
    }
    RefreshRows();
    SetDirty(true);
    EndUpdate();
}

float ClsPlayingListView::SectionForMode(const ClsPlayCursor& cursor,
                                         ClsArrangementSelection& selection) const
{
    constexpr float full = 1.0f;
    if (selection.arrangement.IsEmpty() || selection.section.IsEmpty()) return full;
    const ClsArrangement& arrangement = *selection.arrangement;
    if (cursor.mode == ClsPlayCursor::modeSoft)
    {
        const ClsString own = selection.section->name;
        if (Contains(own, softName)) return full;
        uint64_t shortest = UINT64_MAX;
        for (const auto* node = arrangement.sections.head; node; node = node->next)
        {
            const ClsString& name = node->value->name;
            if (!Contains(name, softName) || name.Find(own, false) < 0 || name.Length() >= shortest) continue;
            shortest = name.Length();
            selection.arrangementSection = node->value;
            selection.section = node->value->section;
        }
        for (const auto* node = arrangement.unusedSections.head; node; node = node->next)
        {
            const ClsString& name = node->value->name;
            if (!Contains(name, softName) || name.Find(own, false) < 0 || name.Length() >= shortest) continue;
            shortest = name.Length();
            selection.arrangementSection.Release();
            selection.section = node->value;
        }
        return full;
    }
    if (cursor.mode != ClsPlayCursor::modeTalk) return full;
    const auto talkLevel = static_cast<float>(DoubleSetting("talkVolume", defaultTalkVolume));
    for (const auto* node = arrangement.sections.head; node; node = node->next)
        if (!node->value->section.IsEmpty() && Contains(node->value->section->name, talkSectionName))
        {
            selection.arrangementSection = node->value;
            selection.section = node->value->section;
            return talkLevel;
        }
    for (const auto* node = arrangement.unusedSections.head; node; node = node->next)
        if (Contains(node->value->name, talkSectionName))
        {
            selection.arrangementSection.Release();
            selection.section = node->value;
            return talkLevel;
        }
    return full;
}

bool ClsPlayingListView::Reachable(const ClsPlayCursor& place, const ClsPlayCursor& modeOf,
                                   ClsArrangementSelection& selection, float& level)
{
    ClsPlayingListRowView* row = RowAt(place);
    if (row == nullptr) return false;
    selection = row->Selection();
    level = SectionForMode(modeOf, selection);
    // While the song walks in, a choice is what follows the cued row.
    if (awaitingStart) return Player().CanFollowQueued(selection.arrangement, selection.section);
    return Player().CanSetNext(selection.arrangement, selection.arrangementSection, selection.section);
}

bool ClsPlayingListView::StepToReachable(ClsPlayCursor& place, bool backwards, int32_t mode)
{
    ClsPlayCursor at = place;
    bool found = false;
    while (!found)
    {
        if (backwards && at.row == 0)
        {
            if (at.section <= 0) break;
            --at.section;
            at.row = static_cast<int64_t>(GetRowCount(at.section)) - 1;
        }
        else if (backwards)
            --at.row;
        else if (at.row + 1 < static_cast<int64_t>(GetRowCount(at.section)))
            ++at.row;
        else
        {
            if (at.section + 1 >= static_cast<int64_t>(queue.count)) break;
            ++at.section;
            at.row = 0;
        }
        if (RowAt(at) == nullptr) break;
        at.mode = ModeIn(at.section, mode);
        ClsArrangementSelection selection;
        float level = 1.0f;
        found = Reachable(at, at, selection, level);
    }
    if (!found) return false;
    place = {at.section, at.row, at.mode, place.time};
    return true;
}

ClsPlayCursor ClsPlayingListView::AfterResume() const
{
    // Extra-section rows follow the regular ones: regular play never goes on
    // into them, and a song that ends without an "End" section still hands
    // on to the next item.
    ClsPlayingListRowView* following = RowAt(resume.section, resume.row + 1);
    if (following != nullptr && !following->IsExtraSection())
        return {resume.section, resume.row + 1, resume.mode, 0};
    if (resume.section + 1 < static_cast<int64_t>(queue.count))
        return {resume.section + 1, 0, ClsPlayCursor::modeFull, 0};
    return ClsPlayCursor::None(resume.mode);
}

void ClsPlayingListView::QueueNext()
{
    nextHandedOver = false;
    if (RowAt(next) == nullptr) return;
    ClsPlayCursor place = next;
    ClsArrangementSelection selection;
    float level = 1.0f;
    if (!Reachable(place, next, selection, level))
    {
        // The player cannot take the row: the first one after it that it can
        // take plays instead, so what is marked is what will be heard.
        if (!StepToReachable(place, false, next.mode) || !Reachable(place, place, selection, level)) return;
    }
    if (!HandTo(Player(), selection, level)) return;
    next = {place.section, place.row, place.mode, Player().QueuedEndMs()};
    nextHandedOver = true;
    awaitingStart = false;
}

void ClsPlayingListView::StartNextItem()
{
    ClsArrangementPlayer& target = Player();
    const ClsPlayCursor chosen = next;
    // The old song's walk would take its last section again; it is cut at
    // its end, and the next item starts as it would from the Start button.
    target.Stop(true);
    next = chosen;
    CueQueue();
    if (nextHandedOver) target.Play();
}

void ClsPlayingListView::AdvanceCursors()
{
    ClsArrangementPlayer& target = Player();
    if (!target.playing && !target.idle)
    {
        // Play found nothing it could start (the player refused the cued
        // row): a song's row made current now would show as playing in
        // silence. A picture, colour or pause item is shown without sound.
        const ClsPlayingListRowView* cued = RowAt(next);
        if (cued != nullptr && !cued->arrangement.IsEmpty())
        {
            RefreshRows();
            return;
        }
    }
    if (awaitingStart)
    {
        // The cued row's own section has begun: now what follows it can be
        // handed over without taking its place.
        awaitingStart = false;
        QueueNextOrEnd();
        RefreshRows();
        return;
    }
    if (next.IsSet() && !nextHandedOver && current.IsSet())
    {
        if (next.section != current.section && RowAt(next) != nullptr &&
            !target.current.arrangement.IsEmpty())
        {
            StartNextItem();
            return;
        }
        // The player could take nothing after the current row: it plays the
        // current row's section again.
        next = current;
    }
    // Play reports at once (from the stop, or from a picture or pause item,
    // which only Play leaves), and the player as it walks into the next
    // song: the song walks in towards the cued row, which shows as playing
    // from now on. (Every other report comes as the player starts a section
    // it was committed to, which it then no longer is.)
    const ClsPlayingListRowView* was = RowAt(current);
    const bool fromStart = was == nullptr || was->arrangement.IsEmpty();
    const bool walkingIn = (fromStart || target.NextCommitted()) && RowAt(next) != nullptr &&
                           !RowAt(next)->arrangement.IsEmpty();
    current = next;
    preview = ClsPlayCursor::None(next.mode);
    previewPage = 0;
    ClsPlayingListRowView* row = RowAt(current);
    if (row != nullptr)
    {
        if (current.row == 0)
            ScrollRowNearTop(row);
        else
            ScrollRowIntoView(row);
        if (!row->IsExtraSection()) resume = current;
    }
    if (repeat)
        next = current;
    else if (linedUp.IsSet())
    {
        next = linedUp;
        linedUp = ClsPlayCursor::None(linedUp.mode);
    }
    else if (row != nullptr && (row->songSection.IsEmpty() ||
                                (IsEnd(row->songSection) && current.mode != ClsPlayCursor::modeTalk)))
        // The next item is another song: Talk and Soft stay with this one.
        next = current.section + 1 < static_cast<int64_t>(queue.count)
                   ? ClsPlayCursor{current.section + 1, 0, ClsPlayCursor::modeFull, 0}
                   : ClsPlayCursor::None(current.mode);
    else if (current.IsSet() && current.mode != ClsPlayCursor::modeTalk)
        next = AfterResume();
    // Otherwise (Talk) next keeps its place: the talk section plays,
    // whichever row it was chosen on (End's too), and goes round again until
    // the operator chooses what follows.
    if (!current.IsSet() && !next.IsSet())
    {
        nextHandedOver = false;
        target.Stop(false);
    }
    else if (walkingIn)
    {
        nextHandedOver = false;
        awaitingStart = true;
    }
    else
    {
        if (row != nullptr && row->arrangement.IsEmpty()) target.EnterIdle();
        QueueNextOrEnd();
    }
    RefreshRows();
}

void ClsPlayingListView::QueueNextOrEnd()
{
    QueueNext();
    const ClsPlayingListRowView* playing = RowAt(current);
    if (nextHandedOver || playing == nullptr || playing->arrangement.IsEmpty()) return;
    // Within the song the player goes round the section again (Talk,
    // repeat, a row it cannot leave); past its last section the song ends
    // after it, not a round later or cutting it short, and the next item
    // follows straight on, as after End (or the stop comes once its sound
    // has played out).
    if (RowAt(next) != nullptr && next.section == current.section) return;
    Player().EndAfterQueued();
    QueueNext();
}

void ClsPlayingListView::LeaveOutFailedItem()
{
    const int64_t item = next.IsSet() ? next.section : current.section;
    next = item + 1 < static_cast<int64_t>(queue.count) ? ClsPlayCursor{item + 1, 0, ClsPlayCursor::modeFull, 0}
                                                        : ClsPlayCursor::None(next.mode);
    linedUp = ClsPlayCursor::None(next.mode);
    nextHandedOver = awaitingStart = repeat = false;
    // Handed over now, the next item follows straight on from what sounds,
    // as after an End; left for later, it would start afresh from a stop,
    // after most of a second of silence.
    QueueNext();
    RefreshRows();
}

void ClsPlayingListView::MoveNextCursor(bool backwards)
{
    // The rows are mapped by the mode the cursor will carry, which its
    // button shows, not by the mode playing (current's): after Soft was
    // chosen, an arrow would otherwise queue the full section under a ringed
    // Soft.
    ClsPlayCursor place = next;
    if (!StepToReachable(place, backwards, next.mode)) return;
    ClsArrangementPlayer& target = Player();
    if (awaitingStart)
    {
        // The cued row walks in: the row after it is handed over at its start.
        next = {place.section, place.row, place.mode, 0};
        repeat = false;
    }
    else if (target.NextCommitted())
    {
        // What follows the committed section is the row after it: line up
        // the row after the one found, when the player can reach one.
        ClsPlayCursor after = place;
        linedUp = StepToReachable(after, false, next.mode)
                      ? ClsPlayCursor{after.section, after.row, after.mode, target.QueuedEndMs()}
                      : ClsPlayCursor::None(next.mode);
        repeat = false;
    }
    else
    {
        ClsArrangementSelection selection;
        float level = 1.0f;
        if (Reachable(place, place, selection, level) && HandTo(target, selection, level))
        {
            next = {place.section, place.row, place.mode, target.QueuedEndMs()};
            nextHandedOver = true;
            awaitingStart = false;
            repeat = false;
        }
    }
    if (ClsPlayingListRowView* row = RowAt(place); row != nullptr) ScrollRowIntoView(row);
    RefreshRows();
}

bool ClsPlayingListView::SetNextCursor(const ClsPlayCursor& place)
{
    // Talk without a "Soft Break Down" would play the row's own section
    // again and again (rule (e) of AdvanceCursors) while nothing says why.
    if (place.mode == ClsPlayCursor::modeTalk && !ItemHasTalkSection(place.section)) return false;
    ClsArrangementSelection selection;
    float level = 1.0f;
    if (!Reachable(place, place, selection, level)) return false;
    ClsArrangementPlayer& target = Player();
    const bool talkChosen = place.mode == ClsPlayCursor::modeTalk && next.mode != ClsPlayCursor::modeTalk;
    const int32_t modeBefore = next.mode;
    bool result = true;
    if (awaitingStart)
    {
        // The cued row walks in, committed: the choice is what follows it,
        // handed over at its start. Handed over now, it would take the cued
        // row's place.
        next = {place.section, place.row, place.mode, 0};
        repeat = false;
    }
    else if (target.NextCommitted())
    {
        linedUp = place.SamePlace(next)
                      ? ClsPlayCursor::None(place.mode)
                      : ClsPlayCursor{place.section, place.row, place.mode, target.QueuedEndMs()};
        repeat = false;
    }
    else if (current.mode == ClsPlayCursor::modeTalk)
    {
        result = target.JumpTo(selection.arrangement, selection.arrangementSection, selection.section,
                               selection.background, selection.colourFrom, selection.colourTo);
        if (result)
        {
            target.level = level;
            next = {place.section, place.row, place.mode, target.QueuedEndMs()};
            nextHandedOver = true;
            awaitingStart = false;
            repeat = false;
        }
    }
    else if (!HandTo(target, selection, level))
        result = false;
    else if (!place.SamePlace(next))
    {
        next = {place.section, place.row, place.mode, target.QueuedEndMs()};
        nextHandedOver = true;
        awaitingStart = false;
        repeat = false;
    }
    else if (target.playing && place.SamePlace(current))
        repeat = true;
    if (result && talkChosen) modeBeforeTalk = modeBefore;
    RefreshRows();
    return result;
}

int32_t ClsPlayingListView::DisplayedMode()
{
    return Player().playing ? current.mode : next.mode;
}

bool ClsPlayingListView::HasTalkSection()
{
    return ItemHasTalkSection((Player().playing ? current : next).section);
}

bool ClsPlayingListView::ItemHasTalkSection(int64_t item) const
{
    ClsPlayingListRowView* row = RowAt(item, 0);
    return row != nullptr && !row->arrangement.IsEmpty() && ::HasTalkSection(*row->arrangement);
}

int32_t ClsPlayingListView::ModeIn(int64_t item, int32_t mode) const
{
    const int64_t song = current.IsSet() ? current.section : next.section;
    return item == song ? mode : ClsPlayCursor::modeFull;
}

bool ClsPlayingListView::IsNextEnd()
{
    ClsPlayingListRowView* row = RowAt(next);
    return row != nullptr && IsEnd(row->songSection);
}

bool ClsPlayingListView::CanReachEnd()
{
    const auto rows = static_cast<int64_t>(GetRowCount(next.section));
    for (int64_t index = 0; index < rows; ++index)
    {
        if (!IsEnd(RowAt(next.section, index)->songSection)) continue;
        ClsArrangementSelection selection;
        float level = 1.0f;
        return Reachable({next.section, index, next.mode, 0}, next, selection, level);
    }
    return false;
}

bool ClsPlayingListView::SelectEnd()
{
    const int64_t item = next.section;
    const auto rows = static_cast<int64_t>(GetRowCount(item));
    for (int64_t index = 0; index < rows; ++index)
    {
        if (!IsEnd(RowAt(item, index)->songSection)) continue;
        const ClsPlayCursor before = next;
        if (!SetNextCursor({item, index, next.mode, 0})) continue;
        recall = before;
        ScrollRowIntoView(RowAt(item, index));
        return true;
    }
    return false;
}

bool ClsPlayingListView::RecallIsSection()
{
    ClsPlayingListRowView* row = RowAt(recall);
    return row != nullptr && !row->songSection.IsEmpty() && !IsEnd(row->songSection);
}
