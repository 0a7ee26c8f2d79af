// A property-list dictionary of many keys, read as the background chooser
// reads a catalogue: keys made of letters beside keys made of digits, each
// also as a hostile catalogue would choose them, to share one plain hash
// (texts under djb2, numbers 65,536 apart).
#include "foundation/CollidingKeys.h"
#include "foundation/Variant.h"
#include "foundation/XmlReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
enum KeyKind
{
    textKeys,
    numberKeys,
    collidingTextKeys,
    collidingNumberKeys,
};

std::vector<std::string> Keys(int count, KeyKind kind)
{
    std::vector<std::string> keys;
    switch (kind)
    {
    case textKeys:
        return PlainTexts(count);
    case collidingTextKeys:
        return CollidingTexts(count);
    case numberKeys:
        for (int i = 0; i < count; ++i)
            keys.push_back(std::to_string(i));
        return keys;
    case collidingNumberKeys:
        for (const int32_t number : CollidingNumbers(count))
            keys.push_back(std::to_string(number));
        return keys;
    }
    return keys;
}

std::string Catalogue(int count, KeyKind kind)
{
    std::string text = "<plist><dict>";
    for (const std::string& key : Keys(count, kind))
        text += "<key>" + key + "</key><string>x</string>";
    return text + "</dict></plist>";
}

void ReadDictionary(benchmark::State& state)
{
    const auto kind = static_cast<KeyKind>(state.range(1));
    const ClsString text = ClsString::FromText(Catalogue(int(state.range(0)), kind).c_str());
    for (auto _ : state)
    {
        ClsXml root(ClsXml::Document, ClsString());
        ClsString error;
        ClsXmlReader reader;
        ClsVariant value;
        if (!reader.Parse(text, &root, error) || !root.FirstChild()->ReadPlist(value))
            state.SkipWithError("the catalogue did not read");
        benchmark::DoNotOptimize(value);
    }
    static const char* const labels[] = {"text keys", "numeric keys", "colliding text keys",
                                         "colliding numeric keys"};
    state.SetLabel(labels[kind]);
}
BENCHMARK(ReadDictionary)->ArgsProduct({{10000, 40000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
} // namespace
