#pragma once
#include "tests/support/Notices.h"

// The notices of the playback threads, each fed by its seam, which the
// first call sets for the rest of the program: every fill step of any
// double buffer, every buffer any output queued, every frame step of any
// video decoder. A wait looks at its own condition after each of them.
ClsNotices& FillNotices();
ClsNotices& OutputNotices();
ClsNotices& FrameStepNotices();
