#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A table's page that the file's end cut, laid down again outside SQLite as
// the file format has it. SQLite reads the missing bytes as zeros: a cell
// that held some of them reads as a row that was never stored, or fails to
// read and takes every row of the file with it. Laid down again, the page
// holds its whole cells alone, and the tree no longer reaches what it lost.

// The b-tree page types: interior and leaf pages of indexes, then of tables.
constexpr unsigned char indexInteriorPage = 2;
constexpr unsigned char tableInteriorPage = 5;
constexpr unsigned char indexLeafPage = 10;
constexpr unsigned char tableLeafPage = 13;

// Page n of the file (from 1) whole, as bytes; past the file's end its
// bytes read as zeros. False when it cannot be read.
using ClsPageReader = std::function<bool(uint32_t page, std::vector<unsigned char>& bytes)>;

// The first page of a table's tree, for a table with rowids.
struct ClsTableRoot
{
    std::string table;
    uint32_t page = 0;
};

// What a cut page's table loses, and the pages that take the place of the
// file's so that its tree reads whole.
struct ClsUncutPages
{
    // The table whose tree holds the cut page; empty when no tree of the
    // roots holds it.
    std::string table;
    // Some rows of the table were cut, or lie under a cell that was.
    bool rowsLost = false;
    // A subtree of the table left the tree and its pages could not be told:
    // a page of the table that no tree uses is one of them.
    bool subtreesLost = false;
    std::map<uint32_t, std::vector<unsigned char>> pages;
};

// The file of `pages` pages ends `missing` bytes (fewer than a page) short
// of the end of its last page. When that page is in the tree of one of the
// roots, uncut says what becomes of it: a page that keeps whole cells holds
// them alone, packed as SQLite packs them; a page that keeps none leaves
// its parent (a root left with no cell takes its one child's place, as
// SQLite makes a tree shallower). False when the tree cannot be mended so,
// or its pages do not read as the format has them.
[[nodiscard]] bool UncutTablePage(const ClsPageReader& read, const std::vector<ClsTableRoot>& roots,
                                  uint32_t pages, uint32_t missing, ClsUncutPages& uncut);
