#pragma once
#include "foundation/String.h"

#include <cstdint>

// How the operator's notices show a path: a long one is shortened in the
// middle, keeping its start (where it lies) and its end (the file's name), so
// that a notice never grows taller than the window. The log keeps it whole.
constexpr uint64_t noticePathLongest = 100;
ClsString NoticePath(const ClsString& path);
