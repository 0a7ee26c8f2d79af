#pragma once

#include "foundation/Array.h"
#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "graphics/Font.h"
#include "toolkit/FocusView.h"

#include <cstdint>

// A run of text at a code-point position; a position of -1 stands for the
// start of the selection at the time it is used.
struct ClsEditSpan
{
    int64_t position = 0;
    ClsString text;
};

// One undoable edit. Applied forwards it removes the removed text at the
// remove position, then inserts the inserted text at the insert position;
// undone it does the reverse.
struct ClsEditRecord
{
    int64_t insertPosition = 0;
    ClsString inserted;
    int64_t removePosition = 0;
    ClsString removed;
};

// The toolkit's text entry field, single-line or multi-line. The text is kept
// as code points so that the caret, the selection and every edit count
// characters, never bytes. Every edit the user makes is one undo step and is
// reported to the owner, at once or, with a change delay, once a burst of
// edits has ended. Core thread only.
class ClsEditView : public ClsFocusView, public ClsMessageTarget
{
public:
    // The owner's handler: (target, the field); its answer is the field's.
    using Callback = bool (*)(const ClsPointer<ClsView>& target, const ClsPointer<ClsView>& sender);

    static constexpr int32_t margin = 10;
    static constexpr int32_t clickIntervalMs = 500;

    ClsEditView() = default;
    ~ClsEditView() override;

    void LoadDefaultFont();
    // Leaves the undo lists as they are, reports nothing and keeps the caret
    // and selection where they still fit the new text.
    bool SetText(const ClsString& utf8);
    ClsString GetText() const;

    void SetPlaceholder(const ClsString& newPlaceholder);
    void SetMasked(bool newMasked) { SetFlag(masked, newMasked); }
    void SetMultiLine(bool newMultiLine) { SetFlag(multiLine, newMultiLine); }
    void SetEditable(bool newEditable) { SetFlag(editable, newEditable); }
    void SetChangeDelay(int32_t milliseconds) { changeDelayMs = milliseconds; }
    void SetCallback(const ClsPointer<ClsView>& target, Callback function);

    bool IsEditable() const { return editable; }
    uint64_t Anchor() const { return anchor; }
    uint64_t Caret() const { return caret; }
    uint64_t Length() const { return text.count; }

    // {start of the selection, the selected text}.
    ClsEditSpan GetSelection() const;
    // {index, the code point there}; empty text past the end.
    ClsEditSpan GetCharAt(uint64_t index) const;
    // False when memory for the text could not be had; nothing changes then.
    bool InsertAt(const ClsEditSpan& span);
    // Removes as many code points as span.text holds.
    bool RemoveAt(const ClsEditSpan& span);
    // The boundary index nearest the point; false when there is none.
    bool HitTest(int32_t pointX, int32_t pointY, uint64_t* index);
    static int32_t GetCharClass(uint32_t codePoint);

    // ClsView.
    bool ClaimDrag(int32_t x, int32_t y) override;
    bool Draw(ClsViewDraw* node) override;
    bool OnShow(bool nowShown) override;
    void OnPointerEnter(int32_t x, int32_t y) override;
    void OnPointerLeave(int32_t x, int32_t y) override;
    bool ClaimPress(int32_t x, int32_t y) override;
    bool OnClick(int32_t x, int32_t y) override;
    bool OnDrag(int32_t x, int32_t y, int32_t dx, int32_t dy) override;
    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override;
    bool OnFocusLost() override;
    // ClsKeyboardTarget.
    bool OnText(ClsString* typed) override;
    bool OnKey(int32_t code, bool shift, bool ctrl) override;
    bool OnCommand(int32_t command, ClsString* data) override;
    // The delay timer's tick.
    bool OnMessage(int32_t message, uint64_t param) override;

private:
    // Marks the field dirty when the value changes.
    void SetFlag(bool& flag, bool value);
    void RedrawIfEditable();
    bool IsLineBreak(uint32_t codePoint) const;
    float AdvanceOf(uint32_t codePoint) const;
    int32_t LineHeight() const;
    int32_t FirstLineTop() const;
    uint64_t SelectionStart() const { return anchor < caret ? anchor : caret; }
    uint64_t SelectionEnd() const { return anchor < caret ? caret : anchor; }
    ClsString Encode(uint64_t from, uint64_t to) const;
    uint64_t ResolvePosition(int64_t position) const;

    // Records the edit as the newest undo step, drops the redo steps and
    // reports the change.
    void Commit(ClsEditRecord record);
    bool Apply(const ClsEditRecord& record, bool forwards);
    bool RemoveSelectionOrNeighbour(bool before);
    bool MoveCaret(int32_t code, bool shift, bool ctrl);
    uint64_t VerticalTarget(bool up) const;
    void SelectByClicks(uint64_t point);

    void Notify();
    bool CallCallback();
    void RestartDelayTimer();
    // Delivers a change still waiting for the delay; true when none waits.
    bool DeliverPendingChange();

    ClsFont font;
    ClsString placeholder;
    ClsArray<uint32_t> text;
    ClsWeakPointer<ClsView> callbackTarget;
    Callback callback = nullptr;
    bool masked = false;
    bool multiLine = false;
    bool editable = true;
    uint64_t anchor = 0;
    uint64_t caret = 0;
    int32_t changeDelayMs = 0;
    ClsTimer delayTimer;
    // The tick clock at which the delayed change is due: a tick queued before
    // the last restart must not report early.
    uint64_t changeDueMs = 0;
    uint64_t lastClickMs = 0;
    int32_t clickCount = 0;
    // Newest first.
    ClsList<ClsEditRecord> undoList;
    ClsList<ClsEditRecord> redoList;
};
