#pragma once

#include "toolkit/SpinnerView.h"
#include "toolkit/View.h"

#include <cstdint>

// "Synchronize with cloud" on a library list: asks the data manager for an
// exchange now and covers the list with a spinner until the next
// data-changed notice. When nothing could be asked of the server (offline,
// or a service running) it says so instead: no notice would ever come to
// take the spinner away, and the tab would stay locked during a service.
// Core thread only.
class ClsSyncSpinner
{
public:
    // Asks for the exchange; false, said on screen, when it cannot be asked.
    bool Start(ClsView& list);
    // At the data-changed notice, and before the list goes.
    void Hide(ClsView& list);
    bool Shown(const ClsView& list) const;
    void Fit(int32_t width, int32_t height) { spinner.SetSize(width, height, 0, 0, 0); }

private:
    ClsSpinnerView spinner;
};
