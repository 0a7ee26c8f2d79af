#pragma once

#include "foundation/Pointer.h"
#include "net/DataManager.h"
#include "screens/library/SettingsPageView.h"

#include <cstdint>

class ClsMultiPlayer;

// "Audio Settings": which backing tracks play, the vocals level, the main
// volume and the Talk volume, and the way to the advanced audio page. Every
// change is stored and handed to the multi-track player at once. The main
// band and the acoustic guitars are never both off: switching one off
// switches the other on, in the settings, the player and on the page.
class ClsAudioSettingsView : public ClsSettingsPageView, public ClsDataManagerTarget
{
public:
    static constexpr int32_t trackTag = 0;
    static constexpr int32_t acousticTag = 1;
    static constexpr int32_t vocalsTag = 2;
    static constexpr int32_t mainVolumeTag = 3;
    static constexpr int32_t talkVolumeTag = 4;
    static constexpr int32_t advancedTag = 5;
    static constexpr int32_t toggleWidth = 100;

    // Without a player, the process-wide one, made when first needed.
    explicit ClsAudioSettingsView(ClsMultiPlayer* player = nullptr);
    ~ClsAudioSettingsView() override;

    // Title, rows, Init.
    void SetUp();
    void BuildRows() override;

    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;
    void OnDataChanged() override { RequestRebuild(); }

private:
    ClsMultiPlayer& Player();
    // Track (main) or acoustic on or off; switching one off switches the
    // other on.
    void SwitchTrack(bool main, int64_t on);

    ClsMultiPlayer* player;
    ClsPointer<ClsTableToggleRowView> trackRow;
    ClsPointer<ClsTableToggleRowView> acousticRow;
};

// "Advanced Settings" of the audio page: the pitch and tempo engine, the
// read-ahead buffering (from the next start) and the fade time.
class ClsAudioAdvancedSettingsView : public ClsSettingsPageView
{
public:
    static constexpr int32_t fadeTimeTag = 0;
    static constexpr int32_t algorithmTag = 1;
    static constexpr int32_t bufferingTag = 2;
    static constexpr int32_t algorithmWidth = 200;
    static constexpr int32_t bufferingWidth = 100;
    static constexpr double fadeMin = 1.0;
    static constexpr double fadeMax = 5.0;

    explicit ClsAudioAdvancedSettingsView(ClsMultiPlayer* player = nullptr) : player(player) {}

    // Title, rows, Init.
    void SetUp();
    void BuildRows() override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;

private:
    ClsMultiPlayer& Player();

    ClsMultiPlayer* player;
};
