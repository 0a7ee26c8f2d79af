#pragma once

// Damage written into a database file's bytes, as a disk or a crash leaves
// it, outside SQLite: the change counter and the rest of the header stay as
// they were unless said. Shared by the data and program suites (header only).

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace crafted
{

inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

inline uint32_t PageSize(const std::vector<unsigned char>& bytes)
{
    const uint32_t size = static_cast<uint32_t>(bytes[16]) << 8 | bytes[17];
    return size == 1 ? 65536 : size;
}

// Every result of a query on the file, a line each; "(error)" when it fails.
inline std::string Query(const std::string& path, const std::string& sql)
{
    sqlite3* handle = nullptr;
    std::string result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
    {
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            result += std::string(text ? reinterpret_cast<const char*>(text) : "") + "\n";
        }
        if (code != SQLITE_DONE) result = "(error)";
    }
    else
        result = "(error)";
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return result;
}

// The rows of the query on the file that read as one of the lines of
// whole, the query's answer before the damage, a line each; changed counts
// those that read otherwise.
inline std::string RowsAsStored(const std::string& path, const std::string& sql, const std::string& whole,
                                int64_t& changed)
{
    std::istringstream stored(whole), read(Query(path, sql));
    std::set<std::string> wholeRows;
    for (std::string row; std::getline(stored, row);)
        wholeRows.insert(row);
    std::string intact;
    changed = 0;
    for (std::string row; std::getline(read, row);)
        if (wholeRows.count(row) != 0)
            intact += row + "\n";
        else
            changed++;
    return intact;
}

// One more page past the end, which no table or index uses; the header's
// page count grows with it, as SQLite would have written it. The new page's
// number, or 0 on failure.
inline uint32_t AppendUnusedPage(const std::string& path)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    if (bytes.size() < 100) return 0;
    const uint32_t pageSize = PageSize(bytes);
    const uint32_t pages = static_cast<uint32_t>(bytes.size() / pageSize) + 1;
    for (int i = 0; i < 4; i++)
        bytes[28 + i] = static_cast<unsigned char>(pages >> (24 - 8 * i));
    bytes.resize(bytes.size() + pageSize, 0);
    return WriteBytes(path, bytes) ? pages : 0;
}

// The first leaf page of the table or index, by its number; 0 when none.
inline uint32_t FirstLeaf(const std::string& path, const std::string& tree)
{
    const std::string found =
        Query(path, "SELECT pageno FROM dbstat WHERE name = '" + tree + "' AND pagetype = 'leaf' LIMIT 1");
    return static_cast<uint32_t>(std::strtoul(found.c_str(), nullptr, 10));
}

// The end of a leaf page of the table or index, where its cells' contents
// lie, zeroed, as a write cut short leaves it. The page's number, or 0.
inline uint32_t ZeroLeafEnd(const std::string& path, const std::string& tree, uint32_t count)
{
    const uint32_t page = FirstLeaf(path, tree);
    std::vector<unsigned char> bytes = ReadBytes(path);
    if (page < 2 || bytes.size() < 100) return 0;
    const size_t end = static_cast<size_t>(page) * PageSize(bytes);
    if (end > bytes.size() || count > PageSize(bytes)) return 0;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(end - count),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
    return WriteBytes(path, bytes) ? page : 0;
}

// A leaf page of the table or index that reports fragmented bytes it does
// not have. The page's number, or 0 on failure.
inline uint32_t MisreportFragmentation(const std::string& path, const std::string& tree,
                                       unsigned char bytesReported)
{
    const uint32_t page = FirstLeaf(path, tree);
    std::vector<unsigned char> bytes = ReadBytes(path);
    if (page < 2 || bytes.size() < 100) return 0;
    const size_t at = static_cast<size_t>(page - 1) * PageSize(bytes) + 7;
    if (at >= bytes.size() || bytes[at] != 0) return 0;
    bytes[at] = bytesReported;
    return WriteBytes(path, bytes) ? page : 0;
}

// A page of the table or index whose count of cells is made smaller by
// fewer, in the count's low byte alone, as one damaged byte leaves it: the
// cells past the count, and on an interior page the subtrees they lead to,
// no longer read. The tree's root when interior (which it must then be),
// else its first leaf. The page's number, or 0 on failure.
inline uint32_t LowerCellCount(const std::string& path, const std::string& tree, bool interior,
                               unsigned char fewer)
{
    const std::string found =
        Query(path, "SELECT pageno FROM dbstat WHERE name = '" + tree + "' AND pagetype = '" +
                        (interior ? "internal" : "leaf") + "' LIMIT 1");
    const uint32_t page = static_cast<uint32_t>(std::strtoul(found.c_str(), nullptr, 10));
    std::vector<unsigned char> bytes = ReadBytes(path);
    if (page < 2 || bytes.size() < 100) return 0;
    const size_t at = static_cast<size_t>(page - 1) * PageSize(bytes) + 4;
    if (at >= bytes.size() || bytes[at] < fewer) return 0;
    bytes[at] = static_cast<unsigned char>(bytes[at] - fewer);
    return WriteBytes(path, bytes) ? page : 0;
}

} // namespace crafted
