#pragma once

// Shows an error message in a box of its own, for use before any window exists.
// Without a display it writes "title: text" to standard error instead.
void ShowErrorBox(const char* title, const char* text);
