#pragma once

// Writes "title: text" to standard error and shows it in a box of its own, for
// use before any window exists: SDL's (through zenity, or drawn by SDL),
// else kdialog's or xmessage's; it returns once the box is dismissed. Without
// a display, or when no box could be shown, standard error only.
void ShowErrorBox(const char* title, const char* text);
