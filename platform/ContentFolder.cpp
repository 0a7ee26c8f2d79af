#include "platform/ContentFolder.h"

#include <climits>
#include <cstring>
#include <mutex>

// Both copies and the too-long flag change only in SetContentFolder, under
// the mutex; the crash report reads the C text and the flag without it, which
// is why SetContentFolder belongs before the threads and the fatal-signal
// handlers.
namespace
{
std::mutex folderMutex;
std::string contentFolder;
char contentFolderText[PATH_MAX];
bool contentFolderTooLong = false;
} // namespace

void SetContentFolder(const std::string& folder)
{
    std::lock_guard lock(folderMutex);
    contentFolder = folder;
    if (!contentFolder.empty() && contentFolder.back() != '/') contentFolder += '/';
    contentFolderText[0] = '\0';
    contentFolderTooLong = contentFolder.size() >= sizeof contentFolderText;
    if (!contentFolderTooLong) memcpy(contentFolderText, contentFolder.c_str(), contentFolder.size() + 1);
}

std::string GetContentFolder()
{
    std::lock_guard lock(folderMutex);
    return contentFolder;
}

const char* ContentFolderText()
{
    return contentFolderTooLong ? nullptr : contentFolderText;
}
