// The playing screen at 1920x1080 with a service of 40 songs queued: one
// full redraw (the display list built from the screen's tree and rendered
// whole), beside a plain fill of the same surface in the same run; the aim is
// under half a 60 Hz frame (8.3 ms) on one core. Then the time from a Right
// key, taken from the core loop as the window posts it, to the player's next
// section set.
#include "BenchDatabasePath.h"
#include "PaintViewTree.h"
#include "ServiceSongs.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "graphics/Surface.h"
#include "platform/TickClock.h"
#include "platform/UiFolder.h"
#include "playback/MultiPlayer.h"
#include "screens/operator/PlayingView.h"
#include "tests/support/OfflineRender.h"
#include "toolkit/Application.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int32_t songCount = 40;
constexpr int32_t width = 1920;
constexpr int32_t height = 1080;

struct Fixture
{
    Fixture()
    {
        UseManualTickClock(1000000);
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        if (!ClsDatabase::Instance().Open(Text(path), 1000)) std::abort();
        player = std::make_unique<ClsArrangementPlayer>(audio, std::make_unique<ClsNoPowerRequest>(), &loop);
        root->SetShown(true);
        root->SetSize(width, height, 0, 0, 0);
        if (!root->AddChild(view)) std::abort();
        view->SetSize(width, height, 0, 0, 0);
        if (!view->SetUp()) std::abort();
        view->AttachToPlayer(*player);
        for (int32_t song = 1; song <= songCount; ++song)
            view->queueView.AppendItem({SongArrangement(song)});
        view->queueView.CueQueue();
        view->RefreshControls();
        view->Layout(width, height);
        // Past every fade and colour move: a resting screen.
        AdvanceTickClock(1000);
        if (!surface.Create(width, height)) std::abort();
    }
    ~Fixture()
    {
        root->RemoveChild(view);
        view.Release();
        player.reset();
        ClsKeyboardManager::Delete();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        std::filesystem::remove(path);
        UseSystemTickClock();
    }

    // A key as the window sends it: posted to the core loop, then taken.
    void Key(int32_t code)
    {
        if (!ClsKeyboardManager::Get()->PostKey(code, false, false)) std::abort();
        while (application.CoreLoop().QueuedCount() != 0)
            application.CoreLoop().DispatchOne();
    }

    std::string path = BenchDatabasePath("playing_screen_bench");
    ClsApplication application;
    ClsMessageLoop loop;
    ClsMultiPlayer audio{CreateMemoryOutput().output};
    std::unique_ptr<ClsArrangementPlayer> player;
    ClsPointer<ClsView> root = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsPointer<ClsPlayingView> view = ClsPointer<ClsPlayingView>::FromObject(new ClsPlayingView());
    ClsSurface surface;
};

void PlayingScreenFullRedraw(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        PaintViewTree(*fixture.root, fixture.surface);
}
BENCHMARK(PlayingScreenFullRedraw)->Unit(benchmark::kMillisecond);

void PlainFillOfTheSameSurface(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
    {
        fixture.surface.FillRect(0, 0, width, height, 0, 0, 0, 255);
        benchmark::DoNotOptimize(fixture.surface);
    }
}
BENCHMARK(PlainFillOfTheSameSurface)->Unit(benchmark::kMillisecond);

// Right and Left in turn, each a move of the next cursor by one section of
// the first song, handed to the player at once.
void RightKeyToNextSection(benchmark::State& state)
{
    Fixture fixture;
    bool forwards = true;
    for (auto _ : state)
    {
        const ClsSection* before = fixture.player->queued.section.Object();
        fixture.Key(forwards ? ClsKeyboardManager::keyRight : ClsKeyboardManager::keyLeft);
        if (fixture.player->queued.section.Object() == before)
        {
            state.SkipWithError("the key did not set the player's next section");
            break;
        }
        forwards = !forwards;
    }
}
BENCHMARK(RightKeyToNextSection)->Unit(benchmark::kMicrosecond);
} // namespace
