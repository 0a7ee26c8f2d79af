#pragma once

#include "graphics/AnimatedValue.h"

#include <cstdint>

// A colour kept both as hue, saturation and value and as three animated
// 0..255 channels. A blank colour (all 0, not defined) is black.
class ClsColour
{
public:
    void FromRgb(int32_t r, int32_t g, int32_t b);
    // Three bytes red, green, blue.
    void FromRgbBytes(const uint8_t* rgb);

    bool NotEquals(const ClsColour& other) const;
    // Whether any channel still has a move queued.
    bool IsAnimating() const { return red.IsAnimating() || green.IsAnimating() || blue.IsAnimating(); }

    // Moves the channels to the colour of hue, saturation and value: at once
    // for a duration of 0 (dropping running moves), else eased out over it.
    void ApplyHsv(int32_t durationMs);
    // Hue, saturation and value of the channels' targets; a grey keeps its hue.
    void UpdateHsvFromRgb();

    // out = source with its value lowered by amount (not below 0).
    static void Darken(const ClsColour& source, ClsColour& out, float amount);
    // out = source with its value moved by amount away from the middle, so
    // that a highlight stands out on light and dark colours alike.
    static void ShiftValue(const ClsColour& source, ClsColour& out, float amount);

    float hue = 0;
    float saturation = 0;
    float value = 0;
    ClsAnimatedValue red;
    ClsAnimatedValue green;
    ClsAnimatedValue blue;
    int32_t defined = 0;
};
