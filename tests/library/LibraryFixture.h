#pragma once

#include "data/Database.h"
#include "data/HttpParameter.h"
#include "foundation/List.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

// A fresh database per test, brought by the schema upgrade to setUpVersion,
// foreign keys on, and the log in the test's folder.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the schema upgrade from the stored version up to version; at the
    // program's own version, the whole upgrade with what follows the steps.
    void UpgradeTo(int32_t version);
    void Exec(const char* sql);
    // Stores a song with only the columns a row needs, in folder "d".
    void StoreSong(int64_t id);
    int64_t QueryInt(const char* sql);
    std::string QueryText(const char* sql);
    // A user row with blank texts.
    void AddUser(int64_t id);
    // An arrangement row with blank texts; idUser 0 stores a default (NULL) one.
    void AddArrangement(int64_t id, int64_t idSong, int64_t idUser);
    // From now on counts the INSERT, UPDATE and DELETE statements that run.
    void CountWrites();
    std::string Log() const;

    std::filesystem::path folder;
    int writes = 0;
    // The version SetUp upgrades the new database to; 0 leaves the file empty.
    int32_t setUpVersion = 69;
};

ClsString Text(const char* text);
// The parameters of a request, in order.
ClsList<ClsHttpParameter> Query(std::initializer_list<std::pair<const char*, const char*>> items);
