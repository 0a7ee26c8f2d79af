#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "data/Database.h"
#include "data/Recordset.h"
#include "foundation/Log.h"
#include "foundation/String.h"

// Internal to each test source, so that other suites of this program may use
// the same names.
namespace
{

// A fresh folder per test, removed with everything in it afterwards; the
// process log goes into it so that tests can read what was logged.
class ClsTempFolder
{
public:
    ClsTempFolder()
    {
        std::random_device random;
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        path_ =
            std::filesystem::temp_directory_path() /
            ("lumivox-data-" + std::string(test ? test->name() : "test") + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
        ClsLog::Open(File("test.log").CStr(), false);
    }
    ~ClsTempFolder()
    {
        ClsLog::Close();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ClsString File(const char* name) const { return ClsString::FromText((path_ / name).c_str()); }
    std::string Log() const
    {
        std::ifstream in(path_ / "test.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

ClsString Sql(const char* text)
{
    return ClsString::FromText(text);
}

// The single INTEGER of the first row of a query; -1 when there is none.
int64_t QueryInt64(ClsDatabase& database, const char* sql)
{
    ClsRecordset query(database);
    int64_t value = -1;
    if (query.Prepare(Sql(sql)) && query.Next(true)) (void)query.GetInt64(0, value, true);
    return value;
}

} // namespace
