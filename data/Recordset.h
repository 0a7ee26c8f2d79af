#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/Array.h"
#include "foundation/DateTime.h"
#include "foundation/String.h"

class ClsDatabase;
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// One prepared statement on a connection. Binds and reads count from 0.
// Usual use: Prepare, Bind..., then Execute(true) for a statement without
// rows, or Next(true) until it returns false with Get... on each row, then
// Failed() to tell the end of the rows from an error. Execute(false) resets
// the statement after its step so the next row can be bound over the last.
class ClsRecordset
{
public:
    // On ClsDatabase::Instance().
    ClsRecordset();
    explicit ClsRecordset(ClsDatabase& database);
    ~ClsRecordset();
    ClsRecordset(const ClsRecordset&) = delete;
    ClsRecordset& operator=(const ClsRecordset&) = delete;

    // Finalizes a previous statement first.
    [[nodiscard]] bool Prepare(const ClsString& sql);

    [[nodiscard]] bool BindNull(int32_t index);
    [[nodiscard]] bool BindInt(int32_t index, int32_t value);
    [[nodiscard]] bool BindDouble(int32_t index, double value);
    // The text is copied; an empty string binds an empty text, not NULL.
    [[nodiscard]] bool BindText(int32_t index, const ClsString& value);
    // NULL for 0 when nullIfZero; a provisional (negative) id binds the id
    // given out for it (0 when none was) while remapping is on.
    [[nodiscard]] bool BindInt64(int32_t index, int64_t value, bool nullIfZero = false);
    [[nodiscard]] bool BindBool(int32_t index, bool value);
    // On by default.
    void SetRemap(bool remap) { remap_ = remap; }

    // One step of a statement without rows; true when it ran (or gave a row).
    [[nodiscard]] bool Execute(bool finalize = true);
    // One step of a query: true while there is a row. False at the end and on
    // an error alike: Failed() tells them apart.
    [[nodiscard]] bool Next(bool finalize = true);

    // Every read fails, leaving out untouched, when the value's type does not
    // fit or no row is there.
    [[nodiscard]] bool GetInt(int32_t column, int32_t& out);
    [[nodiscard]] bool GetInt64(int32_t column, int64_t& out, bool allowNull = false);
    [[nodiscard]] bool GetDouble(int32_t column, double& out);
    [[nodiscard]] bool GetBool(int32_t column, bool& out);
    // Any type as text; NULL reads as the empty text.
    [[nodiscard]] bool GetText(int32_t column, ClsString& out);
    // The same text without a copy: valid until the next step, read or
    // finalize. A loader that only looks at a text reads it here.
    [[nodiscard]] bool GetTextView(int32_t column, std::string_view& out);
    [[nodiscard]] bool GetDayNumber(int32_t column, ClsDayNumber& out);
    [[nodiscard]] bool GetDate(int32_t column, ClsDate& out);
    [[nodiscard]] bool GetDateTime(int32_t column, ClsDateTime& out);
    bool IsNull(int32_t column) const;

    // True for SQLite's OK, ROW and DONE; otherwise logs, marks the recordset
    // failed and gives false.
    [[nodiscard]] bool CheckResult(int32_t code);

    bool HasStatement() const { return statement_ != nullptr; }
    // True when anything since Prepare failed.
    bool Failed() const { return failed_; }
    const ClsString& Error() const { return error_; }

private:
    enum class StepResult
    {
        Row,
        Done,
        Error
    };
    StepResult Step(bool finalize);
    void Finalize();
    // Fails, logged, without a row or outside its columns.
    [[nodiscard]] bool HasColumn(int32_t column);
    [[nodiscard]] bool ColumnType(int32_t column, int& type);
    [[nodiscard]] bool ColumnValue(int32_t column, sqlite3_value*& value, int& type);
    [[nodiscard]] bool Mismatch(int32_t column, int type, const char* wanted);
    ClsString ColumnText(int32_t column) const;
    void Fail(int32_t code, const char* message);

    ClsDatabase* database_;
    // The connection of the current statement, taken at Prepare.
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    // The columns of the current row, counted once per step: 0 without a row.
    int32_t rowColumns_ = 0;
    bool remap_ = true;
    bool failed_ = false;
    ClsString error_;
    // The texts bound to the statement, by parameter index.
    ClsArray<ClsString> boundTexts_;
};
