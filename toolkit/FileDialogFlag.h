#pragma once

// Set while the system's file dialog blocks the core thread: the windows then
// ask the core thread nothing and drop pointer input. Any thread.
bool FileDialogOpen();
void SetFileDialogOpen(bool open);
