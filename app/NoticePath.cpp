/*
 * Shortens a path for notices to at most 100 code points, keeping the first 40 and the last 59
 * around an ellipsis.
 */
#include "app/NoticePath.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr uint64_t longest = 100;
constexpr uint64_t keptAtStart = 40;
constexpr const char* cut = "\u2026";
} // namespace

ClsString NoticePath(const ClsString& path)
{
    // Where each code point starts, so that the cut never splits one.
    std::vector<uint64_t> starts;
    uint64_t index = 0;
    for (uint64_t at = index; path.NextCodePoint(index) != 0; at = index)
        starts.push_back(at);
    if (starts.size() <= longest) return path;
    // Example: a path of 150 code points keeps points 0 to 39, the ellipsis, then points 91 to
    // 149.
    const uint64_t keptAtEnd = longest - keptAtStart - 1;
    ClsString shown = ClsString::ConcatText(path.Left(starts[keptAtStart]), cut);
    shown.Append(path.MidFrom(starts[starts.size() - keptAtEnd]));
    return shown;
}
