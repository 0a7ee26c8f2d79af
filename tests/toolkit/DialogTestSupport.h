#pragma once

#include "ButtonTestSupport.h"
#include "foundation/Log.h"
#include "platform/TempFolder.h"
#include "support/ViewHarness.h"
#include "toolkit/MessageView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// The words (runs between blanks and line breaks) of a dialog's drawn
// message that are wider than width in its font, one a line: the wrapping
// gives each such word a line of its own, cut off at the dialog's edges.
inline std::string WordsWiderThan(const ClsString& shown, int32_t width)
{
    ClsFont font;
    font.Acquire(ThemeFontPath(Theme().regularFont), 16);
    std::string wide;
    std::string word;
    for (const char* at = shown.CStr();; ++at)
    {
        if (*at != '\0' && *at != ' ' && *at != '\n')
        {
            word += *at;
            continue;
        }
        if (font.GetTextWidth(ClsString::FromText(word.c_str())) > width) wide += word + "\n";
        word.clear();
        if (*at == '\0') return wide;
    }
}

// Whether one drawn line of the message holds the text whole.
inline bool OnOneLine(const ClsString& shown, const std::string& text)
{
    const std::string lines = shown.CStr();
    const size_t at = lines.find(text);
    return at != std::string::npos && lines.substr(at, text.size()).find('\n') == std::string::npos;
}

// The text without line breaks: a message of one paragraph as it was given.
inline std::string Unbroken(const ClsString& shown)
{
    std::string text = shown.CStr();
    std::erase(text, '\n');
    return text;
}

// A set-aside database's path, longer than any dialog's line.
constexpr const char* longPath =
    "/home/congregation-media/.local/share/Lumivox/client_2026_12_14_08_27_43.db";

// A window whose root is the dialog host, with the UI fonts and a log of the
// test's own; the shared message dialog is released at the end.
class DialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClsLog::Open(logPath.c_str(), false);
        UseHost(1200, 800);
    }
    void TearDown() override
    {
        ClsMessageView::ReleaseShared();
        harness.reset();
        ClsLog::Close();
    }

    void UseHost(int32_t width, int32_t height)
    {
        harness.reset();
        harness = std::make_unique<ViewHarness>(width, height);
        ViewPointerState().dialogHost = harness->root;
    }
    std::string Log() const { return ReadWholeFile(logPath); }
    ClsView& Host() { return *harness->root; }

    UiFonts fonts;
    ClsTempFolder folder;
    std::string logPath = folder.Path() + "test.log";
    std::unique_ptr<ViewHarness> harness;
};
} // namespace
