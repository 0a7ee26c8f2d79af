#pragma once

// Writes "title: text" to standard error and shows it in a box of its own, for
// use before any window exists (without a display, standard error only).
void ShowErrorBox(const char* title, const char* text);
