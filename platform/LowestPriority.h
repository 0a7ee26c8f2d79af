#pragma once
#include <string>

// Lets the calling thread run only when nothing else wants the processor.
// False (with the reason in error) when the system refuses.
[[nodiscard]] bool RequestLowestPriority(std::string& error);
