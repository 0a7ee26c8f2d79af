/*
 * Tests the keyboard manager's dispatch: targets registered with AddTarget are tried newest first
 * for keys, text and commands until one returns true, and for cut and copy the taker writes the
 * selection into the sender's string. RecordingTarget appends every call it gets to a shared
 * vector, so each test compares that log with the order it expects. The manager from Get is
 * shared, so each test removes the targets it added. The thread test registers through a Registrar
 * sent to the core loop and posts keys from the test's own thread.
 */
#include "toolkit/KeyboardManager.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Records what reaches it and takes what it is told to take.
class RecordingTarget : public ClsKeyboardTarget
{
public:
    // name prefixes each log line; log is held by reference, so the vector must outlive the
    // target.
    RecordingTarget(std::string newName, std::vector<std::string>& newLog)
        : name(std::move(newName)), log(newLog)
    {
    }

    bool OnText(ClsString* text) override
    {
        log.push_back(name + " text " + text->CStr());
        return Handle();
    }
    bool OnKey(int32_t code, bool shift, bool ctrl) override
    {
        log.push_back(name + " key " + std::to_string(code) + (shift ? " shift" : "") +
                      (ctrl ? " ctrl" : ""));
        return Handle();
    }
    bool OnCommand(int32_t command, ClsString* data) override
    {
        log.push_back(name + " command " + std::to_string(command) +
                      (data ? std::string(" ") + data->CStr() : ""));
        // Only cut and copy that come with a data string get "selected" written back; a paste's
        // data carries the clipboard text in and is only logged.
        if (data != nullptr &&
            (command == ClsKeyboardManager::commandCut || command == ClsKeyboardManager::commandCopy))
            *data = ClsString::FromText("selected");
        return Handle();
    }

    bool takes = true;
    std::function<void()> during;

private:
    // Runs during before answering, so a handler can change registrations in the middle of a
    // dispatch; then returns takes.
    bool Handle()
    {
        if (during) during();
        return takes;
    }

    std::string name;
    std::vector<std::string>& log;
};

ClsKeyboardManager& Manager()
{
    return *ClsKeyboardManager::Get();
}

// newer takes everything while takes is true, and the text "aé" arrives as one OnText call per
// character. Once newer declines, the ctrl-escape key is logged by newer and then passed on to
// older. The log shows keyTab as 0, paste as 2, undo as 3 and escape as 12.
TEST(KeyboardManagerTest, TheNewestTargetThatTakesInputGetsIt)
{
    ViewHarness harness(10, 10);
    std::vector<std::string> log;
    RecordingTarget older("older", log);
    RecordingTarget newer("newer", log);
    ASSERT_TRUE(Manager().AddTarget(&older, false));
    ASSERT_TRUE(Manager().AddTarget(&newer, true));

    harness.Key(ClsKeyboardManager::keyTab, true, false);
    harness.Type("aé");
    harness.Command(ClsKeyboardManager::commandPaste, "clip");
    harness.Command(ClsKeyboardManager::commandUndo);
    newer.takes = false;
    harness.Key(ClsKeyboardManager::keyEscape, false, true);

    const std::vector<std::string> expected{"newer key 0 shift",    "newer text a",    "newer text é",
                                            "newer command 2 clip", "newer command 3", "newer key 12 ctrl",
                                            "older key 12 ctrl"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(Manager().RemoveTarget(&newer, true));
    EXPECT_TRUE(Manager().RemoveTarget(&older, false));
}

TEST(KeyboardManagerTest, RegisteringAgainAfterRemovalMakesATargetNewest)
{
    ViewHarness harness(10, 10);
    std::vector<std::string> log;
    RecordingTarget first("first", log);
    RecordingTarget second("second", log);
    ASSERT_TRUE(Manager().AddTarget(&first, false));
    ASSERT_TRUE(Manager().AddTarget(&second, false));
    // Adding a registered target again returns false and does not move it: second, added later,
    // still gets keyUp (logged as 6).
    EXPECT_FALSE(Manager().AddTarget(&first, false));
    harness.Key(ClsKeyboardManager::keyUp);
    ASSERT_TRUE(Manager().RemoveTarget(&first, false));
    EXPECT_FALSE(Manager().RemoveTarget(&first, false));
    // After removal, adding first again puts it above second, so keyDown (7) goes to first.
    ASSERT_TRUE(Manager().AddTarget(&first, false));
    harness.Key(ClsKeyboardManager::keyDown);

    EXPECT_EQ(log, (std::vector<std::string>{"second key 6", "first key 7"}));
    EXPECT_TRUE(Manager().RemoveTarget(&first, false));
    EXPECT_TRUE(Manager().RemoveTarget(&second, false));
}

TEST(KeyboardManagerTest, AHandlerMayUnregisterItselfAndOthers)
{
    ViewHarness harness(10, 10);
    std::vector<std::string> log;
    RecordingTarget oldest("oldest", log);
    auto* middle = new RecordingTarget("middle", log);
    RecordingTarget newest("newest", log);
    ASSERT_TRUE(Manager().AddTarget(&oldest, false));
    ASSERT_TRUE(Manager().AddTarget(middle, false));
    ASSERT_TRUE(Manager().AddTarget(&newest, false));
    // The newest leaves, frees the one below it, and passes the key on.
    newest.takes = false;
    // The handler takes newest and middle off the list and deletes middle while the key is being
    // dispatched; the log shows the key still reaching oldest after newest.
    newest.during = [&]
    {
        EXPECT_TRUE(Manager().RemoveTarget(&newest, false));
        EXPECT_TRUE(Manager().RemoveTarget(middle, false));
        delete middle;
    };
    harness.Key(ClsKeyboardManager::keyReturn);

    EXPECT_EQ(log, (std::vector<std::string>{"newest key 1", "oldest key 1"}));
    EXPECT_FALSE(Manager().IsRegistered(&newest));
    EXPECT_TRUE(Manager().RemoveTarget(&oldest, false));
}

// What the manager gives back for input no target takes; the posted records
// and texts are freed (the leak checker of the sanitizer build watches).
TEST(KeyboardManagerTest, InputNoTargetTakesIsRefusedAndFreed)
{
    ViewHarness harness(10, 10);
    std::vector<std::string> log;
    RecordingTarget declining("declining", log);
    declining.takes = false;
    ASSERT_TRUE(Manager().AddTarget(&declining, false));

    // The Key record and the ClsString are allocated here and passed as the message's integer
    // argument; ownership goes to the manager with the message, and each is refused because the
    // only target declines.
    EXPECT_FALSE(
        Manager().OnMessage(ClsKeyboardManager::keyMessage,
                            reinterpret_cast<uint64_t>(new ClsKeyboardManager::Key{3, false, false})));
    EXPECT_FALSE(Manager().OnMessage(ClsKeyboardManager::textMessage,
                                     reinterpret_cast<uint64_t>(new ClsString(ClsString::FromText("x")))));
    EXPECT_FALSE(Manager().OnMessage(ClsKeyboardManager::commandPaste,
                                     reinterpret_cast<uint64_t>(new ClsString(ClsString::FromText("p")))));
    // An unknown message with no payload is refused as well.
    EXPECT_FALSE(Manager().OnMessage(99, 0));
    EXPECT_TRUE(Manager().RemoveTarget(&declining, false));
    // With no target left, the key reaches nobody and a copy gives an empty string. The log holds
    // only the key, text and paste that declining saw, because message 99 reached no target.
    harness.Key(ClsKeyboardManager::keyHome);
    EXPECT_EQ(harness.CutOrCopy(ClsKeyboardManager::commandCopy), "");
    EXPECT_EQ(log.size(), 3u);
}

// Each log line ends in a space because data is present but still empty when it is logged; cut is
// command 0 and copy is command 1.
TEST(KeyboardManagerTest, CutAndCopyFillTheSendersText)
{
    ViewHarness harness(10, 10);
    std::vector<std::string> log;
    RecordingTarget field("field", log);
    ASSERT_TRUE(Manager().AddTarget(&field, true));
    EXPECT_EQ(harness.CutOrCopy(ClsKeyboardManager::commandCut), "selected");
    EXPECT_EQ(harness.CutOrCopy(ClsKeyboardManager::commandCopy), "selected");
    EXPECT_EQ(log, (std::vector<std::string>{"field command 0 ", "field command 1 "}));
    EXPECT_TRUE(Manager().RemoveTarget(&field, true));
}

// Registers and unregisters a target on the core thread, where the manager's
// list lives.
class Registrar : public ClsMessageTarget
{
public:
    // The target is held unowned; the caller keeps it alive for as long as the registrar is used.
    explicit Registrar(ClsKeyboardTarget* newTarget) : target(newTarget) {}
    ~Registrar() override { Detach(); }
    static constexpr int32_t add = 0;
    static constexpr int32_t remove = 1;
    // Every message other than add removes the target, and the manager's bool answer becomes the
    // result of Send.
    bool OnMessage(int32_t message, uint64_t) override
    {
        if (message == add) return ClsKeyboardManager::Get()->AddTarget(target, true);
        return ClsKeyboardManager::Get()->RemoveTarget(target, true);
    }

private:
    ClsKeyboardTarget* target;
};

// The window's thread posts keys and, for cut and copy, waits for the core
// thread's answer before it reads the text.
TEST(KeyboardManagerThreadTest, TheWindowThreadPostsKeysAndWaitsForCopy)
{
    // field and registrar are declared outside the application's block, so they are still alive
    // when StopCore ends the core thread.
    std::vector<std::string> log;
    RecordingTarget field("field", log);
    Registrar registrar(&field);
    {
        ClsApplication application;
        application.StartCore();
        ASSERT_TRUE(application.CoreLoop().Send(&registrar, Registrar::add, 0));
        ClsString clipboard;
        // The clipboard string is read right after Send returns, so the copy has already been
        // answered on the core thread by then.
        ASSERT_TRUE(application.CoreLoop().Send(ClsKeyboardManager::Get(), ClsKeyboardManager::commandCopy,
                                                reinterpret_cast<uint64_t>(&clipboard)));
        EXPECT_STREQ(clipboard.CStr(), "selected");
        // Fifty keys with codes key % 14; the last is 49 % 14 = 7, which gives "field key 7". The
        // 50 key lines plus the copy command make 51.
        for (int32_t key = 0; key < 50; ++key)
            EXPECT_TRUE(ClsKeyboardManager::Get()->PostKey(key % 14, false, false));
        // The removal is sent after the posts, so the count of 51 shows that every posted key
        // reached field before it was removed.
        ASSERT_TRUE(application.CoreLoop().Send(&registrar, Registrar::remove, 0));
        application.StopCore();
    }
    EXPECT_EQ(log.size(), 51u);
    EXPECT_EQ(log.back(), "field key 7");
    ClsKeyboardManager::Delete();
}

TEST(KeyboardManagerTest, AKeyWithoutCoreLoopIsNotPosted)
{
    // With no current application there is no core loop, and PostKey refuses the key.
    EXPECT_EQ(ClsApplication::Current(), nullptr);
    EXPECT_FALSE(ClsKeyboardManager::Get()->PostKey(ClsKeyboardManager::keyTab, false, false));
    ClsKeyboardManager::Delete();
}
} // namespace
