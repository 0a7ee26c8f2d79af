#pragma once

#include "screens/operator/PlayingView.h"

// Gives the playing screen's icons their pages, "Display Settings" and
// "Audio Settings": each opens afresh and rises over the library panel with
// "Done". Once, before the main view's set-up. Core thread only.
void InstallPlayingSettingsPages(ClsPlayingView& playingView);
