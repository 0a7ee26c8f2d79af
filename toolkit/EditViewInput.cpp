/*
 * Turns typed text, keys, clipboard commands, clicks and drags into changes of the edit field's
 * text, caret and selection. Each text change is built as a ClsEditRecord and applied through
 * Apply, which runs RemoveAt and then InsertAt; only on success does Commit file it as the newest
 * undo step, clear the redo steps, redraw and report. Undo and redo move one record between the
 * two lists, applying it backwards or forwards. Caret keys, clicks and drags move only anchor and
 * caret, and quick repeated clicks widen the selection to a word, a line or the whole text.
 */
#include "platform/TickClock.h"
#include "toolkit/EditView.h"

namespace
{
using Keys = ClsKeyboardManager;

bool IsBlank(uint32_t codePoint)
{
    return codePoint == ' ' || codePoint == '\t';
}

bool IsBreakCode(uint32_t codePoint)
{
    return codePoint == '\n' || codePoint == '\r';
}

// Whether two neighbours of a word differ in class; a hyphen or full stop
// joins with anything.
bool ClassesSplit(int32_t a, int32_t b)
{
    // ClassesSplit(1, 3) is false, so in "foo-bar" the hyphen ties both halves into one word.
    return a != b && a != 3 && b != 3;
}
} // namespace

void ClsEditView::Commit(ClsEditRecord record)
{
    undoList.Prepend(std::move(record));
    // After a new edit the redo steps no longer start from the current text, so they are dropped.
    redoList.Clear();
    SetDirty(true);
    Notify();
}

bool ClsEditView::Apply(const ClsEditRecord& record, bool forwards)
{
    // Typing "x" over "bc" at 1 in "abcd" removes 2 code points to give "ad", then inserts to give
    // "axd"; backwards it removes 1 at 1 and inserts "bc", giving "abcd". The insertion is not
    // tried when the removal fails.
    if (forwards)
        return RemoveAt({record.removePosition, record.removed}) &&
               InsertAt({record.insertPosition, record.inserted});
    return RemoveAt({record.insertPosition, record.inserted}) &&
           InsertAt({record.removePosition, record.removed});
}

bool ClsEditView::OnText(ClsString* typed)
{
    // A null text is left unhandled.
    if (typed == nullptr) return false;
    ClsEditSpan selection = GetSelection();
    // Typing replaces the selection: it is the removed text, and the typed text goes in at its
    // start.
    ClsEditRecord record{selection.position, *typed, selection.position, std::move(selection.text)};
    // A failed edit is neither recorded nor reported; the input still counts as handled.
    if (!Apply(record, true)) return true;
    Commit(std::move(record));
    return true;
}

bool ClsEditView::RemoveSelectionOrNeighbour(bool before)
{
    ClsEditSpan removal = GetSelection();
    if (removal.text.IsEmpty())
    {
        // Backspace at the start or Delete at the end does nothing but still counts as handled.
        if (before ? caret == 0 : caret >= text.count) return true;
        // With no selection, one code point before or under the caret is removed.
        removal = GetCharAt(before ? caret - 1 : caret);
    }
    ClsEditRecord record{removal.position, ClsString::FromText(""), removal.position,
                         std::move(removal.text)};
    if (!Apply(record, true)) return true;
    Commit(std::move(record));
    return true;
}

uint64_t ClsEditView::VerticalTarget(bool up) const
{
    // The caret's x is measured from the start of its own line, then matched against the glyphs of
    // the line above or below.
    uint64_t lineStart = caret;
    while (lineStart > 0 && !IsLineBreak(text.items[lineStart - 1]))
        --lineStart;
    float caretX = 0;
    for (uint64_t i = lineStart; i < caret; ++i)
        caretX += AdvanceOf(text.items[i]);
    uint64_t targetStart;
    if (up)
    {
        // On the first line Up, and on the last line Down, leave the caret where it is.
        if (lineStart == 0) return caret;
        targetStart = lineStart - 1;
        while (targetStart > 0 && !IsLineBreak(text.items[targetStart - 1]))
            --targetStart;
    }
    else
    {
        targetStart = caret;
        while (targetStart < text.count && !IsLineBreak(text.items[targetStart]))
            ++targetStart;
        if (targetStart == text.count) return caret;
        // Steps over the break to the first code point of the next line.
        ++targetStart;
    }
    float left = 0;
    uint64_t i = targetStart;
    for (; i < text.count && !IsLineBreak(text.items[i]); ++i)
    {
        const float right = left + AdvanceOf(text.items[i]);
        // Picks the nearer edge of the glyph that reaches caretX, ties going after it: caretX 25
        // against a glyph spanning 20 to 30 gives i + 1, caretX 23 gives i.
        if (right >= caretX) return right - caretX <= caretX - left ? i + 1 : i;
        left = right;
    }
    // A target line too short to reach caretX leaves the caret at its end.
    return i;
}

bool ClsEditView::MoveCaret(int32_t code, bool shift, bool ctrl)
{
    const uint64_t before = caret;
    const uint64_t beforeAnchor = anchor;
    const bool selected = anchor != caret;
    switch (code)
    {
    case Keys::keyLeft:
        // Without shift, a selection collapses to its edge rather than moving one further.
        if (!shift && selected)
            caret = SelectionStart();
        else if (caret > 0)
            --caret;
        break;
    case Keys::keyRight:
        if (!shift && selected)
            caret = SelectionEnd();
        else if (caret < text.count)
            ++caret;
        break;
    case Keys::keyUp:
        // A single line has nowhere above or below, so Up and Down jump to the text's ends.
        caret = multiLine ? VerticalTarget(true) : 0;
        break;
    case Keys::keyDown:
        caret = multiLine ? VerticalTarget(false) : text.count;
        break;
    case Keys::keyEnd:
        if (ctrl || !multiLine)
            caret = text.count;
        else
            while (caret < text.count && !IsBreakCode(text.items[caret]))
                ++caret;
        break;
    // Only keyHome reaches this branch from OnKey.
    default: // Home
        if (ctrl || !multiLine)
            caret = 0;
        else
            while (caret > 0 && !IsBreakCode(text.items[caret - 1]))
                --caret;
        break;
    }
    // Without shift the anchor follows, collapsing any selection; with shift it stays, so anchor 2
    // and caret 5 become 2 to 4 on shift+Left.
    if (!shift) anchor = caret;
    if (caret != before || anchor != beforeAnchor) SetDirty(true);
    return true;
}

bool ClsEditView::OnKey(int32_t code, bool shift, bool ctrl)
{
    switch (code)
    {
    case Keys::keyReturn:
        // Going through OnText makes the line break one undo step, reported like typed text.
        if (multiLine)
        {
            ClsString lineFeed = ClsString::FromText("\n");
            return OnText(&lineFeed);
        }
        // In a single-line field Return ends editing by giving up the focus.
        ClearFocus();
        SetDirty(true);
        return true;
    case Keys::keyBackspace:
        return RemoveSelectionOrNeighbour(true);
    case Keys::keyDelete:
        return RemoveSelectionOrNeighbour(false);
    case Keys::keyLeft:
    case Keys::keyRight:
    case Keys::keyUp:
    case Keys::keyDown:
    case Keys::keyEnd:
    case Keys::keyHome:
        return MoveCaret(code, shift, ctrl);
    case Keys::keyEscape:
        // Escape reaches the base class unless this field has the focus.
        if (Focused() != this) break;
        ClearFocus();
        SetDirty(true);
        return true;
    default:
        break;
    }
    return ClsFocusView::OnKey(code, shift, ctrl);
}

bool ClsEditView::OnCommand(int32_t command, ClsString* data)
{
    switch (command)
    {
    case Keys::commandCut:
    {
        // A masked field does nothing on cut, so its hidden text never goes out through data.
        if (masked) return true;
        ClsEditSpan selection = GetSelection();
        if (data != nullptr) *data = selection.text;
        ClsEditRecord record{-1, ClsString::FromText(""), selection.position, std::move(selection.text)};
        if (!Apply(record, true)) return true;
        Commit(std::move(record));
        return true;
    }
    case Keys::commandCopy:
        if (!masked && data != nullptr) *data = GetSelection().text;
        return true;
    case Keys::commandPaste:
    {
        // Paste replaces the selection just as typing does, masked or not.
        if (data == nullptr) return true;
        ClsEditSpan selection = GetSelection();
        ClsEditRecord record{selection.position, *data, selection.position, std::move(selection.text)};
        if (!Apply(record, true)) return true;
        Commit(std::move(record));
        return true;
    }
    case Keys::commandUndo:
    case Keys::commandRedo:
    {
        const bool undo = command == Keys::commandUndo;
        ClsList<ClsEditRecord>& from = undo ? undoList : redoList;
        if (from.count == 0) return true;
        ClsEditRecord record = from.PopFront();
        // Undo applies the record backwards, redo forwards; on failure it goes back where it was,
        // leaving both lists as before.
        if (!Apply(record, !undo))
        {
            from.Prepend(std::move(record));
            return true;
        }
        (undo ? redoList : undoList).Prepend(std::move(record));
        SetDirty(true);
        // Notify rather than Commit, which would clear the redo steps.
        Notify();
        return true;
    }
    case Keys::commandSelectAll:
        // Select all on empty text changes nothing and marks nothing dirty.
        if (text.count == 0) return true;
        anchor = 0;
        caret = text.count;
        SetDirty(true);
        return true;
    default:
        return true;
    }
}

void ClsEditView::SelectByClicks(uint64_t point)
{
    // Two clicks select a word, three a line, four the whole text. The anchor, set to point by
    // OnClick, walks left: for "foo-bar baz" clicked at 4, the hyphen and "foo" join, giving
    // anchor 0, and the right walk stops before the space, giving caret 7.
    int32_t cls = point < text.count ? GetCharClass(text.items[point]) : 0;
    while (anchor > 0 && clickCount < 4)
    {
        const uint32_t ch = text.items[anchor - 1];
        if (IsBreakCode(ch)) break;
        if (clickCount == 2)
        {
            const int32_t chClass = GetCharClass(ch);
            // A hyphen or full stop at the point takes the class of its neighbour.
            if (cls == 3) cls = chClass;
            if (ClassesSplit(cls, chClass) || IsBlank(ch)) break;
        }
        --anchor;
    }
    // With four clicks the walk is skipped and the anchor goes to 0.
    if (clickCount == 4) anchor = 0;
    caret = point;
    if (point >= text.count) return;
    const uint32_t first = text.items[point];
    cls = GetCharClass(first);
    // The code point at point is always taken; with four clicks nothing stops the walk, so the
    // caret reaches the end.
    while (caret < text.count)
    {
        const uint32_t next = caret + 1 < text.count ? text.items[caret + 1] : 0;
        bool last = false;
        if (clickCount == 2)
        {
            const int32_t nextClass = GetCharClass(next);
            if (cls == 3) cls = nextClass;
            last = ClassesSplit(nextClass, cls) || IsBlank(next) || IsBreakCode(first);
        }
        if (clickCount <= 3) last = last || IsBreakCode(next) || IsBreakCode(first);
        ++caret;
        if (last) break;
    }
}

bool ClsEditView::OnClick(int32_t x, int32_t y)
{
    if (!editable) return false;
    Focus();
    uint64_t point = 0;
    if (!HitTest(x, y, &point)) return true;
    const uint64_t now = TickCountMs();
    // A click outside the selection starts over at one; inside it, within 500 ms, the count climbs
    // to at most four. The bounds are inclusive, so a second click at the same spot counts.
    if (point < SelectionStart() || point > SelectionEnd())
        clickCount = 1;
    else if (now - lastClickMs < clickIntervalMs && clickCount < 4)
        ++clickCount;
    else
        clickCount = 1;
    anchor = point;
    lastClickMs = now;
    if (clickCount >= 2)
        SelectByClicks(point);
    else
        caret = point;
    SetDirty(true);
    return true;
}

bool ClsEditView::OnDrag(int32_t x, int32_t y, int32_t, int32_t)
{
    if (!editable) return false;
    uint64_t point = 0;
    if (!HitTest(x, y, &point)) return true;
    // Only the caret follows the drag; the anchor stays, so the selection runs from it to the
    // pointer.
    caret = point;
    SetDirty(true);
    return true;
}
