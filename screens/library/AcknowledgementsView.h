#pragma once

#include "toolkit/TableView.h"

#include <cstdint>

// "Acknowledgements": the credits of the components the product uses, one
// wrapped text row that follows the page's width. Read-only.
class ClsAcknowledgementsView : public ClsTableView
{
public:
    static constexpr const char* credits =
        "This product uses the Rubber Band Library audio timestretcher by Breakfast Quay.";

    // Title, rows, Init.
    void SetUp();
    void BuildRows();
    bool Layout(int32_t newWidth, int32_t newHeight) override;
};
