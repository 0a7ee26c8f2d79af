#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

// A benchmark run's own database file in the temporary folder, named with
// the process id, so that two runs at once do not spoil each other's.
inline std::string BenchDatabasePath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("lumivox-" + name + "-" + std::to_string(getpid()) + ".db"))
        .string();
}
