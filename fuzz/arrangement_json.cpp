// An arrangement's JSON comes from the server and from other installations'
// changes, with or without its song. Oracle: an arrangement written and read
// back equals the first reading; the play order checks and the lyric texts
// run over its entries, which JSON leaves unlinked, without following a null
// or dangling pointer, and none of them changes the entries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "JsonUtf8.h"
#include "foundation/Json.h"
#include "library/Arrangement.h"

namespace
{
ClsString Written(const ClsArrangement& arrangement)
{
    ClsJson json;
    (void)arrangement.ToJson(json);
    return json.ToText(false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    if (!reader.Parse(ClsString::FromText(bytes.c_str()), json, error) || !AllUtf8(json)) return 0;

    ClsPointer<ClsArrangement> arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    (void)arrangement->FromJson(json);
    const ClsString first = Written(*arrangement);
    ClsJson again;
    if (!reader.Parse(first, again, error)) abort();
    ClsArrangement copy;
    (void)copy.FromJson(again);
    if (copy.Differs(*arrangement) || !Written(copy).Equals(first)) abort();

    const uint64_t count = arrangement->sections.count;
    (void)arrangement->IsPlayableSectionOrder(arrangement->sections);
    (void)arrangement->CanMoveSection(0, count);
    (void)arrangement->CanRemoveSection(count / 2);
    if (count > 0) (void)arrangement->CanInsertSection(arrangement->sections.head->value, 1);
    ClsString text;
    (void)arrangement->GetLyricsText(text, true);
    (void)arrangement->GetPageTexts();
    for (const auto* node = arrangement->sections.head; node; node = node->next)
    {
        (void)node->value->GetFirstLyrics();
        (void)node->value->GetPageLyrics(1);
    }
    if (!Written(*arrangement).Equals(first)) abort();

    // Entries that outlive their arrangement point nowhere.
    ClsArrangement shared;
    shared.Assign(*arrangement);
    arrangement.Release();
    for (const auto* node = shared.sections.head; node; node = node->next)
        (void)node->value->GetFirstLyrics();
    return 0;
}
