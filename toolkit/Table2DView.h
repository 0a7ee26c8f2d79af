#pragma once

#include "foundation/Array2D.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "toolkit/TableRowView.h"
#include "toolkit/TitledTableView.h"

#include <cstdint>

// A table of equal-width tiles filled row by row, such as the background
// chooser's pictures two to a row. Tiles are rows: a press on one reaches
// the row handlers with its grid row and column in place of section and row.
// The owner sets the column count once, before the first tile, and rebuilds
// with BeginUpdateAndClear and one AddTile per item. The title bar shows
// exactly while the title is not empty. Core thread only.
class ClsTable2DView : public ClsTitledTableView
{
public:
    ClsTable2DView();
    ~ClsTable2DView() override;

    void SetTitle(const ClsString& text);
    // False, changing nothing, for a count below 1 or while the grid holds
    // rows.
    bool SetColumnCount(int32_t columns);
    // False without columns. The tile takes the first free cell of the last
    // row, or starts a row; it is at least 50 pixels high.
    bool AddTile(const ClsPointer<ClsTableRowView>& tile);
    // Opens an update and empties the grid, keeping its column count. The
    // owner ends the rebuild with EndUpdate.
    bool BeginUpdateAndClear();

    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool RowPressed(int64_t section, int64_t row, int64_t column) override;
    bool RowSelected(int64_t section, int64_t row, int64_t column) override;
    bool RowChanged(int64_t section, int64_t row, int64_t column) override;

    uint64_t GridRows() const { return tiles.Rows(); }
    uint64_t GridColumns() const { return tiles.Columns(); }
    // Empty for a free cell or one outside the grid.
    ClsPointer<ClsTableRowView> Tile(uint64_t row, uint64_t column) const;

private:
    // The column count when the last row is full or there is none.
    uint64_t FreeColumnInLastRow() const;
    void PlaceTile(ClsTableRowView& tile, int32_t tableWidth, uint64_t column, int32_t top) const;

    ClsArray2D<ClsPointer<ClsTableRowView>> tiles;
};
