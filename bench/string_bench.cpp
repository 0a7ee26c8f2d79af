// ClsString beside std::string (with snprintf for formatting) on the work the
// program does most with text: appending pieces, formatting, ignore-case
// search and splitting.
#include "foundation/List.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kPieces = 1000;

// Read at run time, so that neither side can measure it while compiling.
const char* Piece()
{
    static const std::string piece = std::string("line of ") + "lyrics, ";
    return piece.c_str();
}

void AppendLoopOurs(benchmark::State& state)
{
    const char* piece = Piece();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(piece);
        ClsString text;
        for (int i = 0; i < kPieces; ++i)
            text.AppendText(piece);
        benchmark::DoNotOptimize(text.CStr());
    }
}
BENCHMARK(AppendLoopOurs);

void AppendLoopStd(benchmark::State& state)
{
    const char* piece = Piece();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(piece);
        std::string text;
        for (int i = 0; i < kPieces; ++i)
            text += piece;
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(AppendLoopStd);

#define QUERY "SELECT * FROM Songs WHERE id = %lld AND name = '%s' AND tempo > %.2f;"

// The usual std::string formatting: snprintf into a stack buffer, again into
// the string when that was too small.
std::string FormatQuery(long long id, const char* name, double tempo)
{
    char first[1024];
    const int needed = snprintf(first, sizeof first, QUERY, id, name, tempo);
    if (needed < static_cast<int>(sizeof first)) return std::string(first, static_cast<size_t>(needed));
    std::string text(static_cast<size_t>(needed), '\0');
    snprintf(text.data(), text.size() + 1, QUERY, id, name, tempo);
    return text;
}

void FormatOurs(benchmark::State& state)
{
    ClsString text;
    for (auto _ : state)
    {
        text.Format(QUERY, 42ll, "Amazing Grace", 72.5);
        benchmark::DoNotOptimize(text.CStr());
    }
}
BENCHMARK(FormatOurs);

void FormatStd(benchmark::State& state)
{
    std::string text;
    for (auto _ : state)
    {
        text = FormatQuery(42ll, "Amazing Grace", 72.5);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(FormatStd);

std::string Haystack()
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "HTTP/1.1 200 OK\r\nServer: Example\r\nContent-Type: application/json\r\n";
    return text + "Transfer-Encoding: Chunked\r\n";
}

// The lower-case copy is built once and reused by every later search.
void FindIgnoreCaseOurs(benchmark::State& state)
{
    const ClsString text = ClsString::FromText(Haystack().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(text.FindText("transfer-encoding", true));
}
BENCHMARK(FindIgnoreCaseOurs);

// The fair peer of a cached lower-case copy: strstr on a copy lowered once.
void FindIgnoreCaseStd(benchmark::State& state)
{
    std::string text = Haystack();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(std::strstr(text.c_str(), "transfer-encoding"));
}
BENCHMARK(FindIgnoreCaseStd);

// Assigning the text drops the lower-case copy: every search builds it again.
void FindIgnoreCaseAfterChangeOurs(benchmark::State& state)
{
    const ClsString source = ClsString::FromText(Haystack().c_str());
    ClsString text;
    for (auto _ : state)
    {
        text = source;
        benchmark::DoNotOptimize(text.FindText("transfer-encoding", true));
    }
}
BENCHMARK(FindIgnoreCaseAfterChangeOurs);

// Without a copy to reuse, the peer searches ignoring case as it goes.
void FindIgnoreCaseAfterChangeStd(benchmark::State& state)
{
    const std::string source = Haystack();
    std::string text;
    for (auto _ : state)
    {
        text = source;
        benchmark::DoNotOptimize(strcasestr(text.c_str(), "transfer-encoding"));
    }
}
BENCHMARK(FindIgnoreCaseAfterChangeStd);

std::string CsvLine()
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "field" + std::to_string(i) + ",";
    return text + "last";
}

void SplitOurs(benchmark::State& state)
{
    const ClsString text = ClsString::FromText(CsvLine().c_str());
    for (auto _ : state)
    {
        ClsList<ClsString> fields;
        text.Split(",", fields);
        benchmark::DoNotOptimize(fields.count);
    }
}
BENCHMARK(SplitOurs);

void SplitStd(benchmark::State& state)
{
    const std::string text = CsvLine();
    for (auto _ : state)
    {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t found; (found = text.find(',', start)) != std::string::npos; start = found + 1)
            fields.push_back(text.substr(start, found - start));
        fields.push_back(text.substr(start));
        benchmark::DoNotOptimize(fields.size());
    }
}
BENCHMARK(SplitStd);

} // namespace
