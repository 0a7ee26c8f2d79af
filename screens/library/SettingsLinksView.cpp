/*
 * The first page of the settings tab: two link rows, each opening its own sub-page. A selected
 * row's tag picks the page, which is set up and pushed onto the stack view holding this page.
 */
#include "screens/library/SettingsLinksView.h"

#include "screens/library/AudioSettingsView.h"
#include "screens/library/DisplaySettingsView.h"

bool ClsSettingsLinksView::SetUp()
{
    SetTitle(ClsString::FromText("Settings"));
    BuildRows();
    return Init();
}

void ClsSettingsLinksView::BuildRows()
{
    BeginRows();
    StartSection("");
    AddLink(audioTag, "Audio");
    AddLink(displayTag, "Display");
    EndRows();
}

bool ClsSettingsLinksView::OnRowSelected(int64_t section, int64_t index, int64_t)
{
    // TagAt gives -1 where no row stands, which falls to the default case and opens nothing.
    switch (TagAt(section, index))
    {
    case audioTag:
    {
        auto page = ClsPointer<ClsAudioSettingsView>::FromObject(new ClsAudioSettingsView());
        page->SetUp();
        PushPage(page);
        break;
    }
    case displayTag:
    {
        auto page = ClsPointer<ClsDisplaySettingsView>::FromObject(new ClsDisplaySettingsView());
        page->SetUp();
        PushPage(page);
        break;
    }
    default:
        break;
    }
    return true;
}
