#pragma once

#include "foundation/Array.h"

#include <algorithm>
#include <cstdint>

// A row-major grid {items, rows, columns}: cell (r, c) is item r * columns + c.
// New cells hold default values (empty pointers).
template <class T> class ClsArray2D
{
public:
    // With both counts above 0, keeps the cells inside the new shape and
    // releases the others; with either 0, releases every cell and frees the
    // storage, keeping the counts as given. False, changing nothing, when
    // memory for the new shape cannot be had.
    [[nodiscard]] bool Resize(uint64_t newRows, uint64_t newColumns)
    {
        if (newRows == 0 || newColumns == 0)
        {
            items.Clear();
            rows = newRows;
            columns = newColumns;
            return true;
        }
        ClsArray<T> resized;
        if (!resized.Resize(newRows * newColumns)) return false;
        for (uint64_t r = 0; r < std::min(rows, newRows); ++r)
            for (uint64_t c = 0; c < std::min(columns, newColumns); ++c)
                resized.items[r * newColumns + c] = std::move(items.items[r * columns + c]);
        items.Swap(resized);
        rows = newRows;
        columns = newColumns;
        return true;
    }

    T& At(uint64_t row, uint64_t column) { return items.items[row * columns + column]; }
    const T& At(uint64_t row, uint64_t column) const { return items.items[row * columns + column]; }
    uint64_t Rows() const { return rows; }
    uint64_t Columns() const { return columns; }

private:
    ClsArray<T> items;
    uint64_t rows = 0;
    uint64_t columns = 0;
};
