#pragma once

#include <algorithm>
#include <string>
#include <vector>

// Adds name to names unless they hold it already: a list of tables that
// names each once.
inline void AddOnce(std::vector<std::string>& names, const std::string& name)
{
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}
