/*
 * Fills the playing view's two settings hooks from one template. Each call creates a fresh page,
 * sets it up and pushes it modally on the main view's stack.
 */
#include "screens/library/PlayingSettingsPages.h"

#include "screens/library/AudioSettingsView.h"
#include "screens/library/DisplaySettingsView.h"
#include "screens/operator/InternalView.h"

namespace
{
template <class Page> bool OpenSettingsPage()
{
    ClsInternalView* main = ClsInternalView::Instance();
    // With no main view there is no stack, so the hook reports false and opens nothing.
    if (main == nullptr) return false;
    auto page = ClsPointer<Page>::FromObject(new Page());
    page->SetUp();
    return main->stackView.PushModal(ClsPointer<ClsStackableView>(page), {});
}
} // namespace

void InstallPlayingSettingsPages(ClsPlayingView& playingView)
{
    playingView.openDisplaySettings = OpenSettingsPage<ClsDisplaySettingsView>;
    playingView.openAudioSettings = OpenSettingsPage<ClsAudioSettingsView>;
}
