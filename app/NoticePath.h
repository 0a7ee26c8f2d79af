#pragma once
#include "foundation/String.h"

// How the operator's notices show a path: a long one is shortened in the
// middle to 100 characters, keeping its start (where it lies) and its end
// (the file's name), so that a notice never grows taller than the window.
// The log keeps it whole.
ClsString NoticePath(const ClsString& path);
