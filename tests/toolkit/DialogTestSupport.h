#pragma once

#include "ButtonTestSupport.h"
#include "foundation/Log.h"
#include "platform/TempFolder.h"
#include "support/ViewHarness.h"
#include "toolkit/MessageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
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
