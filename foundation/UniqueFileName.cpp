/*
 * Draws eight random letters a to z into name and retries until directory + name + extension is a
 * path that FileExists reports absent.
 */
#include "foundation/UniqueFileName.h"

#include "foundation/File.h"

#include <cstdlib>

void MakeUniqueFileName(const ClsString& directory, const ClsString& extension, ClsString& name)
{
    for (;;)
    {
        char letters[9] = {};
        for (int i = 0; i < 8; ++i)
            letters[i] = static_cast<char>('a' + std::rand() % 26);
        name.AssignText(letters);
        ClsString path = ClsString::Concat(directory, name);
        path.Append(extension);
        if (!FileExists(path)) return;
    }
}
