/*
 * Lists the candidate base folders from the XDG and home variables and picks the first where the
 * product folder exists or can be made. The chosen data folder is kept in one process-wide string.
 */
#include "platform/Folders.h"

#include "platform/FileSystem.h"

#include <cstdlib>

static std::string dataFolder;

static bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

static std::string WithSlash(std::string path)
{
    // Callers pass only absolute paths, so path is never empty here.
    if (path.back() != '/') path += '/';
    return path;
}

std::vector<std::string> AppFolderBases(const char* xdgDataHome, const char* home)
{
    std::vector<std::string> bases;
    if (IsAbsolute(xdgDataHome)) bases.push_back(WithSlash(xdgDataHome));
    if (IsAbsolute(home))
    {
        bases.push_back(WithSlash(home) + ".local/share/");
        bases.push_back(WithSlash(home) + "Documents/");
    }
    return bases;
}

std::vector<std::string> AppFolderBasesFromEnvironment()
{
    return AppFolderBases(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

bool FindAppFolder(const std::vector<std::string>& bases, const char* product, std::string& folder,
                   std::string& error)
{
    // On success, error may still hold the reasons the earlier bases failed.
    error = bases.empty() ? "neither XDG_DATA_HOME nor HOME is set to a folder" : "";
    for (const std::string& base : bases)
    {
        std::string candidate = base + product + "/";
        std::string why;
        if (MakeFolders(candidate, 0700, why))
        {
            folder = candidate;
            return true;
        }
        // Two failing bases give "first folder: reason\nsecond folder: reason".
        error += (error.empty() ? "" : "\n") + why;
    }
    return false;
}

const std::string& DataFolder()
{
    return dataFolder;
}

void SetDataFolder(const std::string& folder)
{
    dataFolder = folder;
}
