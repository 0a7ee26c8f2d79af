#pragma once

#include "foundation/String.h"

// Sets name to eight random letters a to z such that directory + name +
// extension names no existing file (a folder of that name does not count).
// Draws with rand(), which start-up seeds.
void MakeUniqueFileName(const ClsString& directory, const ClsString& extension, ClsString& name);
