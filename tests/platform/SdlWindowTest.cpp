#include "platform/SdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{
using Command = ClsWindowHandler::Command;
using Kind = ClsKeyInput::Kind;

TEST(SdlWindowTest, KeysAndAcceleratorsTranslate)
{
    struct Case
    {
        SDL_Keycode key;
        uint16_t modifiers;
        Kind kind;
        int32_t code;
        Command command;
    };
    const Case cases[] = {
        {SDLK_TAB, KMOD_NONE, Kind::Key, 0, Command::Cut},
        {SDLK_TAB, KMOD_LSHIFT, Kind::Key, 0, Command::Cut},
        {SDLK_RETURN, KMOD_NONE, Kind::Key, 1, Command::Cut},
        {SDLK_BACKSPACE, KMOD_NONE, Kind::Key, 2, Command::Cut},
        {SDLK_DELETE, KMOD_NONE, Kind::Key, 3, Command::Cut},
        {SDLK_LEFT, KMOD_NONE, Kind::Key, 4, Command::Cut},
        {SDLK_RIGHT, KMOD_NONE, Kind::Key, 5, Command::Cut},
        {SDLK_UP, KMOD_NONE, Kind::Key, 6, Command::Cut},
        {SDLK_DOWN, KMOD_NONE, Kind::Key, 7, Command::Cut},
        {SDLK_END, KMOD_NONE, Kind::Key, 8, Command::Cut},
        {SDLK_HOME, KMOD_NONE, Kind::Key, 9, Command::Cut},
        {SDLK_PAGEUP, KMOD_NONE, Kind::Key, 10, Command::Cut},
        {SDLK_PAGEDOWN, KMOD_NONE, Kind::Key, 11, Command::Cut},
        {SDLK_ESCAPE, KMOD_NONE, Kind::Key, 12, Command::Cut},
        {SDLK_F11, KMOD_NONE, Kind::Key, 13, Command::Cut},
        {SDLK_a, KMOD_NONE, Kind::None, 0, Command::Cut},
        {SDLK_x, KMOD_LCTRL, Kind::Command, 0, Command::Cut},
        {SDLK_DELETE, KMOD_RSHIFT, Kind::Command, 0, Command::Cut},
        {SDLK_c, KMOD_RCTRL, Kind::Command, 0, Command::Copy},
        {SDLK_INSERT, KMOD_LCTRL, Kind::Command, 0, Command::Copy},
        {SDLK_v, KMOD_LCTRL, Kind::Command, 0, Command::Paste},
        {SDLK_INSERT, KMOD_LSHIFT, Kind::Command, 0, Command::Paste},
        {SDLK_z, KMOD_LCTRL, Kind::Command, 0, Command::Undo},
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, Kind::Command, 0, Command::Redo},
        {SDLK_y, KMOD_LCTRL, Kind::Command, 0, Command::Redo},
        {SDLK_a, KMOD_LCTRL, Kind::Command, 0, Command::SelectAll},
    };
    for (const Case& test : cases)
    {
        const ClsKeyInput input = TranslateKey(test.key, test.modifiers);
        EXPECT_EQ(input.kind, test.kind) << SDL_GetKeyName(test.key) << " " << test.modifiers;
        if (input.kind == Kind::Key)
        {
            EXPECT_EQ(input.code, test.code) << SDL_GetKeyName(test.key);
        }
        if (input.kind == Kind::Command)
        {
            EXPECT_EQ(input.command, test.command) << SDL_GetKeyName(test.key);
        }
    }
}

TEST(SdlWindowTest, TypedTextSplitsIntoCodePoints)
{
    const std::vector<std::string> expected = {"a", "é", "€", "🎵"};
    EXPECT_EQ(SplitCodePoints("aé€🎵"), expected);
    // A broken sequence is dropped, the rest kept.
    EXPECT_EQ(SplitCodePoints("a\xC3z\xF0\x9F"), (std::vector<std::string>{"a", "z"}));
}
} // namespace
