// The rows of the playing queue: built from the queue, labelled from the
// cursors, and what a tap on one does.
#include "platform/TickClock.h"
#include "playback/ArrangementSettings.h"
#include "screens/library/ArrangementView.h"
#include "screens/operator/PlayingListView.h"
#include "toolkit/StackView.h"
#include "toolkit/IconView.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every Hsv colour of the rows uses this hue; only saturation and value tell the states apart.
constexpr float themeHue = 210;
// Row backgrounds: the playing row, the next and lined-up rows, the preview
// row; other rows take the theme's row colour lifted by plainLift.
constexpr float playingSaturation = 0.7f, playingValue = 0.8f;
constexpr float queuedSaturation = 0.1f, queuedValue = 0.4f;
constexpr float previewedSaturation = 0.1f, previewedValue = 0.3f;
constexpr float plainSaturation = 0.1f, plainValue = 0.1f, plainLift = 0.05f;
constexpr int32_t lightGrey = 192;
constexpr int32_t darkGrey = 96;
constexpr int32_t colourFadeMs = 200;

constexpr int32_t addGlyph = 0xE147;
constexpr int32_t addIconSize = 25;

// Value is capped at 1; the plain row uses 0.1 + 0.05 = 0.15.
ClsColour Hsv(float saturation, float value)
{
    ClsColour colour;
    colour.hue = themeHue;
    colour.saturation = saturation;
    colour.value = std::min(value, 1.0f);
    colour.defined = 1;
    colour.ApplyHsv(0);
    return colour;
}

ClsColour Grey(int32_t level)
{
    ClsColour colour;
    colour.FromRgb(level, level, level);
    return colour;
}

// The mark of the extra sections: a glyph in the theme's accent colour with no background.
ClsPointer<ClsView> AddIcon()
{
    auto icon = ClsPointer<ClsIconView>::FromObject(new ClsIconView());
    icon->SetFontFile(ClsString::FromText(ClsPlayingListHeaderView::iconFontFile));
    icon->SetGlyph(addGlyph);
    icon->showBackground = false;
    icon->backgroundColour = Theme().accent;
    icon->glyphColour = icon->backgroundColour;
    icon->SetSize(addIconSize, addIconSize, 0, 0, 0);
    return icon;
}
} // namespace

void ClsPlayingListView::RebuildRows()
{
    // Each queue item becomes one table section, opened by NewSection for all but the first. A
    // row's section index is therefore its item's place in the queue, which is what the cursors
    // are compared with.
    BeginUpdateAndClear();
    const bool extras = IntSetting("alwaysShowExtraSections", 0) != 0;
    bool first = true;
    for (const auto* node = queue.head; node; node = node->next)
    {
        const ClsPlayingQueueItem& item = node->value;
        if (!first) NewSection();
        first = false;
        auto header = ClsPointer<ClsPlayingListHeaderView>::FromObject(new ClsPlayingListHeaderView(item.arrangement));
        if (!item.arrangement.IsEmpty())
        {
            header->Icon().callback.target = Self();
            header->Icon().callback.function = EditArrangement;
        }
        SetSectionHeader(header);
        // An item without an arrangement has a single row. It is a picture or colour item when it
        // has a background or a colour; otherwise it stays a pause.
        if (item.arrangement.IsEmpty())
        {
            auto row = ClsPointer<ClsPlayingListRowView>::FromObject(new ClsPlayingListRowView());
            if (!item.background.IsEmpty() || IsColourSet(item.colourFrom) || IsColourSet(item.colourTo))
                row->ConstructForItem(item.background, item.colourFrom, item.colourTo);
            AddRow(row);
            continue;
        }
        for (const auto* entry = item.arrangement->sections.head; entry; entry = entry->next)
        {
            auto row = ClsPointer<ClsPlayingListRowView>::FromObject(new ClsPlayingListRowView());
            row->ConstructForSection(item.arrangement, entry->value);
            AddRow(row);
        }
        // Extra sections appear only when alwaysShowExtraSections is non-zero, after the
        // arrangement's own sections.
        if (!extras) continue;
        for (const auto* extra = item.arrangement->unusedSections.head; extra; extra = extra->next)
        {
            auto row = ClsPointer<ClsPlayingListRowView>::FromObject(new ClsPlayingListRowView());
            row->ConstructForExtraSection(item.arrangement, extra->value);
            row->SetLeftView(AddIcon());
            AddRow(row);
        }
    }
    // Labels are set before Relayout, all inside the update begun by BeginUpdateAndClear.
    RefreshRows();
    Relayout();
    EndUpdate();
}

void ClsPlayingListView::RefreshRows()
{
    BeginUpdate();
    // Lined Up and Preview labels show only when their cursor's mode equals RowMode of the current
    // cursor's mode.
    const int32_t shownMode = RowMode(current.mode);
    for (uint64_t section = 0; section < SectionCount(); ++section)
        for (uint64_t index = 0; index < GetRowCount(static_cast<int64_t>(section)); ++index)
            RefreshRow(*RowAt(static_cast<int64_t>(section), static_cast<int64_t>(index)), shownMode);
    EndUpdate();
}

void ClsPlayingListView::RefreshRow(ClsPlayingListRowView& row, int32_t shownMode)
{
    const ClsPlayCursor place{row.section, row.row, 0, 0};
    // Rows the player cannot set next are greyed. A shown one also fades its hover highlight to 0
    // over 200 ms.
    row.selectable = Player().CanSetNext(row.arrangement, row.arrangementSection, row.songSection);
    if (row.selectable)
    {
        row.mainColour = Grey(lightGrey);
        row.detailColour = Hsv(playingSaturation, playingValue);
    }
    else
    {
        if (row.shown) row.hoverAlpha.AnimateTo(0, colourFadeMs, ClsAnimatedValue::easeExponentialOut, 1.2);
        row.mainColour = Grey(darkGrey);
        row.detailColour = Grey(darkGrey);
    }
    // Labels are chosen in a fixed order, and the first match wins: playing (unless the current
    // cursor is in talk mode), next, lined up, preview, plain. When current and next are the same
    // place, the playing row says it repeats; otherwise its label follows the row's kind.
    const bool playingRow = place.SameRow(current) && current.mode != ClsPlayCursor::modeTalk;
    if (playingRow)
    {
        row.SetBackgroundColour(Hsv(playingSaturation, playingValue));
        row.detailColour = Grey(lightGrey);
        if (current.SamePlace(next))
            row.SetStatus(repeat ? "Keep Repeating" : "Play & Repeat");
        else
            row.SetStatus(!row.arrangement.IsEmpty() ? "Playing"
                          : row.HasBackground()      ? "Showing"
                                                     : "Pausing");
        ShowProgress(row);
    }
    else if (place.SameRow(next) && NextMarked() &&
             !(next.mode == ClsPlayCursor::modeTalk && current.mode != ClsPlayCursor::modeTalk))
    {
        // Next is marked only when NextMarked holds, and not when the next cursor is in talk mode
        // while the current one is outside it.
        row.SetBackgroundColour(Hsv(queuedSaturation, queuedValue));
        row.SetStatus("Next");
    }
    else if (place.SameRow(linedUp) && shownMode == linedUp.mode)
    {
        row.SetBackgroundColour(Hsv(queuedSaturation, queuedValue));
        row.SetStatus("Lined Up");
    }
    else if (place.SameRow(preview) && shownMode == preview.mode)
    {
        row.SetBackgroundColour(Hsv(previewedSaturation, previewedValue));
        row.SetStatus("Preview");
    }
    else
    {
        row.SetBackgroundColour(Hsv(plainSaturation, plainValue + plainLift));
        row.SetStatus("");
    }
    // Every row but the playing one has its bar cleared, so a row that stops playing loses it at
    // the next refresh.
    if (!playingRow) row.SetProgress(0, 0, 0);
    row.SetDirty(true);
}

void ClsPlayingListView::ShowProgress(ClsPlayingListRowView& row)
{
    ClsArrangementPlayer& target = Player();
    const auto position = static_cast<double>(target.PositionMs());
    // Example: position 10000, section start 4000, tempo ratio 0.5 and queued end 13000 give start
    // 10000 - 0.5 × 6000 = 7000. That makes progress (10000 - 7000) / 6000 = 0.5, with 3000 ms to
    // go.
    const double start =
        position - target.TempoRatio() * (position - static_cast<double>(target.SectionStartMs()));
    const auto end = static_cast<double>(target.QueuedEndMs());
    // A section whose end is not known past its start shows full, without a
    // growth (and without dividing by its length of nothing).
    if (end <= start)
    {
        row.SetProgress(1, 0, 1);
        return;
    }
    const double from = std::clamp((position - start) / (end - start), 0.0, 1.0);
    row.SetProgress(from, static_cast<int32_t>(std::max(0.0, end - position)), 1);
}

bool ClsPlayingListView::EditArrangement(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto* list = dynamic_cast<ClsPlayingListView*>(target);
    // The sender is the header's edit icon, so the header is its parent. A missing list, header or
    // arrangement does nothing.
    auto* header = sender.IsEmpty() ? nullptr : dynamic_cast<ClsPlayingListHeaderView*>(sender->parent.Object());
    if (list == nullptr || header == nullptr || header->arrangement.IsEmpty()) return true;
    // The stack of the library panel, which holds the playing screen.
    ClsStackView* stack = nullptr;
    // Walks up from the list to the nearest stack view ancestor; without one, nothing opens.
    for (ClsView* node = list->parent.Object(); node != nullptr && stack == nullptr; node = node->parent.Object())
        stack = dynamic_cast<ClsStackView*>(node);
    if (stack == nullptr) return true;
    auto editor = ClsPointer<ClsArrangementView>::FromObject(new ClsArrangementView());
    editor->player = &list->Player();
    // The editor works on a new change object and is pushed modally on that stack, with the list
    // handed to PushModal.
    editor->SetArrangement(header->arrangement, ClsPointer<ClsChange>::FromObject(new ClsChange()), true);
    return stack->PushModal(editor, ClsPointer<ClsStackableView>::FromUnowned(list));
}

bool ClsPlayingListView::OnRowPressed(int64_t section, int64_t row, int64_t /*column*/)
{
    // Taps are ignored while the player is playing.
    if (Player().playing) return false;
    const int32_t mode = RowMode(next.mode);
    ClsPlayingListRowView* pressed = RowAt(section, row);
    if (pressed == nullptr) return false;
    const auto now = static_cast<int64_t>(TickCountMs());
    // A tap within doubleTapMs of the last single tap toggles the preview: off when it is set,
    // otherwise on the pressed row.
    if (now < recall.time + static_cast<int64_t>(doubleTapMs))
        preview = preview.IsSet() ? ClsPlayCursor::None(mode) : ClsPlayCursor{section, row, mode, 0};
    else
    {
        const ClsPlayCursor tapped{section, row, mode, now};
        // A single tap that SamePlace matches with the last one moves the preview a page on; any
        // other tap restarts at page 0. An existing preview follows the tapped row.
        previewPage = recall.SamePlace(tapped) ? previewPage + 1 : 0;
        recall = tapped;
        if (preview.IsSet()) preview = {section, row, mode, 0};
    }
    // With no preview, what the player has cued is cleared; with one, its current page is shown.
    if (!preview.IsSet())
        Player().ClearCued();
    else
        ShowPreviewPage(*pressed);
    RefreshRows();
    return false;
}

void ClsPlayingListView::ShowPreviewPage(const ClsPlayingListRowView& row)
{
    const auto pageText = [&row](int32_t page)
    {
        // An arrangement section gives its page; otherwise the song section gives its lyrics at
        // that index. A row with neither previews empty text.
        if (!row.arrangementSection.IsEmpty()) return row.arrangementSection->GetPageLyrics(page);
        if (!row.songSection.IsEmpty()) return row.songSection->GetLyricsAt(page);
        return ClsString();
    };
    ClsString text = pageText(previewPage);
    if (previewPage > 0 && text.IsEmpty())
    {
        // Past the last page the preview starts over.
        previewPage = 0;
        text = pageText(0);
    }
    Player().ShowPreview(row.arrangement, text);
}

bool ClsPlayingListView::OnRowSelected(int64_t section, int64_t row, int64_t /*column*/)
{
    if (RowAt(section, row) == nullptr) return false;
    // The candidate's mode comes from ModeIn for the row's section and RowMode of the next
    // cursor's mode. Reachable must accept it, and a refusal still returns true.
    const ClsPlayCursor candidate{section, row, ModeIn(section, RowMode(next.mode)), 0};
    ClsArrangementSelection selection;
    float level = 1.0f;
    if (!Reachable(candidate, candidate, selection, level)) return true;
    // A row the player cannot take after all leaves everything as it was.
    SetNextCursor(candidate);
    ClsArrangementPlayer& target = Player();
    // The player's controller, when there is one, hears of the new next cursor.
    if (target.controller != nullptr) target.controller->OnNextChanged();
    return true;
}
