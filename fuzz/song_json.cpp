// A song's JSON comes from the server and is linked into paths between its
// states. Oracle: a song written and read back, and a copy of it, have the
// same records and the same number of path steps; no audio path leaves the
// song's folder; LeakSanitizer catches a path cycle that survives the song.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "JsonUtf8.h"
#include "foundation/Json.h"
#include "library/Song.h"

namespace
{
ClsString Written(const ClsSong& song)
{
    ClsJson json;
    (void)song.ToJson(json);
    return json.ToText(false);
}

// Counts that do not depend on the order of the song's maps.
std::string Shape(const ClsSong& song)
{
    uint64_t steps = 0;
    for (const auto* state = song.states.First(); state; state = song.states.Next(state))
        for (const auto* path = state->value->transitionMap.First(); path;
             path = state->value->transitionMap.Next(path))
            steps += path->value.count;
    return std::to_string(song.facts.count) + "/" + std::to_string(song.sections.count) + "/" +
           std::to_string(song.states.Count()) + "/" + std::to_string(song.transitions.Count()) + "/" +
           std::to_string(steps);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    if (!reader.Parse(ClsString::FromText(bytes.c_str()), json, error) || !AllUtf8(json)) return 0;

    ClsPointer<ClsSong> song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    (void)song->FromJson(json);
    const ClsString first = Written(*song);
    ClsJson again;
    if (!reader.Parse(first, again, error)) abort();
    ClsSong copy;
    (void)copy.FromJson(again);
    if (Shape(copy) != Shape(*song)) abort();

    ClsPointer<ClsState> start = song->GetFirstState();
    for (const auto* node = song->sections.head; node; node = node->next)
    {
        ClsMap<int64_t, ClsPointer<ClsState>> states;
        node->value->CollectStates(states);
        (void)node->value->GetLyricsAt(1);
        if (!start.IsEmpty()) (void)start->GetTransitionTo(node->value);
    }
    ClsString path;
    for (const auto* state = song->states.First(); state; state = song->states.Next(state))
        for (const auto* region = state->value->regions.First(); region;
             region = state->value->regions.Next(region))
            if (song->AudioFilePath(ClsString(), *region->value, path) && path.FindText("..", false) >= 0)
                abort();
    const std::string shape = Shape(*song);
    ClsSong cached;
    cached.Assign(*song);
    song.Release();
    if (Shape(cached) != shape) abort();
    return 0;
}
