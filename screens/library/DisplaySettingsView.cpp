/*
 * Implements the display settings page and its advanced page. Each BuildRows adds rows keyed by
 * the tag constants and seeds them from stored settings. Each OnRowChanged maps the tag to a
 * settings key, stores the new value and, when the live view exists, applies it at once. The
 * background row pushes a chooser whose callback stores the pick, refreshes the player and pops
 * the stack back to this page. Both pages reach the player through PlayerOrInstance, so a null
 * player means the process-wide one.
 */
#include "screens/library/DisplaySettingsView.h"

#include "data/Settings.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ArrangementSettings.h"
#include "playback/BackgroundView.h"
#include "playback/ExternalView.h"
#include "screens/library/BackgroundChoiceView.h"
#include "screens/operator/InternalView.h"
#include "toolkit/StackView.h"
#include "toolkit/Display.h"
#include "toolkit/TableGenericRowView.h"

#include <cstdio>

namespace
{
ClsExternalView* External(ClsArrangementPlayer& player)
{
    // May be null; every caller checks before use.
    return player.externalView;
}

// Null when there is no external view or it has no display.
ClsDisplay* ExternalDisplay(ClsArrangementPlayer& player)
{
    ClsExternalView* external = External(player);
    return external != nullptr ? external->Display() : nullptr;
}

ClsArrangementPlayer& PlayerOrInstance(ClsArrangementPlayer* player)
{
    return player != nullptr ? *player : *ClsArrangementPlayer::Instance();
}

// The segment index is narrowed because it is stored as an int setting.
int32_t Selected(const ClsPointer<ClsTableToggleRowView>& row)
{
    return static_cast<int32_t>(row->Toggle().Selected());
}
} // namespace

ClsDisplaySettingsView::ClsDisplaySettingsView(ClsArrangementPlayer* givenPlayer) : player(givenPlayer) {}

ClsDisplaySettingsView::~ClsDisplaySettingsView() = default;

int32_t ClsDisplaySettingsView::PackColour(const ClsColour3& colour)
{
    // Red goes to the top byte and the low byte stays zero. For example, (255, 128, 0) packs to
    // 0xFF800000, which as int32_t is -8388608.
    const uint32_t packed = (static_cast<uint32_t>(colour[0]) << 24) | (static_cast<uint32_t>(colour[1]) << 16) |
                            (static_cast<uint32_t>(colour[2]) << 8);
    return static_cast<int32_t>(packed);
}

ClsColour3 ClsDisplaySettingsView::UnpackColour(int32_t packed)
{
    // Each shift moves one byte to the bottom and the uint8_t cast keeps only that byte; the low
    // byte of packed is ignored.
    const auto bits = static_cast<uint32_t>(packed);
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8)};
}

void ClsDisplaySettingsView::SetUp()
{
    SetTitle(ClsString::FromText("Display Settings"));
    // Rows must exist before Init runs.
    BuildRows();
    Init();
}

ClsArrangementPlayer& ClsDisplaySettingsView::Player()
{
    return PlayerOrInstance(player);
}

int64_t ClsDisplaySettingsView::MonitorSegment(int32_t selection, int32_t count)
{
    // Segments run 0 Off, 1 Auto, then monitors 1 to count at 2 to count+1. A negative stored
    // value shows as Off. With count 2, a stored 5 shows as segment 3, monitor 2, while the stored
    // value itself is left as it is.
    if (selection < 0) return 0;
    // A projector that is off keeps its place in the settings; meanwhile
    // the toggle points at the last monitor there is.
    if (selection > count + 1) return count + 1;
    return selection;
}

void ClsDisplaySettingsView::AddPreview()
{
    auto preview = ClsPointer<ClsBackgroundView>::FromObject(new ClsBackgroundView());
    preview->SetSize(previewWidth, previewHeight, 0, 0, 0);
    const ClsString background = StringSetting("background");
    // An empty background means a gradient; with unset colours both ends unpack from 0, which is
    // black.
    if (background.IsEmpty())
    {
        const ClsColour3 from = UnpackColour(IntSetting("colourFrom", 0));
        const ClsColour3 to = UnpackColour(IntSetting("colourTo", 0));
        preview->Clear();
        preview->SetGradient(from.data(), to.data());
    }
    else
        preview->SetMedia(StringSetting("backgroundSmall"));
    auto row = ClsPointer<ClsTableGenericRowView>::FromObject(new ClsTableGenericRowView());
    row->tag = previewTag;
    row->SetView(preview);
    row->SetAccessory(1);
    // Makes the row selectable so that OnRowSelected opens the chooser.
    row->selectable = true;
    AddRow(row);
}

void ClsDisplaySettingsView::AddMonitorToggle(int32_t count)
{
    // The toggle starts with Off and Auto, so monitor n lands at segment n + 1.
    auto row = AddToggle(monitorTag, "Display choice", wideToggleWidth, {{"Off", false}, {"Auto", true}}, 0);
    for (int32_t monitor = 1; monitor <= count; ++monitor)
    {
        char label[32];
        snprintf(label, sizeof label, "  %d  ", monitor);
        row->SetSegment(monitor + 1, ClsString::FromText(label), AccentColour());
    }
    // The default of 1 selects Auto.
    row->SetSelected(MonitorSegment(IntSetting("monitorSelection", 1), count));
}

void ClsDisplaySettingsView::BuildRows()
{
    ClsDisplay* display = ExternalDisplay(Player());
    // Without an external display, one monitor is assumed.
    const int32_t monitors = display != nullptr ? display->GetMonitorCount() : 1;
    BeginRows();
    StartSection("Default Background");
    AddPreview();
    StartSection("Device Display");
    // The device display uses the *Internal keys, and the advanced page uses the *External keys
    // for the same options.
    AddToggle(chordsTag, "Show chords", toggleWidth, {{"Off", false}, {"On", true}}, IntSetting("showChordsInternal", 0));
    AddSlider(brightnessTag, "Background Brightness", 0.0, 1.0, DoubleSetting("brightnessInternal", 1.0));
    AddToggle(extraSectionsTag, "Always show extra sections", toggleWidth, {{"Off", false}, {"On", true}},
              IntSetting("alwaysShowExtraSections", 0));
    StartSection("External TV or Projector");
    AddToggle(lyricsTag, "Show lyrics", toggleWidth, {{"Off", false}, {"On", true}}, IntSetting("showLyrics", 1));
    AddLink(advancedTag, "Advanced Settings");
    AddMonitorToggle(monitors);
    AddToggle(windowTypeTag, "Display type", wideToggleWidth, {{"Window", false}, {"Full Screen", true}},
              IntSetting("monitorFullScreen", 1));
    AddFooter("Using window can be useful when using with Zoom.");
    StartSection(nullptr);
    // The edit stores its text through OnRowChanged after ccliDelayMs.
    auto ccli = AddEdit(ccliTag, "Enter here", StringSetting("ccliNumber"), ccliDelayMs);
    ccli->SetLabel(ClsString::FromText("CCLI Number"));
    AddFooter("To display lyrics, please enter your CCLI license number here.");
    EndRows();
}

bool ClsDisplaySettingsView::OnRowSelected(int64_t section, int64_t index, int64_t)
{
    switch (TagAt(section, index))
    {
    case previewTag:
    {
        // The chooser gets the same player, which may be null, so both pages resolve to the same
        // one.
        auto chooser = ClsPointer<ClsBackgroundChoiceView>::FromObject(new ClsBackgroundChoiceView(player));
        chooser->resultCallback.target = Self();
        chooser->resultCallback.function = BackgroundChosen;
        chooser->SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
        // SetFolder is called once, right after sizing; the empty folder is the top level and
        // starts the catalogue download.
        chooser->SetFolder(ClsString());
        // Taken before PushPage, because afterwards this page is out of the view tree; it is kept
        // weak so the stack is not held alive.
        chooserStack = Parent();
        PushPage(chooser);
        break;
    }
    case advancedTag:
    {
        auto page = ClsPointer<ClsDisplayAdvancedSettingsView>::FromObject(new ClsDisplayAdvancedSettingsView(player));
        page->SetUp();
        PushPage(page);
        break;
    }
    default:
        break;
    }
    return true;
}

bool ClsDisplaySettingsView::OnRowChanged(int64_t section, int64_t index, int64_t)
{
    const int32_t tag = TagAt(section, index);
    // Both are fetched once for every case and may be null; the setting is stored even when there
    // is nothing to apply it to.
    ClsExternalView* external = External(Player());
    ClsDisplay* display = ExternalDisplay(Player());
    switch (tag)
    {
    case chordsTag:
    {
        const int32_t shown = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("showChordsInternal", ClsVariant::FromInt(shown));
        // The operator's own view may not exist yet; the stored value then applies when it is
        // made.
        if (ClsInternalView* main = ClsInternalView::Instance()) main->SetChordsVisible(shown != 0);
        break;
    }
    case brightnessTag:
    {
        auto slider = RowAt<ClsTableSliderRowView>(section, index);
        if (ClsInternalView* main = ClsInternalView::Instance()) main->SetBackgroundBrightness(slider->Slider().Value());
        StoreSlider(*slider, "brightnessInternal");
        break;
    }
    case extraSectionsTag:
        Store("alwaysShowExtraSections", ClsVariant::FromInt(Selected(RowAt<ClsTableToggleRowView>(section, index))));
        break;
    case lyricsTag:
    {
        const int32_t shown = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("showLyrics", ClsVariant::FromInt(shown));
        if (external != nullptr) external->Lyrics().SetLyricsVisible(shown != 0);
        break;
    }
    case monitorTag:
    {
        const int32_t selection = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("monitorSelection", ClsVariant::FromInt(selection));
        // Only a real change touches the display, so re-selecting the same segment does not
        // re-place the window.
        if (external != nullptr && external->monitorSelection.load() != selection)
        {
            external->monitorSelection = selection;
            if (display != nullptr) display->OnMonitorChanged();
        }
        break;
    }
    case windowTypeTag:
    {
        const int32_t fullScreen = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("monitorFullScreen", ClsVariant::FromInt(fullScreen));
        // The stored int is compared as a bool with the view's flag, so only a real change
        // notifies the display.
        if (external != nullptr && external->fullScreen.load() != (fullScreen != 0))
        {
            external->fullScreen = fullScreen != 0;
            if (display != nullptr) display->OnFullScreenChanged();
        }
        break;
    }
    case ccliTag:
        Store("ccliNumber", ClsVariant::FromString(RowAt<ClsTableEditRowView>(section, index)->Edit().GetText()));
        break;
    default:
        break;
    }
    return true;
}

bool ClsDisplaySettingsView::BackgroundChosen(ClsView* target, const ClsPointer<ClsView>& sender)
{
    // These casts rely on the callback being set only in OnRowSelected, with this page as target
    // and the chooser as sender.
    auto* page = static_cast<ClsDisplaySettingsView*>(target);
    const auto* chooser = static_cast<const ClsBackgroundChoiceView*>(sender.Object());
    const bool stored = page->OnBackgroundChosen(chooser->chosenPicture, chooser->chosenSmallPicture,
                                                 chooser->colourFrom, chooser->colourTo);
    // This page rests out of the view tree under the chooser: the stack is
    // the one it was on when it opened the chooser.
    const ClsPointer<ClsView> stack = page->chooserStack.Lock();
    // If the stack is gone, or is not a stack view, nothing is popped, but the stored result is
    // still returned.
    if (auto* stackView = dynamic_cast<ClsStackView*>(stack.Object()))
        stackView->PopTo(page->Self().As<ClsStackableView>());
    return stored;
}

bool ClsDisplaySettingsView::OnBackgroundChosen(const ClsString& picture, const ClsString& smallPicture,
                                                const ClsColour3& from, const ClsColour3& to)
{
    // The && chain stops at the first failed store, so later keys keep their old values.
    const bool stored = Store("backgroundSmall", ClsVariant::FromString(smallPicture)) &&
                        Store("background", ClsVariant::FromString(picture)) &&
                        Store("colourFrom", ClsVariant::FromInt(PackColour(from))) &&
                        Store("colourTo", ClsVariant::FromInt(PackColour(to)));
    ClsArrangementPlayer& arrangementPlayer = Player();
    // The player is refreshed even when a store failed.
    arrangementPlayer.UpdateKey();
    arrangementPlayer.UpdateBackground();
    arrangementPlayer.UpdateCredits();
    // Rebuilding redraws the preview from the new settings.
    RequestRebuild();
    return stored;
}

void ClsDisplayAdvancedSettingsView::SetUp()
{
    SetTitle(ClsString::FromText("Advanced Settings"));
    BuildRows();
    Init();
}

ClsArrangementPlayer& ClsDisplayAdvancedSettingsView::Player()
{
    return PlayerOrInstance(player);
}

void ClsDisplayAdvancedSettingsView::BuildRows()
{
    BeginRows();
    StartSection("");
    AddToggle(chordsTag, "Show chords", toggleWidth, {{"Off", false}, {"On", true}}, IntSetting("showChordsExternal", 0));
    // Three segments: Off is 0, Auto is 1 and On is 2; the index goes to SetSmoothChanges
    // unchanged.
    AddToggle(smoothTag, "Smooth lyric changes", smoothWidth, {{"Off", false}, {"Auto", true}, {"On", true}},
              IntSetting("smoothChanges", 1));
    AddSlider(brightnessTag, "Background Brightness", 0.0, 1.0, DoubleSetting("brightnessExternal", 1.0));
    StartSection("Overscan");
    // The zoom slider only reduces the picture, from 0.9 up to 1.0.
    AddSlider(zoomTag, "Zoom", zoomMin, zoomMax, DoubleSetting("zoom", 1.0));
    AddFooter("Some displays show the output too large. Use slider to reduce the size to fit.");
    StartSection(nullptr);
    AddToggle(showScreenTag, "Show screen", showScreenWidth, {{"When playing", false}, {"Always", true}},
              IntSetting("showExternalAlways", 1));
    EndRows();
}

void ClsDisplayAdvancedSettingsView::ApplyZoom(double zoom)
{
    ClsExternalView* external = External(Player());
    // Values outside 0 to 1, or equal to the current zoom, change nothing. Otherwise the view is
    // laid out again at its current size and marked dirty.
    if (external == nullptr || zoom < 0.0 || zoom > 1.0 || zoom == external->zoom) return;
    external->zoom = zoom;
    external->Layout(external->FinalWidth(), external->FinalHeight());
    external->SetDirty(true);
}

void ClsDisplayAdvancedSettingsView::ApplyShowScreen(bool always)
{
    // While a song plays the window stays as it is; the stop applies the
    // setting.
    ClsArrangementPlayer& arrangementPlayer = Player();
    ClsExternalView* external = External(arrangementPlayer);
    // The caller has already stored the value, so returning early here loses nothing.
    if (arrangementPlayer.playing || external == nullptr || external->showExternalAlways.load() == always) return;
    external->showExternalAlways = always;
    if (ClsDisplay* display = external->Display()) display->OnShowAlwaysChanged();
}

bool ClsDisplayAdvancedSettingsView::OnRowChanged(int64_t section, int64_t index, int64_t)
{
    ClsExternalView* external = External(Player());
    switch (TagAt(section, index))
    {
    case chordsTag:
    {
        const int32_t shown = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("showChordsExternal", ClsVariant::FromInt(shown));
        if (external != nullptr) external->Lyrics().SetChordsVisible(shown != 0);
        break;
    }
    case smoothTag:
    {
        const int32_t choice = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("smoothChanges", ClsVariant::FromInt(choice));
        if (external != nullptr) external->Lyrics().SetSmoothChanges(choice);
        break;
    }
    case brightnessTag:
    {
        auto slider = RowAt<ClsTableSliderRowView>(section, index);
        if (external != nullptr) external->Lyrics().SetBackgroundBrightness(slider->Slider().Value());
        StoreSlider(*slider, "brightnessExternal");
        break;
    }
    case zoomTag:
    {
        auto slider = RowAt<ClsTableSliderRowView>(section, index);
        // The zoom is applied before it is stored, the same order used for brightness.
        ApplyZoom(slider->Slider().Value());
        StoreSlider(*slider, "zoom");
        break;
    }
    case showScreenTag:
    {
        const int32_t always = Selected(RowAt<ClsTableToggleRowView>(section, index));
        Store("showExternalAlways", ClsVariant::FromInt(always));
        ApplyShowScreen(always != 0);
        break;
    }
    default:
        break;
    }
    return true;
}
