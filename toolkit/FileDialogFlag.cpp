/*
 * Keeps one process-wide boolean in an atomic so any thread can set and read whether a file dialog
 * is open.
 */
#include "toolkit/FileDialogFlag.h"

#include <atomic>

namespace
{
std::atomic<bool> fileDialogOpen{false};
}

bool FileDialogOpen()
{
    return fileDialogOpen.load();
}

void SetFileDialogOpen(bool open)
{
    fileDialogOpen.store(open);
}
