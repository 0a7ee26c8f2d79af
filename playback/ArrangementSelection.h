#pragma once
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "library/Arrangement.h"
#include "library/ArrangementSection.h"
#include "library/Section.h"

#include <array>
#include <cstdint>

// Red, green, blue; all zero in both colours of a pair means no colour.
using ClsColour3 = std::array<uint8_t, 3>;

// A stored colour integer: red in bits 24-31, green 16-23, blue 8-15.
inline ClsColour3 ColourFromInt(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8)};
}

inline bool IsColourSet(const ClsColour3& colour)
{
    return colour[0] != 0 || colour[1] != 0 || colour[2] != 0;
}

// What the arrangement player plays or shows: an arrangement, its entry for
// the section the walk leads into, that section, and a background.
struct ClsArrangementSelection
{
    ClsPointer<ClsArrangement> arrangement;
    ClsPointer<ClsArrangementSection> arrangementSection;
    ClsPointer<ClsSection> section;
    ClsString background;
    ClsColour3 colourFrom{};
    ClsColour3 colourTo{};

    ClsArrangementSelection() = default;
    ClsArrangementSelection(const ClsArrangementSelection&) = default;
    ClsArrangementSelection& operator=(const ClsArrangementSelection&) = default;
    // A temporary gives up its pointers and text rather than sharing them.
    ClsArrangementSelection& operator=(ClsArrangementSelection&& other) noexcept
    {
        arrangement.Swap(other.arrangement);
        arrangementSection.Swap(other.arrangementSection);
        section.Swap(other.section);
        background.Swap(other.background);
        colourFrom = other.colourFrom;
        colourTo = other.colourTo;
        return *this;
    }

    bool HasBackground() const { return !background.IsEmpty() || IsColourSet(colourFrom) || IsColourSet(colourTo); }
};
