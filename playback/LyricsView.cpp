/*
 * Shows the arrangement player's lyric page, next line, credits and background, each kind as a
 * list of stacked children in which a change fades the newest out and a new one in on top. The
 * player's callbacks build the children, and StartRemovalTimer makes a timer on the core loop call
 * OnMessage. OnMessage sweeps children whose fade has ended out of their lists and the view, and
 * idles the timer once nothing moves. Lyric pages take one common font size, probed over all page
 * texts, so that a song's pages show alike. Layout recomputes the geometry from the view's size
 * and places every child again with it.
 */
#include "playback/LyricsView.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/ChordNotation.h"
#include "playback/ArrangementPlayer.h"
#include "toolkit/Application.h"

namespace
{
constexpr double easeFactor = 1.2;

// At once: a view's parts jump to a new layout rather than glide.
void Place(ClsView& view, const ClsRect& area)
{
    view.SetPosition(area.left, area.top, 0, ClsAnimatedValue::easeExponentialOut, easeFactor);
    view.SetSize(area.right - area.left, area.bottom - area.top, 0, ClsAnimatedValue::easeExponentialOut,
                 easeFactor);
}

// Only the last-appended child fades; the older ones are already on their way out. An empty list
// changes nothing. The mark lets Sweep drop the child once its fade has ended.
template <class T> void FadeOutNewest(ClsList<ClsPointer<T>>& list, int32_t fadeMs)
{
    if (list.tail == nullptr) return;
    T& child = *list.tail->value;
    child.SetAlpha(0.0, fadeMs, ClsAnimatedValue::easeLinear, easeFactor);
    child.removing = true;
}

// Takes the children whose fade has ended out of list and the view; true
// while any child of the list still moves. Backgrounds go once transparent,
// the others once marked.
template <class T> bool Sweep(ClsView& parent, ClsList<ClsPointer<T>>& list, bool byAlpha)
{
    bool moving = false;
    for (auto* node = list.head; node;)
    {
        // The next node is read first, since the current one may be removed below.
        auto* next = node->next;
        const ClsPointer<T> child = node->value;
        // Updated before the check, so a fade that ends in this tick counts as ended now.
        child->alpha.Update();
        // Lyrics and next lines go by the mark, not by alpha: FadeIn gives a new page a target of
        // 0 while lyrics are hidden, so a sweep by alpha would remove the current page.
        if (child->alpha.IsAnimating())
            moving = true;
        else if (byAlpha ? child->alpha.value == 0.0 : child->removing)
        {
            parent.RemoveChild(child);
            list.Remove(child);
        }
        node = next;
    }
    return moving;
}
} // namespace

ClsLyricsGeometry ClsLyricsGeometry::Of(int32_t width, int32_t height)
{
    ClsLyricsGeometry geometry;
    // For 1920 by 1080: margin 27, indent 384, unit 48, line height 72; lyric area 27, 27 to 1893,
    // 1008; next-line area 411, 981 to 1893, 1053; credits area 27, 765 to 1563, 1053.
    geometry.margin = height / 40;
    geometry.indent = width / 5;
    geometry.unit = width / 40;
    geometry.nextLineHeight = static_cast<int32_t>(geometry.unit * 1.5);
    const int32_t margin = geometry.margin;
    const int32_t lineHeight = geometry.nextLineHeight;
    geometry.lyricArea = {margin, margin, width - margin, height - lineHeight};
    geometry.nextLineArea = {margin + geometry.indent, height - margin - lineHeight, width - margin, height - margin};
    const int32_t creditsTop = height - 4 * lineHeight - margin;
    geometry.creditsArea = {margin, creditsTop, margin + 4 * geometry.indent, creditsTop + 4 * lineHeight};
    return geometry;
}

ClsLyricsView::ClsLyricsView() = default;

ClsLyricsView::~ClsLyricsView()
{
    // Leaving first takes this view out of the player's display list before the player is deleted.
    LeavePlayer();
    // The players live as long as the application's views: the first view
    // to go takes the process-wide player with it, and the player tells the
    // other views that it is gone.
    ClsArrangementPlayer::DeleteInstance();
    timer.Stop();
    backgrounds.Clear();
    lyrics.Clear();
    nextLines.Clear();
    credits.Clear();
    ClsMessageTarget::Detach();
}

bool ClsLyricsView::AttachToPlayer(bool newLive)
{
    return AttachToPlayer(*ClsArrangementPlayer::Instance(), newLive);
}

void ClsLyricsView::SetSmoothChanges(int32_t choice)
{
    // Only choices 1 and 2 fade, and only while live; every other case sets 0 ms, which makes
    // changes instant.
    fadeMs = live && (choice == 1 || choice == 2) ? smoothFadeMs : 0;
}

bool ClsLyricsView::AttachToPlayer(ClsArrangementPlayer& newPlayer, bool newLive)
{
    live = newLive;
    int32_t smoothChanges = 0;
    // A live view with no stored choice keeps its current fade time.
    if (!live)
        fadeMs = 0;
    else if (ClsSettings::Instance().GetInt(ClsString::FromText("smoothChanges"), smoothChanges))
        SetSmoothChanges(smoothChanges);
    // Attaching again to the same player does not append the view a second time.
    if (player != &newPlayer)
    {
        LeavePlayer();
        player = &newPlayer;
        player->displays.Append(this);
    }
    // Replays the player's current state so that a newly attached view shows at once; the handlers
    // skip texts that have not changed.
    OnLyricChanged(player->LastLyric());
    OnNextLyricChanged(player->LastNextLyric());
    OnBackgroundChanged(player->ShownBackground(), player->ShownColourFrom(), player->ShownColourTo());
    return true;
}

void ClsLyricsView::LeavePlayer()
{
    if (player == nullptr) return;
    player->displays.Remove(static_cast<ClsArrangementPlayerDisplayTarget*>(this));
    player = nullptr;
}

void ClsLyricsView::OnPlayerDeleted(ClsArrangementPlayer& deleted)
{
    if (player == &deleted) player = nullptr;
}

int32_t ClsLyricsView::ProbeFontSize() const
{
    ClsLyricView probe;
    // Returns 0 when the faces cannot be opened, which MakeLyricChild takes as no common size, and
    // then it fits the page itself. LoadFonts with no size opens the reference sizes, from which
    // FitPages grows or shrinks the fonts.
    if (!probe.LoadFonts()) return 0;
    Place(probe, geometry.lyricArea);
    probe.chordsVisible = chordsVisible;
    probe.transposition = Transposition();
    probe.sharps = sharps;
    probe.FitPages(pageTexts);
    return probe.LyricFont().PixelSize();
}

ClsPointer<ClsLyricViewEx> ClsLyricsView::MakeLyricChild(const ClsString& text)
{
    auto child = ClsPointer<ClsLyricViewEx>::FromObject(new ClsLyricViewEx());
    // At the common size the page shares the faces, and their measurements,
    // of the page it replaces.
    if (!child->LoadFonts(commonFontSize))
        ClsLog::Printf("The lyric fonts could not be opened: the lyric does not show\n");
    Place(*child, geometry.lyricArea);
    child->chordsVisible = chordsVisible;
    child->transposition = Transposition();
    child->sharps = sharps;
    child->SetDirty(true);
    // Without a common size, this page fits all page texts and stores the size it reaches for the
    // pages that follow.
    if (commonFontSize == 0)
    {
        child->FitPages(pageTexts);
        commonFontSize = child->LyricFont().PixelSize();
    }
    // With fit, the page shrinks further only if its own text still does not fit at the common
    // size.
    child->LayoutText(text, true);
    return child;
}

template <class T> void ClsLyricsView::FadeIn(ClsList<ClsPointer<T>>& list, const ClsPointer<T>& child)
{
    // The alpha starts at 0 at once, then rises over fadeMs; with fadeMs at 0 it jumps. While
    // lyrics are hidden the child is still added, at alpha 0, so that showing the lyrics later
    // fades it in.
    child->SetAlpha(0.0, 0, ClsAnimatedValue::easeLinear, easeFactor);
    child->SetAlpha(lyricsVisible ? 1.0 : 0.0, fadeMs, ClsAnimatedValue::easeLinear, easeFactor);
    child->removing = false;
    AddChild(child);
    list.Append(child);
}

void ClsLyricsView::StartRemovalTimer()
{
    if (RemovalTimerRunning()) return;
    const bool idle = timer.IsRunning();
    timer.Start(&ClsApplication::Current()->CoreLoop(), this, 0, removalTickMs);
    // An idle thread waits for a wake, not for the interval it now has.
    if (idle) timer.Wake();
}

void ClsLyricsView::OnPagesChanged(const ClsList<ClsString>& texts)
{
    pageTexts = texts;
    // Pages already shown keep their size until a new lyric, a chord change or a layout builds
    // them again.
    commonFontSize = ProbeFontSize();
}

void ClsLyricsView::OnLyricChanged(const ClsString& text)
{
    // An equal text does nothing; an empty one only fades the old page out.
    if (text.Equals(lyricText)) return;
    if (!lyricText.IsEmpty()) FadeOutNewest(lyrics, fadeMs);
    lyricText = text;
    if (!text.IsEmpty()) FadeIn(lyrics, MakeLyricChild(text));
    StartRemovalTimer();
    SetDirty(true);
}

void ClsLyricsView::ReplaceNextLine(ClsList<ClsPointer<ClsNextLyricViewEx>>& list, ClsString& stored,
                                    const ClsString& text, bool singleLine, const ClsRect& area)
{
    if (text.Equals(stored)) return;
    if (!stored.IsEmpty()) FadeOutNewest(list, fadeMs);
    stored = text;
    if (!text.IsEmpty())
    {
        auto child = ClsPointer<ClsNextLyricViewEx>::FromObject(new ClsNextLyricViewEx());
        // Before the first layout there is no size to open the font at.
        if (!child->SetUp(singleLine, geometry.unit) && geometry.unit > 0)
            ClsLog::Printf("The next-line font could not be opened at %d\n", geometry.unit);
        Place(*child, area);
        child->SetText(text);
        FadeIn(list, child);
    }
    StartRemovalTimer();
    SetDirty(true);
}

void ClsLyricsView::OnNextLyricChanged(const ClsString& text)
{
    ReplaceNextLine(nextLines, nextLineText, text, true, geometry.nextLineArea);
}

void ClsLyricsView::OnCreditsChanged(const ClsString& text)
{
    ReplaceNextLine(credits, creditsText, text, false, geometry.creditsArea);
}

void ClsLyricsView::OnBackgroundChanged(const ClsString& path, const ClsColour3& colourFrom,
                                        const ClsColour3& colourTo)
{
    // Every call replaces the background, even with the same path and colours.
    FadeOutNewest(backgrounds, fadeMs);
    auto child = ClsPointer<ClsBackgroundViewEx>::FromObject(new ClsBackgroundViewEx());
    Place(*child, {0, 0, FinalWidth(), FinalHeight()});
    if (!path.IsEmpty())
        child->SetMedia(path);
    else
        child->SetGradient(colourFrom.data(), colourTo.data());
    child->SetBrightness(brightness);
    child->removing = false;
    // Directly below the old background, which fades out over it; the first
    // goes below everything.
    PruneEmptyChildren();
    ClsPointer<ClsView> above;
    if (backgrounds.tail != nullptr)
        above = backgrounds.tail->value;
    else if (children.head != nullptr)
        above = children.head->value;
    AddChild(child, above);
    backgrounds.Append(child);
    SetDirty(true);
    StartRemovalTimer();
}

void ClsLyricsView::OnKeyChanged(const ClsString& key, int32_t newPitchChange, int32_t newCapoPosition)
{
    // A pitch change of 2 with capo 3 gives a shift of -1 semitone. Sharps follow the key
    // transposed by that shift, starting from the written key's own preference.
    const int32_t shift = newPitchChange - newCapoPosition;
    const bool newSharps = KeyUsesSharps(DecodeChordNotes(EncodeChordNotes(key), shift, KeyUsesSharps(key)));
    // When nothing changed, the view is not redrawn.
    if (newPitchChange == pitchChange && newCapoPosition == capoPosition && newSharps == sharps) return;
    pitchChange = newPitchChange;
    capoPosition = newCapoPosition;
    sharps = newSharps;
    // The next line shows no chords, and the older pages are on their way out.
    if (lyrics.tail != nullptr)
    {
        ClsLyricViewEx& newest = *lyrics.tail->value;
        newest.transposition = shift;
        newest.sharps = sharps;
        newest.SetDirty(true);
    }
    SetDirty(true);
}

void ClsLyricsView::SetLyricsVisible(bool shown)
{
    if (shown == lyricsVisible) return;
    lyricsVisible = shown;
    const double target = shown ? 1.0 : 0.0;
    // Credits and backgrounds keep their alpha, and older pages are already fading out.
    if (lyrics.tail != nullptr) lyrics.tail->value->SetAlpha(target, fadeMs, ClsAnimatedValue::easeLinear, easeFactor);
    if (nextLines.tail != nullptr)
        nextLines.tail->value->SetAlpha(target, fadeMs, ClsAnimatedValue::easeLinear, easeFactor);
    SetDirty(true);
}

void ClsLyricsView::SetChordsVisible(bool shown)
{
    if (shown == chordsVisible) return;
    chordsVisible = shown;
    // Shown chords add a line above each text line, so the common size is probed again and the
    // current page is rebuilt rather than laid out anew.
    commonFontSize = ProbeFontSize();
    // A page already faded out stays out.
    if (lyrics.tail != nullptr && !lyricText.IsEmpty())
    {
        FadeOutNewest(lyrics, fadeMs);
        FadeIn(lyrics, MakeLyricChild(lyricText));
        StartRemovalTimer();
    }
    SetDirty(true);
}

void ClsLyricsView::SetBackgroundBrightness(double level)
{
    if (level == brightness) return;
    brightness = level;
    for (const auto* node = backgrounds.head; node; node = node->next)
        node->value->SetBrightness(level);
}

bool ClsLyricsView::Layout(int32_t newWidth, int32_t newHeight)
{
    geometry = ClsLyricsGeometry::Of(newWidth, newHeight);
    for (const auto* node = backgrounds.head; node; node = node->next)
        Place(*node->value, {0, 0, newWidth, newHeight});
    // Every lyric child, including pages still fading out, is set to the new size and laid out
    // with the current text. A probe of 0 leaves its fonts as they were, since SetFontSize ignores
    // 0.
    commonFontSize = ProbeFontSize();
    for (const auto* node = lyrics.head; node; node = node->next)
    {
        ClsLyricViewEx& child = *node->value;
        Place(child, geometry.lyricArea);
        child.SetFontSize(commonFontSize);
        child.LayoutText(lyricText, true);
    }
    const struct
    {
        ClsList<ClsPointer<ClsNextLyricViewEx>>* list;
        bool singleLine;
        ClsRect area;
    } texts[] = {{&nextLines, true, geometry.nextLineArea}, {&credits, false, geometry.creditsArea}};
    for (const auto& kind : texts)
        for (const auto* node = kind.list->head; node; node = node->next)
        {
            ClsNextLyricViewEx& child = *node->value;
            Place(child, kind.area);
            // The font is opened again only when the unit has changed.
            if (child.Size() != geometry.unit && !child.SetUp(kind.singleLine, geometry.unit))
                ClsLog::Printf("The next-line font could not be opened at %d\n", geometry.unit);
        }
    SetDirty(true);
    return true;
}

// The cursor is hidden on the live display and shows as an arrow elsewhere.
bool ClsLyricsView::GetCursor(int32_t, int32_t, int32_t* kind)
{
    *kind = live ? cursorHidden : cursorArrow;
    return true;
}

bool ClsLyricsView::OnMessage(int32_t, uint64_t)
{
    // Sweep stands to the left of ||, so every list is swept each tick, even after one list
    // reports movement.
    bool moving = Sweep(*this, backgrounds, true);
    moving = Sweep(*this, lyrics, false) || moving;
    moving = Sweep(*this, nextLines, false) || moving;
    moving = Sweep(*this, credits, false) || moving;
    PruneEmptyChildren();
    // While anything moves, the view redraws and the timer keeps ticking.
    if (moving)
        SetDirty(true);
    else
        // Idle, not stopped: starting the timer's thread again costs a
        // change many times its own layout, so the thread stays and waits
        // for the next change. Safe inside its own tick, which runs on the
        // core loop, not on the timer's thread.
        timer.Start(&ClsApplication::Current()->CoreLoop(), this, 0, 0);
    return true;
}
