#include "data/CutTablePage.h"

#include "data/NameList.h"

#include <algorithm>
#include <cstddef>
#include <set>

namespace
{
using Bytes = std::vector<unsigned char>;

// A usable page smaller than this is no page SQLite writes.
constexpr size_t leastUsable = 480;
// Far deeper than any tree of a file of 2^32 pages.
constexpr int deepestTree = 40;

size_t Read16(const Bytes& bytes, size_t at)
{
    return static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
}

uint32_t Read32(const Bytes& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void Write16(Bytes& bytes, size_t at, size_t value)
{
    bytes[at] = static_cast<unsigned char>(value >> 8);
    bytes[at + 1] = static_cast<unsigned char>(value);
}

void Write32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t n = 0; n < 4; n++)
        bytes[at + n] = static_cast<unsigned char>(value >> (24 - 8 * n));
}

// A b-tree varint at bytes[at], of at most nine bytes; false when it runs
// to end.
bool ReadVarint(const Bytes& bytes, size_t end, size_t& at, uint64_t& value)
{
    value = 0;
    for (int n = 0; n < 9; n++)
    {
        if (at >= end) return false;
        const unsigned char byte = bytes[at++];
        if (n == 8)
        {
            value = value << 8 | byte;
            return true;
        }
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) return true;
    }
    return true;
}

struct Cell
{
    size_t at = 0;
    size_t size = 0;
};

// A cell's bytes on its page, as the format sizes them: an interior cell's
// child and key; a leaf cell's lengths, the part of its payload kept on the
// page and the first overflow page. False when they run to end.
bool CellSize(const Bytes& bytes, size_t usable, size_t end, unsigned char type, size_t at, size_t& size)
{
    size_t next = at + (type == tableInteriorPage ? 4 : 0);
    uint64_t payload = 0, key = 0;
    if (next > end || (type == tableLeafPage && !ReadVarint(bytes, end, next, payload)) ||
        !ReadVarint(bytes, end, next, key))
        return false;
    const uint64_t mostLocal = usable - 35;
    const uint64_t leastLocal = (usable - 12) * 32 / 255 - 23;
    uint64_t local = payload;
    if (payload > mostLocal)
    {
        const uint64_t spread = leastLocal + (payload - leastLocal) % (usable - 4);
        local = (spread <= mostLocal ? spread : leastLocal) + 4;
    }
    // SQLite gives no cell fewer than four bytes.
    size = std::max<size_t>(next - at + static_cast<size_t>(local), 4);
    return true;
}

// A table page read up to end: its cells that lie whole before end, in the
// page's order, and how many do not.
struct TablePage
{
    unsigned char type = 0;
    std::vector<Cell> cells;
    // An interior page's children: of each whole cell, then its right child.
    std::vector<uint32_t> children;
    size_t lost = 0;
};

size_t HeaderSize(unsigned char type)
{
    return type == tableInteriorPage ? 12 : 8;
}

// False when what lies before end is no table page: a cell that starts or
// ends outside the page, or lengths that run into the page's unused end.
bool ReadTablePage(const Bytes& bytes, size_t usable, size_t end, TablePage& page)
{
    page = TablePage();
    page.type = bytes[0];
    if (page.type != tableInteriorPage && page.type != tableLeafPage) return false;
    const size_t header = HeaderSize(page.type);
    const size_t count = Read16(bytes, 3);
    if (end < header || header + 2 * count > usable) return false;
    for (size_t cell = 0; cell < count; cell++)
    {
        const size_t pointer = header + 2 * cell;
        size_t size = 0;
        const size_t at = pointer + 2 <= end ? Read16(bytes, pointer) : usable;
        if (pointer + 2 <= end && (at < header + 2 * count || at >= usable)) return false;
        if (at >= end || !CellSize(bytes, usable, end, page.type, at, size) || at + size > end)
        {
            // Only the file's end may hide a cell's bytes.
            if (end == usable) return false;
            page.lost++;
            continue;
        }
        page.cells.push_back({at, size});
        if (page.type == tableInteriorPage) page.children.push_back(Read32(bytes, at));
    }
    if (page.type == tableInteriorPage) page.children.push_back(Read32(bytes, 8));
    return true;
}

// A page of the type holding the cells of from alone, packed at the end of
// its usable bytes in their order, with no free block.
Bytes LayPage(const Bytes& from, size_t usable, unsigned char type, const std::vector<Cell>& cells,
              uint32_t right)
{
    Bytes page(from.size(), 0);
    const size_t header = HeaderSize(type);
    page[0] = type;
    Write16(page, 3, cells.size());
    if (type == tableInteriorPage) Write32(page, 8, right);
    size_t content = usable;
    for (size_t cell = 0; cell < cells.size(); cell++)
    {
        content -= cells[cell].size;
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(cells[cell].at), cells[cell].size,
                    page.begin() + static_cast<std::ptrdiff_t>(content));
        Write16(page, header + 2 * cell, content);
    }
    // 65,536 is written as 0.
    Write16(page, 5, content & 0xFFFF);
    return page;
}

class Mender
{
public:
    Mender(const ClsPageReader& read, uint32_t pages, ClsUncutPages& uncut)
        : read_(read), pages_(pages), uncut_(uncut)
    {
    }

    bool Mend(const std::vector<ClsTreeRoot>& roots, uint64_t end)
    {
        Bytes first;
        if (pages_ < 2 || !read_(1, first) || first.size() < 512) return false;
        pageSize_ = first.size();
        usable_ = pageSize_ - first[20];
        if (end < pageSize_ || end >= uint64_t{pages_} * pageSize_ || usable_ < leastUsable) return false;
        firstLost_ = static_cast<uint32_t>(end / pageSize_ + 1);
        uncut_.firstLost = firstLost_;
        kept_ = static_cast<size_t>(end % pageSize_);
        for (const ClsTreeRoot& root : roots)
        {
            bool gone = false;
            if (root.page < 2 || root.page > pages_ ||
                !(root.index ? MendIndex(root.page, 0) : MendTable(root, root.page, 0, gone)))
                return false;
        }
        return true;
    }

private:
    // How many bytes of the page the file holds, up to its usable end.
    size_t Held(uint32_t page) const
    {
        return page < firstLost_ ? usable_ : page == firstLost_ ? std::min(kept_, usable_) : 0;
    }

    // The page as the mend has it so far.
    bool Read(uint32_t page, Bytes& bytes)
    {
        const auto mended = uncut_.pages.find(page);
        if (mended != uncut_.pages.end())
        {
            bytes = mended->second;
            return true;
        }
        return read_(page, bytes) && bytes.size() == pageSize_;
    }

    // The page is a tree's only once.
    bool Enter(uint32_t page, int depth)
    {
        return depth <= deepestTree && page >= 2 && page <= pages_ && walked_.insert(page).second;
    }

    void Lose(const std::string& table, bool subtrees)
    {
        AddOnce(uncut_.tables, table);
        uncut_.subtreesLost = uncut_.subtreesLost || subtrees;
    }

    // Whether the children of a page, which lie at one depth, are interior
    // pages, as one that the file holds whole says; false when none is.
    bool ChildrenAreInterior(const std::vector<uint32_t>& children, unsigned char interior, bool& known)
    {
        known = false;
        for (const uint32_t child : children)
        {
            Bytes bytes;
            if (child < 2 || child >= firstLost_) continue;
            known = Read(child, bytes);
            return known && bytes[0] == interior;
        }
        return false;
    }

    // The page of the table's tree and, when interior, the pages under it:
    // gone says that it leaves its parent.
    bool MendTable(const ClsTreeRoot& root, uint32_t page, int depth, bool& gone)
    {
        gone = false;
        if (!Enter(page, depth)) return false;
        const bool isRoot = page == root.page;
        const size_t end = Held(page);
        Bytes bytes;
        TablePage node;
        if (end == 0)
        {
            // Missing whole: every row under it, and whatever pages it led to.
            Lose(root.table, true);
            gone = !isRoot;
            if (isRoot) uncut_.pages[page] = LayPage(Bytes(pageSize_, 0), usable_, tableLeafPage, {}, 0);
            return true;
        }
        if (!Read(page, bytes)) return false;
        node.type = bytes[0];
        if (node.type != tableInteriorPage && node.type != tableLeafPage) return false;
        if (end < HeaderSize(node.type))
            // Not even the cells' places are left: every row under the page is lost.
            node.lost = 1;
        else if (!ReadTablePage(bytes, usable_, end, node))
            return false;
        bool changed = node.lost > 0;
        if (changed) Lose(root.table, node.type == tableInteriorPage);
        if (node.type == tableInteriorPage && !node.children.empty() &&
            !MendChildren(root, depth, node, changed))
            return false;
        if (!changed) return true;
        if (!node.cells.empty())
        {
            uncut_.pages[page] = LayPage(bytes, usable_, node.type, node.cells,
                                         node.type == tableInteriorPage ? node.children.back() : 0);
            return true;
        }
        if (!isRoot)
        {
            // The right child of an interior page that kept no cell would
            // stand where its leaves lie a level too high: it goes too.
            if (!node.children.empty()) Lose(root.table, true);
            uncut_.pages[page] = Bytes(pageSize_, 0);
            gone = true;
            return true;
        }
        // The root keeps its page: an empty leaf, or its one child.
        if (node.children.empty())
        {
            uncut_.pages[page] = LayPage(bytes, usable_, tableLeafPage, {}, 0);
            return true;
        }
        return TakeChildsPlace(page, node.children.back());
    }

    // The children of an interior page that lost any: those the file holds
    // whole below the last level are walked too. A child that goes takes
    // its key along; the right child's place is taken by the child before it.
    bool MendChildren(const ClsTreeRoot& root, int depth, TablePage& node, bool& changed)
    {
        bool known = false;
        const bool interior = ChildrenAreInterior(node.children, tableInteriorPage, known);
        std::vector<Cell> cells;
        std::vector<uint32_t> children;
        bool rightKept = false;
        for (size_t child = 0; child < node.children.size(); child++)
        {
            const uint32_t page = node.children[child];
            bool gone = false;
            if (page < 2 || page > pages_ ||
                ((interior || !known || page >= firstLost_) && !MendTable(root, page, depth + 1, gone)))
                return false;
            changed = changed || gone;
            if (gone) continue;
            if (child < node.cells.size())
                cells.push_back(node.cells[child]);
            else
                rightKept = true;
            children.push_back(page);
        }
        if (!rightKept && !cells.empty()) cells.pop_back();
        node.cells = cells;
        node.children = children;
        return true;
    }

    // An index's page and those under it: a page that lost bytes becomes an
    // empty leaf, whatever it led to left for the index to be built again.
    bool MendIndex(uint32_t page, int depth)
    {
        Bytes bytes;
        if (!Enter(page, depth)) return false;
        if (page >= firstLost_)
        {
            uncut_.pages[page] = LayPage(Bytes(pageSize_, 0), usable_, indexLeafPage, {}, 0);
            return true;
        }
        if (!Read(page, bytes)) return false;
        if (bytes[0] == indexLeafPage) return true;
        const size_t header = HeaderSize(tableInteriorPage);
        const size_t count = Read16(bytes, 3);
        if (bytes[0] != indexInteriorPage || header + 2 * count > usable_) return false;
        std::vector<uint32_t> children;
        for (size_t cell = 0; cell < count; cell++)
        {
            const size_t at = Read16(bytes, header + 2 * cell);
            if (at < header + 2 * count || at + 4 > usable_) return false;
            children.push_back(Read32(bytes, at));
        }
        children.push_back(Read32(bytes, 8));
        bool known = false;
        const bool interior = ChildrenAreInterior(children, indexInteriorPage, known);
        for (const uint32_t child : children)
            if ((interior || !known || child >= firstLost_) && !MendIndex(child, depth + 1)) return false;
        return true;
    }

    // The page takes the content of its one child, whose page is left unused.
    bool TakeChildsPlace(uint32_t page, uint32_t child)
    {
        Bytes bytes;
        if (child < 2 || Held(child) == 0 || child == page || !Read(child, bytes) ||
            (bytes[0] != tableInteriorPage && bytes[0] != tableLeafPage))
            return false;
        uncut_.pages[page] = bytes;
        uncut_.pages[child] = Bytes(pageSize_, 0);
        return true;
    }

    const ClsPageReader& read_;
    const uint32_t pages_;
    ClsUncutPages& uncut_;
    size_t pageSize_ = 0;
    size_t usable_ = 0;
    // The page the file ends in, and how many of its bytes it holds.
    uint32_t firstLost_ = 0;
    size_t kept_ = 0;
    std::set<uint32_t> walked_;
};
} // namespace

bool UncutPages(const ClsPageReader& read, const std::vector<ClsTreeRoot>& roots, uint32_t pages,
                uint64_t end, ClsUncutPages& uncut)
{
    uncut = ClsUncutPages();
    Mender mender(read, pages, uncut);
    return mender.Mend(roots, end);
}
