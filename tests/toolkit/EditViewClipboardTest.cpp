// The edit field behind a real window on SDL's dummy video driver: the
// accelerator keys reach it as editing commands and the clipboard carries its
// text both ways, every code point intact.
#include "DisplayTestSupport.h"
#include "platform/EventLoop.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/DisplayWindows.h"
#include "toolkit/EditView.h"

#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Atomic because the callback runs on the core thread while the test thread reads it.
std::atomic<int> clipboardReports{0};

bool CountReport(const ClsPointer<ClsView>&, const ClsPointer<ClsView>&)
{
    ++clipboardReports;
    return true;
}

// Returns the clipboard as a std::string, with an empty string when SDL returns null, and frees
// SDL's copy.
std::string Clipboard()
{
    char* text = SDL_GetClipboardText();
    std::string result = text != nullptr ? text : "";
    SDL_free(text);
    return result;
}

TEST(EditViewClipboardTest, CutCopyPasteAndUndoRoundTripThroughTheClipboard)
{
    // The original text is non-ASCII UTF-8 with a four-byte sequence and a combining mark; the
    // pasted text also ends in CR LF, and both must come back byte for byte.
    const std::string original = "Gr\xC3\xBC\xC3\x9F"
                                 "e \xF0\xA0\x80\x80 e\xCC\x81";
    const std::string pasted = "Zwei \xF0\xA0\x80\x81\r\n";
    clipboardReports = 0;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string warning;
    std::string error;
    ASSERT_TRUE(StartEventLoop(warning, error)) << error;
    ClsApplication application;
    PatternView view;
    auto field = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
    // The field is filled, fully selected and focused before the window opens, so the first key
    // acts on all of the text.
    ASSERT_TRUE(field->SetText(ClsString::FromText(original.c_str())));
    field->SetCallback(field, CountReport);
    ASSERT_TRUE(field->OnCommand(ClsKeyboardManager::commandSelectAll, nullptr));
    ASSERT_TRUE(field->Focus());
    application.StartCore();
    ClsDisplayWindows display;
    display.Open(&view, false, "Lumivox");

    int exitCode = 0;
    auto press = [&](SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = display.Window()->WindowId();
        event.key.keysym.sym = key;
        event.key.keysym.mod = KMOD_LCTRL;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        EXPECT_FALSE(ServeEvents(10, exitCode));
    };
    // The core thread reports each edit; the window's events are served meanwhile.
    auto serveUntilReports = [&](int count)
    {
        const uint64_t giveUp = SDL_GetTicks64() + 10000;
        while (clipboardReports.load() < count && SDL_GetTicks64() < giveUp)
            EXPECT_FALSE(ServeEvents(10, exitCode));
        // Equality, not at least: a report beyond count also fails.
        return clipboardReports.load() == count;
    };

    press(SDLK_c);
    // Copy changes no text, so no report is awaited: the clipboard holds the whole field right
    // after the key.
    EXPECT_EQ(Clipboard(), original);
    ASSERT_EQ(SDL_SetClipboardText(pasted.c_str()), 0);
    // Paste replaces the selected text with the clipboard's text, the first edit.
    press(SDLK_v);
    EXPECT_TRUE(serveUntilReports(1));
    press(SDLK_a);
    // Select all then cut moves the pasted text back to the clipboard and empties the field.
    press(SDLK_x);
    EXPECT_TRUE(serveUntilReports(2));
    EXPECT_EQ(Clipboard(), pasted);
    // Undoing the cut brings the pasted text back, so after the third report the field holds it
    // again.
    press(SDLK_z);
    EXPECT_TRUE(serveUntilReports(3));

    // The window closes and the core stops before the text is read, so no core-thread edit is
    // still running.
    display.Close();
    application.StopCore();
    EXPECT_EQ(std::string(field->GetText().CStr()), pasted);
    ClsFocusView::ClearFocus();
    field.Release();
    ClsKeyboardManager::Delete();
    StopEventLoop();
}
} // namespace
