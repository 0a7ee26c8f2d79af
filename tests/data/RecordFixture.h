#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectSet.h"
#include "data/Database.h"
#include "data/QueryFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// A small record with a column of every common kind; its table refuses the
// title "bad", which lets a test make any insert or update fail.
class ClsNote : public ClsDataObject<ClsNote>
{
public:
    int64_t id = 0;
    int64_t idOwner = 0;
    ClsString title;
    int32_t sequence = 0;
    double weight = 0.0;
    bool done = false;
    ClsDateTime due;
    ClsJson extra;

    static constexpr const char* Table = "Notes";
    static std::span<const ClsColumn<ClsNote>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    static ClsPointer<ClsNote> Make(int64_t id, const char* title, int32_t sequence = 0);
};

class ClsNoteSet : public ClsDataObjectSet<ClsNote>
{
};

class ClsNoteList : public ClsDataObjectList<ClsNote>
{
};

// A fresh database file per test, holding the Notes table.
class DataTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Exec(const char* sql);
    int64_t CountRows(const char* where = "1");
    // The title stored under id, or "<none>".
    std::string StoredTitle(int64_t id);
    // From now on counts the INSERT, UPDATE and DELETE statements that run.
    void CountWrites();
    // Closes and opens the database file again.
    void Reopen();

    std::filesystem::path path;
    int writes = 0;
};
