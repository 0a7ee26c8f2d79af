#pragma once

#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "playback/ArrangementTargets.h"
#include "playback/BackgroundView.h"
#include "playback/LyricView.h"
#include "playback/NextLyricView.h"
#include "graphics/Rect.h"
#include "toolkit/View.h"

#include <cstdint>

class ClsArrangementPlayer;

// The lyrics view's transient background, marked once it fades out for good.
class ClsBackgroundViewEx : public ClsBackgroundView
{
public:
    bool removing = false;
};

// Where the parts of a lyrics view go, from its size.
struct ClsLyricsGeometry
{
    int32_t margin = 0;
    int32_t indent = 0;
    int32_t unit = 0;
    int32_t nextLineHeight = 0;
    ClsRect lyricArea;
    ClsRect nextLineArea;
    ClsRect creditsArea;

    static ClsLyricsGeometry Of(int32_t width, int32_t height);
};

// Shows what the arrangement player sends: the background, the current lyric
// page with or without chords, the next line and the credits. Every change
// becomes a new child that fades in over the old one, which fades out; a
// 100 ms timer removes the children whose fade has ended and goes idle once
// none moves. Every page of an arrangement shows at one font size, the largest at
// which all of them fit. Core thread only.
class ClsLyricsView : public ClsView, public ClsArrangementPlayerDisplayTarget, public ClsMessageTarget
{
public:
    static constexpr int32_t smoothFadeMs = 750;
    static constexpr int32_t removalTickMs = 100;

    ClsLyricsView();
    ~ClsLyricsView() override;

    // Attaches to the process-wide player.
    bool AttachToPlayer(bool live);
    // Live views (the external display's) hide the pointer and cross-fade
    // when the setting smoothChanges asks for it. The view takes the player's
    // lyric, next line and background at once.
    bool AttachToPlayer(ClsArrangementPlayer& player, bool live);
    void SetLyricsVisible(bool shown);
    void SetChordsVisible(bool shown);
    void SetBackgroundBrightness(double level);
    // The setting smoothChanges: 1 (automatic) and 2 cross-fade a live view's
    // changes over smoothFadeMs, 0 changes it at once.
    void SetSmoothChanges(int32_t choice);

    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override;

    void OnPagesChanged(const ClsList<ClsString>& texts) override;
    void OnLyricChanged(const ClsString& text) override;
    void OnNextLyricChanged(const ClsString& text) override;
    void OnBackgroundChanged(const ClsString& path, const ClsColour3& colourFrom,
                             const ClsColour3& colourTo) override;
    void OnKeyChanged(const ClsString& key, int32_t pitchChange, int32_t capoPosition) override;
    void OnCreditsChanged(const ClsString& text) override;
    void OnPlayerDeleted(ClsArrangementPlayer& player) override;

    // The removal timer's tick.
    bool OnMessage(int32_t message, uint64_t param) override;

    // The children of each kind, the newest last.
    const ClsList<ClsPointer<ClsBackgroundViewEx>>& Backgrounds() const { return backgrounds; }
    const ClsList<ClsPointer<ClsLyricViewEx>>& Lyrics() const { return lyrics; }
    const ClsList<ClsPointer<ClsNextLyricViewEx>>& NextLines() const { return nextLines; }
    const ClsList<ClsPointer<ClsNextLyricViewEx>>& Credits() const { return credits; }
    const ClsLyricsGeometry& Geometry() const { return geometry; }
    int32_t FadeTimeMs() const { return fadeMs; }
    int32_t CommonFontSize() const { return commonFontSize; }
    bool Sharps() const { return sharps; }
    int32_t Transposition() const { return pitchChange - capoPosition; }
    // Ticking; between changes the timer's thread waits idle.
    bool RemovalTimerRunning() const { return timer.IsRunning() && timer.IntervalMs() > 0; }
    // The timer's thread is there, ticking or idle.
    bool RemovalThreadAlive() const { return timer.IsRunning(); }
    ClsArrangementPlayer* Player() const { return player; }

private:
    // The font size at which every page fits the lyric area, with the chord
    // setting as it stands.
    int32_t ProbeFontSize() const;
    // A lyric child for text at the common size, its chords set as this view
    // shows them.
    ClsPointer<ClsLyricViewEx> MakeLyricChild(const ClsString& text);
    void ReplaceLyric(const ClsString& text);
    // A next-line or credits child in area.
    void ReplaceNextLine(ClsList<ClsPointer<ClsNextLyricViewEx>>& list, ClsString& stored, const ClsString& text,
                         bool singleLine, const ClsRect& area);
    template <class T> void FadeIn(ClsList<ClsPointer<T>>& list, const ClsPointer<T>& child);
    void StartRemovalTimer();
    void LeavePlayer();

    ClsList<ClsPointer<ClsBackgroundViewEx>> backgrounds;
    ClsList<ClsPointer<ClsLyricViewEx>> lyrics;
    ClsList<ClsPointer<ClsNextLyricViewEx>> nextLines;
    ClsList<ClsPointer<ClsNextLyricViewEx>> credits;
    bool lyricsVisible = true;
    bool chordsVisible = false;
    int32_t fadeMs = 0;
    double brightness = 1.0;
    ClsList<ClsString> pageTexts;
    ClsString lyricText;
    ClsString nextLineText;
    // 0 until known.
    int32_t commonFontSize = 0;
    int32_t pitchChange = 0;
    int32_t capoPosition = 0;
    bool sharps = false;
    ClsLyricsGeometry geometry;
    ClsString creditsText;
    bool live = false;
    // The player this view listens to, until either goes.
    ClsArrangementPlayer* player = nullptr;
    ClsTimer timer;
};
