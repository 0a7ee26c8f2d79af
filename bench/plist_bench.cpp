// A property-list dictionary of many keys, read as the background chooser
// reads a catalogue: keys made of letters beside keys made of digits, which
// spread over the buckets by their number whatever the hash of text keys.
#include "foundation/Variant.h"
#include "foundation/XmlReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string Catalogue(int64_t keys, bool numeric)
{
    std::string text = "<plist><dict>";
    for (int64_t i = 0; i < keys; ++i)
        text += "<key>" + std::string(numeric ? "" : "background") + std::to_string(i) + "</key><string>x</string>";
    return text + "</dict></plist>";
}

void ReadDictionary(benchmark::State& state)
{
    const ClsString text = ClsString::FromText(Catalogue(state.range(0), state.range(1) != 0).c_str());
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
    state.SetLabel(state.range(1) != 0 ? "numeric keys" : "text keys");
}
BENCHMARK(ReadDictionary)->ArgsProduct({{10000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
} // namespace
