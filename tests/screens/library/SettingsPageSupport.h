/*
 * Helpers for tests of the library's settings pages. SettingsPageTest opens a database in a
 * temporary folder and puts an empty stack view into a harness window 500 by 900. Open sets a page
 * up and pushes it at once, and the input helpers turn a row, a toggle segment or a slider
 * fraction into window points for clicks and drags. The free functions find a view's place in the
 * window, find a row by its tag and read a text setting. Teardown drops the stack and then
 * destroys the data manager, settings and database singletons, in that order.
 */
#pragma once

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Variant.h"
#include "net/DataManager.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "platform/UiFolder.h"
#include "support/ViewHarness.h"
#include "toolkit/SectionedTableView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Where the view's top-left corner stands in the window, once its moves end.
inline void WindowOrigin(const ClsView& view, int32_t& x, int32_t& y)
{
    // Adds each view's target position on the way up through its parents, so moves still under way
    // count as finished: a view at x 10 in a parent at x 100 gives 110.
    x = 0;
    y = 0;
    for (const ClsView* node = &view; node != nullptr; node = node->parent.Lock().Object())
    {
        x += static_cast<int32_t>(node->x.Target());
        y += static_cast<int32_t>(node->y.Target());
    }
}

// The row with the tag; null when the table has none.
template <class Row> Row* FindRow(const ClsSectionedTableView& table, int32_t tag)
{
    // Searches every section and row in order; the first row with the tag is cast, giving null
    // when it is of another type.
    for (uint64_t section = 0; section < table.SectionCount(); ++section)
        for (uint64_t index = 0; index < table.GetRowCount(int64_t(section)); ++index)
        {
            ClsPointer<ClsTableRowView> row;
            if (table.GetRow(int64_t(section), int64_t(index), row) && row->tag == tag)
                return dynamic_cast<Row*>(row.Object());
        }
    return nullptr;
}

inline std::string TextSetting(const char* key, const char* fallback = "<absent>")
{
    // The fallback stays in place when GetString writes nothing, so "<absent>" by default tells a
    // missing key apart from an empty one.
    ClsString value = ClsString::FromText(fallback);
    ClsSettings::Instance().GetString(ClsString::FromText(key), value);
    return value.CStr();
}

// The pages of the library's settings on a stack in a window of the harness,
// with a database of the test's own for the settings they read and write.
class SettingsPageTest : public testing::Test
{
protected:
    static constexpr int32_t width = 500;
    static constexpr int32_t height = 900;

    void SetUp() override
    {
        // Fonts are located next to the executable before any page is drawn.
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        ASSERT_TRUE(
            ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
        NewStack();
    }
    void TearDown() override
    {
        // The stack goes while the settings and database singletons still exist, since its pages
        // may use them as they are removed.
        DropStack();
        ClsDataManager::DestroyInstance();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
    }
    // An empty stack in the window, in place of the one before.
    void NewStack()
    {
        DropStack();
        stack = ClsPointer<ClsStackView>::FromObject(new ClsStackView());
        stack->InitHeaderButton();
        harness.root->AddChild(stack);
        stack->SetSize(width, height, 0, 0, 0);
    }
    void DropStack()
    {
        // Idle work left by the removed stack runs before the next stack or the teardown.
        if (stack.IsEmpty()) return;
        harness.root->RemoveChild(stack);
        stack = {};
        harness.RunUntilIdle();
    }

    void Set(const char* key, ClsVariant value)
    {
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
    }
    int32_t Int(const char* key, int32_t fallback = -99)
    {
        // The value comes back through the variable handed to GetInt, so the fallback (-99 by
        // default) is returned when nothing is written into it.
        ClsSettings::Instance().GetInt(ClsString::FromText(key), fallback);
        return fallback;
    }
    double Real(const char* key, double fallback = -99)
    {
        ClsSettings::Instance().GetDouble(ClsString::FromText(key), fallback);
        return fallback;
    }

    // The first page, at rest at once.
    template <class Page> void Open(const ClsPointer<Page>& page)
    {
        // The page is set up before PushImmediate, so it is built when it goes on the stack.
        page->SetUp();
        ASSERT_TRUE(stack->PushImmediate(page));
        Settle();
    }
    // Lets pushes and pops come to rest.
    void Settle()
    {
        // Ten steps of 200 ms give 2 s of harness time with idle work after each step, then one
        // layout build.
        for (int i = 0; i < 10; ++i)
        {
            harness.Advance(200);
            harness.RunUntilIdle();
        }
        harness.Build();
    }

    void ClickView(const ClsView& view, int32_t dx, int32_t dy)
    {
        int32_t x = 0;
        int32_t y = 0;
        WindowOrigin(view, x, y);
        harness.Click(x + dx, y + dy);
    }
    void ClickRow(const ClsTableRowView& row) { ClickView(row, row.FinalWidth() / 2, row.FinalHeight() / 2); }
    // A press on the segment's middle.
    void ClickSegment(ClsTableToggleRowView& row, int64_t segment)
    {
        const ClsToggleView& toggle = row.Toggle();
        double left = 0;
        for (int64_t i = 0; i < segment; ++i)
            left += toggle.SegmentAt(uint64_t(i)).label.Width() * toggle.Scale();
        // For example, with segments 40 and 60 wide at scale 1, segment 1 starts at 40 and its
        // middle is 70.
        const double middle = left + toggle.SegmentAt(uint64_t(segment)).label.Width() * toggle.Scale() / 2;
        ClickView(toggle, int32_t(middle), toggle.FinalHeight() / 2);
    }
    // Where the slider's track puts the value, in the window.
    void SliderPoint(ClsTableSliderRowView& row, double fraction, int32_t& x, int32_t& y)
    {
        const ClsSliderView& slider = row.Slider();
        WindowOrigin(slider, x, y);
        const int32_t thumb = Theme().sliderThumbSize;
        // The thumb's centre travels over the width less one thumb: a 200-wide slider with a 20
        // thumb puts fraction 0.5 at 10 + 90 = 100.
        x += thumb / 2 + int32_t(fraction * (slider.FinalWidth() - thumb));
        y += slider.FinalHeight() / 2;
    }
    void DragSlider(ClsTableSliderRowView& row, double from, double to)
    {
        int32_t x = 0;
        int32_t y = 0;
        SliderPoint(row, from, x, y);
        harness.PointerDown(x, y);
        // Ten moves 10 ms apart, so the slider sees a drag rather than a jump. The last point is
        // set again for the release.
        for (int step = 1; step <= 10; ++step)
        {
            int32_t stepX = 0;
            SliderPoint(row, from + (to - from) * step / 10, stepX, y);
            harness.Advance(10);
            harness.PointerMove(stepX, y);
        }
        SliderPoint(row, to, x, y);
        harness.PointerUp(x, y);
    }

    ClsTempFolder folder;
    ViewHarness harness{width, height};
    ClsPointer<ClsStackView> stack;
};
} // namespace
