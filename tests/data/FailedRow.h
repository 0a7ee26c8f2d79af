#pragma once

// A table whose reads fail part-way, while one lives: statements of the
// shared connection that name the table prepare and give their first rows,
// then the step that reaches the nth row of the table fails (SQLITE_ERROR),
// as a read that meets a damaged page deep in a table would. A temporary
// view of the table's name stands in front of it; writes name the table
// through main and are not touched. Shared by the data and library suites
// (header only).

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "data/Database.h"

class ClsFailedRow
{
public:
    ClsFailedRow(const char* table, int64_t row) : table(table), row(row)
    {
        sqlite3* handle = ClsDatabase::Instance().Handle();
        ok = sqlite3_create_function(handle, "lumivox_failed_row", 0, SQLITE_UTF8, this, Reached, nullptr,
                                     nullptr) == SQLITE_OK &&
             sqlite3_exec(handle,
                          ("CREATE TEMP VIEW \"" + this->table + "\" AS SELECT * FROM main.\"" + this->table +
                           "\" WHERE lumivox_failed_row()")
                              .c_str(),
                          nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ClsFailedRow()
    {
        sqlite3_exec(ClsDatabase::Instance().Handle(), ("DROP VIEW IF EXISTS temp.\"" + table + "\"").c_str(),
                     nullptr, nullptr, nullptr);
    }
    ClsFailedRow(const ClsFailedRow&) = delete;
    ClsFailedRow& operator=(const ClsFailedRow&) = delete;

    // Whether the view stands.
    bool Ready() const { return ok; }
    // Whether a read reached the failing row.
    bool Fired() const { return read >= row; }

private:
    static void Reached(sqlite3_context* context, int, sqlite3_value**)
    {
        auto* self = static_cast<ClsFailedRow*>(sqlite3_user_data(context));
        if (++self->read == self->row)
            sqlite3_result_error(context, "injected failure of a row", -1);
        else
            sqlite3_result_int(context, 1);
    }

    std::string table;
    int64_t row;
    int64_t read = 0;
    bool ok = false;
};
