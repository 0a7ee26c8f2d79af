#pragma once
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Resident memory, or its high-water mark, in MiB as the system counts it.
inline double ResidentMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024;
    return -1;
}

// Sets the high-water mark back to what is resident now (Linux 4.0 on).
inline bool ResetPeakResident()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.close();
    return refs.good();
}
