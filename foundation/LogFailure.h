#pragma once
#include <string>

// The first failure to open or write the log since it was opened (a folder
// in its place, a full disk, no permission), as "path: reason". True once
// per opening of the log, so that the operator is told once.
[[nodiscard]] bool TakeLogFailure(std::string& reason);
