// A slider dragged for one second with the pointer reporting at a mouse's
// rate, its owner writing the setting to the database: at every report, as
// the settings screens would, beside writing only when the slider says to
// (at most every 100 ms, and at the release). Reports the writes per second
// of dragging and the core thread's time spent per second of dragging.
#include "data/Database.h"
#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"
#include "platform/TickClock.h"
#include "toolkit/SliderView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
struct Database
{
    Database()
    {
        folder = std::filesystem::temp_directory_path() / ("slider_store_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        ClsString error;
        if (!ClsDatabase::Instance().Open(ClsString::FromText((folder / "client.db").c_str()), 1000) ||
            !UpgradeDatabase(error))
            std::abort();
    }
    ~Database()
    {
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

// The screen's part: writes the value as the main volume.
class VolumeOwner : public ClsView
{
public:
    static bool OnChanged(ClsView* target, const ClsPointer<ClsView>& sender)
    {
        auto& owner = static_cast<VolumeOwner&>(*target);
        auto& slider = static_cast<ClsSliderView&>(*sender);
        if (owner.coalesced && !slider.ClaimStore()) return true;
        ClsVariant value = ClsVariant::FromReal(slider.Value());
        if (!ClsSettings::Instance().Set(ClsString::FromText("mainVolume"), value)) std::abort();
        ++owner.writes;
        return true;
    }
    bool coalesced = false;
    int64_t writes = 0;
};

void BM_SliderDragWrites(benchmark::State& state)
{
    const bool coalesced = state.range(0) != 0;
    const int32_t reportsPerSecond = static_cast<int32_t>(state.range(1));
    SetUpTheme();
    Database database;
    UseManualTickClock(1000000);
    VolumeOwner owner;
    owner.coalesced = coalesced;
    ClsSliderView slider;
    slider.SetSize(255, 32, 0, 0, 0);
    slider.SetCallback(ClsPointer<ClsView>::FromUnowned(&owner), VolumeOwner::OnChanged);
    double seconds = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        slider.ClaimDrag(13, 16);
        for (int32_t step = 1; step <= reportsPerSecond; ++step)
        {
            AdvanceTickClock(uint64_t(1000 / reportsPerSecond));
            slider.OnDrag(13 + step % 229, 16, step % 229, 0);
        }
        slider.OnDragEnd(13, 16, 0, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    UseSystemTickClock();
    const double drags = double(state.iterations());
    state.counters["writes_per_drag_second"] = double(owner.writes) / drags;
    state.counters["core_ms_per_drag_second"] = 1000.0 * seconds / drags;
}
BENCHMARK(BM_SliderDragWrites)
    ->ArgNames({"coalesced", "reports_per_s"})
    ->Args({0, 125})
    ->Args({1, 125})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
