// Lyrics and captions come from the server: whatever bytes they hold, wrapping,
// measuring and drawing stay inside the text and agree with one another.
#include "platform/UiFolder.h"
#include "graphics/FontFace.h"
#include "graphics/Surface.h"

#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool condition)
{
    if (!condition) abort();
}

ClsFontFace& Face()
{
    static ClsFontFace face;
    if (!face.IsLoaded() && !face.Load((FindUiFolder(ExecutablePath()) + "inter-regular.ttf").c_str(), 24)) abort();
    return face;
}

// Lines are pieces of the text, in order.
int64_t CheckLinesArePiecesOfTheText(const ClsString& text, const ClsList<ClsWrappedLine>& lines)
{
    int64_t count = 0;
    uint64_t from = 0;
    for (const auto* node = lines.head; node; node = node->next, ++count)
    {
        if (node->value.line.IsEmpty()) continue;
        const int64_t at = text.FindTextFrom(from, node->value.line.CStr());
        Check(at >= 0);
        from = static_cast<uint64_t>(at) + node->value.line.Length();
        Check(from <= text.Length());
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    ClsFontFace& face = Face();
    const int32_t limit = data[0] * 4;
    const ClsString text = ClsString::FromBytes(data + 1, size - 1);

    ClsList<ClsWrappedLine> lines;
    face.WrapLines(text, limit, lines);
    const int64_t count = CheckLinesArePiecesOfTheText(text, lines);
    // One line height per line, and one more when the text ends in an empty line.
    const float lineHeights = face.MeasureWrappedHeight(text, static_cast<float>(limit)) / (24 * 1.2f);
    Check(static_cast<int64_t>(lineHeights + 0.5f) == count || static_cast<int64_t>(lineHeights + 0.5f) == count + 1);

    static ClsSurface surface;
    if (!surface.HasPixels() && !surface.Create(256, 64)) abort();
    float width = 0;
    float height = 0;
    face.DrawText(surface, text, -20, 10, reinterpret_cast<const uint8_t*>("\xff\xff\xff"), 200, size % 2 == 0, 0,
                  width, height);
    float advances = 0;
    uint64_t index = 0;
    for (uint32_t codePoint = text.NextCodePoint(index); codePoint != 0; codePoint = text.NextCodePoint(index))
        advances += face.GetAdvance(codePoint);
    Check(width == advances);
    return 0;
}
