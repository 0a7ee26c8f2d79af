#pragma once

#include "data/Database.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

// A fresh database per test with the song library's tables as the schema
// upgrade builds them, foreign keys on, and the log in the test's folder.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the song library's schema steps from version `from` up to `to`.
    void Upgrade(int32_t from, int32_t to);
    void Exec(const char* sql);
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
    // The version SetUp upgrades the new database to.
    int32_t setUpVersion = 69;
};

ClsString Text(const char* text);
