#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for one scope and restores it afterwards.
class ClsScopedEnvironment
{
public:
    ClsScopedEnvironment(const char* name, const std::string& value) : name(name)
    {
        if (const char* old = std::getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ClsScopedEnvironment()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    ClsScopedEnvironment(const ClsScopedEnvironment&) = delete;
    ClsScopedEnvironment& operator=(const ClsScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
