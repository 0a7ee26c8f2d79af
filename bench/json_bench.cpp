// Reading and writing a songs reply of about 20 MB, side by side with
// RapidJSON and nlohmann-json; also the heap held per parsed value.
#include "foundation/CollidingKeys.h"
#include "foundation/Json.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
const char* const lyricLines[] = {
    "[%3]Amazing grace, how [%8]sweet the [%3]sound",     "That [%3]saved a wretch like [%A]me",
    "I [%3]once was lost, but [%8]now am [%3]found",      "Was [%5]blind but [%A]now I [%3]see",
    "When we've been there ten thousand years, bright", "shining as the sun, we've no less days to sing",
};

struct ClsSongsReply
{
    std::string text;
    int64_t values = 0;
};

// Appends formatted text.
class ClsReplyBuilder
{
public:
    explicit ClsReplyBuilder(ClsSongsReply& reply) : reply(reply) {}

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        reply.text.append(buffer, static_cast<size_t>(n));
    }

private:
    ClsSongsReply& reply;
};

void AddState(ClsReplyBuilder& out, long long id, long long section)
{
    out.Add("{\"id\":%lld,\"idSection\":%lld,\"name\":\"State %lld\",\"loop\":false,\"regions\":[", id, section,
            id);
    for (int r = 0; r < 3; r++)
        out.Add("%s{\"id\":%lld,\"idState\":%lld,\"file\":\"track%d.ogg\",\"start\":%d,\"length\":%d,"
                   "\"gain\":%.3f}",
                r ? "," : "", id * 4 + r, id, r, r * 44100, 352800 + r, 0.75 + r * 0.125);
    out.Add("],\"pages\":[");
    for (int p = 0; p < 2; p++)
        out.Add("%s{\"id\":%lld,\"idState\":%lld,\"sequence\":%d,\"lyrics\":\"%s\\n%s\\n%s\"}", p ? "," : "",
                id * 2 + p, id, p, lyricLines[(id + p) % 6], lyricLines[(id + p + 1) % 6],
                lyricLines[(id + p + 2) % 6]);
    out.Add("]}");
}

void AddSong(ClsReplyBuilder& out, long long id)
{
    long long songId = (3LL << 32) | id;
    out.Add("{\"id\":%lld,\"title\":\"Song number %lld\",\"author\":\"John Newton\",\"copyright\":\"Public "
            "Domain\",\"ccli\":\"%lld\",\"key\":%d,\"tempo\":%.2f,\"timeSignature\":\"4/4\",\"directory\":"
            "\"song-%lld\",\"modified\":\"2024-05-%02dT10:20:30Z\",\"deleted\":null,\"sections\":[",
            songId, id, 22000 + id, int(id % 12), 60 + (id % 80) * 0.25, id, int(1 + id % 28));
    for (int s = 0; s < 6; s++)
        out.Add("%s{\"id\":%lld,\"idSong\":%lld,\"name\":\"Section %d\",\"sequence\":%d}", s ? "," : "",
                songId * 8 + s, songId, s, s);
    out.Add("],\"states\":[");
    for (int s = 0; s < 6; s++)
    {
        if (s)
            out.Add(",");
        AddState(out, songId * 8 + s, songId * 8 + s);
    }
    out.Add("],\"transitions\":[");
    for (int t = 0; t < 5; t++)
        out.Add("%s[%lld,%d,%d,%d,%d]", t ? "," : "", songId * 8 + t, t, t + 1, t + 1, t);
    out.Add("]}");
}

// Every value of a document: containers, members and elements alike.
int64_t CountValues(const rapidjson::Value& value)
{
    int64_t count = 1;
    if (value.IsArray())
        for (const auto& element : value.GetArray())
            count += CountValues(element);
    if (value.IsObject())
        for (const auto& member : value.GetObject())
            count += CountValues(member.value);
    return count;
}

const ClsSongsReply& Reply()
{
    static ClsSongsReply reply = []
    {
        ClsSongsReply made;
        ClsReplyBuilder out(made);
        out.Add("[");
        for (long long id = 1; made.text.size() < 20 * 1000 * 1000; id++)
            AddSong(out, id), out.Add(",");
        made.text.back() = ']';
        rapidjson::Document document;
        document.Parse(made.text.c_str());
        made.values = CountValues(document);
        return made;
    }();
    return reply;
}

const ClsString& ReplyText()
{
    static ClsString text = ClsString::FromBytes(Reply().text.data(), Reply().text.size());
    return text;
}

// Freed pages stay with the process, for every benchmark alike. Otherwise
// the allocator gives back the heap that the untimed release of a document
// freed, or unmaps a text buffer, and the next iteration is timed faulting
// the pages in again: a cost that depends on which benchmark ran before and
// on how the allocator happened to merge the freed blocks, not on the code
// measured. No block is mapped on its own either: the largest threshold is
// 32 MiB, exactly the class of our compact text, which was then mapped and
// faulted in again at every iteration while RapidJSON's smaller buffer stayed
// in the heap.
[[maybe_unused]] const bool heapKept = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_MAX, 0) == 1;

// Blocks the allocator maps on their own count as well as those in its heap
// (none while heapKept holds).
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Whether two documents hold the same values, reals to the six decimals that
// our compact text keeps.
bool SameValues(const rapidjson::Value& a, const rapidjson::Value& b)
{
    if (a.IsNumber() && b.IsNumber() && (a.IsDouble() || b.IsDouble()))
        return std::fabs(a.GetDouble() - b.GetDouble()) <= 5e-7 * std::max(1.0, std::fabs(a.GetDouble()));
    if (a.GetType() != b.GetType()) return false;
    if (a.IsArray())
    {
        if (a.Size() != b.Size()) return false;
        for (rapidjson::SizeType i = 0; i < a.Size(); i++)
            if (!SameValues(a[i], b[i])) return false;
        return true;
    }
    if (a.IsObject())
    {
        if (a.MemberCount() != b.MemberCount()) return false;
        for (auto member = a.MemberBegin(); member != a.MemberEnd(); ++member)
        {
            auto other = b.FindMember(member->name);
            if (other == b.MemberEnd() || !SameValues(member->value, other->value)) return false;
        }
        return true;
    }
    return a == b;
}

// Both compact writers must write the same document for the race to be fair:
// our text read back holds the reply's values, and the bytes each writes are
// reported beside its time.
bool CompactTextsAgree(const std::string& ours, const std::string& theirs)
{
    rapidjson::Document reply, fromOurs, fromTheirs;
    reply.Parse(Reply().text.c_str());
    fromOurs.Parse(ours.c_str());
    fromTheirs.Parse(theirs.c_str());
    return !fromOurs.HasParseError() && !fromTheirs.HasParseError() && SameValues(reply, fromOurs) &&
           SameValues(reply, fromTheirs);
}

std::string RapidJsonCompactText()
{
    rapidjson::Document document;
    document.Parse(Reply().text.c_str());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string OurCompactText()
{
    ClsJson value;
    ClsString error;
    if (!ClsJsonReader().Parse(ReplyText(), value, error)) std::abort();
    const ClsString text = value.ToText(true);
    return std::string(text.CStr(), text.Length());
}

void Report(benchmark::State& state, size_t heldBytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Reply().text.size()));
    state.counters["heap_bytes_per_value"] = double(heldBytes) / double(Reply().values);
}

// Times the parse alone; the heap that one parsed document holds is measured
// once, outside the timing, and its release is not timed either.
template <typename Parse> void MeasureRead(benchmark::State& state, Parse parse)
{
    size_t before = HeapInUse();
    auto held = parse();
    size_t heldBytes = HeapInUse() - before;
    held.reset();
    for (auto _ : state)
    {
        auto document = parse();
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    Report(state, heldBytes);
}
} // namespace

static void ReadOurs(benchmark::State& state)
{
    MeasureRead(state, []
                {
                    auto value = std::make_unique<ClsJson>();
                    ClsString error;
                    if (!ClsJsonReader().Parse(ReplyText(), *value, error))
                        std::abort();
                    return value;
                });
}

static void ReadRapidJson(benchmark::State& state)
{
    MeasureRead(state, []
                {
                    auto document = std::make_unique<rapidjson::Document>();
                    if (document->Parse(Reply().text.c_str()).HasParseError())
                        std::abort();
                    return document;
                });
}

static void ReadNlohmann(benchmark::State& state)
{
    MeasureRead(state, [] { return std::make_unique<nlohmann::json>(nlohmann::json::parse(Reply().text)); });
}

static void WriteCompactOurs(benchmark::State& state)
{
    const std::string ours = OurCompactText();
    if (!CompactTextsAgree(ours, RapidJsonCompactText())) return state.SkipWithError("the texts differ");
    ClsJson value;
    ClsString error;
    if (!ClsJsonReader().Parse(ReplyText(), value, error))
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(value.ToText(true));
    Report(state, 0);
    state.counters["text_bytes"] = double(ours.size());
}

static void WriteRequestOurs(benchmark::State& state)
{
    ClsJson value;
    ClsString error;
    if (!ClsJsonReader().Parse(ReplyText(), value, error))
        std::abort();
    for (auto _ : state)
    {
        ClsString text;
        ClsJsonWriter().Write(value, text);
        benchmark::DoNotOptimize(text);
    }
    Report(state, 0);
}

static void WriteRapidJson(benchmark::State& state)
{
    rapidjson::Document document;
    document.Parse(Reply().text.c_str());
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    Report(state, 0);
    state.counters["text_bytes"] = double(RapidJsonCompactText().size());
}

static void WriteNlohmann(benchmark::State& state)
{
    nlohmann::json document = nlohmann::json::parse(Reply().text);
    for (auto _ : state)
        benchmark::DoNotOptimize(document.dump());
    Report(state, 0);
}

// One object of many members, their names of 32 bytes chosen with no thought
// of their hash (0) or to share one djb2 hash (1), as a hostile answer would.
static std::string ObjectText(int count, bool colliding)
{
    const std::vector<std::string> names = colliding ? CollidingTexts(count) : PlainTexts(count);
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"" : "\"") + names[i] + "\":" + std::to_string(i);
    return text + "}";
}

static void ReadObjectOurs(benchmark::State& state)
{
    const std::string text = ObjectText(int(state.range(0)), state.range(1) != 0);
    const ClsString input = ClsString::FromBytes(text.data(), text.size());
    for (auto _ : state)
    {
        ClsJson value;
        ClsString error;
        if (!ClsJsonReader().Parse(input, value, error))
            std::abort();
        benchmark::DoNotOptimize(value);
    }
    state.SetLabel(state.range(1) != 0 ? "colliding names" : "plain names");
}

static void ReadObjectRapidJson(benchmark::State& state)
{
    const std::string text = ObjectText(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
    {
        rapidjson::Document document;
        if (document.Parse(text.c_str()).HasParseError())
            std::abort();
        benchmark::DoNotOptimize(document);
    }
    state.SetLabel(state.range(1) != 0 ? "colliding names" : "plain names");
}

BENCHMARK(ReadOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCompactOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRequestOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadObjectOurs)->ArgsProduct({{10000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadObjectRapidJson)->ArgsProduct({{10000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
