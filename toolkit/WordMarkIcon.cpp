/*
 * Renders the logo view off screen at the requested square size and copies the result out as a
 * packed buffer of four bytes per pixel; an empty vector means the surface could not be created.
 */
#include "toolkit/WordMarkIcon.h"

#include "graphics/Draw.h"
#include "graphics/Surface.h"
#include "toolkit/LogoView.h"

#include <cstring>
#include <memory>

std::vector<uint8_t> DrawWordMarkIcon(int32_t size)
{
    auto logo = ClsPointer<ClsLogoView>::FromObject(new ClsLogoView);
    logo->SetSize(size, size, 0, 0, 0);
    ClsSurface surface;
    if (!surface.Create(size, size)) return {};
    auto list = std::make_unique<ClsViewDraw>(ClsAnimatedValue(1.0), ClsAnimatedValue(0.0), ClsAnimatedValue(0.0),
                                              ClsAnimatedValue(size), ClsAnimatedValue(size));
    ClsView::BuildDraws(*logo, list.get());
    ClsRect dirty;
    int32_t nextFrameMs = 0;
    list->Render(surface, 255, surface.Bounds(), dirty, nextFrameMs);
    // Rows are copied one at a time from DevicePixel(0, row) into a buffer with no padding between
    // rows, so a size of 64 gives 64 × 64 × 4 = 16384 bytes.
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int32_t row = 0; row < size; ++row)
        std::memcpy(&rgba[static_cast<size_t>(row) * static_cast<size_t>(size) * 4], surface.DevicePixel(0, row),
                    static_cast<size_t>(size) * 4);
    return rgba;
}
