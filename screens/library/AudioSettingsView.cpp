/*
 * Builds the two audio settings pages as table rows from stored settings and turns each row change
 * into a stored setting and, for most rows, a call on the multi-track player. The main page holds
 * the track toggles, the vocals, main and talk sliders, and a link that pushes the advanced page.
 * The advanced page is given the same player pointer, so both pages reach the same player, or both
 * reach the process-wide one. The advanced page covers the pitch and tempo engine, buffering and
 * fade time. SetUp titles a page, builds its rows and only then calls Init.
 */
#include "screens/library/AudioSettingsView.h"

#include "data/Settings.h"
#include "playback/ArrangementSettings.h"
#include "playback/MultiPlayer.h"

#include <cstdio>

namespace
{
// The "Talk Volume" row's label: the level as a percentage.
ClsString PercentLabel(double level)
{
    char text[32];
    // The level runs from 0 to 1 and is rounded to a whole percent: 0.456 gives "46%", 0.5 gives
    // "50%".
    snprintf(text, sizeof text, "%.0f%%", level * 100.0);
    return ClsString::FromText(text);
}

ClsString SecondsLabel(double seconds)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f Seconds", seconds);
    return ClsString::FromText(text);
}

// A null pointer stands for ClsMultiPlayer::Instance(), so each page can be given a player or use
// the shared one.
ClsMultiPlayer& PlayerOrInstance(ClsMultiPlayer* player)
{
    return player != nullptr ? *player : *ClsMultiPlayer::Instance();
}
} // namespace

ClsAudioSettingsView::ClsAudioSettingsView(ClsMultiPlayer* givenPlayer) : player(givenPlayer) {}

ClsAudioSettingsView::~ClsAudioSettingsView() = default;

void ClsAudioSettingsView::SetUp()
{
    SetTitle(ClsString::FromText("Audio Settings"));
    BuildRows();
    Init();
}

void ClsAudioSettingsView::BuildRows()
{
    BeginRows();
    StartSection("Tracks");
    // The stored value is the selected option's index, 0 for Off and 1 for On; with nothing
    // stored, each track starts On.
    trackRow = AddToggle(trackTag, "Track", toggleWidth, {{"Off", false}, {"On", true}}, IntSetting("trackMain", 1));
    acousticRow = AddToggle(acousticTag, "Acoustic guitars", toggleWidth, {{"Off", false}, {"On", true}},
                            IntSetting("trackAcoustic", 1));
    AddSlider(vocalsTag, "Vocals", 0.0, 1.0, DoubleSetting("trackVocals", 1.0));
    StartSection("Main Volume");
    AddSlider(mainVolumeTag, "", 0.0, 1.0, DoubleSetting("mainVolume", 1.0));
    AddFooter("(This is the overall volume of the app. It may be preferrable to leave this on maximum and control "
              "the volume using your sound system's own settings.)");
    StartSection("Talk Volume");
    // The header is made from the same value the slider starts at, and OnRowChanged relabels it as
    // the slider moves.
    const double talk = DoubleSetting("talkVolume", 0.5);
    AddSlider(talkVolumeTag, PercentLabel(talk).CStr(), 0.0, 1.0, talk);
    AddFooter("(This is the relative volume when the 'Talk' button is pressed.)");
    StartSection("");
    AddLink(advancedTag, "Advanced Settings");
    AddFooter(" ");
    EndRows();
}

bool ClsAudioSettingsView::OnRowSelected(int64_t section, int64_t index, int64_t)
{
    // Only the Advanced Settings link opens anything; the other rows are handled by OnRowChanged.
    if (TagAt(section, index) != advancedTag) return true;
    // The advanced page gets this page's player pointer as it is, null included.
    auto page = ClsPointer<ClsAudioAdvancedSettingsView>::FromObject(new ClsAudioAdvancedSettingsView(player));
    page->SetUp();
    PushPage(page);
    return true;
}

ClsMultiPlayer& ClsAudioSettingsView::Player()
{
    return PlayerOrInstance(player);
}

void ClsAudioSettingsView::SwitchTrack(bool main, int64_t on)
{
    ClsMultiPlayer& audio = Player();
    const int32_t kind = main ? ClsMultiPlayer::mainTrack : ClsMultiPlayer::acousticTrack;
    const int32_t otherKind = main ? ClsMultiPlayer::acousticTrack : ClsMultiPlayer::mainTrack;
    // The row's selection index is stored as it is, so 1 means on and 0 means off.
    Store(main ? "trackMain" : "trackAcoustic", ClsVariant::FromInt(static_cast<int32_t>(on)));
    // A track that is on plays at full volume and one that is off plays at zero; no level between
    // these is set here.
    audio.trackVolumes[kind] = on != 0 ? 1.0f : 0.0f;
    audio.ApplyTrackVolumes();
    // Switching a track on leaves the other as it was; only switching one off forces the other on.
    if (on != 0) return;
    // Example: turning acoustic off stores trackAcoustic 0 and trackMain 1, sets the acoustic
    // volume to 0 and the main volume to 1, and moves the Track toggle to On.
    Store(main ? "trackAcoustic" : "trackMain", ClsVariant::FromInt(1));
    audio.trackVolumes[otherKind] = 1.0f;
    audio.ApplyTrackVolumes();
    const ClsPointer<ClsTableToggleRowView>& other = main ? acousticRow : trackRow;
    // The other toggle is moved to On here, so the page shows what was just stored and sent to the
    // player.
    other->SetSelected(1);
}

bool ClsAudioSettingsView::OnRowChanged(int64_t section, int64_t index, int64_t)
{
    const int32_t tag = TagAt(section, index);
    // The toggles are tested first, because every other row read below is taken as a slider row.
    if (tag == trackTag || tag == acousticTag)
    {
        SwitchTrack(tag == trackTag, RowAt<ClsTableToggleRowView>(section, index)->Toggle().Selected());
        return true;
    }
    auto slider = RowAt<ClsTableSliderRowView>(section, index);
    switch (tag)
    {
    case vocalsTag:
        // The slider's 0–1 value becomes the vocals track volume directly.
        Player().trackVolumes[ClsMultiPlayer::vocalsTrack] = static_cast<float>(slider->Slider().Value());
        Player().ApplyTrackVolumes();
        StoreSlider(*slider, "trackVocals");
        break;
    case mainVolumeTag:
        Player().SetMainVolume(static_cast<float>(slider->Slider().Value()));
        StoreSlider(*slider, "mainVolume");
        break;
    case talkVolumeTag:
        // The talk level is only relabelled and stored here; this page does not pass it to the
        // player.
        slider->SetTitle(PercentLabel(slider->Slider().Value()));
        StoreSlider(*slider, "talkVolume");
        break;
    default:
        break;
    }
    return true;
}

void ClsAudioAdvancedSettingsView::SetUp()
{
    SetTitle(ClsString::FromText("Advanced Settings"));
    BuildRows();
    Init();
}

void ClsAudioAdvancedSettingsView::BuildRows()
{
    BeginRows();
    StartSection("Pitch/Tempo Setting");
    // The three options are stored shifted by one: Fast (index 0) is stored as -1, Auto (1) as 0
    // and Quality (2) as 1. With nothing stored, the choice is Auto.
    AddToggle(algorithmTag, "Algorithm to use", algorithmWidth, {{"Fast", false}, {"Auto", true}, {"Quality", false}},
              IntSetting("pitchChoice", 0) + 1);
    AddFooter("'Quality' provides the best sound but requires a powerful device. 'Auto' selects 'Quality' on desktops "
              "and laptops, and 'Fast' on mobile devices for optimal performance. If you experience audio "
              "stuttering, switch to 'Fast' for smoother playback. Note: In 'Fast' mode, vocals only play one "
              "semitone either side of their original key. For more details, visit our support website.");
    StartSection(nullptr);
    AddToggle(bufferingTag, "Use advanced buffering", bufferingWidth, {{"Off", false}, {"On", true}},
              IntSetting("useDoubleBuffer", 1));
    AddFooter("Normally keep this value 'On' unless problems persist.");
    StartSection("Fade Time");
    const double fade = DoubleSetting("fadeTime", 2.0);
    // The slider runs from fadeMin to fadeMax, 1 to 5 seconds, and starts at the stored fade time,
    // or 2 seconds when none is stored.
    AddSlider(fadeTimeTag, SecondsLabel(fade).CStr(), fadeMin, fadeMax, fade);
    AddFooter("Fade time when switching track or acoustic guitars on/off.");
    EndRows();
}

ClsMultiPlayer& ClsAudioAdvancedSettingsView::Player()
{
    return PlayerOrInstance(player);
}

bool ClsAudioAdvancedSettingsView::OnRowChanged(int64_t section, int64_t index, int64_t)
{
    switch (TagAt(section, index))
    {
    case fadeTimeTag:
    {
        auto slider = RowAt<ClsTableSliderRowView>(section, index);
        const double seconds = slider->Slider().Value();
        // The player takes the new fade time at once, before it is stored.
        Player().fadeTime = static_cast<float>(seconds);
        slider->SetTitle(SecondsLabel(seconds));
        StoreSlider(*slider, "fadeTime");
        break;
    }
    case algorithmTag:
    {
        // The selection index is turned back into the stored value by subtracting one, so picking
        // Quality (index 2) stores 1. changeAudioIgnore is forgotten only when Store returns true.
        const int64_t choice = RowAt<ClsTableToggleRowView>(section, index)->Toggle().Selected();
        // The "Audio Problem" question may come back for the engine chosen.
        if (Store("pitchChoice", ClsVariant::FromInt(static_cast<int32_t>(choice) - 1))) Forget("changeAudioIgnore");
        break;
    }
    case bufferingTag:
        // The buffering choice is only stored; the player is not told here.
        Store("useDoubleBuffer",
              ClsVariant::FromInt(static_cast<int32_t>(RowAt<ClsTableToggleRowView>(section, index)->Toggle().Selected())));
        break;
    default:
        break;
    }
    return true;
}
