#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The pages of a file that its end cut or left out, as SQLite would read
// them: the missing bytes as zeros. A cell of a table that held some of them
// reads as a row that was never stored, or fails to read and takes every row
// of the file with it; a page missing whole fails every read that reaches
// it. Laid down again outside SQLite as the file format has it, the tree of
// each table holds the whole cells alone, no longer reaching what it lost,
// and an index's tree no longer reaches them either (it is built again from
// the rows).

// The b-tree page types: interior and leaf pages of indexes, then of tables.
constexpr unsigned char indexInteriorPage = 2;
constexpr unsigned char tableInteriorPage = 5;
constexpr unsigned char indexLeafPage = 10;
constexpr unsigned char tableLeafPage = 13;

// Page n of the file (from 1) whole, as bytes; past the file's end its
// bytes read as zeros. False when it cannot be read.
using ClsPageReader = std::function<bool(uint32_t page, std::vector<unsigned char>& bytes)>;

// The first page of a tree: of a table with rowids, named, or of an index.
struct ClsTreeRoot
{
    std::string table;
    uint32_t page = 0;
    bool index = false;
};

// What the tables lose, and the pages that take the place of the file's so
// that their trees read whole.
struct ClsUncutPages
{
    // The tables some of whose rows were cut, or lie in a page the file
    // lacks or under a cell that was cut, each once.
    std::vector<std::string> tables;
    // A subtree of one of them left the tree, and its pages could not be
    // told: a page of a table that no tree uses is one of them.
    bool subtreesLost = false;
    // The page the file's end lies in: from it on, pages lost their bytes.
    uint32_t firstLost = 0;
    std::map<uint32_t, std::vector<unsigned char>> pages;
};

// The file of `pages` pages, as its header counts them, ends after `end`
// bytes, short of the end of its last page: the page it ends in lost its
// bytes from there, and the pages past it are missing whole. uncut says
// what becomes of them in the trees of the roots: a table's page that keeps
// whole cells holds them alone, packed as SQLite packs them; one that keeps
// none, or is missing, leaves its parent (a root left with no cell takes its
// one child's place, as SQLite makes a tree shallower, or becomes an empty
// leaf); an index's page becomes an empty leaf. False when a tree cannot be
// mended so, its pages do not read as the format has them, or the end lies
// inside the first page.
[[nodiscard]] bool UncutPages(const ClsPageReader& read, const std::vector<ClsTreeRoot>& roots,
                              uint32_t pages, uint64_t end, ClsUncutPages& uncut);
