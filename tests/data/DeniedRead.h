#pragma once

// A table that cannot be read, while one lives: every statement of the shared
// connection that reads a column of it fails to prepare (SQLITE_AUTH), as a
// read that fails underneath would. Writes that read nothing of it still run.
// Shared by the data and library suites (header only).

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "data/Database.h"

class ClsDeniedRead
{
public:
    explicit ClsDeniedRead(const char* table) : table(table)
    {
        sqlite3_set_authorizer(ClsDatabase::Instance().Handle(), Authorize, this);
    }
    ~ClsDeniedRead() { sqlite3_set_authorizer(ClsDatabase::Instance().Handle(), nullptr, nullptr); }
    ClsDeniedRead(const ClsDeniedRead&) = delete;
    ClsDeniedRead& operator=(const ClsDeniedRead&) = delete;

private:
    static int Authorize(void* context, int action, const char* name, const char*, const char*, const char*)
    {
        const auto* self = static_cast<const ClsDeniedRead*>(context);
        return action == SQLITE_READ && name && sqlite3_stricmp(name, self->table.c_str()) == 0 ? SQLITE_DENY
                                                                                                : SQLITE_OK;
    }

    std::string table;
};
