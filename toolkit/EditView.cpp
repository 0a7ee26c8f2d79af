/*
 * Implements the edit field's text store, layout and delayed change reporting. The text is an
 * array of code points: SetText, InsertAt and RemoveAt decode UTF-8 into it, Encode turns a range
 * back into UTF-8, and anchor and caret are shifted with every insertion or removal so they keep
 * pointing at the same characters. HitTest and Draw walk the same layout, adding glyph advances
 * from the left margin and starting a new line at each line break in multi-line mode. Notify,
 * RestartDelayTimer, OnMessage and DeliverPendingChange share delayTimer and changeDueMs, so a
 * burst of edits yields one callback, delivered early when focus is lost or the field is hidden.
 */
#include "toolkit/EditView.h"

#include "platform/TickClock.h"
#include "toolkit/Application.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/FontFace.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The glyph size that single-line vertical centring in FirstLineTop assumes, whatever size the
// loaded font actually has.
constexpr int32_t defaultFontSize = 16;
constexpr int32_t caretRadius = 5;
// Fixed advance of every character while masked; Draw fits each 7-pixel-wide dot inside this slot.
constexpr int32_t dotWidth = 10;

// A surrogate or a value past U+10FFFF (from malformed input) would show in
// the field and then vanish from its text: it is kept as U+FFFD instead.
uint32_t NextStorableCodePoint(const ClsString& utf8, uint64_t& index)
{
    const uint32_t cp = utf8.NextCodePoint(index);
    return (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? 0xFFFD : cp;
}

// Counts exactly what InsertAt will later write, with the same substitutions; a 0 from the decoder
// ends the count.
uint64_t CountCodePoints(const ClsString& utf8)
{
    uint64_t count = 0;
    uint64_t index = 0;
    while (NextStorableCodePoint(utf8, index) != 0)
        ++count;
    return count;
}
} // namespace

ClsEditView::~ClsEditView()
{
    // No report from here: an owner that embeds the field is itself being
    // destroyed. Pages report as they leave the screen (OnShow).
    delayTimer.Stop();
    Detach();
    undoList.Clear();
    redoList.Clear();
}

void ClsEditView::LoadDefaultFont()
{
    font.Acquire(ThemeFontPath(Theme().regularFont), defaultFontSize);
}

bool ClsEditView::SetText(const ClsString& utf8)
{
    // Decodes into a separate array and swaps only once all of it fitted, so a failed append
    // leaves the old text untouched.
    ClsArray<uint32_t> decoded;
    uint64_t index = 0;
    for (uint32_t cp = NextStorableCodePoint(utf8, index); cp != 0; cp = NextStorableCodePoint(utf8, index))
        if (!decoded.Append(cp)) return false;
    text.Swap(decoded);
    // A shorter text must not leave the selection past its end: a caret at 8 becomes 5 when the
    // new text has 5 code points.
    anchor = std::min(anchor, text.count);
    caret = std::min(caret, text.count);
    SetDirty(true);
    return true;
}

ClsString ClsEditView::GetText() const
{
    return Encode(0, text.count);
}

ClsString ClsEditView::Encode(uint64_t from, uint64_t to) const
{
    // An empty or reversed range encodes to empty text.
    if (to <= from) return ClsString::FromText("");
    // Four bytes hold any code point.
    std::string bytes((to - from) * 4, '\0');
    char* start = bytes.data();
    char* cursor = start;
    for (uint64_t i = from; i < to; ++i)
        EncodeUtf8CodePoint(text.items[i], cursor);
    // Only the bytes actually written are kept: U+00E9 uses 2 of its 4 reserved bytes.
    return ClsString::FromBytes(start, static_cast<uint64_t>(cursor - start));
}

void ClsEditView::SetPlaceholder(const ClsString& newPlaceholder)
{
    placeholder = newPlaceholder;
    SetDirty(true);
}

void ClsEditView::SetFlag(bool& flag, bool value)
{
    if (flag == value) return;
    flag = value;
    SetDirty(true);
}

void ClsEditView::SetCallback(const ClsPointer<ClsView>& target, Callback function)
{
    callbackTarget = target;
    callback = function;
}

uint64_t ClsEditView::ResolvePosition(int64_t position) const
{
    // Any negative position, not only -1, resolves to the selection start as it is at the moment
    // of the call.
    return position < 0 ? SelectionStart() : static_cast<uint64_t>(position);
}

ClsEditSpan ClsEditView::GetSelection() const
{
    return {static_cast<int64_t>(SelectionStart()), Encode(SelectionStart(), SelectionEnd())};
}

ClsEditSpan ClsEditView::GetCharAt(uint64_t index) const
{
    // Past the end the range collapses and Encode gives empty text: index 7 in a 5-code-point text
    // yields {7, ""}.
    return {static_cast<int64_t>(index), Encode(index, std::min(index + 1, text.count))};
}

bool ClsEditView::InsertAt(const ClsEditSpan& span)
{
    // A position past the end appends; the count is in code points, not bytes.
    const uint64_t position = std::min(ResolvePosition(span.position), text.count);
    const uint64_t inserted = CountCodePoints(span.text);
    const uint64_t oldCount = text.count;
    // An empty insertion returns before resizing, so it cannot fail.
    if (inserted == 0) return true;
    if (!text.Resize(oldCount + inserted)) return false;
    memmove(text.items + position + inserted, text.items + position,
            (oldCount - position) * sizeof(uint32_t));
    uint64_t index = 0;
    for (uint64_t i = 0; i < inserted; ++i)
        text.items[position + i] = NextStorableCodePoint(span.text, index);
    // Indices at or after the insertion point move past the new text: in "ab" with the caret at 1,
    // inserting "xy" at 1 gives "axyb" with the caret at 3.
    if (anchor >= position) anchor += inserted;
    if (caret >= position) caret += inserted;
    if (changeDelayMs > 0) RestartDelayTimer();
    return true;
}

bool ClsEditView::RemoveAt(const ClsEditSpan& span)
{
    const uint64_t position = std::min(ResolvePosition(span.position), text.count);
    // Only how many code points span.text holds matters, not which ones, and that number is
    // clamped to what follows position.
    const uint64_t removed = std::min(CountCodePoints(span.text), text.count - position);
    if (removed == 0) return true;
    memmove(text.items + position, text.items + position + removed,
            (text.count - position - removed) * sizeof(uint32_t));
    // Shrinking never fails.
    if (!text.Resize(text.count - removed)) return false;
    // Indices past the removed run move left by its length; indices inside it land on its start.
    // Removing 2 at 1 from "abcdef" takes caret 5 to 3 and caret 2 to 1.
    for (uint64_t* index : {&anchor, &caret})
    {
        if (*index > position + removed)
            *index -= removed;
        else if (*index > position)
            *index = position;
    }
    // Commit's Notify restarts the delay too; RestartDelayTimer skips the second restart when the
    // due time is the same.
    if (changeDelayMs > 0) RestartDelayTimer();
    return true;
}

int32_t ClsEditView::GetCharClass(uint32_t codePoint)
{
    // Classes: 1 for ASCII letters and underscore, 2 for digits, 3 for hyphen and full stop, 0 for
    // everything else, including all non-ASCII code points.
    if ((codePoint >= 'A' && codePoint <= 'Z') || (codePoint >= 'a' && codePoint <= 'z') || codePoint == '_')
        return 1;
    if (codePoint >= '0' && codePoint <= '9') return 2;
    if (codePoint == '-' || codePoint == '.') return 3;
    return 0;
}

bool ClsEditView::IsLineBreak(uint32_t codePoint) const
{
    // In single-line mode a line feed or carriage return is laid out and drawn as an ordinary
    // glyph.
    return multiLine && (codePoint == '\n' || codePoint == '\r');
}

float ClsEditView::AdvanceOf(uint32_t codePoint) const
{
    if (masked) return dotWidth;
    ClsFontFace* face = font.Face();
    return face != nullptr ? face->GetAdvance(codePoint) : 0.0f;
}

int32_t ClsEditView::LineHeight() const
{
    // Truncated to whole pixels: a 16-pixel font gives 19.
    return font.Face() != nullptr ? static_cast<int32_t>(font.PixelSize() * 1.2) : 0;
}

int32_t ClsEditView::FirstLineTop() const
{
    // Single-line text is centred by defaultFontSize: a 40-pixel-high field gives (40 - 16) / 2 -
    // 2 = 10.
    return multiLine ? margin : (FinalHeight() - defaultFontSize) / 2 - 2;
}

bool ClsEditView::HitTest(int32_t pointX, int32_t pointY, uint64_t* index)
{
    // Walks the same layout as Draw, keeping x at the right edge of the last glyph and top at the
    // top of the current line.
    const int32_t lineHeight = LineHeight();
    float x = margin;
    int32_t top = FirstLineTop();
    for (uint64_t i = 0; i < text.count; ++i)
    {
        const uint32_t cp = text.items[i];
        if (IsLineBreak(cp))
        {
            x = margin;
            top += lineHeight;
            // A point above the line just begun lies on the line the break ended, right of its
            // last glyph, so it maps before the break; a point left of the margin on the new line
            // maps to its start.
            if (pointY < top)
                *index = i;
            else if (pointX < margin && pointY < top + lineHeight)
                *index = i + 1;
            else
                continue;
            return true;
        }
        // A point above the line being walked maps to the boundary before this glyph.
        if (pointY < top)
        {
            *index = i;
            return true;
        }
        const float advance = AdvanceOf(cp);
        x += advance;
        // The point belongs further on when it is below this line or right of this glyph;
        // otherwise the nearer edge wins, so a glyph spanning 10 to 20 maps x 14 to i and x 16 to
        // i + 1, and a zero-width glyph always gives i + 1.
        if (pointY >= top + lineHeight || pointX >= x) continue;
        *index = advance > 0 && pointX < x - advance / 2 ? i : i + 1;
        return true;
    }
    // False when the point is at or left of the last line's end and not below its top, as for a
    // point up and left of an empty field's first caret spot; any other point maps to the end of
    // the text.
    if (pointX <= x && pointY <= top) return false;
    *index = text.count;
    return true;
}

bool ClsEditView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    const int32_t lineHeight = LineHeight();
    const int32_t firstTop = FirstLineTop();
    // Caret and selection highlight are drawn only while this field has the focus.
    const bool focused = Focused() == this;
    const ClsAnimatedValue opaque(255);
    ClsColour background;
    ClsColour::ShiftValue(theme.background, background, 0.25f);
    node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0),
                                         ClsAnimatedValue(FinalWidth()), ClsAnimatedValue(FinalHeight()),
                                         background, opaque, caretRadius));
    if (text.count == 0 && !placeholder.IsEmpty())
    {
        ClsColour grey;
        ClsColour::ShiftValue(theme.white, grey, 0.3f);
        node->AddDraw(
            new ClsFontDraw(font, placeholder, ClsAnimatedValue(margin), firstTop, grey, opaque, 0, 0));
    }
    // A caret is drawn only where anchor equals caret; a selection shows as highlight instead.
    auto addCaret = [&](float x, int32_t top)
    { node->AddDraw(new ClsVLineDraw(static_cast<int32_t>(x), top, top + lineHeight, theme.white)); };
    // Position 0 has no glyph before it to be drawn after, so its caret is placed before the loop.
    if (focused && anchor == 0 && caret == 0) addCaret(margin, firstTop);
    const uint64_t selectionStart = SelectionStart();
    const uint64_t selectionEnd = SelectionEnd();
    float x = margin;
    int32_t top = firstTop;
    for (uint64_t i = 0; i < text.count; ++i)
    {
        const uint32_t cp = text.items[i];
        if (IsLineBreak(cp))
        {
            x = margin;
            top += lineHeight;
        }
        else
        {
            const float advance = AdvanceOf(cp);
            if (focused && i >= selectionStart && i < selectionEnd)
                node->AddDraw(new ClsRectDraw(ClsAnimatedValue(x), top, ClsAnimatedValue(x + advance),
                                              top + lineHeight, theme.lightGrey, opaque));
            if (masked)
            {
                const int32_t dotX = static_cast<int32_t>(x);
                // Each dot is 7 by 8 pixels, 2 pixels into its slot and centred on the line.
                node->AddDraw(new ClsRoundedRectDraw(
                    ClsAnimatedValue(dotX + 2), ClsAnimatedValue(top + lineHeight / 2 - 4),
                    ClsAnimatedValue(dotX + 9), ClsAnimatedValue(top + lineHeight / 2 + 4), theme.white,
                    opaque, 3));
            }
            else
            {
                auto* glyph = new ClsFont2Draw();
                glyph->fontFile = font.FileName();
                glyph->pixelSize = font.PixelSize();
                glyph->codePoint = static_cast<int32_t>(cp);
                glyph->x = static_cast<int32_t>(x);
                glyph->y = top;
                glyph->colour = theme.white;
                glyph->opacity = opaque;
                node->AddDraw(glyph);
            }
            x += advance;
        }
        // After a line break x and top have already moved on, so that caret appears at the margin
        // of the next line.
        if (focused && anchor == i + 1 && caret == i + 1) addCaret(x, top);
    }
    return false;
}

void ClsEditView::RedrawIfEditable()
{
    // Only editable fields redraw as the pointer enters or leaves; only they claim presses and
    // drags or show an I-beam.
    if (editable) SetDirty(true);
}

void ClsEditView::OnPointerEnter(int32_t, int32_t)
{
    RedrawIfEditable();
}

void ClsEditView::OnPointerLeave(int32_t, int32_t)
{
    RedrawIfEditable();
}

bool ClsEditView::ClaimDrag(int32_t, int32_t)
{
    return editable;
}

bool ClsEditView::ClaimPress(int32_t, int32_t)
{
    return editable;
}

bool ClsEditView::GetCursor(int32_t, int32_t, int32_t* kind)
{
    if (!editable) return false;
    *kind = cursorIBeam;
    return true;
}

void ClsEditView::Notify()
{
    // With a delay, each report only pushes the deadline back; without one the owner is called at
    // once.
    if (changeDelayMs > 0)
        RestartDelayTimer();
    else
        CallCallback();
}

bool ClsEditView::CallCallback()
{
    // No handler or no target counts as handled.
    if (callback == nullptr || callbackTarget.IsEmpty()) return true;
    // The target may drop its last other reference during the call.
    const ClsPointer<ClsView> target = callbackTarget.Lock();
    return callback(target, Self());
}

void ClsEditView::RestartDelayTimer()
{
    // With a 300 ms delay at tick 1000, the change is due at 1300.
    const uint64_t due = TickCountMs() + static_cast<uint64_t>(changeDelayMs);
    // An edit and its report restart the timer in the same instant: once is enough.
    if (delayTimer.IsRunning() && due == changeDueMs) return;
    changeDueMs = due;
    ClsApplication* application = ClsApplication::Current();
    delayTimer.Stop();
    if (application == nullptr)
    {
        // Without a core loop no tick could ever come: report at once.
        CallCallback();
        return;
    }
    // The timer ticks every changeDelayMs on the core loop; OnMessage drops ticks that come before
    // changeDueMs.
    delayTimer.Start(&application->CoreLoop(), this, 0, changeDelayMs);
}

bool ClsEditView::OnMessage(int32_t, uint64_t)
{
    // A tick that arrives before the due time leaves the timer running for a later one.
    if (TickCountMs() < changeDueMs) return true;
    return DeliverPendingChange();
}

bool ClsEditView::DeliverPendingChange()
{
    // A running timer is what marks a change as pending.
    if (!delayTimer.IsRunning()) return true;
    // Stopped before the call, so a callback that edits again starts a fresh delay instead of
    // having it cancelled.
    delayTimer.Stop();
    return CallCallback();
}

bool ClsEditView::OnFocusLost()
{
    // Losing focus delivers a pending change at once rather than after the delay.
    return DeliverPendingChange();
}

bool ClsEditView::OnShow(bool nowShown)
{
    // A page that closes takes its fields off the screen: what was typed last
    // must still reach the owner.
    if (!nowShown) DeliverPendingChange();
    return true;
}
