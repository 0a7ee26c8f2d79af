#pragma once

#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/String.h"

#include <cstdint>

// Something that takes keys, typed text or editing commands while it is
// registered with the keyboard manager. Each operation answers true when it
// took the input, which ends the offer.
class ClsKeyboardTarget
{
public:
    virtual ~ClsKeyboardTarget() = default;

    // One character of typed text, UTF-8.
    virtual bool OnText(ClsString* text);
    virtual bool OnKey(int32_t code, bool shift, bool ctrl);
    // For cut and copy, data is an empty text of the sender's to fill; for
    // paste the clipboard's text; otherwise null.
    virtual bool OnCommand(int32_t command, ClsString* data);
};

// The one receiver of the keyboard input of both windows. The windows post
// (or, for cut and copy, send) messages to it on the core loop; it offers each
// to the registered targets, the most recently registered first, until one
// takes it.
class ClsKeyboardManager : public ClsMessageTarget
{
public:
    static constexpr int32_t keyTab = 0;
    static constexpr int32_t keyReturn = 1;
    static constexpr int32_t keyBackspace = 2;
    static constexpr int32_t keyDelete = 3;
    static constexpr int32_t keyLeft = 4;
    static constexpr int32_t keyRight = 5;
    static constexpr int32_t keyUp = 6;
    static constexpr int32_t keyDown = 7;
    static constexpr int32_t keyEnd = 8;
    static constexpr int32_t keyHome = 9;
    static constexpr int32_t keyPageUp = 10;
    static constexpr int32_t keyPageDown = 11;
    static constexpr int32_t keyEscape = 12;
    static constexpr int32_t keyF11 = 13;

    // Message types; the editing commands share their numbers.
    static constexpr int32_t commandCut = 0;
    static constexpr int32_t commandCopy = 1;
    static constexpr int32_t commandPaste = 2;
    static constexpr int32_t commandUndo = 3;
    static constexpr int32_t commandRedo = 4;
    static constexpr int32_t commandSelectAll = 5;
    static constexpr int32_t textMessage = 6;
    static constexpr int32_t keyMessage = 7;

    struct Key
    {
        int32_t code = 0;
        bool shift = false;
        bool ctrl = false;
    };

    // The process-wide manager, made empty on first use (on any thread).
    static ClsKeyboardManager* Get();
    // Deletes the manager; the application's stop handler calls it.
    static void Delete();

    // Posts a key to the manager on the core loop; false when there is no
    // core loop or it refuses the post.
    [[nodiscard]] bool PostKey(int32_t code, bool shift, bool ctrl);

    // False when the target is registered already; otherwise it becomes the
    // newest. textInput tells a focused view from other targets and does not
    // change the dispatch.
    [[nodiscard]] bool AddTarget(ClsKeyboardTarget* target, bool textInput);
    // False when the target is not registered.
    [[nodiscard]] bool RemoveTarget(ClsKeyboardTarget* target, bool textInput);
    bool IsRegistered(const ClsKeyboardTarget* target) const;

    // Offers the input to the targets; true when one took it. Frees what was
    // posted with the message whether or not it was taken.
    bool OnMessage(int32_t message, uint64_t param) override;

private:
    ClsKeyboardManager() = default;
    ~ClsKeyboardManager() override;

    bool Offer(int32_t message, uint64_t param);

    // In registration order; not owned.
    ClsList<ClsKeyboardTarget*> targets;
};
