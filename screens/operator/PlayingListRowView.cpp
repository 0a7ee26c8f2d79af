/*
 * Builds and draws the rows and item headers of the playing queue. A row starts as a pause, and
 * one Construct call makes it an arrangement section, an extra section or a picture or colour
 * item, storing the pointers, path and colours that Selection hands back. Only picture and colour
 * rows get a thumbnail view, and SetWidth keeps them at least as tall as it. Draw paints the label
 * set by SetStatus at the right edge, over what the progress row draws.
 */
#include "screens/operator/PlayingListRowView.h"

#include "library/ChordNotation.h"
#include "graphics/FontDraw.h"
#include "toolkit/Theme.h"

namespace
{
ClsColour StatusColour()
{
    ClsColour colour;
    colour.FromRgb(192, 192, 192);
    return colour;
}

// The first line of lyrics without chords, cut at the first of the breaks.
ClsString FirstLine(const ClsString& lyrics, const char* breaks)
{
    ClsString text = StripChords(lyrics);
    // The earliest of the break characters wins. In "Amazing grace\r\nhow sweet" with breaks
    // "\n\r", the \r at 13 comes before the \n at 14, so the line is "Amazing grace". With no
    // break at all, the whole text is kept.
    int64_t cut = -1;
    for (const char* mark = breaks; *mark != '\0'; ++mark)
    {
        const char needle[2] = {*mark, '\0'};
        const int64_t at = text.FindText(needle, false);
        if (at >= 0 && (cut < 0 || at < cut)) cut = at;
    }
    if (cut >= 0) text = text.Left(static_cast<uint64_t>(cut));
    text.Trim(false);
    return text;
}

void SetDetailWhenAny(ClsTableTextRowView& row, const ClsString& detail)
{
    if (!detail.IsEmpty()) row.SetDetailText(detail);
}
} // namespace

ClsPlayingListRowView::ClsPlayingListRowView()
{
    statusFont.Acquire(ThemeFontPath(Theme().boldFont), statusSize);
    statusText.SetFont(&statusFont);
    ConstructPause();
}

void ClsPlayingListRowView::ConstructForSection(const ClsPointer<ClsArrangement>& owner,
                                                const ClsPointer<ClsArrangementSection>& entry)
{
    arrangement = owner;
    arrangementSection = entry;
    songSection = entry->section;
    // An arrangement section without its own name shows its song section's name. Its detail is cut
    // at either line break, \n or \r.
    SetText(entry->name.IsEmpty() ? songSection->name : entry->name);
    SetDetailWhenAny(*this, FirstLine(entry->GetFirstLyrics(), "\n\r"));
}

void ClsPlayingListRowView::ConstructForExtraSection(const ClsPointer<ClsArrangement>& owner,
                                                     const ClsPointer<ClsSection>& extra)
{
    arrangement = owner;
    songSection = extra;
    // Extra sections carry no arrangement section, so Selection hands the player the song section
    // alone. Their detail is cut at \n only.
    extraSection = true;
    SetText(extra->name);
    SetDetailWhenAny(*this, FirstLine(extra->GetFirstLyrics(), "\n"));
}

void ClsPlayingListRowView::ConstructForItem(const ClsString& path, const ClsColour3& from,
                                             const ClsColour3& to)
{
    background = path;
    colourFrom = from;
    colourTo = to;
    SetText(ClsString::FromText(" "));
    // The thumbnail view is made on the first item construct and reused after that. An empty path
    // shows the gradient between the two colours instead of media.
    if (backgroundView.IsEmpty())
        backgroundView = ClsPointer<ClsBackgroundView>::FromObject(new ClsBackgroundView());
    if (path.IsEmpty())
    {
        backgroundView->Clear();
        backgroundView->SetGradient(from.data(), to.data());
    }
    else
        backgroundView->SetMedia(path);
    backgroundView->SetPosition(thumbnailX, 0, 0, 0, 0);
    backgroundView->SetSize(thumbnailWidth, thumbnailHeight, 0, 0, 0);
    AddChild(backgroundView);
}

bool ClsPlayingListRowView::SetWidth(int32_t newWidth)
{
    const bool result = ClsProgressRowView::SetWidth(newWidth);
    // Only rows with a thumbnail grow. A row still shorter than thumbnailHeight (64) after the
    // base width change is stretched to it, keeping its width.
    if (!backgroundView.IsEmpty() && FinalHeight() < thumbnailHeight)
        SetSize(FinalWidth(), thumbnailHeight, 0, 0, 0);
    return result;
}

void ClsPlayingListRowView::ConstructPause()
{
    SetText(ClsString::FromText("(Pause)"));
}

ClsArrangementSelection ClsPlayingListRowView::Selection() const
{
    ClsArrangementSelection selection;
    selection.arrangement = arrangement;
    selection.arrangementSection = arrangementSection;
    selection.section = songSection;
    selection.background = background;
    selection.colourFrom = colourFrom;
    selection.colourTo = colourTo;
    return selection;
}

void ClsPlayingListRowView::SetStatus(const char* text)
{
    // The same text skips the redraw. An empty text hides the label, because Draw then stops after
    // the progress row.
    if (statusText.Text().EqualsText(text)) return;
    statusText.SetText(ClsString::FromText(text));
    SetDirty(true);
}

bool ClsPlayingListRowView::Draw(ClsViewDraw* node)
{
    const bool animating = ClsProgressRowView::Draw(node);
    if (statusText.Text().IsEmpty()) return animating;
    // The label is right-aligned: in a 600-wide row with a 70-wide label it starts at x 600 - 70 -
    // 30 = 500.
    node->AddDraw(new ClsFontDraw(statusFont, statusText.Text(),
                                  ClsAnimatedValue(FinalWidth() - statusText.Width() - statusRightInset),
                                  statusY, StatusColour(), ClsAnimatedValue(255), 0, 0));
    return animating;
}

ClsPlayingListHeaderView::ClsPlayingListHeaderView(const ClsPointer<ClsArrangement>& item)
    : ClsTableHeaderButtonView(true, ClsString::FromText(ClsPlayingListHeaderView::iconFontFile)),
      arrangement(item)
{
    // An item without an arrangement gets a header with no text and no edit icon.
    if (arrangement.IsEmpty()) return;
    SetText(arrangement->song->title);
    SetSecondLine(arrangement->name);
    Icon().SetGlyph(editGlyph);
    Icon().SetSize(iconSize, iconSize, 0, 0, 0);
    AddChild(ClsPointer<ClsView>::FromUnowned(&Icon()));
}
