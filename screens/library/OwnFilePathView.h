#pragma once

#include "foundation/Pointer.h"
#include "screens/library/SettingsPageView.h"

#include <cstdint>

class ClsBackgroundChoiceView;

// Where no file dialog can be shown: the operator types the path of his own
// picture or video, and "Import" hands it to the chooser that opened the
// page.
class ClsOwnFilePathView : public ClsSettingsPageView
{
public:
    static constexpr int32_t pathTag = 0;
    static constexpr int32_t importTag = 1;

    explicit ClsOwnFilePathView(const ClsPointer<ClsBackgroundChoiceView>& chooser) : chooser(chooser) {}

    // Title, rows, Init.
    void SetUp();
    void BuildRows() override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;

private:
    ClsPointer<ClsBackgroundChoiceView> chooser;
};
