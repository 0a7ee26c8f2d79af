// ClsMap against std::unordered_map: record ids shaped like ours (client id
// in the high 32 bits, a sequence below) and column-name string keys.
#include "foundation/Map.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Compares ClsMap with std::unordered_map on inserting 100000 int64 ids and on finding ids and
// string names. Keys are made before timing. Insert benchmarks build a fresh map in each
// iteration, so freeing it is timed as well. Find benchmarks fill a map once, look up every key in
// a fixed shuffled order, and sum the values found so the lookups are not optimized away. Each
// reports entryCount items per iteration.
constexpr int64_t entryCount = 100000;

std::vector<int64_t> Ids()
{
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < entryCount; i++)
        ids.push_back((int64_t(1 + i % 7) << 32) | (i / 7 + 1));
    return ids;
}

// The keys in a fixed shuffled order, so that lookups do not walk the
// buckets in the order the keys were inserted.
template <typename Key> std::vector<Key> Shuffled(std::vector<Key> keys)
{
    // The fixed seed gives the same order on every run with the same standard library, which keeps
    // runs comparable.
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    const char* const stems[] = {"idSong", "title", "capoPosition", "showChordsInternal", "modified"};
    for (int64_t i = 0; i < entryCount; i++)
        names.push_back(std::string(stems[i % 5]) + std::to_string(i));
    return names;
}
} // namespace

static void InsertIdsOurs(benchmark::State& state)
{
    auto ids = Ids();
    for (auto _ : state)
    {
        // Declared inside the loop, so each iteration starts from an empty map and also times its
        // destruction.
        ClsMap<int64_t, int64_t> map;
        for (int64_t id : ids)
            (void)map.Insert(id, id);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

static void InsertIdsStd(benchmark::State& state)
{
    auto ids = Ids();
    for (auto _ : state)
    {
        std::unordered_map<int64_t, int64_t> map;
        // operator[] followed by assignment stands in for Insert; because the keys are unique,
        // each call adds a node.
        for (int64_t id : ids)
            map[id] = id;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

static void FindIdsOurs(benchmark::State& state)
{
    auto ids = Ids();
    ClsMap<int64_t, int64_t> map;
    for (int64_t id : ids)
        (void)map.Insert(id, id);
    const std::vector<int64_t> lookups = Shuffled(ids);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int64_t id : lookups)
        {
            ClsMap<int64_t, int64_t>::Node* node = nullptr;
            // Every lookup key is in the map, so each Find succeeds and fills node.
            if (map.Find(id, node))
                sum += node->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

static void FindIdsStd(benchmark::State& state)
{
    auto ids = Ids();
    std::unordered_map<int64_t, int64_t> map;
    for (int64_t id : ids)
        map[id] = id;
    const std::vector<int64_t> lookups = Shuffled(ids);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int64_t id : lookups)
        {
            auto found = map.find(id);
            if (found != map.end())
                sum += found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

static void FindNamesOurs(benchmark::State& state)
{
    std::vector<ClsString> names;
    // Converted to ClsString before timing, so the conversion is not measured.
    for (const std::string& name : Names())
        names.push_back(ClsString::FromText(name.c_str()));
    ClsMap<ClsString, int64_t> map;
    for (size_t i = 0; i < names.size(); i++)
        (void)map.Insert(names[i], int64_t(i));
    // Shuffled takes its argument by value, which leaves names in the order used for insertion.
    const std::vector<ClsString> lookups = Shuffled(names);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const ClsString& name : lookups)
        {
            ClsMap<ClsString, int64_t>::Node* node = nullptr;
            if (map.Find(name, node))
                sum += node->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

static void FindNamesStd(benchmark::State& state)
{
    auto names = Names();
    std::unordered_map<std::string, int64_t> map;
    for (size_t i = 0; i < names.size(); i++)
        map[names[i]] = int64_t(i);
    const std::vector<std::string> lookups = Shuffled(names);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const std::string& name : lookups)
        {
            auto found = map.find(name);
            if (found != map.end())
                sum += found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

BENCHMARK(InsertIdsOurs);
BENCHMARK(InsertIdsStd);
BENCHMARK(FindIdsOurs);
BENCHMARK(FindIdsStd);
BENCHMARK(FindNamesOurs);
BENCHMARK(FindNamesStd);
