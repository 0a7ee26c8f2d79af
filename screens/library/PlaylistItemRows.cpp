/*
 * Builds the rows that show playlist items, plus helpers for making items and choosing pictures.
 * MakePlaylistItemRow returns a text row for a song or a pause, and a generic row holding a
 * background preview for a picture or a gradient. Both row kinds share ClsPlaylistItemRow, which
 * turns a row red while letting go of a drag would delete it. Colours are packed as red, green and
 * blue in the top three bytes of an int32, and Unpack reads them back in that order.
 * PushPictureChooser records the callback and the stack, and ReturnFromPictureChooser pops back to
 * the page on that stack.
 */
#include "screens/library/PlaylistItemRows.h"

#include "graphics/FontDraw.h"
#include "library/SongSimple.h"
#include "playback/BackgroundView.h"
#include "screens/library/BackgroundChoiceView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableEditView.h"
#include "toolkit/Theme.h"

#include <array>

namespace
{

constexpr int32_t previewWidth = 100;
constexpr int32_t previewHeight = 64;
constexpr int32_t notDownloadedGrey = 128;
constexpr int32_t warningSize = 16;
constexpr int32_t warningGap = 10;
constexpr const char* deletingText = "Let go to delete";

// Reverses PackPlaylistColour and ignores the low byte. For example, 0x11223300 gives {0x11, 0x22,
// 0x33}.
std::array<uint8_t, 3> Unpack(int32_t colour)
{
    const auto bits = static_cast<uint32_t>(colour);
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8)};
}

ClsColour DeletingColour()
{
    ClsColour red;
    red.FromRgb(120, 20, 20);
    return red;
}

// Only a draggable row gets the large accessory, which serves as the drag glyph.
ClsPointer<ClsPlaylistItemTextRowView> TextRow(const ClsString& text, bool draggable)
{
    auto row = ClsPointer<ClsPlaylistItemTextRowView>::FromObject(new ClsPlaylistItemTextRowView());
    row->SetText(text);
    row->draggable = draggable;
    if (draggable) row->SetAccessory(ClsTableTextRowView::accessoryLarge);
    return row;
}

} // namespace

bool ClsPlaylistItemRow::ChangeDeleting(ClsTableRowView& row, bool newDeleting)
{
    // An unchanged state returns at once, so restColour is never overwritten with the red.
    if (newDeleting == deleting) return false;
    // The resting colour is saved as the row turns red, so turning back restores exactly what it
    // had.
    if (newDeleting) restColour = row.backgroundColour;
    deleting = newDeleting;
    row.SetBackgroundColour(deleting ? DeletingColour() : restColour);
    row.SetDirty(true);
    return true;
}

bool ClsPlaylistItemTextRowView::GetCursor(int32_t x, int32_t, int32_t* kind)
{
    // The cursor changes only on a draggable row, and only where HandleCursor, given the row's
    // final width, places x.
    return draggable && ClsTableEditView::HandleCursor(x, FinalWidth(), kind);
}

void ClsPlaylistItemTextRowView::ShowDeleting(bool newDeleting)
{
    // The detail text is swapped only when the state really changed: the warning while deleting,
    // the stored detail otherwise.
    if (ChangeDeleting(*this, newDeleting)) SetDetailText(deleting ? ClsString::FromText(deletingText) : detail);
}

bool ClsPlaylistItemGenericRowView::GetCursor(int32_t x, int32_t, int32_t* kind)
{
    return draggable && ClsTableEditView::HandleCursor(x, FinalWidth(), kind);
}

void ClsPlaylistItemGenericRowView::ShowDeleting(bool newDeleting)
{
    // The warning font and text are loaded the first time a row is marked, not for every row
    // built.
    if (newDeleting && !fontReady)
    {
        warningFont.Acquire(ThemeFontPath(Theme().regularFont), warningSize);
        fontReady = true;
        warning.SetFont(&warningFont);
        warning.SetText(ClsString::FromText(deletingText));
    }
    ChangeDeleting(*this, newDeleting);
}

bool ClsPlaylistItemGenericRowView::Draw(ClsViewDraw* node)
{
    const bool animating = ClsTableGenericRowView::Draw(node);
    // Nothing extra is drawn unless the row is marked and the warning font has been loaded.
    if (!deleting || !fontReady) return animating;
    // Left of the centred preview, clear of the drag glyph.
    const ClsView* preview = HostedView();
    // The warning ends at the preview's target x, or without a preview at the row width less the
    // drag handle. It wraps from separatorInset up to that edge less warningGap, and is centred
    // vertically for its size.
    const int32_t right = preview == nullptr ? FinalWidth() - ClsTableEditView::handleWidth
                                             : static_cast<int32_t>(preview->x.Target());
    node->AddDraw(new ClsFontWrappedDraw(warningFont, warning.Text(), separatorInset,
                                         (FinalHeight() - warningSize) / 2, Theme().white, ClsAnimatedValue(255),
                                         right - separatorInset - warningGap, -1));
    return animating;
}

ClsPointer<ClsTableRowView> MakePlaylistItemRow(const ClsPlaylistItem& item, bool draggable)
{
    // A nonzero arrangement id makes this a song item, whatever its background or colours.
    if (item.idArrangement != 0)
    {
        // An arrangement or song that is not loaded gives the "(Unavailable)" row instead of a
        // title.
        if (item.arrangement.IsEmpty() || item.arrangement->song.IsEmpty())
            return TextRow(ClsString::FromText("(Unavailable)"), draggable);
        const ClsSongSimple& song = *item.arrangement->song;
        auto row = TextRow(song.title, draggable);
        // The arrangement's name is preferred over the song's subtitle. An empty result leaves the
        // detail text unset.
        row->detail = item.arrangement->name.IsEmpty() ? song.subtitle : item.arrangement->name;
        if (!row->detail.IsEmpty()) row->SetDetailText(row->detail);
        if (!song.downloaded)
        {
            ClsColour grey;
            grey.FromRgb(notDownloadedGrey, notDownloadedGrey, notDownloadedGrey);
            row->SetTextColour(grey);
        }
        return row;
    }
    // No background and both colours zero mean a pause. A gradient from black to black also packs
    // to 0 and 0, so it reads the same way.
    if (item.background.IsEmpty() && item.colourFrom == 0 && item.colourTo == 0)
        return TextRow(ClsString::FromText("Pause"), draggable);
    auto preview = ClsPointer<ClsBackgroundView>::FromObject(new ClsBackgroundView());
    // Without a picture, the two stored colours become a gradient preview.
    if (item.background.IsEmpty())
    {
        const auto from = Unpack(item.colourFrom);
        const auto to = Unpack(item.colourTo);
        preview->SetGradient(from.data(), to.data());
    }
    else
        preview->SetMedia(item.background);
    // Each preview is a fixed 100 by 64.
    preview->SetSize(previewWidth, previewHeight, 0, 0, 0);
    auto row = ClsPointer<ClsPlaylistItemGenericRowView>::FromObject(new ClsPlaylistItemGenericRowView());
    row->SetView(preview);
    row->draggable = draggable;
    if (draggable) row->SetAccessory(ClsTableTextRowView::accessoryLarge);
    return row;
}

int32_t PackPlaylistColour(const ClsColour3& colour)
{
    // For example, (255,128,0) packs to 0xFF800000, which as an int32 is negative.
    return static_cast<int32_t>((static_cast<uint32_t>(colour[0]) << 24) | (static_cast<uint32_t>(colour[1]) << 16) |
                                (static_cast<uint32_t>(colour[2]) << 8));
}

ClsPointer<ClsPlaylistItem> NewPlaylistItem(const ClsPlaylist& playlist)
{
    auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
    item->idPlaylist = playlist.id;
    // The sequence is the current count. With three items (indexes 0 to 2) it is 3. The item is
    // not added to the playlist here.
    item->sequence = static_cast<int32_t>(playlist.items.count);
    return item;
}

bool PushPictureChooser(ClsStackableView& page, ClsViewCallbackFunction onChosen)
{
    // A page that is not on a stack opens nothing and still reports the press as handled.
    auto* stack = dynamic_cast<ClsStackView*>(page.Parent().Object());
    if (stack == nullptr) return true;
    auto chooser = ClsPointer<ClsBackgroundChoiceView>::FromObject(new ClsBackgroundChoiceView());
    // The chooser keeps the page and the callback, and also the stack, which is the only way back
    // once neither view is in the tree.
    chooser->resultCallback.target = page.Self();
    chooser->resultCallback.function = onChosen;
    chooser->openedOn = stack;
    chooser->SetFolder(ClsString());
    return stack->Push(chooser, ClsPointer<ClsStackableView>::FromUnowned(&page));
}

void ReturnFromPictureChooser(const ClsBackgroundChoiceView& chooser, ClsStackableView& page)
{
    // PopTo goes back to the page past anything above it; with no recorded stack, nothing happens.
    if (chooser.openedOn != nullptr) chooser.openedOn->PopTo(ClsPointer<ClsStackableView>::FromUnowned(&page));
}
