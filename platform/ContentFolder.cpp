#include "platform/ContentFolder.h"

#include <climits>
#include <cstring>
#include <mutex>

// Both copies change only in SetContentFolder, under the mutex; the static
// C text is read without it by the crash report, which is why SetContentFolder
// belongs before the threads and the fatal-signal handlers.
namespace
{
std::mutex folderMutex;
std::string contentFolder;
char contentFolderText[PATH_MAX];
} // namespace

void SetContentFolder(const std::string& folder)
{
    std::lock_guard lock(folderMutex);
    contentFolder = folder;
    if (!contentFolder.empty() && contentFolder.back() != '/') contentFolder += '/';
    contentFolderText[0] = '\0';
    if (contentFolder.size() < sizeof contentFolderText)
        memcpy(contentFolderText, contentFolder.c_str(), contentFolder.size() + 1);
}

std::string GetContentFolder()
{
    std::lock_guard lock(folderMutex);
    return contentFolder;
}

const char* ContentFolderText()
{
    return contentFolderText;
}
