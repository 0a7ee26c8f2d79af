#pragma once

#include "screens/library/SettingsPageView.h"

#include <cstdint>

// The first page of the library's "Settings" tab until the settings view
// itself is built: it leads to the audio and display pages.
class ClsSettingsLinksView : public ClsSettingsPageView
{
public:
    static constexpr int32_t audioTag = 0;
    static constexpr int32_t displayTag = 1;

    // Title, rows, Init.
    bool SetUp();
    void BuildRows() override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
};
