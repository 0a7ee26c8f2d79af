/*
 * Lays out tiles in a grid with a fixed number of columns inside a titled table's scroll view.
 * Tiles fill the last row left to right, and a new row is opened when that row is full. AddTile
 * places each tile as it comes. Layout places every tile again and sizes each row to its tallest
 * tile. Row events pass on the tile's row and column.
 */
#include "toolkit/Table2DView.h"

#include <algorithm>

ClsTable2DView::ClsTable2DView() : ClsTitledTableView(false) {}

ClsTable2DView::~ClsTable2DView()
{
    // Clearing inside an update pair releases every tile and empties the scroll content.
    BeginUpdateAndClear();
    EndUpdate();
}

void ClsTable2DView::SetTitle(const ClsString& text)
{
    // The title bar is shown only for a non-empty title.
    SetTitleAndBar(text, !text.IsEmpty());
}

bool ClsTable2DView::SetColumnCount(int32_t columns)
{
    // The grid divides its width by the count.
    if (columns < 1 || tiles.Rows() != 0) return false;
    return tiles.Resize(0, static_cast<uint64_t>(columns));
}

ClsPointer<ClsTableRowView> ClsTable2DView::Tile(uint64_t row, uint64_t column) const
{
    // Any cell outside the grid gives an empty pointer.
    if (row >= tiles.Rows() || column >= tiles.Columns()) return {};
    return tiles.At(row, column);
}

void ClsTable2DView::PlaceTile(ClsTableRowView& tile, int32_t tableWidth, uint64_t column, int32_t top) const
{
    const int64_t columns = static_cast<int64_t>(tiles.Columns());
    // Width 301 with 3 columns gives lefts 0, 100 and 200, each 100 wide.
    const int32_t left = static_cast<int32_t>(tableWidth * static_cast<int64_t>(column) / columns);
    tile.SetSize(static_cast<int32_t>(tableWidth / columns), tile.FinalHeight(), 0, 0, 0);
    tile.SetPosition(left, top, 0, 0, 0);
}

uint64_t ClsTable2DView::FreeColumnInLastRow() const
{
    const uint64_t columns = tiles.Columns();
    // With no rows it answers "full", so AddTile opens the first row.
    if (tiles.Rows() == 0) return columns;
    uint64_t column = 0;
    while (column < columns && !tiles.At(tiles.Rows() - 1, column).IsEmpty())
        ++column;
    return column;
}

bool ClsTable2DView::AddTile(const ClsPointer<ClsTableRowView>& tile)
{
    const uint64_t columns = tiles.Columns();
    if (columns == 0 || tile.IsEmpty()) return false;
    // A tile is never shorter than minHeight.
    const int32_t tileHeight = std::max(tile->FinalHeight(), ClsTableRowView::minHeight);
    uint64_t column = FreeColumnInLastRow();
    if (column == columns)
    {
        if (!tiles.Resize(tiles.Rows() + 1, columns)) return false;
        // A new row adds only its first tile's height; Layout later takes the tallest tile of each
        // row.
        scroll.contentHeight += tileHeight;
        column = 0;
    }
    const uint64_t row = tiles.Rows() - 1;
    tiles.At(row, column) = tile;
    tile->SetSize(tile->FinalWidth(), tileHeight, 0, 0, 0);
    PlaceTile(*tile, FinalWidth(), column, scroll.contentHeight - tileHeight);
    scroll.AddContentView(tile);
    tile->section = 0;
    tile->row = static_cast<int64_t>(row);
    tile->column = static_cast<int64_t>(column);
    SetDirty(true);
    return true;
}

bool ClsTable2DView::BeginUpdateAndClear()
{
    BeginUpdate();
    scroll.ClearContent();
    scroll.contentHeight = 0;
    // Releasing every cell cannot fail.
    if (!tiles.Resize(0, tiles.Columns())) return false;
    SetDirty(true);
    return true;
}

bool ClsTable2DView::Layout(int32_t newWidth, int32_t newHeight)
{
    // The top of each row is the sum of the rows above it, and empty cells add no height.
    SizeScrollView(newWidth, newHeight);
    int32_t top = 0;
    for (uint64_t row = 0; row < tiles.Rows(); ++row)
    {
        int32_t rowHeight = 0;
        for (uint64_t column = 0; column < tiles.Columns(); ++column)
        {
            const ClsPointer<ClsTableRowView>& tile = tiles.At(row, column);
            if (tile.IsEmpty()) continue;
            PlaceTile(*tile, newWidth, column, top);
            rowHeight = std::max(rowHeight, tile->FinalHeight());
        }
        top += rowHeight;
    }
    scroll.contentHeight = top;
    scroll.UpdateContentLayout();
    return true;
}

bool ClsTable2DView::Draw(ClsViewDraw* node)
{
    DrawTitleBar(node);
    DrawBackground(node, titleBarHeight);
    return false;
}

bool ClsTable2DView::RowPressed(int64_t, int64_t row, int64_t column)
{
    // Every tile is in section 0, so the section is dropped here.
    return OnRowPressed(row, column, column);
}

bool ClsTable2DView::RowSelected(int64_t, int64_t row, int64_t column)
{
    return OnRowSelected(row, column, column);
}

bool ClsTable2DView::RowChanged(int64_t, int64_t row, int64_t column)
{
    return OnRowChanged(row, column, column);
}
