// States of a recordset (core thread only, never shared):
// - no statement (statement_ null): after construction, after a finalizing
//   step at the end of the rows, after a failed Prepare;
// - prepared, on a row, or done (reset, ready to be bound and stepped again).
// statement_ is cleared by every finalize, whatever sqlite3_finalize returns,
// so a statement is never finalized twice. failed_ is cleared by Prepare and
// set by every failure after it, so that a loop of Next can tell the end of
// the rows from an error.

#include "data/Recordset.h"

#include <climits>
#include <cstring>
#include <sqlite3.h>

#include "data/Database.h"
#include "foundation/Log.h"

namespace
{

const char* TypeName(int type)
{
    switch (type)
    {
    case SQLITE_INTEGER:
        return "INTEGER";
    case SQLITE_FLOAT:
        return "FLOAT";
    case SQLITE_TEXT:
        return "TEXT";
    case SQLITE_BLOB:
        return "BLOB";
    default:
        return "NULL";
    }
}

bool FitsInt32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

} // namespace

ClsRecordset::ClsRecordset() : ClsRecordset(ClsDatabase::Instance()) {}

ClsRecordset::ClsRecordset(ClsDatabase& database) : database_(&database) {}

ClsRecordset::~ClsRecordset()
{
    Finalize();
}

void ClsRecordset::Finalize()
{
    // The result repeats the error of the last step, which was reported then.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    rowColumns_ = 0;
}

bool ClsRecordset::Prepare(const ClsString& sql)
{
    Finalize();
    failed_ = false;
    error_ = ClsString();
    handle_ = database_->Handle();
    if (!handle_)
    {
        failed_ = true;
        error_ = ClsString::FromText("The database is not open");
        return false;
    }
    if (!CheckResult(
            sqlite3_prepare_v2(handle_, sql.CStr(), static_cast<int>(sql.Length()), &statement_, nullptr)))
        return false;
    if (!statement_)
    {
        Fail(SQLITE_MISUSE, "No statement in the text");
        return false;
    }
    return true;
}

bool ClsRecordset::BindNull(int32_t index)
{
    return CheckResult(sqlite3_bind_null(statement_, index + 1));
}

bool ClsRecordset::BindInt(int32_t index, int32_t value)
{
    return CheckResult(sqlite3_bind_int(statement_, index + 1, value));
}

bool ClsRecordset::BindDouble(int32_t index, double value)
{
    return CheckResult(sqlite3_bind_double(statement_, index + 1, value));
}

// The caller's string may be a temporary or change before the step, so the
// statement binds a copy that the recordset owns until the parameter is bound
// again. The bytes are copied into the copy's block, which is kept from row
// to row while the texts stay in its size class: no allocation per row, where
// SQLite's own copy (or assigning a string) would make a fresh block each time.
bool ClsRecordset::BindText(int32_t index, const ClsString& value)
{
    if (index < 0 || index >= sqlite3_bind_parameter_count(statement_))
    {
        Fail(SQLITE_RANGE, sqlite3_errstr(SQLITE_RANGE));
        return false;
    }
    const uint64_t length = value.Length();
    char* bytes = boundTexts_.At(static_cast<uint64_t>(index)).GetBuffer(length);
    if (!bytes)
    {
        Fail(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
        return false;
    }
    std::memcpy(bytes, value.CStr(), length);
    return CheckResult(
        sqlite3_bind_text(statement_, index + 1, bytes, static_cast<int>(length), SQLITE_STATIC));
}

bool ClsRecordset::BindInt64(int32_t index, int64_t value, bool nullIfZero)
{
    if (value == 0 && nullIfZero) return BindNull(index);
    if (remap_ && value < 0) value = database_->MapProvisionalId(value);
    return CheckResult(sqlite3_bind_int64(statement_, index + 1, value));
}

bool ClsRecordset::BindBool(int32_t index, bool value)
{
    return BindInt(index, value ? 1 : 0);
}

ClsRecordset::StepResult ClsRecordset::Step(bool finalize)
{
    if (database_->RefuseAfterLostTransaction())
    {
        failed_ = true;
        error_ = ClsString::FromText("The transaction was rolled back");
        return StepResult::Error;
    }
    const int code = sqlite3_step(statement_);
    rowColumns_ = code == SQLITE_ROW ? sqlite3_data_count(statement_) : 0;
    if (code == SQLITE_ROW) return StepResult::Row;
    if (code == SQLITE_DONE)
    {
        if (finalize)
        {
            Finalize();
            return StepResult::Done;
        }
        return CheckResult(sqlite3_reset(statement_)) ? StepResult::Done : StepResult::Error;
    }
    (void)CheckResult(code); // records the step's failure; the code is an error, so the answer is false
    // Releases what the failed step holds and readies the statement for
    // the next values.
    sqlite3_reset(statement_);
    return StepResult::Error;
}

bool ClsRecordset::Execute(bool finalize)
{
    return statement_ && Step(finalize) != StepResult::Error;
}

bool ClsRecordset::Next(bool finalize)
{
    return statement_ && Step(finalize) == StepResult::Row;
}

bool ClsRecordset::HasColumn(int32_t column)
{
    if (statement_ && column >= 0 && column < rowColumns_) return true;
    ClsString text;
    text.Format("No value at column %d", column);
    Fail(SQLITE_RANGE, text.CStr());
    return false;
}

bool ClsRecordset::ColumnType(int32_t column, int& type)
{
    if (!HasColumn(column)) return false;
    type = sqlite3_column_type(statement_, column);
    return true;
}

// The column is looked up once for its type and its number: loaders read
// several numbers of each of hundreds of thousands of rows. A number of the
// type asked for is read as it is stored, without a conversion.
bool ClsRecordset::ColumnValue(int32_t column, sqlite3_value*& value, int& type)
{
    if (!HasColumn(column)) return false;
    value = sqlite3_column_value(statement_, column);
    type = sqlite3_value_type(value);
    return true;
}

bool ClsRecordset::Mismatch(int32_t column, int type, const char* wanted)
{
    ClsString text;
    text.Format("Column %d holds %s, not %s", column, TypeName(type), wanted);
    Fail(SQLITE_MISMATCH, text.CStr());
    return false;
}

ClsString ClsRecordset::ColumnText(int32_t column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return ClsString::FromBytesFitted(text, static_cast<uint64_t>(sqlite3_column_bytes(statement_, column)));
}

bool ClsRecordset::GetInt(int32_t column, int32_t& out)
{
    sqlite3_value* stored = nullptr;
    int type = 0;
    if (!ColumnValue(column, stored, type)) return false;
    const int64_t value = type == SQLITE_INTEGER ? sqlite3_value_int64(stored) : 0;
    if (type != SQLITE_INTEGER || !FitsInt32(value)) return Mismatch(column, type, "a 32-bit INTEGER");
    out = static_cast<int32_t>(value);
    return true;
}

bool ClsRecordset::GetInt64(int32_t column, int64_t& out, bool allowNull)
{
    sqlite3_value* stored = nullptr;
    int type = 0;
    if (!ColumnValue(column, stored, type)) return false;
    if (type == SQLITE_NULL && allowNull)
        out = 0;
    else if (type == SQLITE_INTEGER)
        out = sqlite3_value_int64(stored);
    else
        return Mismatch(column, type, "INTEGER");
    return true;
}

bool ClsRecordset::GetDouble(int32_t column, double& out)
{
    sqlite3_value* stored = nullptr;
    int type = 0;
    if (!ColumnValue(column, stored, type)) return false;
    if (type != SQLITE_FLOAT) return Mismatch(column, type, "FLOAT");
    out = sqlite3_value_double(stored);
    return true;
}

bool ClsRecordset::GetBool(int32_t column, bool& out)
{
    sqlite3_value* stored = nullptr;
    int type = 0;
    if (!ColumnValue(column, stored, type)) return false;
    if (type != SQLITE_INTEGER) return Mismatch(column, type, "INTEGER");
    out = sqlite3_value_int64(stored) != 0;
    return true;
}

bool ClsRecordset::GetText(int32_t column, ClsString& out)
{
    int type = 0;
    if (!ColumnType(column, type)) return false;
    out = type == SQLITE_NULL ? ClsString() : ColumnText(column);
    return true;
}

// SQLite gives no text for NULL, so the type need not be asked for.
bool ClsRecordset::GetTextView(int32_t column, std::string_view& out)
{
    if (!HasColumn(column)) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    out = text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
               : std::string_view();
    return true;
}

bool ClsRecordset::GetDayNumber(int32_t column, ClsDayNumber& out)
{
    int type = 0;
    if (!ColumnType(column, type)) return false;
    ClsDayNumber value;
    if (type == SQLITE_INTEGER)
    {
        const int64_t raw = sqlite3_column_int64(statement_, column);
        if (!FitsInt32(raw)) return Mismatch(column, type, "a day number");
        value.SetRaw(static_cast<int32_t>(raw));
    }
    else if (type == SQLITE_TEXT)
        value.ParseSqlText(ColumnText(column));
    else if (type != SQLITE_NULL)
        return Mismatch(column, type, "a day number");
    out = value;
    return true;
}

bool ClsRecordset::GetDate(int32_t column, ClsDate& out)
{
    int type = 0;
    if (!ColumnType(column, type)) return false;
    if (type != SQLITE_TEXT) return Mismatch(column, type, "a TEXT date");
    out.FromText(ColumnText(column));
    return true;
}

bool ClsRecordset::GetDateTime(int32_t column, ClsDateTime& out)
{
    int type = 0;
    if (!ColumnType(column, type)) return false;
    ClsDateTime value;
    if (type == SQLITE_FLOAT)
        value.SetDays(sqlite3_column_double(statement_, column));
    else if (type == SQLITE_TEXT)
        value.ParseSqlText(ColumnText(column));
    else if (type != SQLITE_NULL)
        return Mismatch(column, type, "a date-time");
    out = value;
    return true;
}

bool ClsRecordset::IsNull(int32_t column) const
{
    return statement_ && column >= 0 && column < rowColumns_ &&
           sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool ClsRecordset::CheckResult(int32_t code)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return true;
    // The connection's message belongs to this code unless a later call on
    // the connection has replaced it.
    const bool current = handle_ && (sqlite3_errcode(handle_) & 0xff) == (code & 0xff);
    Fail(code, current ? sqlite3_errmsg(handle_) : sqlite3_errstr(code));
    return false;
}

void ClsRecordset::Fail(int32_t code, const char* message)
{
    failed_ = true;
    error_ = ClsString::FromText(message);
    ClsLog::Printf("Recordset error: %d '%s'\n", code, message);
    database_->NoteFailure(code, error_);
}
