/*
 * Holds each tab's first page until SetUp wraps every page in a stack view. SetUp adds the tabs in
 * the order of the caption and icon table. After that, new pages are refused, and
 * ReturnToFirstPages pops every tab's stack.
 */
#include "screens/operator/DataView.h"

#include "foundation/String.h"
#include "platform/UiFolder.h"
#include "playback/PictureFile.h"

namespace
{
struct TabEntry
{
    const char* caption;
    const char* iconFile;
};
// In the order of the tab indexes.
constexpr TabEntry tabEntries[] = {{"Songs", "songs.png"},
                                   {"Arrangements", "arrangements.png"},
                                   {"Playlists", "events.png"},
                                   {"Settings", "settings.png"}};
} // namespace

ClsDataView::ClsDataView() : tabView(LoadPngImage) {}

bool ClsDataView::SetFirstPage(int64_t tab, const ClsPointer<ClsStackableView>& page)
{
    // A tab count of zero means SetUp has not run; a page given afterwards would never reach a
    // stack.
    if (tab < 0 || tab >= tabCount || tabView.TabCount() != 0) return false;
    firstPages[tab] = page;
    return true;
}

void ClsDataView::SetUp()
{
    // A second call would add four more tabs, so nothing happens once any tab exists.
    if (tabView.TabCount() != 0) return;
    for (int64_t tab = 0; tab < tabCount; ++tab)
    {
        const TabEntry& entry = tabEntries[tab];
        auto stack = ClsPointer<ClsStackView>::FromObject(new ClsStackView());
        stack->InitHeaderButton();
        // An empty page keeps every stack non-empty, such as the Settings tab, which the library
        // screens give no page.
        stack->PushImmediate(firstPages[tab].IsEmpty()
                                 ? ClsPointer<ClsStackableView>::FromObject(new ClsStackableView())
                                 : firstPages[tab]);
        tabView.AddTab(ClsString::FromText((UiFontFolder() + entry.iconFile).c_str()),
                       ClsString::FromText(entry.caption), stack, 1.0);
    }
    tabView.SelectTab(songsTab);
    AddChild(ClsPointer<ClsView>::FromUnowned(&tabView));
}

bool ClsDataView::Layout(int32_t newWidth, int32_t newHeight)
{
    tabView.SetPosition(0, 0, 0, 0, 0);
    tabView.SetSize(newWidth, newHeight, 0, 0, 0);
    return true;
}

void ClsDataView::ReturnToFirstPages()
{
    for (uint64_t tab = 0; tab < tabView.TabCount(); ++tab)
        if (auto* stack = dynamic_cast<ClsStackView*>(tabView.TabAt(tab).content.Object()))
            stack->PopTo({});
}
