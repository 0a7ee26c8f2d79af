#pragma once

#include "platform/UiFolder.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "toolkit/View.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// The views open the theme's fonts from the UI folder, which the program's
// entry sets; the tests point it at the build tree's folder and put it back.
class UiFontFolderScope
{
public:
    UiFontFolderScope() : kept(UiFontFolder()) { SetUiFontFolder(FindUiFolder(ExecutablePath())); }
    ~UiFontFolderScope() { SetUiFontFolder(kept); }
    UiFontFolderScope(const UiFontFolderScope&) = delete;
    UiFontFolderScope& operator=(const UiFontFolderScope&) = delete;

private:
    std::string kept;
};

// A text item as a view's Draw adds it.
struct TextItem
{
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 0;
    bool bold = false;
    bool shadow = false;
};

inline std::vector<TextItem> DrawnText(ClsView& view)
{
    ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                     ClsAnimatedValue(0));
    EXPECT_TRUE(view.Draw(&node));
    std::vector<TextItem> items;
    for (const auto* entry = node.draws.head; entry; entry = entry->next)
    {
        const auto* text = dynamic_cast<const ClsFontDraw*>(entry->value.get());
        if (text == nullptr) continue;
        items.push_back({text->text.CStr(), static_cast<int32_t>(text->x.value), text->y, text->pixelSize,
                         std::string(text->fontFile.CStr()).ends_with("inter-bold.ttf"), text->shadow});
    }
    return items;
}

} // namespace
