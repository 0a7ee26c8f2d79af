#pragma once

#include "foundation/String.h"
#include "net/DataManager.h"
#include "playback/ArrangementSelection.h"
#include "screens/library/SettingsPageView.h"

#include <cstdint>

class ClsArrangementPlayer;
class ClsExternalView;

// "Display Settings": the default background with its preview, what the
// operator's window shows, the external display's lyrics, monitor and
// window type, and the CCLI number of the credits; it leads to the
// background chooser and the advanced display page. Every change is stored
// and applied at once, to the external view or to the operator's own lyric
// views.
class ClsDisplaySettingsView : public ClsSettingsPageView, public ClsDataManagerTarget
{
public:
    static constexpr int32_t previewTag = 0;
    static constexpr int32_t chordsTag = 1;
    static constexpr int32_t brightnessTag = 2;
    static constexpr int32_t extraSectionsTag = 3;
    static constexpr int32_t lyricsTag = 4;
    static constexpr int32_t advancedTag = 5;
    static constexpr int32_t monitorTag = 6;
    static constexpr int32_t windowTypeTag = 7;
    static constexpr int32_t ccliTag = 8;
    static constexpr int32_t previewWidth = 300;
    static constexpr int32_t previewHeight = 169;
    static constexpr int32_t toggleWidth = 100;
    static constexpr int32_t wideToggleWidth = 200;
    // How long the CCLI field waits after the last keystroke before its
    // text is stored; focus loss and leaving the page store it sooner.
    static constexpr int32_t ccliDelayMs = 1000;

    // Without a player, the process-wide one, made when first needed.
    explicit ClsDisplaySettingsView(ClsArrangementPlayer* player = nullptr);
    ~ClsDisplaySettingsView() override;

    // Title, rows, Init.
    void SetUp();
    void BuildRows() override;

    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;
    void OnDataChanged() override { RequestRebuild(); }
    // A background picked in the chooser: picture and small version relative
    // to the content folder's "visual/" (empty for a gradient) and the
    // gradient's colours. Stored, shown by the player at once and in the
    // preview.
    bool OnBackgroundChosen(const ClsString& picture, const ClsString& smallPicture, const ClsColour3& from,
                            const ClsColour3& to);

    // A colour as the settings keep it: red, green and blue in the three top
    // bytes.
    static int32_t PackColour(const ClsColour3& colour);
    static ClsColour3 UnpackColour(int32_t packed);

private:
    // The chooser's result callback: stores the pick and returns to this page.
    static bool BackgroundChosen(ClsView* target, const ClsPointer<ClsView>& sender);
    ClsArrangementPlayer& Player();
    // The segment that stands for a stored monitor choice when count
    // monitors are found.
    static int64_t MonitorSegment(int32_t selection, int32_t count);
    void AddPreview();
    void AddMonitorToggle(int32_t count);

    ClsArrangementPlayer* player;
    // The stack this page stood on when it opened the chooser.
    ClsWeakPointer<ClsView> chooserStack;
};

// "Advanced Settings" of the display page: the external display's chords,
// smooth changes, brightness, overscan zoom and when it shows.
class ClsDisplayAdvancedSettingsView : public ClsSettingsPageView
{
public:
    static constexpr int32_t chordsTag = 0;
    static constexpr int32_t smoothTag = 1;
    static constexpr int32_t brightnessTag = 2;
    static constexpr int32_t zoomTag = 3;
    static constexpr int32_t showScreenTag = 4;
    static constexpr int32_t toggleWidth = 100;
    static constexpr int32_t smoothWidth = 150;
    static constexpr int32_t showScreenWidth = 200;
    static constexpr double zoomMin = 0.9;
    static constexpr double zoomMax = 1.0;

    explicit ClsDisplayAdvancedSettingsView(ClsArrangementPlayer* player = nullptr) : player(player) {}

    // Title, rows, Init.
    void SetUp();
    void BuildRows() override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;

private:
    ClsArrangementPlayer& Player();
    void ApplyZoom(double zoom);
    void ApplyShowScreen(bool always);

    ClsArrangementPlayer* player;
};
