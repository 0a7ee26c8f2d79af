#include "data/CutTablePage.h"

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
Bytes LayTablePage(const Bytes& from, size_t usable, unsigned char type, const std::vector<Cell>& cells,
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

// Where the cut page hangs in a tree: the parent's page and the child's
// place among its children.
struct Place
{
    bool found = false;
    uint32_t parent = 0;
    size_t child = 0;
};

class Mender
{
public:
    Mender(const ClsPageReader& read, uint32_t pages, ClsUncutPages& uncut)
        : read_(read), pages_(pages), uncut_(uncut)
    {
    }

    bool Mend(const std::vector<ClsTableRoot>& roots, uint32_t missing)
    {
        Bytes first;
        if (pages_ < 2 || !read_(1, first) || first.size() < 512) return false;
        pageSize_ = first.size();
        usable_ = pageSize_ - first[20];
        if (missing == 0 || missing >= pageSize_ || usable_ < leastUsable) return false;
        const uint32_t cut = pages_;
        for (const ClsTableRoot& root : roots)
        {
            Place place;
            std::set<uint32_t> walked;
            if (root.page < 2 || root.page > pages_) return false;
            place.found = root.page == cut;
            if (!place.found && !Find(root.page, cut, 0, walked, place)) return false;
            if (!place.found) continue;
            uncut_.table = root.table;
            Bytes bytes;
            return Read(cut, bytes) &&
                   MendPage(bytes, std::min<size_t>(pageSize_ - missing, usable_), root.page, place);
        }
        return true;
    }

private:
    bool Read(uint32_t page, Bytes& bytes) { return read_(page, bytes) && bytes.size() == pageSize_; }

    // Looks for cut among the children of page and, where they are interior
    // pages, under them.
    bool Find(uint32_t page, uint32_t cut, int depth, std::set<uint32_t>& walked, Place& place)
    {
        Bytes bytes;
        TablePage node;
        if (depth > deepestTree || !walked.insert(page).second || !Read(page, bytes)) return false;
        if (bytes[0] != tableInteriorPage) return bytes[0] == tableLeafPage;
        if (!ReadTablePage(bytes, usable_, usable_, node)) return false;
        for (size_t child = 0; child < node.children.size(); child++)
        {
            if (node.children[child] == cut)
            {
                place = Place{true, page, child};
                return true;
            }
            if (node.children[child] < 2 || node.children[child] > pages_) return false;
        }
        // The children of a page lie at one depth: leaves, or interior pages all.
        Bytes child;
        if (!Read(node.children[0], child)) return false;
        if (child[0] != tableInteriorPage) return true;
        for (const uint32_t next : node.children)
        {
            if (!Find(next, cut, depth + 1, walked, place)) return false;
            if (place.found) return true;
        }
        return true;
    }

    bool MendPage(const Bytes& bytes, size_t end, uint32_t root, const Place& place)
    {
        const unsigned char type = bytes[0];
        const uint32_t cut = pages_;
        TablePage node;
        if (type != tableInteriorPage && type != tableLeafPage) return false;
        if (end < HeaderSize(type))
            // Not even the cells' places are left: every row under the page is lost.
            node.lost = 1;
        else if (!ReadTablePage(bytes, usable_, end, node))
            return false;
        uncut_.rowsLost = node.lost > 0;
        uncut_.subtreesLost = node.lost > 0 && type == tableInteriorPage;
        if (!node.cells.empty())
        {
            uncut_.pages[cut] = LayTablePage(bytes, usable_, type, node.cells,
                                             type == tableInteriorPage ? node.children.back() : 0);
            return true;
        }
        if (place.parent != 0)
        {
            // The right child of an interior page that kept no cell would
            // stand where its leaves lie a level too high: it goes too.
            uncut_.rowsLost = true;
            uncut_.subtreesLost = type == tableInteriorPage;
            return Leave(place, root);
        }
        // The root keeps its page: an empty leaf, or its one child.
        if (type == tableLeafPage || end < HeaderSize(type))
            uncut_.pages[cut] = LayTablePage(bytes, usable_, tableLeafPage, {}, 0);
        else if (!TakeChildsPlace(cut, node.children.back()))
            return false;
        return true;
    }

    // The parent drops the cut page: a child with its key, or its right
    // child, which the child before it then takes the place of.
    bool Leave(const Place& place, uint32_t root)
    {
        Bytes bytes;
        TablePage parent;
        if (!Read(place.parent, bytes) || !ReadTablePage(bytes, usable_, usable_, parent)) return false;
        size_t dropped = place.child;
        if (dropped + 1 == parent.children.size())
        {
            if (parent.cells.empty()) return false;
            dropped--;
            parent.children.back() = parent.children[dropped];
        }
        parent.cells.erase(parent.cells.begin() + static_cast<std::ptrdiff_t>(dropped));
        parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(dropped));
        uncut_.pages[pages_] = Bytes(pageSize_, 0);
        if (!parent.cells.empty())
        {
            uncut_.pages[place.parent] =
                LayTablePage(bytes, usable_, tableInteriorPage, parent.cells, parent.children.back());
            return true;
        }
        // Below the root a page of one child would leave the tree's leaves
        // at two depths.
        return place.parent == root && TakeChildsPlace(place.parent, parent.children.back());
    }

    // The page takes the content of its one child, whose page is left unused.
    bool TakeChildsPlace(uint32_t page, uint32_t child)
    {
        Bytes bytes;
        if (child < 2 || child >= pages_ || child == page || !Read(child, bytes) ||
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
};
} // namespace

bool UncutTablePage(const ClsPageReader& read, const std::vector<ClsTableRoot>& roots, uint32_t pages,
                    uint32_t missing, ClsUncutPages& uncut)
{
    uncut = ClsUncutPages();
    Mender mender(read, pages, uncut);
    return mender.Mend(roots, missing);
}
